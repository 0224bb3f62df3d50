// The `epd` command: searches each position of a test suite for a fixed time
// and counts how often the first move of the principal variation is the
// suite's best move.
#include "epd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "eval.h"
#include "files.h"
#include "format.h"
#include "output.h"
#include "position.h"
#include "search.h"
#include "stopwatch.h"

namespace {

constexpr int EPD_LINE_BYTES = 4096;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ';' || c == '\n' || c == '\r'; }

// Reads the best move and the id of one suite line. Returns the best move, or
// NO_MOVE when the line has none that reads.
move_t read_operations(position_t* pos, const char* line, char* id, int id_size) {
    move_t best = NO_MOVE;
    bool best_read = false;
    id[0] = '\0';
    const char* p = line;
    while (*p != '\0') {
        while (*p != '\0' && is_separator(*p)) ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !is_separator(*p)) ++p;
        int length = static_cast<int>(p - start);
        char token[EPD_LINE_BYTES];
        std::memcpy(token, start, static_cast<size_t>(length));
        token[length] = '\0';
        if (std::strstr(token, "bm") != nullptr) {
            while (*p != '\0' && is_separator(*p)) ++p;
            const char* move_start = p;
            while (*p != '\0' && !is_separator(*p)) ++p;
            if (!best_read && p > move_start) {
                char move_text[EPD_LINE_BYTES];
                int move_length = static_cast<int>(p - move_start);
                std::memcpy(move_text, move_start, static_cast<size_t>(move_length));
                move_text[move_length] = '\0';
                best = san_str_to_move(pos, move_text);
                best_read = true;
            }
        } else if (std::strstr(token, "id") != nullptr) {
            const char* open = std::strchr(p, '"');
            if (open == nullptr) break;
            const char* close = std::strchr(open + 1, '"');
            const char* end = close ? close : open + 1 + std::strlen(open + 1);
            int id_length = static_cast<int>(end - open - 1);
            if (id_length > id_size - 1) id_length = id_size - 1;
            std::memcpy(id, open + 1, static_cast<size_t>(id_length));
            id[id_length] = '\0';
            if (close == nullptr) break;
            p = close + 1;
        }
    }
    return best;
}

bool is_blank(const char* line) {
    for (; *line != '\0'; ++line)
        if (!is_separator(*line)) return false;
    return true;
}

}  // namespace

// Each line is read into a scratch position first: a line without a valid
// position is reported and skipped, so the root never holds a half-read one.
// The position the command started from (with its castling geometry) is the
// current position again when the command ends.
void epd_test(const char* filename, int milliseconds) {
    search_timer_t timer;
    init_timer(&timer);
    file_error_t error{};
    FILE* file = open_regular_file(filename, FILE_READ, &error);
    if (file == nullptr) {
        print_out("Couldn't open epd test file %s: %s\n", filename, error.reason);
        return;
    }
    static position_t saved;
    static position_t scratch;
    // The weights the searches will take, already for the boards printed
    // before them.
    take_eval_settings(&root_data, options);
    copy_position(&saved, &root_data.root_pos);

    int tests = 0, passed = 0, line_number = 0;
    static char line[EPD_LINE_BYTES];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        ++line_number;
        if (is_blank(line)) continue;
        bool ok = false;
        set_position(&scratch, line, &ok);
        if (ok && !is_position_playable(&scratch)) {
            warn("Illegal position in FEN string");
            ok = false;
        }
        if (!ok) {
            print_out("line %d skipped: no valid position\n", line_number);
            continue;
        }
        init_search_data(&root_data);
        start_new_game();
        copy_position(&root_data.root_pos, &scratch);
        print_board(&root_data.eval_caches, &root_data.root_pos, false);
        char id[256];
        const move_t best = read_operations(&root_data.root_pos, line, id, sizeof id);
        ++tests;
        print_out("%d: %s\t", tests, id[0] ? id : "(no id)");
        if (best == NO_MOVE) {
            print_out("parse error: couldn't read best move\n");
            continue;
        }
        int before = elapsed_time(&timer);
        start_timer(&timer);
        root_data.time_limit = milliseconds;
        root_data.time_target = milliseconds;
        deepening_search(&root_data, false);
        stop_timer(&timer);
        bool found = root_data.pv[0] == best;
        if (found) ++passed;
        print_out("%s / %.2fs\n", found ? "OK" : "--", (elapsed_time(&timer) - before) * 0.001);
    }
    std::fclose(file);
    print_out("Tests completed. %d/%d tests passed in %.2fs.\n", passed, tests,
              elapsed_time(&timer) * 0.001);

    copy_position(&root_data.root_pos, &saved);
}
