// The command loop: reading whole lines, the UCI commands, the console commands
// for developers, and the warning channel for bad input from outside.
#include "uci.h"

#include <strings.h>
#include <sys/select.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "book_poly.h"
#include "epd.h"
#include "eval.h"
#include "format.h"
#include "gtb.h"
#include "move.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "search.h"
#include "static_exchange_eval.h"
#include "uci_options.h"

namespace {

// The root keeps at most this many plies so that a search from it always has
// room in the key history for its own plies.
constexpr int MAX_ROOT_PLY = HASH_HISTORY_LENGTH - MAX_SEARCH_PLY - 8;

// Readers that look a few characters ahead (a coordinate move reads five)
// find NUL bytes behind every line instead of stale text.
constexpr size_t LINE_PADDING = 8;
constexpr size_t INITIAL_LINE_CAPACITY = 4096;

// A reusable line buffer: it starts in its own storage and moves to the heap
// only when a longer line arrives; it never shrinks.
struct line_buffer_t {
    char* text;
    size_t capacity;
    char initial[INITIAL_LINE_CAPACITY];
};

// Lines of the command loop (script and standard input, read one after the
// other), and lines read while a command of the loop is still running, so
// that the running command's text stays intact.
line_buffer_t command_buffer;
line_buffer_t search_buffer;

constexpr const char* HELP_TEXT =
    "Skelvorine is a chess engine that follows the UCI protocol, as described\n"
    "at https://www.shredderchess.com/chess-info/features/uci-universal-chess-interface.html"
    ". In addition to the  \n"
    "standard UCI commands, Skelvorine understands some non-standard commands:\n"
    "\n"
    "    print    \tPrint the current position, along with some evaluation info.\n"
    "    perft <n>\tPrint the number of positions that could be reached from the"
    "              \tcurrent position in exactly <n> moves.\n"
    "    divide <n>\tThe same as perft, but break numbers down by root move.\n"
    "    see <move>\tPrint the static exchange evaluation score of the given move.\n"
    "    bench <depth>\n"
    "             \tSearch a fixed set of positions to the given depth, and\n"
    "             \treport the total nodes searched and time taken.\n"
    "    perftsuite <filename>\n"
    "             \tRun a suite of perft tests from a file in the format\n"
    "             \tdescribed at https://www.chessprogramming.org/Perft_Results\n"
    "   epd <filename> <time>\n"
    "             \tRead the given epd file, and search each position for <time>\n"
    "             \tseconds.\n"
    "   book      \tPrint book information for the current position.\n"
    "             \tUses the currently loaded book.\n"
    "   help      \tPrint this help message.";

// Doubles the buffer's room; false when no more memory can be had.
bool grow_line_buffer(line_buffer_t* buffer) {
    if (buffer->text == nullptr) {
        buffer->text = buffer->initial;
        buffer->capacity = INITIAL_LINE_CAPACITY;
        return true;
    }
    size_t capacity = buffer->capacity * 2;
    if (capacity > MAX_LINE_BYTES + LINE_PADDING) capacity = MAX_LINE_BYTES + LINE_PADDING;
    if (capacity <= buffer->capacity) return false;
    char* text;
    if (buffer->text == buffer->initial) {
        text = static_cast<char*>(malloc(capacity));
        if (text != nullptr) memcpy(text, buffer->text, buffer->capacity);
    } else {
        text = static_cast<char*>(realloc(buffer->text, capacity));
    }
    if (text == nullptr) return false;
    buffer->text = text;
    buffer->capacity = capacity;
    return true;
}

// Reads one line without its '\n'; nullptr at the end of the input. Up to
// MAX_LINE_BYTES characters are kept, the rest of a longer line is dropped
// with a warning. A NUL byte inside the line ends the command text there.
char* read_line(FILE* stream, line_buffer_t* buffer) {
    if (buffer->text == nullptr) grow_line_buffer(buffer);
    size_t length = 0;
    bool dropped = false;
    int c;
    while ((c = getc(stream)) != EOF && c != '\n') {
        if (dropped) continue;
        if (length + LINE_PADDING >= buffer->capacity &&
            (length >= MAX_LINE_BYTES || !grow_line_buffer(buffer))) {
            dropped = true;
            continue;
        }
        buffer->text[length++] = static_cast<char>(c);
    }
    if (c == EOF && length == 0 && !dropped) return nullptr;
    memset(buffer->text + length, 0, LINE_PADDING);
    if (dropped) warn("Input line too long; the rest is ignored");
    return buffer->text;
}

// Command words match without regard to case, over the keyword's length only.
bool matches(const char* text, const char* keyword) {
    return strncasecmp(text, keyword, strlen(keyword)) == 0;
}

const char* skip_space(const char* text) {
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

const char* skip_token(const char* text) {
    while (*text != '\0' && !isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// The leading decimal number of the text, or the fallback when there is none;
// values beyond int are clamped so that the range checks of callers hold.
int read_int(const char* text, int fallback) {
    char* end;
    long value = strtol(text, &end, 10);
    if (end == text) return fallback;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Whether one more move fits on the root; warns when it does not.
bool root_has_room(const char* message) {
    if (root_data.root_pos.ply < MAX_ROOT_PLY) return true;
    warn(message);
    return false;
}

void play_on_root(move_t move) {
    undo_info_t undo;
    do_move(&root_data.root_pos, move, &undo);
}

// Plays the coordinate moves of the text on the root until the text ends or a
// token is no legal move.
void play_position_moves(const char* text) {
    position_t* root = &root_data.root_pos;
    for (text = skip_space(text); *text != '\0'; text = skip_space(skip_token(text))) {
        if (!root_has_room("Too many moves in position command; the rest is ignored")) return;
        move_t move = coord_str_to_move(root, text);
        if (move == NO_MOVE) {
            print_out("Warning: could not parse %s\n", text);
            print_board(root, true);
            return;
        }
        play_on_root(move);
    }
}

// "position [startpos | fen <fen>] [moves <move>...]". A new position is read
// into a scratch record first, so that a rejected one leaves the root (and
// the castling geometry it was set with) as it was and plays none of the moves.
void uci_position(const char* text) {
    static position_t scratch;
    text = skip_space(text);
    bool have_position = false;
    if (matches(text, "startpos")) {
        set_position(&scratch, START_FEN);
        text += strlen("startpos");
        have_position = true;
    } else if (matches(text, "fen")) {
        const int saved_king_home = king_home;
        const int saved_king_rook_home = king_rook_home;
        const int saved_queen_rook_home = queen_rook_home;
        bool ok = false;
        text = set_position(&scratch, skip_space(text + strlen("fen")), &ok);
        if (ok && !is_position_playable(&scratch)) {
            warn("Illegal position in FEN string");
            ok = false;
        }
        if (!ok) {
            king_home = saved_king_home;
            king_rook_home = saved_king_rook_home;
            queen_rook_home = saved_queen_rook_home;
            return;
        }
        have_position = true;
    }
    if (have_position) copy_position(&root_data.root_pos, &scratch);

    text = skip_space(text);
    if (matches(text, "moves")) play_position_moves(text + strlen("moves"));
}

void print_san_move(position_t* pos, move_t move) {
    char san[16];
    move_to_san_str(pos, move, san);
    print_out("%s ", san);
}

// The board, its legal moves, and the same moves in the order the search's
// move selector would try them.
void print_command() {
    position_t* root = &root_data.root_pos;
    print_board(root, false);

    move_t moves[MAX_MOVES];
    generate_legal_moves(root, moves);
    print_out("moves: ");
    for (const move_t* move = moves; *move != NO_MOVE; ++move) print_san_move(root, *move);

    print_out("\nordered moves: ");
    move_selector_t selector;
    init_move_selector(&selector, root, PV_GENERATOR, nullptr, NO_MOVE, 0, 0);
    for (move_t move = select_move(&selector); move != NO_MOVE; move = select_move(&selector)) {
        print_san_move(root, move);
    }
    print_out("\n");
    eval_data_t ed;
    _check_eval_symmetry(root, full_eval(root, &ed));
}

void perft_console_command(const char* text, bool divide_moves) {
    int depth = read_int(text, 1);
    // Each ply of the count takes a stack frame with its own selector and a
    // slot of the key history, so the depth is held to what a search may use.
    if (depth > MAX_SEARCH_PLY) {
        warn("Perft depth out of range");
        return;
    }
    perft_command(&root_data.root_pos, depth, divide_moves);
}

void see_command(const char* text) {
    text = skip_space(text);
    position_t* root = &root_data.root_pos;
    move_t move = coord_str_to_move(root, text);
    if (move == NO_MOVE) {
        print_out("see: no legal move %s\n", text);
        return;
    }
    print_out("see: %d\n", static_exchange_eval(root, move));
}

// "debug on" and "debug off" switch between the high and low verbosity.
void debug_command(const char* text) {
    text = skip_space(text);
    if (matches(text, "on")) {
        set_uci_option("Verbosity value high");
    } else if (matches(text, "off")) {
        set_uci_option("Verbosity value low");
    }
}

// The text after "setoption name" and the blank behind it; a line that ends
// right after "name" gives an empty text, never one read past its end.
void setoption_command(const char* text) {
    if (*text != '\0') ++text;
    set_uci_option(text);
}

}  // namespace

void warn_at(const char* file, unsigned line, const char* message) {
    const char* module = source_basename(file);
    print_out("%s:%u: %s\n", module, line, message);
    // Opened and closed per warning, so every warning is on disk before the
    // next command runs.
    FILE* log = fopen("skelvorine.log", "a");
    if (log == nullptr) return;
    fprintf(log, "\n%s %s\n", __DATE__, __TIME__);
    fprintf(log, "%s:%u: %s\n", module, line, message);
    fclose(log);
}

void print_banner() {
    print_out("%s %s, by %s\n", ENGINE_NAME, ENGINE_VERSION, ENGINE_AUTHOR);
    print_out("Compiled %s %s", __DATE__, __TIME__);
    print_out(", using:\n%s", __VERSION__);
    print_out("\n");
}

void print_help() { print_out("%s\n", HELP_TEXT); }

void uci_loop(FILE* stream) {
    for (char* line = read_line(stream, &command_buffer); line != nullptr;
         line = read_line(stream, &command_buffer)) {
        handle_uci_input(line);
    }
}

namespace {

// Set when standard input ended while a search with limits of its own was
// running: the search then finishes and answers, and the command loop ends.
bool input_closed = false;

// A line that arrived while a search runs; only these four commands are
// obeyed, so that nothing can change the position or start a second search
// under the running one.
void handle_search_input(char* line) {
    if (line == nullptr) {
        // A search that has no limit of its own could not end any more.
        bool limited = root_data.time_limit != 0 || root_data.node_limit != 0 ||
                       root_data.depth_limit < 127.0f;
        if (root_data.infinite || root_data.engine_status == ENGINE_PONDERING || !limited) exit(0);
        input_closed = true;
        return;
    }
    const char* text = skip_space(line);
    if (matches(text, "quit")) {
        exit(0);
    } else if (matches(text, "stop")) {
        root_data.engine_status = ENGINE_ABORTED;
    } else if (matches(text, "ponderhit")) {
        if (should_stop_searching(&root_data))
            root_data.engine_status = ENGINE_ABORTED;
        else if (root_data.engine_status == ENGINE_PONDERING)
            root_data.engine_status = ENGINE_THINKING;
    } else if (matches(text, "isready")) {
        print_out("readyok\n");
    }
}

}  // namespace

void poll_input() {
    if (input_closed) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval no_wait = {0, 0};
    if (select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &no_wait) <= 0) return;
    handle_search_input(read_line(stdin, &search_buffer));
}

void wait_for_ponderhit() {
    if (input_closed) exit(0);
    handle_search_input(read_line(stdin, &search_buffer));
}

void handle_uci_input(char* line) {
    // A GUI on Windows may end its lines with "\r\n"; the '\r' goes as well.
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';

    if (matches(line, "ucinewgame")) {
        options.out_of_book = false;
    } else if (matches(line, "uci")) {
        print_out("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
        print_out("id author %s\n", ENGINE_AUTHOR);
        print_uci_options();
        print_out("uciok\n");
    } else if (matches(line, "isready")) {
        print_out("readyok\n");
    } else if (matches(line, "quit")) {
        exit(0);
    } else if (matches(line, "position")) {
        uci_position(line + strlen("position"));
    } else if (matches(line, "go")) {
        uci_go(line + strlen("go"));
    } else if (matches(line, "setoption name")) {
        setoption_command(line + strlen("setoption name"));
    } else if (matches(line, "stop")) {
        root_data.engine_status = ENGINE_ABORTED;
    } else if (matches(line, "ponderhit")) {
        if (should_stop_searching(&root_data))
            root_data.engine_status = ENGINE_ABORTED;
        else if (root_data.engine_status == ENGINE_PONDERING)
            root_data.engine_status = ENGINE_THINKING;
    } else if (matches(line, "debug")) {
        debug_command(line + strlen("debug"));
    } else {
        handle_console_input(line);
    }
}

namespace {

// The number after a `go` keyword found anywhere in the line; absent gives
// false and leaves *value alone.
bool go_value(const char* text, const char* keyword, int64_t* value) {
    const char* found = strstr(text, keyword);
    if (found == nullptr) return false;
    const char* start = skip_space(found + strlen(keyword));
    char* end;
    long long number = strtoll(start, &end, 10);
    if (end == start) number = 0;
    *value = number;
    return true;
}

int clamp_to_int(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Fills the root moves from a `searchmoves` list, in command order.
void read_search_moves(const char* list) {
    position_t* pos = &root_data.root_pos;
    int count = 0;
    for (const char* token = skip_space(list); *token != '\0' && count < MAX_MOVES - 1;
         token = skip_space(skip_token(token))) {
        move_t move = coord_str_to_move(pos, token);
        if (move == NO_MOVE) break;
        if (!is_move_legal(pos, move)) {
            print_out("%s is not a legal move\n", token);
            break;
        }
        bool repeated = false;
        for (int i = 0; i < count; ++i) repeated = repeated || root_data.root_moves[i].move == move;
        if (!repeated) init_root_move(&root_data.root_moves[count++], move);
    }
    root_data.root_moves[count].move = NO_MOVE;
}

}  // namespace

void uci_go(char* command) {
    search_data_t* search_data = &root_data;
    init_search_data(search_data);
    const char* text = command;
    const char* searchmoves = strstr(text, "searchmoves");
    if (searchmoves != nullptr) read_search_moves(searchmoves + strlen("searchmoves"));
    bool ponder = strstr(text, "ponder") != nullptr;

    color_t side = search_data->root_pos.side_to_move;
    int64_t wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 0, depth = 0, nodes = 0,
            mate = 0, movetime = 0;
    bool has_wtime = go_value(text, "wtime", &wtime);
    bool has_btime = go_value(text, "btime", &btime);
    go_value(text, "winc", &winc);
    go_value(text, "binc", &binc);
    go_value(text, "movestogo", &movestogo);
    // A depth or movetime of zero or less asks for the shortest search, like
    // an empty clock does, not for a search without end.
    if (go_value(text, "depth", &depth))
        search_data->depth_limit = depth > 0 ? static_cast<float>(depth < 127 ? depth : 127) : 1.0f;
    if (go_value(text, "nodes", &nodes)) search_data->node_limit = nodes > 0 ? static_cast<uint64_t>(nodes) : 1;
    if (go_value(text, "mate", &mate)) search_data->mate_search = clamp_to_int(mate);
    bool has_movetime = go_value(text, "movetime", &movetime);
    if (has_movetime) {
        int limit = movetime > 0 ? clamp_to_int(movetime) : 1;
        search_data->time_target = limit;
        search_data->time_limit = limit;
        search_data->fixed_time = true;
    }
    search_data->infinite = strstr(text, "infinite") != nullptr;

    if (!has_movetime && !search_data->infinite) {
        bool has_clock = side == WHITE ? has_wtime : has_btime;
        int time = clamp_to_int(side == WHITE ? wtime : btime);
        int inc = clamp_to_int(side == WHITE ? winc : binc);
        int mtg = clamp_to_int(movestogo);
        if (inc < 0) inc = 0;
        if (has_clock) set_clock_limits(search_data, time, inc, mtg);
    }

    if (!ponder && options.verbosity == 2) print_board(&search_data->root_pos, true);
    search_data->time_bonus = 0;
    deepening_search(search_data, ponder);
}

namespace {

// "epd <filename> <seconds>", five seconds when no time is given.
void epd_command(const char* args) {
    const char* name = skip_space(args);
    const char* name_end = skip_token(name);
    static char filename[4096];
    size_t length = static_cast<size_t>(name_end - name);
    if (length >= sizeof filename) length = sizeof filename - 1;
    memcpy(filename, name, length);
    filename[length] = '\0';
    int seconds = read_int(skip_space(name_end), 5);
    if (seconds < 1) seconds = 1;
    if (seconds > INT_MAX / 1000) seconds = INT_MAX / 1000;
    epd_test(filename, seconds * 1000);
}

}  // namespace

void handle_console_input(char* line) {
    if (matches(line, "perftsuite")) {
        perft_suite(skip_space(line + strlen("perftsuite")));
    } else if (matches(line, "perft")) {
        perft_console_command(line + strlen("perft"), false);
    } else if (matches(line, "divide")) {
        perft_console_command(line + strlen("divide"), true);
    } else if (matches(line, "bench")) {
        int depth = read_int(skip_space(line + strlen("bench")), 1);
        benchmark(depth < 1 ? 1 : (depth > 127 ? 127 : depth));
    } else if (matches(line, "see")) {
        see_command(line + strlen("see"));
    } else if (matches(line, "epd")) {
        epd_command(line + strlen("epd"));
    } else if (matches(line, "gtb")) {
        gtb_command(&root_data.root_pos);
    } else if (matches(line, "book")) {
        book_command(&root_data.root_pos);
    } else if (matches(line, "print")) {
        print_command();
    } else if (matches(line, "help") || matches(line, "?")) {
        print_help();
    } else {
        move_t move = coord_str_to_move(&root_data.root_pos, line);
        if (move != NO_MOVE && root_has_room("Too many moves; the move is not played")) play_on_root(move);
    }
}
