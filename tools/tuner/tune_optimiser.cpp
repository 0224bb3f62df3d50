// Adam and AdaGrad steps and the epochs of mini-batches.
#include "tune_optimiser.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tune_model.h"

// Moves all free weights down the error gradient, one step per batch, by Adam or AdaGrad. The
// state must be initialised first, which sizes its vectors alike and clears the mask, so weights
// are marked fixed after that and before the descent. Moments and step count live in the state, so
// a second descent carries on from them, while its learning rate starts afresh from the settings.
void init_tune_state(tune_state_t* state, const std::vector<double>& weights) {
    state->weights = weights;
    state->start = weights;
    state->fixed.assign(weights.size(), 0);
    state->moment1.assign(weights.size(), 0.0);
    state->moment2.assign(weights.size(), 0.0);
    state->steps = 0;
}

void apply_tune_step(tune_state_t* state, const tune_settings_t* settings, double rate,
                     const double* gradient) {
    // Counted before use: at step 0 Adam's corrections would be 0 and divide by zero.
    state->steps++;
    const std::size_t count = state->weights.size();
    if (settings->method == TUNE_ADAGRAD) {
        for (std::size_t w = 0; w < count; w++) {
            if (state->fixed[w]) continue;
            // This sum never decays, so steps shrink: under a constant gradient the first moves a
            // weight by about the rate, the second by 0.71 of it.
            state->moment2[w] += gradient[w] * gradient[w];
            state->weights[w] -=
                rate * gradient[w] / (std::sqrt(state->moment2[w]) + settings->epsilon);
        }
        return;
    }
    // Adam with its corrections for moments that start at 0.
    const double correction1 = 1.0 - std::pow(settings->beta1, static_cast<double>(state->steps));
    const double correction2 = 1.0 - std::pow(settings->beta2, static_cast<double>(state->steps));
    for (std::size_t w = 0; w < count; w++) {
        if (state->fixed[w]) continue;
        const double g = gradient[w];
        state->moment1[w] = settings->beta1 * state->moment1[w] + (1.0 - settings->beta1) * g;
        state->moment2[w] = settings->beta2 * state->moment2[w] + (1.0 - settings->beta2) * g * g;
        // On the first step moment1 is 0.1 g and correction1 is 0.1, which gives back g. The
        // square likewise gives g * g, so the weight moves by about the rate whatever the
        // gradient's size.
        const double mean = state->moment1[w] / correction1;
        const double square = state->moment2[w] / correction2;
        state->weights[w] -= rate * mean / (std::sqrt(square) + settings->epsilon);
    }
}

bool tune_weights(const tune_entries_t* training, const tune_entries_t* held_out,
                  const tune_settings_t* settings, tune_state_t* state,
                  const std::function<void(const tune_progress_t&)>& progress) {
    const int weight_count = static_cast<int>(state->weights.size());
    const std::size_t count = training->entries.size();
    const std::size_t batch =
        settings->batch_size == 0 ? count : std::min(settings->batch_size, count);
    // Checked before any step, since term indices address the weights and the gradient directly.
    if (training->weight_count > weight_count) return false;
    if (held_out != nullptr && held_out->weight_count > weight_count) return false;
    if (count == 0) return true;

    tune_gradient_scratch_t scratch;
    std::vector<double> gradient(weight_count);
    double rate = settings->learning_rate;
    for (int epoch = 1; epoch <= settings->epochs; epoch++) {
        const auto start = std::chrono::steady_clock::now();
        double error_sum = 0.0;
        for (std::size_t begin = 0; begin < count; begin += batch) {
            // The last batch may be short: 40000 entries in batches of 16384 end with one of 7232,
            // which still makes a full step.
            const std::size_t end = std::min(begin + batch, count);
            const double error =
                error_gradient(training, begin, end, state->weights.data(), weight_count,
                               settings->k, settings->threads, &scratch, gradient.data());
            // Weighted by batch size, so that a short last batch does not count too much in the
            // epoch's mean.
            error_sum += error * static_cast<double>(end - begin);
            // The derivative of the pull towards the starting weights. It steers the step but is
            // not part of the reported error.
            if (settings->l2 > 0.0)
                for (int w = 0; w < weight_count; w++)
                    gradient[w] += 2.0 * settings->l2 * (state->weights[w] - state->start[w]);
            apply_tune_step(state, settings, rate, gradient.data());
        }
        tune_progress_t report{};
        report.epoch = epoch;
        report.training_error = error_sum / static_cast<double>(count);
        report.held_out_error = -1.0;
        // The last epoch is measured even when the others are not.
        if (held_out != nullptr && !held_out->entries.empty() &&
            (settings->held_out_each_epoch || epoch == settings->epochs)) {
            report.held_out_error =
                model_error(held_out, state->weights.data(), settings->k, settings->threads);
        }
        report.learning_rate = rate;
        report.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (progress) progress(report);
        // Epoch n runs at the initial rate times the decay to the power n - 1: by default 1, 0.99,
        // 0.9801.
        rate *= settings->learning_rate_decay;
    }
    return true;
}
