// The one main of the benchmark programs: Google Benchmark reads its options,
// the engine builds its tables (the transposition table at its default size),
// then the benchmarks the program registers run.
#include <benchmark/benchmark.h>

#include "engine.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    init_engine();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
