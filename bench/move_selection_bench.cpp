// Move selection and legality over the test positions of wac.epd: a whole
// node's selection cut after one or three moves (most nodes) and served to the
// end (nodes that search every move), in the main search and the quiescence
// search, and the legality test of every generated move.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "attack.h"
#include "move_generation.h"
#include "move_selection.h"
#include "position.h"
#include "search.h"
#include "wac_positions.h"

namespace {

std::unique_ptr<position_t[]> positions;
int num_positions = 0;

bool load_positions() { return load_wac_positions(&positions, &num_positions, true); }

// History values of a search under way: most quiet moves have some, many the
// same, so that the order is not simply the generation order.
void fill_history() {
    init_search_data(&root_data);
    for (int i = 0; i < num_positions; ++i) {
        move_t moves[MAX_MOVES];
        const int n = generate_pseudo_moves(&positions[i], moves);
        for (int m = 0; m < n; ++m)
            root_data.history[history_index(moves[m])] =
                static_cast<float>((moves[m] * 7919u) % 64);
    }
}

// Serves up to `limit` moves (all when 0) at every position, the node two plies
// from the root of a search with killers.
void select_moves(benchmark::State& state, int generator) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    fill_history();
    const int limit = static_cast<int>(state.range(0));
    search_node_t stack[3] = {};
    int64_t nodes = 0;
    for (auto _ : state) {
        for (int i = 0; i < num_positions; ++i) {
            move_selector_t sel;
            init_move_selector(&sel, &root_data, &positions[i], generator, &stack[2], NO_MOVE, 6,
                               3);
            int served = 0;
            move_t move;
            while ((limit == 0 || served < limit) && (move = select_move(&sel)) != NO_MOVE) {
                benchmark::DoNotOptimize(move);
                ++served;
            }
        }
        nodes += num_positions;
    }
    state.SetItemsProcessed(nodes);
    state.counters["positions"] = num_positions;
}

void main_search_node(benchmark::State& state) { select_moves(state, NONPV_GENERATOR); }
void quiescence_node(benchmark::State& state) { select_moves(state, Q_CHECK_GENERATOR); }

BENCHMARK(main_search_node)->Arg(1)->Arg(3)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(quiescence_node)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Every generated move of every position not in check tested for legality,
// with the pins found once per position (as the selector does) and, for
// comparison, with each move's own walk along the king's line.
void legality(benchmark::State& state, bool pins_once) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    int64_t tested = 0;
    for (auto _ : state) {
        for (int i = 0; i < num_positions; ++i) {
            position_t* pos = &positions[i];
            if (is_check(pos)) continue;
            move_t moves[MAX_MOVES];
            const int n = generate_pseudo_moves(pos, moves);
            pin_set_t pins;
            if (pins_once) find_pins(pos, pos->side_to_move, &pins);
            int legal = 0;
            for (int m = 0; m < n; ++m)
                legal += pins_once ? is_pseudo_move_legal(pos, moves[m], &pins)
                                   : is_pseudo_move_legal(pos, moves[m]);
            benchmark::DoNotOptimize(legal);
            tested += n;
        }
    }
    state.SetItemsProcessed(tested);
}

void legality_pins_once(benchmark::State& state) { legality(state, true); }
void legality_pin_walk_per_move(benchmark::State& state) { legality(state, false); }

BENCHMARK(legality_pins_once)->Unit(benchmark::kMicrosecond);
BENCHMARK(legality_pin_walk_per_move)->Unit(benchmark::kMicrosecond);

// The legal move list, as the console commands and the root build it.
void legal_move_list(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    int64_t lists = 0;
    for (auto _ : state) {
        for (int i = 0; i < num_positions; ++i) {
            move_t moves[MAX_MOVES];
            benchmark::DoNotOptimize(generate_legal_moves(&positions[i], moves));
        }
        lists += num_positions;
    }
    state.SetItemsProcessed(lists);
}

BENCHMARK(legal_move_list)->Unit(benchmark::kMicrosecond);

}  // namespace
