// The step from the self-play data to the tuner's traces: each data line's
// position is set, its evaluation traced with a chosen weight set (the
// engine's trace_eval) and written as a trace file line; the trace must give
// the engine's own evaluation exactly. Links the engine's core library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eval_cache.h"
#include "eval_params.h"
#include "position.h"
#include "tune_entries.h"

// What became of a data line.
enum trace_line_status_t {
    TRACE_LINE_DONE,      // the trace file line is written
    TRACE_LINE_SKIPPED,   // a blank line or a comment
    TRACE_LINE_BAD,       // the line is not data or its FEN no playable position
    TRACE_LINE_MISMATCH,  // the trace does not give the engine's evaluation: a fault
};

// One thread's tables and scratch records for tracing.
struct trace_worker_t {
    const eval_params_t* params = nullptr;
    eval_caches_t caches;
    position_t pos;
    eval_trace_t trace;
    tune_trace_t tune_trace;
    tune_entries_t scratch;
    // Per weight, the positions in which it counts, each by the share of the
    // blend its counts get: a midgame count by phase / 24, an endgame count by
    // (24 - phase) / 24, the larger when both. A midgame weight met only in
    // late endgames hardly moves the score, and a fit would drive it anywhere.
    std::vector<double> positions_counted;
};

// Sets up a worker for `params`; init_piece_values(params) must have run (the
// piece-square table is the process's). release_trace_worker frees its tables.
void init_trace_worker(trace_worker_t* worker, const eval_params_t* params);
void release_trace_worker(trace_worker_t* worker);

// Traces one data line (FEN | RESULT | SCORE | GAME) into a trace file line
// (`out`, without its line end); `message` says what is wrong when the line
// is bad or the trace does not match.
trace_line_status_t trace_data_line(trace_worker_t* worker, std::string_view line, std::string* out,
                                    std::string* message);

struct trace_file_stats_t {
    long lines = 0;
    long positions = 0;
    long bad = 0;
    long mismatches = 0;
    std::vector<double> positions_counted;  // per weight, summed over the workers
};

// Traces the data file `in_path` into the trace file `out_path` on `threads`
// threads, the lines in their order. Bad lines are reported on standard error
// with their numbers and skipped; a trace that does not match the engine is
// reported likewise and counted. False with `error` when a file fails.
bool trace_data_file(const std::string& in_path, const std::string& out_path,
                     const eval_params_t* params, int threads, trace_file_stats_t* stats,
                     std::string* error);

// The fields of eval_params_t whose weights the trace never counts: the
// scale factors, the thresholds that only decide counts, and the terms held
// in the offsets (storms, shield, king attack). Names are prefixes.
extern const char* const UNTRACED_EVAL_FIELDS[];
// The anchor of the scale, kept: a pawn's midgame value.
constexpr const char* TRACE_ANCHOR_WEIGHT = "piece_value[0][0]";

struct weight_list_stats_t {
    int anchor = 0;
    int untraced = 0;
    int rare = 0;
    int tuned = 0;
};
// The tuner's weight list: every weight's name, its value in `params`, and
// "fixed" for the anchor, the untraced fields and any weight counted in fewer
// than `min_positions` positions (as trace_worker_t counts them). False when
// the file cannot be written.
bool write_trace_weight_list(const std::string& path, const eval_params_t* params,
                             const std::vector<double>& positions_counted, long min_positions,
                             weight_list_stats_t* stats);
