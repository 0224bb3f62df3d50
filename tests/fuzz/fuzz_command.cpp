// Fuzz target: command lines (one per input line) through the command loop's
// dispatcher, as a GUI or a user at the console would type them. Commands
// that could run long are bounded or left out: every `go` gets limits of
// three plies and 2000 nodes, and a `stop` waiting on its input ends one
// whose first iteration runs long; perft and divide go three plies deep at
// most; bench, perftsuite, epd, selfplay, quit and the options that name
// files are not run. After each line the current position keeps every invariant; commands
// other than `position` and a typed move leave it as it was; a search
// answers a legal move.
#include <strings.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "uci.h"

namespace {

constexpr int MAX_LINES = 64;
constexpr int MAX_SEARCHES = 2;
constexpr int MAX_PERFT_DEPTH = 3;
constexpr long long SEARCH_NODES = 2000;
constexpr long long SEARCH_DEPTH = 3;

// What a line does to the current position, as the dispatcher routes it.
enum line_kind_t { KEEPS_POSITION, SETS_POSITION, SEARCHES, SKIPPED };

bool starts_with(const std::string& line, const char* keyword) {
    return strncasecmp(line.c_str(), keyword, strlen(keyword)) == 0;
}

// The number after the keyword as the console reads it (1 when there is none).
long perft_depth(const std::string& line, const char* keyword) {
    const char* text = line.c_str() + strlen(keyword);
    char* end;
    const long depth = strtol(text, &end, 10);
    return end == text ? 1 : depth;
}

// Where the word occurs from `from` on, in any case, as `go` reads its keywords.
size_t find_any_case(const std::string& text, const char* word, size_t from = 0) {
    const size_t length = strlen(word);
    for (size_t at = from; at + length <= text.size(); ++at)
        if (strncasecmp(text.c_str() + at, word, length) == 0) return at;
    return std::string::npos;
}

// Blanks each occurrence of the word, in any case.
void blank_word(std::string* text, const char* word) {
    for (size_t at = find_any_case(*text, word); at != std::string::npos;
         at = find_any_case(*text, word, at))
        text->replace(at, strlen(word), strlen(word), ' ');
}

// Keeps the first `keyword <number>` of the line when the number is at most
// `limit` (zero and negative numbers included), else appends one with the
// limit: `go` reads the first occurrence, so larger ones are blanked.
void bound_value(std::string* line, const char* keyword, long long limit) {
    for (size_t at = find_any_case(*line, keyword); at != std::string::npos;
         at = find_any_case(*line, keyword)) {
        const char* value = line->c_str() + at + strlen(keyword);
        char* end;
        const long long number = strtoll(value, &end, 10);
        if (end != value && number <= limit) return;
        line->replace(at, strlen(keyword), strlen(keyword), ' ');
    }
    *line += std::string(" ") + keyword + " " + std::to_string(limit);
}

// A `go` that ends by itself after a few thousand nodes: no pondering, no
// infinite search, a node limit and a depth limit. The node limit is looked
// at every 16384 nodes only, so the depth limit is what keeps most searches short.
void bound_search(std::string* line) {
    blank_word(line, "infinite");
    blank_word(line, "ponder");
    bound_value(line, "nodes", SEARCH_NODES);
    bound_value(line, "depth", SEARCH_DEPTH);
}

// Sorts the line as handle_uci_input and handle_console_input dispatch it
// (the same reading of the command word), and bounds or skips what could run long.
line_kind_t prepare_line(std::string* line, int* searches) {
    while (!line->empty() && line->back() == '\r') line->pop_back();
    const char* arguments;
    switch (read_command(line->c_str(), &arguments)) {
        case COMMAND_UCINEWGAME:
        case COMMAND_UCI:
        case COMMAND_ISREADY:
        case COMMAND_STOP:
        case COMMAND_PONDERHIT:
        case COMMAND_DEBUG:
            return KEEPS_POSITION;
        case COMMAND_QUIT:
            return SKIPPED;
        case COMMAND_POSITION:
            return SETS_POSITION;
        case COMMAND_GO:
            if (++*searches > MAX_SEARCHES) return SKIPPED;
            bound_search(line);
            return SEARCHES;
        case COMMAND_SETOPTION: {
            const char* text = arguments;
            if (*text != '\0') ++text;
            return fuzz_option_text_allowed(text) ? KEEPS_POSITION : SKIPPED;
        }
        case COMMAND_OTHER:
            break;
    }
    const std::string console = arguments;
    if (starts_with(console, "perftsuite") || starts_with(console, "bench") ||
        starts_with(console, "epd") || starts_with(console, "selfplay"))
        return SKIPPED;
    for (const char* keyword : {"perft", "divide"})
        if (starts_with(console, keyword))
            return perft_depth(console, keyword) > MAX_PERFT_DEPTH ? SKIPPED : KEEPS_POSITION;
    for (const char* keyword : {"see", "gtb", "book", "print", "help", "?"})
        if (starts_with(console, keyword)) return KEEPS_POSITION;
    return SETS_POSITION;  // a move typed on its own line
}

// Every input starts from the same engine state, so that a crash file
// reproduces alone: the default options, with small tables made afresh (the
// search's move order depends on their contents), and the start position.
void reset_engine() {
    fuzz_reset_options();
    char startpos[] = "position startpos";
    handle_uci_input(startpos);
}

void run_line(const std::string& text, int* searches) {
    std::string line = text;
    const line_kind_t kind = prepare_line(&line, searches);
    if (kind == SKIPPED) return;

    static position_t before;
    position_t* root = &root_data.root_pos;
    copy_position(&before, root);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.insert(buffer.end(), 8, '\0');  // as the command loop pads its lines
    // Two: a stop read while `searchmoves` are scored is not kept for the search.
    if (kind == SEARCHES) fuzz_queue_input("stop\nstop\n");
    handle_uci_input(buffer.data());
    // A search runs on its own thread, and standard input is read meanwhile
    // as the command loop reads it.
    serve_search();
    if (kind == SEARCHES) fuzz_drain_input();

    fuzz_check_position(root);
    move_t legal[MAX_MOVES];
    const int legal_count = fuzz_legal_moves(root, legal);
    for (int i = 0; i < legal_count; ++i) fuzz_check_move_effect(root, legal[i]);
    if (kind != SETS_POSITION) {
        // The command word as the dispatcher reads it (after any blanks).
        const char* arguments;
        const bool sets_option = read_command(line.c_str(), &arguments) == COMMAND_SETOPTION;
        // Leaving Chess960 drops the rights standard chess cannot use; the
        // key was checked with the rest of the position above.
        if (root->castle_rights != before.castle_rights) {
            FUZZ_CHECK(sets_option &&
                           (root->castle_rights & ~before.castle_rights) == 0,
                       "castling rights changed by: " + line);
            before.castle_rights = root->castle_rights;
            before.hash = root->hash;
        }
        // UCI_Chess960 puts the position under the rules it names.
        if (root->chess960 != before.chess960) {
            FUZZ_CHECK(sets_option && root->chess960 == options.chess960,
                       "castling rules changed by: " + line);
            before.chess960 = root->chess960;
        }
        const std::string difference = position_difference(root, &before);
        FUZZ_CHECK(difference.empty(), difference + " changed by: " + line);
    }
    if (kind == SEARCHES) {
        if (legal_count > 0) {
            FUZZ_CHECK(root_data.pv[0] != NO_MOVE, "no answer to: " + line);
            fuzz_check_offered_move(root, root_data.pv[0], "bestmove");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    reset_engine();

    // Each line ends at its newline; a NUL byte ends the command text, as in
    // the command loop.
    const std::string input(reinterpret_cast<const char*>(data), size);
    int searches = 0;
    int lines = 0;
    for (size_t start = 0; start <= input.size() && lines < MAX_LINES; ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        line = line.substr(0, line.find('\0'));
        run_line(line, &searches);
        start = end + 1;
    }
    return 0;
}
