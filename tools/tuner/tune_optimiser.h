// Gradient descent over all weights at once (Adam, or AdaGrad), full-batch
// or by mini-batches, with a mask of weights that must not move.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tune_entries.h"

enum tune_method_t { TUNE_ADAM, TUNE_ADAGRAD };

// How the descent runs; the defaults suit centipawn weights.
struct tune_settings_t {
    tune_method_t method = TUNE_ADAM;
    int epochs = 200;                   // passes over the training set
    std::size_t batch_size = 16384;     // entries per step; 0 for the whole set
    double learning_rate = 1.0;         // centipawns a step moves a weight at most, roughly
    double learning_rate_decay = 0.99;  // the rate's factor after each epoch
    double beta1 = 0.9;                 // Adam's decay of the mean gradient
    double beta2 = 0.999;               // Adam's decay of the mean squared gradient
    double epsilon = 1e-12;             // keeps a step finite; gradients of the error are small
    double k = 1.0;                     // the logistic constant of the error
    double l2 = 0.0;                    // adds l2 * (w - start)^2 a weight to the error
    int threads = 1;
    bool held_out_each_epoch = true;  // measure the held-out error after every epoch
};

// The weights and what the method remembers between steps.
struct tune_state_t {
    std::vector<double> weights;
    std::vector<double> start;   // the weights the descent began from
    std::vector<uint8_t> fixed;  // 1 for a weight that keeps its value
    std::vector<double> moment1;
    std::vector<double> moment2;
    int64_t steps = 0;
};

// What one epoch did, for the progress lines.
struct tune_progress_t {
    int epoch;              // from 1
    double training_error;  // the mean of the batches' errors, each before its step
    double held_out_error;  // after the epoch; negative when not measured
    double learning_rate;   // the rate the epoch used
    double seconds;         // the epoch's time
};

// Starts the state at `weights` with none fixed.
void init_tune_state(tune_state_t* state, const std::vector<double>& weights);
// One step of the method from the gradient of the error; fixed weights keep their value.
void apply_tune_step(tune_state_t* state, const tune_settings_t* settings, double rate,
                     const double* gradient);
// Runs the epochs over `training` in its order and reports each one through
// `progress` (may be empty). `held_out` may be null. False, with nothing done,
// when an entry names a weight the state does not have.
bool tune_weights(const tune_entries_t* training, const tune_entries_t* held_out,
                  const tune_settings_t* settings, tune_state_t* state,
                  const std::function<void(const tune_progress_t&)>& progress);
