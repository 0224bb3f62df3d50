// Probes and stores per second on the default 64 MB transposition table with
// random keys: the cost of the memory access every search node pays.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "move.h"
#include "position.h"
#include "trans_table.h"

namespace {

constexpr uint64_t DEFAULT_HASH_BYTES = uint64_t{64} << 20;

// The table reads nothing of a position but its key; keep the large record off the stack.
position_t bench_position;

// splitmix64: cheap beside a cache miss, and never repeats within a run.
inline uint64_t next_key(uint64_t* state) {
    uint64_t z = (*state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

constexpr move_t BENCH_MOVE = create_move(E2, E4, WP, EMPTY);

// Stores as many random positions as the table has slots.
void fill_table(uint64_t seed) {
    const uint64_t slots = TRANSPOSITION_BUCKET_ENTRIES * get_num_transposition_buckets();
    for (uint64_t i = 0; i < slots; ++i) {
        bench_position.hash = next_key(&seed);
        put_transposition(&bench_position, BENCH_MOVE, static_cast<int>(seed & 15), 0, SCORE_EXACT,
                          false, 0);
    }
}

void store_rate(benchmark::State& state) {
    clear_transposition_table();
    uint64_t seed = 1;
    for (auto _ : state) {
        bench_position.hash = next_key(&seed);
        put_transposition(&bench_position, BENCH_MOVE, static_cast<int>(bench_position.hash & 15),
                          static_cast<int>(bench_position.hash >> 56), SCORE_EXACT, false, 0);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["stores"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hashfull"] = get_hashfull();
}

// Probes a full table with the keys it was filled with (mostly hits, the rest
// replaced meanwhile) or with keys it never saw (all misses).
void probe_rate(benchmark::State& state, bool stored_keys) {
    clear_transposition_table();
    const uint64_t fill_seed = 1;
    fill_table(fill_seed);
    const uint64_t slots = TRANSPOSITION_BUCKET_ENTRIES * get_num_transposition_buckets();
    uint64_t seed = stored_keys ? fill_seed : 2;
    uint64_t probes = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        bench_position.hash = next_key(&seed);
        const transposition_entry_t* entry = get_transposition(&bench_position);
        benchmark::DoNotOptimize(entry);
        found += entry != nullptr;
        // Start the sequence again, so that stored keys stay keys that were stored.
        if (++probes == slots && stored_keys) {
            probes = 0;
            seed = fill_seed;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["probes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit_rate"] =
        state.iterations() ? static_cast<double>(found) / static_cast<double>(state.iterations())
                           : 0.0;
}

BENCHMARK(store_rate);
BENCHMARK_CAPTURE(probe_rate, stored_keys, true);
BENCHMARK_CAPTURE(probe_rate, unknown_keys, false);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    init_transposition_table(DEFAULT_HASH_BYTES);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
