// skelvorine_trace: the self-play data into the tuner's trace file and weight
// list. Every position's trace is checked against the engine's evaluation;
// a single difference fails the run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine.h"
#include "eval_params.h"
#include "piece_values.h"
#include "trace_data.h"

namespace {

const char* const USAGE =
    "usage: skelvorine_trace --data FILE --traces FILE --weights FILE [option...]\n"
    "  --data FILE          positions, FEN | RESULT | SCORE | GAME a line (self-play data)\n"
    "  --traces FILE        where the trace lines go\n"
    "  --weights FILE       where the weight list goes: NAME VALUE [fixed] a line\n"
    "  --params SET         the weights traced and started from: classic or default (classic)\n"
    "  --threads N          threads (1)\n"
    "  --min-positions N    a weight counted in fewer positions is fixed (100); a\n"
    "                       position counts by the share of the blend the weight gets\n";

// Exit status 2 marks a wrong command line, apart from the 1 that main returns when the run itself
// fails. Callers need no return after it, because it never comes back.
[[noreturn]] void usage_fault(const std::string& message) {
    std::fprintf(stderr, "skelvorine_trace: %s\n%s", message.c_str(), USAGE);
    std::exit(2);
}

// strtol leaves `end` at the first character it can't use, so "abc" and "" leave it at the start,
// and "12x" leaves it on the x. A number too large for a long comes back as the largest long,
// which lies above every `high` passed here, so the range test refuses it without a look at errno.
long whole_argument(const std::string& option, const char* text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) {
        usage_fault(option + " wants a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not '" + text + "'");
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, traces, weights, set = "classic";
    int threads = 1;
    long min_positions = 100;
    for (int a = 1; a < argc; a++) {
        const std::string option = argv[a];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // Every option but help takes a value, so this test comes before the name is known. A last
        // argument standing alone may be a known option without its value or an unknown word, and
        // the message covers both.
        if (a + 1 >= argc) usage_fault(option + " wants a value, or is not an option");
        // The step past the value happens here, and the loop's own a++ then lands on the next
        // option. An option given twice keeps its last value.
        const char* value = argv[++a];
        if (option == "--data")
            data = value;
        else if (option == "--traces")
            traces = value;
        else if (option == "--weights")
            weights = value;
        else if (option == "--params")
            set = value;
        else if (option == "--threads")
            threads = static_cast<int>(whole_argument(option, value, 1, 256));
        else if (option == "--min-positions")
            min_positions = whole_argument(option, value, 0, 1000000000);
        else
            usage_fault("unknown option " + option);
    }
    if (data.empty() || traces.empty() || weights.empty())
        usage_fault("--data, --traces and --weights are all needed");
    if (set != "classic" && set != "default") usage_fault("--params is classic or default");
    // The same record must go to init_piece_values, the tracing and the weight list. With another
    // set in one of them the traces would not fit the evaluation, or the tuner would start from
    // weights that were not traced.
    const eval_params_t* params = set == "classic" ? &CLASSIC_EVAL_PARAMS : &DEFAULT_EVAL_PARAMS;

    init_engine();
    // Has to come before trace_data_file, whose workers rely on the piece-square table built from
    // these weights.
    init_piece_values(params);
    const auto start = std::chrono::steady_clock::now();
    trace_file_stats_t stats;
    std::string error;
    if (!trace_data_file(data, traces, params, threads, &stats, &error)) {
        std::fprintf(stderr, "skelvorine_trace: %s\n", error.c_str());
        return 1;
    }
    // Taken before the weight list is written, so the time reported is that of the tracing alone.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "traced %ld positions of %ld lines (%ld bad, skipped) with the %s weights in %.1f s"
        " on %d threads\n",
        stats.positions, stats.lines, stats.bad, set.c_str(), seconds, threads);
    weight_list_stats_t list;
    // The list can only follow the tracing, since positions_counted decides which weights are too
    // rare to tune. It is written even when traces did not match, so the exit status, not the
    // presence of the files, tells whether they can be used.
    if (!write_trace_weight_list(weights, params, stats.positions_counted, min_positions, &list)) {
        std::fprintf(stderr, "skelvorine_trace: %s: cannot be written\n", weights.c_str());
        return 1;
    }
    std::printf(
        "weights: %d, %d tuned; fixed: %d anchor (%s), %d not traced, %d counted in "
        "fewer than %ld positions (by the phase's share)\n",
        EVAL_PARAM_COUNT, list.tuned, list.anchor, TRACE_ANCHOR_WEIGHT, list.untraced, list.rare,
        min_positions);
    if (stats.mismatches > 0) {
        std::fprintf(stderr,
                     "skelvorine_trace: the trace differs from the engine's evaluation in %ld "
                     "positions (above): the traces cannot be used\n",
                     stats.mismatches);
        return 1;
    }
    std::printf("trace check: every trace gives the engine's evaluation exactly\n");
    // A file of nothing but comments or bad lines has no mismatch to report, so an empty result
    // needs its own failure.
    if (stats.positions == 0) {
        std::fprintf(stderr, "skelvorine_trace: %s holds no position\n", data.c_str());
        return 1;
    }
    return 0;
}
