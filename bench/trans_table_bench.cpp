// Probes and stores per second with random keys on a table that fits the
// cache (1 MB), the default (64 MB) and a large one (1024 MB): the cost of the
// memory access every search node pays, and what a prefetch ahead of the
// probe saves of it.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "move.h"
#include "position.h"
#include "trans_table.h"

namespace {

// The measured probes' and stores' own counts, as a search thread has them.
transposition_user_t bench_user;

constexpr uint64_t MB = uint64_t{1} << 20;

// Sizes the table for a benchmark's argument in MB, when it differs.
void use_table_of(int64_t megabytes) {
    static int64_t current = -1;
    if (megabytes == current) return;
    init_transposition_table(static_cast<uint64_t>(megabytes) * MB, &bench_user);
    current = megabytes;
}

// The table reads nothing of a position but its key; keep the large record off the stack.
position_t bench_position;
position_t ahead_position;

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
        put_transposition(&bench_user, &bench_position, BENCH_MOVE, static_cast<int>(seed & 15), 0,
                          SCORE_EXACT, false, 0);
    }
}

void store_rate(benchmark::State& state) {
    use_table_of(state.range(0));
    clear_transposition_table(&bench_user);
    uint64_t seed = 1;
    for (auto _ : state) {
        bench_position.hash = next_key(&seed);
        put_transposition(&bench_user, &bench_position, BENCH_MOVE,
                          static_cast<int>(bench_position.hash & 15),
                          static_cast<int>(bench_position.hash >> 56), SCORE_EXACT, false, 0);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["stores"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hashfull"] = get_hashfull(&bench_user);
}

// Probes a full table with the keys it was filled with (mostly hits, the rest
// replaced meanwhile) or with keys it never saw (all misses).
void probe_rate(benchmark::State& state, bool stored_keys) {
    use_table_of(state.range(0));
    clear_transposition_table(&bench_user);
    const uint64_t fill_seed = 1;
    fill_table(fill_seed);
    const uint64_t slots = TRANSPOSITION_BUCKET_ENTRIES * get_num_transposition_buckets();
    uint64_t seed = stored_keys ? fill_seed : 2;
    uint64_t probes = 0;
    uint64_t found = 0;
    for (auto _ : state) {
        bench_position.hash = next_key(&seed);
        const transposition_entry_t* entry = get_transposition(&bench_user, &bench_position);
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

// Misses on a full table, each probe's bucket prefetched as the search does
// it: a few probes ahead, as the search has some work between the two.
void prefetched_probe_rate(benchmark::State& state) {
    use_table_of(state.range(0));
    clear_transposition_table(&bench_user);
    fill_table(1);
    constexpr int AHEAD = 4;
    uint64_t ahead_seed = 2;
    uint64_t seed = 2;
    for (int i = 0; i < AHEAD; ++i) {
        ahead_position.hash = next_key(&ahead_seed);
        prefetch_transposition(&ahead_position);
    }
    for (auto _ : state) {
        ahead_position.hash = next_key(&ahead_seed);
        prefetch_transposition(&ahead_position);
        bench_position.hash = next_key(&seed);
        benchmark::DoNotOptimize(get_transposition(&bench_user, &bench_position));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["probes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Table sizes in MB.
void table_sizes(benchmark::internal::Benchmark* bench) {
    for (int64_t megabytes : {1, 64, 1024}) bench->Arg(megabytes);
}

BENCHMARK(store_rate)->Apply(table_sizes);
BENCHMARK_CAPTURE(probe_rate, stored_keys, true)->Apply(table_sizes);
BENCHMARK_CAPTURE(probe_rate, unknown_keys, false)->Apply(table_sizes);
BENCHMARK(prefetched_probe_rate)->Apply(table_sizes);

}  // namespace
