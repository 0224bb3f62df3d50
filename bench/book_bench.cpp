// Book probes per second on Debian's gnuchess book (a Polyglot file of some
// 180000 entries): the key search alone, and the whole probe that lists the
// stored moves, maps them to legal moves and draws one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "book_poly.h"
#include "format.h"
#include "move.h"
#include "output.h"
#include "position.h"

namespace {

const char* const DEBIAN_BOOK = "/usr/share/games/gnuchess/book.bin";

// Opening lines, each position along them probed in turn; the last ones leave
// the book, so misses are measured too.
const char* const LINES[] = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7",
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7",
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "g1f3 g8f6 c2c4 g7g6 b1c3 f8g7 d2d4 e8g8",
    "a2a3 h7h6 h2h3 a7a6 b2b3 g7g6",
};

std::vector<position_t> book_positions() {
    std::vector<position_t> positions;
    for (const char* line : LINES) {
        position_t pos;
        set_position(&pos, START_FEN);
        positions.push_back(pos);
        std::istringstream in(line);
        for (std::string text; in >> text;) {
            const move_t move = coord_str_to_move(&pos, text.c_str());
            if (move == NO_MOVE) break;
            undo_info_t undo;
            do_move(&pos, move, &undo);
            positions.push_back(pos);
        }
    }
    // A copied record still points at the board of the one it was copied from.
    for (position_t& pos : positions) pos.board = pos.board_storage + 64;
    return positions;
}

bool open_debian_book(benchmark::State& state) {
    if (init_poly_book(DEBIAN_BOOK) && poly_book_entries() > 0) return true;
    state.SkipWithError("Debian's book is not installed (gnuchess-book)");
    return false;
}

void key_search_rate(benchmark::State& state) {
    if (!open_debian_book(state)) return;
    std::vector<position_t> positions = book_positions();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        found += find_book_key(book_key(&positions[i])) >= 0;
        if (++i == positions.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.counters["probes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void book_move_rate(benchmark::State& state) {
    if (!open_debian_book(state)) return;
    std::vector<position_t> positions = book_positions();
    // The probe lists the stored moves; the listing is not what is measured.
    FILE* sink = fopen("/dev/null", "w");
    set_output_stream(sink);
    size_t i = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        moves += get_poly_book_move(&positions[i]) != NO_MOVE;
        if (++i == positions.size()) i = 0;
    }
    set_output_stream(nullptr);
    if (sink) fclose(sink);
    benchmark::DoNotOptimize(moves);
    state.counters["probes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(key_search_rate)->Unit(benchmark::kMicrosecond);
BENCHMARK(book_move_rate)->Unit(benchmark::kMicrosecond);

}  // namespace
