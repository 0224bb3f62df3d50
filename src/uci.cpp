// The command loop: reading whole lines, the UCI commands, the console commands
// for developers, and the warning channel for bad input from outside.
#include "uci.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "book_poly.h"
#include "epd.h"
#include "eval.h"
#include "files.h"
#include "format.h"
#include "gtb.h"
#include "move.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "perft.h"
#include "position.h"
#include "search.h"
#include "search_threads.h"
#include "search_time.h"
#include "selfplay.h"
#include "static_exchange_eval.h"
#include "syzygy.h"
#include "uci_input.h"
#include "uci_options.h"
#include "uci_text.h"

namespace {

// The root keeps at most this many plies so that a search from it always has
// room in the key history for its own plies.
constexpr int MAX_ROOT_PLY = HASH_HISTORY_LENGTH - MAX_SEARCH_PLY - 8;

// Lines of the command loop (script and standard input, read one after the
// other), kept apart from the lines read while a command of the loop is still
// running, so that the running command's text stays intact.
line_buffer_t command_buffer;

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

bool matches(const char* text, const char* keyword) {
    return match_keyword(text, keyword) != nullptr;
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
            print_board(&root_data.eval_caches, root, true);
            return;
        }
        play_on_root(move);
    }
}

// "position [startpos | fen <fen>] [moves <move>...]". A new position is read
// into a scratch record first, so that a rejected one leaves the root as it
// was and plays none of the moves.
void uci_position(const char* text) {
    static position_t scratch;
    text = skip_space(text);
    bool have_position = false;
    if (matches(text, "startpos")) {
        set_position(&scratch, START_FEN);
        text += strlen("startpos");
        have_position = true;
    } else if (matches(text, "fen")) {
        bool ok = false;
        text = set_position(&scratch, skip_space(text + strlen("fen")), &ok);
        if (ok && !is_position_playable(&scratch)) {
            warn("Illegal position in FEN string");
            ok = false;
        }
        if (!ok) return;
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
    take_eval_settings(&root_data, options);
    print_board(&root_data.eval_caches, root, false);

    move_t moves[MAX_MOVES];
    generate_legal_moves(root, moves);
    print_out("moves: ");
    for (const move_t* move = moves; *move != NO_MOVE; ++move) print_san_move(root, *move);

    print_out("\nordered moves: ");
    move_selector_t selector;
    init_move_selector(&selector, &root_data, root, PV_GENERATOR, nullptr, NO_MOVE, 0, 0);
    for (move_t move = select_move(&selector); move != NO_MOVE; move = select_move(&selector)) {
        print_san_move(root, move);
    }
    print_out("\n");
    eval_data_t ed;
    _check_eval_symmetry(&root_data.eval_caches, root,
                         full_eval(&root_data.eval_caches, root, &ed));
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
    file_error_t error;
    FILE* log = open_regular_file("skelvorine.log", FILE_APPEND, &error);
    // A pipe or a directory under the log's name is refused rather than
    // written to or waited on; a log that may not be written just stays out.
    if (log == nullptr && error.not_regular)
        print_out("info string warning log skelvorine.log not written: %s\n", error.reason);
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

namespace {

// The command words in the order they are tried: the first that begins the
// line wins, so "ucinewgame" comes before "uci".
struct command_word_t {
    const char* keyword;
    uci_command_t command;
};

constexpr command_word_t COMMAND_WORDS[] = {
    {"ucinewgame", COMMAND_UCINEWGAME},    {"uci", COMMAND_UCI},
    {"isready", COMMAND_ISREADY},          {"quit", COMMAND_QUIT},
    {"position", COMMAND_POSITION},        {"go", COMMAND_GO},
    {"setoption name", COMMAND_SETOPTION}, {"stop", COMMAND_STOP},
    {"ponderhit", COMMAND_PONDERHIT},      {"debug", COMMAND_DEBUG},
};

// A GUI on Windows may end its lines with "\r\n"; the '\r' goes as well.
void strip_line_end(char* line) {
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
}

void warn_if_cut(const char* line, bool cut) {
    if (line != nullptr && cut) warn("Input line too long; the rest is ignored");
}

char* next_stdin_line() {
    bool cut = false;
    char* line = next_input_line(&cut);
    warn_if_cut(line, cut);
    return line;
}

char* read_stream_line(FILE* stream) {
    bool cut = false;
    char* line = read_line(stream, &command_buffer, &cut);
    warn_if_cut(line, cut);
    return line;
}

// The next line for the command loop from standard input: first the lines a
// search held back, in the order they came, then what follows them.
char* read_command_line() {
    char* held = take_held_line(&command_buffer);
    if (held != nullptr) return held;
    for (;;) {
        const char* line = next_stdin_line();
        if (line != nullptr) return copy_line(&command_buffer, line, strlen(line));
        if (input_ended()) return nullptr;
        read_input_bytes(true);
    }
}

// Set at `go` from its limits: the search has no end of its own (it is
// infinite, or has no limit at all), so that only a command can end it.
bool search_open_ended = false;

// Whether the running search could only end on a command: it has no limit of
// its own, or it may not answer before `stop` or `ponderhit`. A `go mate N`
// without other limits has one: it ends with the mate or with its deepest
// iteration, and only waits for `stop` after that while more input may come.
bool search_needs_command() {
    const int status = root_data.engine_status;
    if (status == ENGINE_ABORTED) return false;
    return status == ENGINE_PONDERING || search_open_ended;
}

// Ends the program from the command loop: a running search is stopped first
// without an answer, and its thread and the helpers are let go, so that none
// searches on while the program's tables are torn down.
[[noreturn]] void quit_program() {
    if (search_job_running()) {
        withhold_answer();
        stop_search(&root_data);
        wait_for_search_job();
    }
    end_search_job_thread();
    exit(0);
}

// A line that arrived while a search runs. `quit`, `isready`, `stop` and
// `ponderhit` are obeyed at once; every other line is held and runs, in
// order, after the search has answered, so that nothing changes the position
// or starts a second search under the running one. False after a `stop`.
bool handle_search_line(char* line) {
    strip_line_end(line);
    const char* arguments;
    switch (read_command(line, &arguments)) {
        case COMMAND_QUIT:
            quit_program();
        case COMMAND_ISREADY:
            print_out("readyok\n");
            return true;
        case COMMAND_STOP:
            stop_search(&root_data);
            return false;
        case COMMAND_PONDERHIT:
            ponderhit_search(&root_data);
            return true;
        default:
            break;
    }
    if (*skip_space(line) == '\0') return true;
    if (hold_line(line) == HOLD_FULL) {
        print_out(
            "info string Too many commands during the search: this one and the later ones "
            "are dropped until those held have run\n");
    }
    return true;
}

}  // namespace

void serve_search() {
    while (search_job_running()) {
        char* line = next_stdin_line();
        if (line != nullptr) {
            // A line read once the answer is out belongs to no search: it
            // runs, in its turn, once the search's thread has finished.
            if (answer_is_out()) {
                strip_line_end(line);
                if (*skip_space(line) != '\0') hold_line(line);
                wait_for_search_job();
                return;
            }
            // Lines after a `stop` are left for the command loop, which reads
            // them after the answer, so that an `isready` sent behind a
            // `stop` is answered behind the `bestmove`.
            if (!handle_search_line(line)) wait_for_search_job();
            continue;
        }
        if (input_ended()) {
            // The end of the input: a search that has an end of its own
            // finishes and answers, and the held lines run; one that has
            // none ends the program.
            if (search_needs_command()) quit_program();
            release_waiting_search();
            wait_for_search_job();
            return;
        }
        wait_for_input_or_wake();
        read_input_bytes(false);
    }
}

uci_command_t read_command(const char* line, const char** arguments) {
    const char* text = skip_space(line);
    for (const command_word_t& word : COMMAND_WORDS) {
        const char* rest = match_keyword(text, word.keyword);
        if (rest != nullptr) {
            *arguments = rest;
            return word.command;
        }
    }
    *arguments = text;
    return COMMAND_OTHER;
}

void uci_loop(FILE* stream) {
    const bool from_stdin = stream == stdin;
    for (char* line = from_stdin ? read_command_line() : read_stream_line(stream); line != nullptr;
         line = from_stdin ? read_command_line() : read_stream_line(stream)) {
        handle_uci_input(line);
        // A search started by the line runs on its own thread; standard
        // input is read meanwhile, whichever stream the line came from.
        serve_search();
    }
}

void handle_uci_input(char* line) {
    strip_line_end(line);
    const char* arguments;
    switch (read_command(line, &arguments)) {
        case COMMAND_UCINEWGAME:
            set_out_of_book(false);
            start_new_game();
            break;
        case COMMAND_UCI:
            print_out("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
            print_out("id author %s\n", ENGINE_AUTHOR);
            print_uci_options();
            print_out("uciok\n");
            break;
        case COMMAND_ISREADY:
            print_out("readyok\n");
            break;
        case COMMAND_QUIT:
            quit_program();
        case COMMAND_POSITION:
            uci_position(arguments);
            break;
        case COMMAND_GO:
            uci_go(line + (arguments - line));
            break;
        case COMMAND_SETOPTION:
            setoption_command(arguments);
            break;
        case COMMAND_STOP:
            stop_search(&root_data);
            break;
        case COMMAND_PONDERHIT:
            ponderhit_search(&root_data);
            break;
        case COMMAND_DEBUG:
            debug_command(arguments);
            break;
        case COMMAND_OTHER:
            handle_console_input(line + (arguments - line));
            break;
    }
}

namespace {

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
        if (!repeated) init_root_move(&root_data, &root_data.root_moves[count++], move);
    }
    root_data.root_moves[count].move = NO_MOVE;
}

}  // namespace

void read_go_parameters(const char* text, go_parameters_t* go) {
    *go = go_parameters_t{};
    struct number_word_t {
        const char* word;
        int64_t* value;
        bool* seen;
    };
    bool seen_winc = false, seen_binc = false, seen_movestogo = false;
    const number_word_t numbers[] = {
        {"wtime", &go->wtime, &go->has_wtime},
        {"btime", &go->btime, &go->has_btime},
        {"winc", &go->winc, &seen_winc},
        {"binc", &go->binc, &seen_binc},
        {"movestogo", &go->movestogo, &seen_movestogo},
        {"depth", &go->depth, &go->has_depth},
        {"nodes", &go->nodes, &go->has_nodes},
        {"mate", &go->mate, &go->has_mate},
        {"movetime", &go->movetime, &go->has_movetime},
    };
    for (const char* token = skip_space(text); *token != '\0';) {
        const char* next = skip_space(skip_token(token));
        if (token_is(token, "searchmoves")) {
            if (go->searchmoves == nullptr) go->searchmoves = next;
        } else if (token_is(token, "ponder")) {
            go->ponder = true;
        } else if (token_is(token, "infinite")) {
            go->infinite = true;
        } else {
            for (const number_word_t& number : numbers) {
                if (!token_is(token, number.word)) continue;
                // The first of repeated keywords counts; one without a
                // number counts as 0.
                char* end;
                long long value = strtoll(next, &end, 10);
                if (end == next) value = 0;
                if (!*number.seen) *number.value = value;
                *number.seen = true;
                if (end != next) next = skip_space(end);
                break;
            }
        }
        token = next;
    }
}

void uci_go(char* command) {
    search_data_t* search_data = &root_data;
    init_search_data(search_data);
    take_settings(search_data);
    go_parameters_t go;
    read_go_parameters(command, &go);
    if (go.searchmoves != nullptr) read_search_moves(go.searchmoves);

    color_t side = search_data->root_pos.side_to_move;
    // A depth or movetime of zero or less asks for the shortest search, like
    // an empty clock does, not for a search without end.
    if (go.has_depth)
        search_data->depth_limit =
            go.depth > 0 ? static_cast<float>(go.depth < 127 ? go.depth : 127) : 1.0f;
    // `go nodes 0` (or fewer) too asks for the shortest search that answers
    // from a search, its first iteration, not for one that stops at once.
    if (go.has_nodes && go.nodes > 0) search_data->node_limit = static_cast<uint64_t>(go.nodes);
    if (go.has_nodes && go.nodes <= 0 &&
        (search_data->depth_limit == 0.0f || search_data->depth_limit > 2.0f))
        search_data->depth_limit = 2.0f;
    if (go.has_mate) search_data->mate_search = clamp_to_int(go.mate);
    if (go.has_movetime) {
        int limit = go.movetime > 0 ? clamp_to_int(go.movetime) : 1;
        search_data->time_target = limit;
        search_data->time_limit = limit;
        search_data->fixed_time = true;
    }
    search_data->infinite = go.infinite;
    if (options.limit_strength) search_data->strength_nodes = strength_node_budget(options.elo);
    // A mate search without other limits searches on until `stop` when it
    // finds no mate short enough (at the end of the input, until its deepest
    // iteration).
    if (search_data->mate_search > 0 && !go.infinite && !go.has_movetime && !go.has_depth &&
        !go.has_nodes && !(side == WHITE ? go.has_wtime : go.has_btime)) {
        search_data->infinite = true;
        search_data->infinite_until_mate = true;
    }

    if (!go.has_movetime && !search_data->infinite) {
        bool has_clock = side == WHITE ? go.has_wtime : go.has_btime;
        int time = clamp_to_int(side == WHITE ? go.wtime : go.btime);
        int inc = clamp_to_int(side == WHITE ? go.winc : go.binc);
        int mtg = clamp_to_int(go.movestogo);
        if (inc < 0) inc = 0;
        if (has_clock) set_clock_limits(search_data, time, inc, mtg);
    }

    if (!go.ponder && options.verbosity == 2)
        print_board(&search_data->eval_caches, &search_data->root_pos, true);
    search_data->time_bonus = 0;
    const bool limited = search_data->time_limit != 0 || search_data->node_limit != 0 ||
                         (search_data->depth_limit > 0.0f && search_data->depth_limit < 127.0f);
    search_open_ended = !search_data->infinite_until_mate && (search_data->infinite || !limited);
    static bool ponder;
    ponder = go.ponder;
    // The status is set before the search starts, so that a `stop` or
    // `ponderhit` read right behind the `go` finds the search it acts on.
    search_data->engine_status = go.ponder ? ENGINE_PONDERING : ENGINE_THINKING;
    forget_answer();
    start_search_job([](void* arg) { deepening_search(&root_data, *static_cast<bool*>(arg)); },
                     &ponder);
}

namespace {

// The console's searches run on the search thread too, with an end of
// their own.
void start_console_job(search_job_t job, void* arg) {
    search_open_ended = false;
    start_search_job(job, arg);
}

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
    static int milliseconds;
    milliseconds = seconds * 1000;
    start_console_job([](void* arg) { epd_test(filename, *static_cast<int*>(arg)); },
                      &milliseconds);
}

// "selfplay <openings> <games> <nodes> <seed> [<first>]". A number that does
// not read, or is out of range, refuses the command with a message.
void selfplay_command(const char* args) {
    const char* name = skip_space(args);
    const char* name_end = skip_token(name);
    static char filename[4096];
    static selfplay_request_t request;
    size_t length = static_cast<size_t>(name_end - name);
    if (length >= sizeof filename) length = sizeof filename - 1;
    memcpy(filename, name, length);
    filename[length] = '\0';
    long long numbers[4] = {0, 0, 0, 0};
    int count = 0;
    const char* text = skip_space(name_end);
    for (; *text != '\0' && count < 4; ++count) {
        char* end;
        errno = 0;
        numbers[count] = strtoll(text, &end, 10);
        if (end == text || errno == ERANGE ||
            !(*end == '\0' || isspace(static_cast<unsigned char>(*end))))
            break;
        text = skip_space(end);
    }
    if (length == 0 || count < 3 || *text != '\0' || numbers[0] < 1 || numbers[0] > INT_MAX ||
        numbers[1] < 1 || numbers[3] < 0 || numbers[3] > LLONG_MAX - numbers[0]) {
        warn(
            "Usage: selfplay <openings file> <games> <nodes> <seed> [<first game>], "
            "with games and nodes 1 or more and first 0 or more");
        return;
    }
    request.openings_file = filename;
    request.games = static_cast<int>(numbers[0]);
    request.nodes = static_cast<uint64_t>(numbers[1]);
    request.seed = static_cast<uint64_t>(numbers[2]);
    request.first = numbers[3];
    start_console_job(
        [](void* arg) { play_selfplay_games(*static_cast<selfplay_request_t*>(arg)); }, &request);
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
        static int depth;
        depth = read_int(skip_space(line + strlen("bench")), 1);
        if (depth < 1) depth = 1;
        if (depth > 127) depth = 127;
        start_console_job([](void* arg) { benchmark(*static_cast<int*>(arg)); }, &depth);
    } else if (matches(line, "see")) {
        see_command(line + strlen("see"));
    } else if (matches(line, "epd")) {
        epd_command(line + strlen("epd"));
    } else if (matches(line, "selfplay")) {
        selfplay_command(line + strlen("selfplay"));
    } else if (matches(line, "syzygy")) {
        syzygy_command(&root_data.root_pos);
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
        if (move != NO_MOVE && root_has_room("Too many moves; the move is not played"))
            play_on_root(move);
    }
}
