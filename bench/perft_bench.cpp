// Leaf nodes per second of perft from two reference positions: the speed of the
// whole move path (selector, generation, legality, making and taking back moves).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "perft.h"
#include "position.h"

namespace {

// The position record is large (its key history); keep it off the stack.
position_t bench_position;

// Counts the tree once per iteration; a wrong count fails the benchmark rather
// than reporting the speed of a broken move generator.
void perft_rate(benchmark::State& state, const char* fen, int depth, uint64_t expected) {
    bool ok = false;
    set_position(&bench_position, fen, &ok);
    if (!ok) {
        state.SkipWithError("the FEN text was not read");
        return;
    }
    uint64_t total = 0;
    for (auto _ : state) {
        const uint64_t nodes = perft(&bench_position, depth);
        benchmark::DoNotOptimize(nodes);
        if (nodes != expected) {
            state.SkipWithError("wrong leaf count");
            break;
        }
        total += nodes;
    }
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["leaves"] = static_cast<double>(expected);
    state.counters["nps"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(perft_rate, startpos_depth_6,
                  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6,
                  uint64_t{119060324})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(perft_rate, kiwipete_depth_5,
                  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
                  uint64_t{193690690})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
