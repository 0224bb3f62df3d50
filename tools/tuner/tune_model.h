// The tuner's model of the evaluation and its error: the weights' score of a
// position through the phase blend, the scale and the cannot-win rule, the
// mean squared error of the expected results against the games', its
// gradient, and the fit of the logistic constant K.
//
// The expected result of a score s (centipawns, White's view) is
//     sigmoid(K * s / 400) = 1 / (1 + exp(-K * s / 400)),
// and the error of a set is the mean of (result - sigmoid)^2 over its entries.
// The model's score is the engine's without its integer truncation:
//     blend = ((mg_offset + sum w_i mg_i) * phase + (eg_offset + sum w_i eg_i) * (24 - phase)) / 24
//     score = blend * scale / 1024, scale = scale[0] if blend > 0 else scale[1],
// then 0 when it is above 0 and the side to move cannot win, or below 0 and
// the opponent cannot.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "tune_entries.h"

// The expected result, from White's view, of a score from White's view.
double tune_sigmoid(double k, double white_score);

// The weights' score of an entry from the side to move's view. `slope` gets
// the factor that turns a term's phase-weighted count (mg * phase + eg *
// (24 - phase)) into the score's derivative by that weight: 0 where the
// cannot-win rule holds the score at 0.
double tune_model_eval(const tune_entries_t* set, const tune_entry_t* e, const double* weights,
                       double* slope);

// The engine's own integer score of an entry with `weights` rounded to
// integers: its divisions truncate toward zero. With the weights the trace
// was taken with it is the entry's eval exactly.
int tune_exact_eval(const tune_entries_t* set, const tune_entry_t* e, const double* weights);

// Runs body(thread, begin, end) on `threads` threads (1 runs it on the caller)
// over consecutive parts of [0, count); the parts depend only on count and threads.
void for_entry_ranges(int threads, std::size_t count,
                      const std::function<void(int, std::size_t, std::size_t)>& body);

// The mean squared error of the engine's own evaluations under K.
double static_eval_error(const tune_entries_t* set, double k, int threads);
// The mean squared error of the weights' scores under K.
double model_error(const tune_entries_t* set, const double* weights, double k, int threads);

// Per-thread sums for error_gradient, kept between calls to save allocations.
struct tune_gradient_scratch_t {
    std::vector<std::vector<double>> per_thread;
    std::vector<double> error_sums;
};

// The mean squared error over entries [begin, end) and its gradient by every
// weight, written to `gradient` (weight_count values). The sums are added in
// a fixed order, so a given thread count always gives the same numbers.
double error_gradient(const tune_entries_t* set, std::size_t begin, std::size_t end,
                      const double* weights, int weight_count, double k, int threads,
                      tune_gradient_scratch_t* scratch, double* gradient);

// The K in [low, high] with the least static_eval_error, by golden-section
// search to within `tolerance` (the error is taken as unimodal in K).
double fit_k(const tune_entries_t* set, int threads, double low = 0.0, double high = 10.0,
             double tolerance = 1e-7);
