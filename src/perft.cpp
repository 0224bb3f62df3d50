// Leaf counts of the legal move tree. Every ply above the last takes its moves
// from the move selector, so that the counts verify the path the search gets
// its moves from; the last ply only counts the legal moves.
#include "perft.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "search.h"
#include "stopwatch.h"

namespace {

// Deep enough for any count worth waiting for; every level keeps a selector
// (about 8 KB) on the stack, and the plies must fit the key history.
constexpr int MAX_PERFT_DEPTH = 32;

// Fills `moves` with what the selector serves at a perft node, NO_MOVE-terminated.
int collect_moves(position_t* pos, move_t* moves) {
    move_selector_t sel;
    init_move_selector(&sel, &root_data, pos, PV_GENERATOR, nullptr, NO_MOVE, 0, 0);
    int count = 0;
    move_t move;
    while ((move = select_move(&sel)) != NO_MOVE) {
        SKV_ASSERT(count < MAX_MOVES - 1);
        moves[count++] = move;
    }
    moves[count] = NO_MOVE;
    return count;
}

bool depth_is_allowed(const position_t* pos, int depth) {
    return depth <= MAX_PERFT_DEPTH && pos->ply + depth <= HASH_HISTORY_LENGTH;
}

// Reads the next line into buf; the rest of a line too long for the buffer is
// dropped so that it cannot pass for a line of its own.
bool read_line(FILE* file, char* buf, int size) {
    if (!fgets(buf, size, file)) return false;
    if (!strchr(buf, '\n')) {
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    return true;
}

}  // namespace

uint64_t perft(position_t* pos, int depth) {
    if (depth <= 0) return 1;
    move_t moves[MAX_MOVES];
    // The last ply is counted without making the moves, and without serving
    // them: their order is of no use there. The plies above it still take
    // every move from the selector.
    if (depth == 1) return static_cast<uint64_t>(count_legal_moves(pos));
    const int count = collect_moves(pos, moves);
    uint64_t total = 0;
    undo_info_t undo;
    for (int i = 0; i < count; ++i) {
        do_move(pos, moves[i], &undo);
        total += perft(pos, depth - 1);
        undo_move(pos, moves[i], &undo);
    }
    return total;
}

uint64_t divide(position_t* pos, int depth) {
    move_t moves[MAX_MOVES];
    const int count = collect_moves(pos, moves);
    uint64_t total = 0;
    undo_info_t undo;
    char text[16];
    for (int i = 0; i < count; ++i) {
        do_move(pos, moves[i], &undo);
        const uint64_t nodes = perft(pos, depth - 1);
        undo_move(pos, moves[i], &undo);
        total += nodes;
        move_to_coord_str(pos, moves[i], text);
        print_out("%s: %8" PRIu64 "\n", text, nodes);
    }
    print_out("%d moves, %" PRIu64 " nodes", count, total);
    return total;
}

void perft_command(position_t* pos, int depth, bool divide_moves) {
    if (!depth_is_allowed(pos, depth)) {
        warn("perft depth too large");
        return;
    }
    search_timer_t timer;
    init_timer(&timer);
    start_timer(&timer);
    if (divide_moves) {
        divide(pos, depth);
    } else {
        print_out("%" PRIu64 " nodes", perft(pos, depth));
    }
    stop_timer(&timer);
    print_out(", elapsed time %d ms\n", elapsed_time(&timer));
}

void perft_suite(const char* filename) {
    // The suite's own position: the engine's current one stays as it is.
    static position_t pos;

    search_timer_t timer;
    init_timer(&timer);
    file_error_t error{};
    FILE* file = open_regular_file(filename, FILE_READ, &error);
    if (!file) {
        print_out("Couldn't open perft test file %s: %s\n", filename, error.reason);
        return;
    }

    char line[4096];
    int tests = 0;
    int passed = 0;
    while (read_line(file, line, sizeof(line))) {
        // A line without any entry holds no test (blank lines, comments).
        char* entry = strchr(line, ';');
        if (!entry) continue;
        *entry = '\0';
        ++tests;
        print_out("Test %d: %s\n", tests, line);

        bool ok = false;
        set_position(&pos, line, &ok);
        if (!ok || !is_position_playable(&pos)) {
            print_out("\tInvalid position, test skipped -- FAIL\n");
            continue;
        }

        bool failed = false;
        for (char* text = entry + 1; text; text = strchr(text, ';')) {
            if (*text == ';') ++text;
            int depth;
            uint64_t expected;
            if (sscanf(text, "D%d %" SCNu64, &depth, &expected) != 2 || depth < 0 ||
                !depth_is_allowed(&pos, depth)) {
                print_out("\tMalformed entry, ignored\n");
                continue;
            }
            const int before = elapsed_time(&timer);
            start_timer(&timer);
            const uint64_t nodes = perft(&pos, depth);
            stop_timer(&timer);
            const int millis = elapsed_time(&timer) - before;
            print_out("\tDepth %d: %15" PRIu64, depth, nodes);
            if (nodes != expected) {
                print_out(" expected %15" PRIu64 " -- FAIL", expected);
                failed = true;
            } else {
                print_out(" -- SUCCESS");
            }
            print_out(" / %.2fs\n", millis * 0.001);
        }
        if (!failed) ++passed;
    }
    fclose(file);
    print_out("Tests completed. %d/%d tests passed in %.2fs.\n", passed, tests,
              elapsed_time(&timer) * 0.001);
}
