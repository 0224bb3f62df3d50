// Reading command text: words, keywords and the white space between them.
#include "uci_text.h"

#include <cctype>
#include <cstring>

namespace {

// Scans NUL-terminated text in place: what comes back points into the caller's own text, and
// token_is rests on match_keyword, which rests on skip_space. The cast is needed because isspace
// is undefined for negative values other than EOF.
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

const char* skip_space(const char* text) {
    while (is_space(*text)) ++text;
    return text;
}

const char* skip_token(const char* text) {
    while (*text != '\0' && !is_space(*text)) ++text;
    return text;
}

const char* match_keyword(const char* text, const char* keyword) {
    for (; *keyword != '\0'; ++keyword) {
        if (*keyword == ' ') {
            // The NUL is not white space, so text that ends at the gap fails.
            if (!is_space(*text)) return nullptr;
            text = skip_space(text);
            continue;
        }
        if (tolower(static_cast<unsigned char>(*text)) !=
            tolower(static_cast<unsigned char>(*keyword)))
            return nullptr;
        ++text;
    }
    return text;
}

bool token_is(const char* text, const char* word) {
    const char* end = match_keyword(text, word);
    return end != nullptr && (*end == '\0' || is_space(*end));
}

const char* find_word(const char* from, const char* word) {
    const size_t length = strlen(word);
    for (const char* at = strstr(from, word); at != nullptr; at = strstr(at + 1, word)) {
        // at[length] is at worst the closing NUL, so a word that ends the text does not count.
        if ((at == from || is_space(at[-1])) && is_space(at[length])) return at;
    }
    return nullptr;
}

const char* trim_end(const char* text) {
    const char* end = text + strlen(text);
    while (end > text && is_space(end[-1])) --end;
    return end;
}
