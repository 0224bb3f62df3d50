// Reading command text as interfaces send it: blanks and tabs anywhere between
// words, words in any case. The command loop, the search's input poll and the
// option parser all read their words through these, so they cannot disagree.
#pragma once

#include <cstddef>

// White space is the blank, the tab and the other characters of isspace.
const char* skip_space(const char* text);
// Past the word that starts the text: up to the next white space or the end.
const char* skip_token(const char* text);
// Where the text after the keyword starts, or nullptr when the text does not
// begin with it. Letters compare without regard to case and only over the
// keyword's own length (so "isreadyX" begins with "isready"); a blank inside
// the keyword stands for any run of white space in the text, so that a name
// of several words matches however the words are spaced.
const char* match_keyword(const char* text, const char* keyword);
// Whether the word that starts the text is the word, whole and in any case.
bool token_is(const char* text, const char* word);
// The first place from `from` on where the word stands, as written, on its
// own: at `from` or after white space, and followed by white space. nullptr
// when it is not there.
const char* find_word(const char* from, const char* word);
// The end of the text without the white space that trails it.
const char* trim_end(const char* text);
