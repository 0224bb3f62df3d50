// Full evaluations per second over the test positions of wac.epd, with the
// pawn and material tables emptied before every pass (cold) and filled by
// earlier passes (warm); and through the evaluation cache, emptied before
// every pass (every lookup misses and stores) or filled (every lookup hits);
// and the king-safety term alone, whose king-ring test walks the lines of
// every piece of a side with a queen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "eval.h"
#include "eval_cache.h"
#include "position.h"
#include "wac_positions.h"

namespace {

// The caches of the evaluations measured here, as a search thread has them.
eval_caches_t bench_caches;

constexpr uint64_t MATERIAL_BYTES = 4194304;
constexpr uint64_t PAWN_BYTES = 1048576;

std::unique_ptr<position_t[]> positions;
int num_positions = 0;

bool load_positions() { return load_wac_positions(&positions, &num_positions, false); }

int32_t evaluate_all() {
    int32_t sum = 0;
    for (int i = 0; i < num_positions; ++i) {
        eval_data_t ed;
        sum += full_eval(&bench_caches, &positions[i], &ed);
    }
    return sum;
}

int32_t evaluate_all_cached() {
    int32_t sum = 0;
    for (int i = 0; i < num_positions; ++i) sum += cached_eval(&bench_caches, &positions[i]);
    return sum;
}

void report(benchmark::State& state, int64_t evaluations) {
    state.SetItemsProcessed(evaluations);
    state.counters["positions"] = num_positions;
    state.counters["evals/s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}

// Every evaluation misses both tables and computes its entries.
void full_eval_cold(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    int64_t evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        init_material_table(&bench_caches.material, MATERIAL_BYTES);
        init_pawn_table(&bench_caches.pawns, PAWN_BYTES);
        state.ResumeTiming();
        benchmark::DoNotOptimize(evaluate_all());
        evaluations += num_positions;
    }
    report(state, evaluations);
}

// Every evaluation finds its entries in the tables.
void full_eval_warm(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    init_material_table(&bench_caches.material, MATERIAL_BYTES);
    init_pawn_table(&bench_caches.pawns, PAWN_BYTES);
    evaluate_all();
    int64_t evaluations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate_all());
        evaluations += num_positions;
    }
    report(state, evaluations);
}

// Warm pawn and material tables; the evaluation cache misses every position.
void cached_eval_miss(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    init_material_table(&bench_caches.material, MATERIAL_BYTES);
    init_pawn_table(&bench_caches.pawns, PAWN_BYTES);
    init_eval_cache(&bench_caches.scores, EVAL_CACHE_BYTES);
    evaluate_all();
    int64_t evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clear_cache_table(&bench_caches.scores);
        state.ResumeTiming();
        benchmark::DoNotOptimize(evaluate_all_cached());
        evaluations += num_positions;
    }
    report(state, evaluations);
}

// Every position is in the evaluation cache.
void cached_eval_hit(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    init_eval_cache(&bench_caches.scores, EVAL_CACHE_BYTES);
    evaluate_all_cached();
    int64_t evaluations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate_all_cached());
        evaluations += num_positions;
    }
    report(state, evaluations);
}

void safety(benchmark::State& state) {
    if (!load_positions()) {
        state.SkipWithError("wac.epd could not be read");
        return;
    }
    int64_t evaluations = 0;
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i < num_positions; ++i)
            sum += safety_score(&positions[i], &DEFAULT_EVAL_PARAMS).midgame;
        benchmark::DoNotOptimize(sum);
        evaluations += num_positions;
    }
    report(state, evaluations);
}

BENCHMARK(full_eval_cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(full_eval_warm)->Unit(benchmark::kMicrosecond);
BENCHMARK(cached_eval_miss)->Unit(benchmark::kMicrosecond);
BENCHMARK(cached_eval_hit)->Unit(benchmark::kMicrosecond);
BENCHMARK(safety)->Unit(benchmark::kMicrosecond);

}  // namespace
