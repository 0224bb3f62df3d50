// Drawing synthetic positions.
#include "tune_synthetic.h"

#include <algorithm>
#include <cmath>

#include "tune_model.h"

// Builds random traces whose evaluation and result both come from a given weight vector. An entry
// is appended with a placeholder result of 0, then scored by tune_model_eval through the set that
// now holds its terms, and eval and result are filled in from that score. All draws come from the
// caller's one generator, so adding, dropping or moving a draw changes every later position of the
// same seed.
void add_synthetic_entry(tune_entries_t* set, const std::vector<double>& weights,
                         const tune_synthetic_t* options, tune_random_t* random) {
    const int weight_count = static_cast<int>(weights.size());
    tune_trace_t trace{};
    // Indices are drawn without repeats, so the cap lets the loop end: with 5 weights and 8 terms
    // asked for, only 5 can be found.
    const int terms = std::min(options->terms_per_entry, weight_count);
    std::vector<int> chosen;
    while (static_cast<int>(chosen.size()) < terms) {
        const int index = random_between(random, 0, weight_count - 1);
        if (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) continue;
        chosen.push_back(index);
        tune_trace_term_t term{index, 0, 0};
        // A term with both counts 0 would say nothing about its weight, so the pair is redrawn.
        // This needs max_count of at least 1, or the loop never ends.
        while (term.midgame == 0 && term.endgame == 0) {
            term.midgame = random_between(random, -options->max_count, options->max_count);
            term.endgame = random_between(random, -options->max_count, options->max_count);
        }
        trace.terms.push_back(term);
    }
    trace.midgame_offset = random_between(random, -options->max_offset, options->max_offset);
    trace.endgame_offset = random_between(random, -options->max_offset, options->max_offset);
    trace.phase = random_between(random, 0, TUNE_PHASE_MAX);
    // Half the positions scale either side fully, the others by some factor.
    for (int& scale : trace.scale) {
        scale = random_between(random, 0, 1) ? TUNE_SCALE_ONE : random_between(random, 256, 1024);
    }
    if (random_between(random, 1, 100) <= options->cannot_win_percent) {
        (random_between(random, 0, 1) ? trace.cannot_win_own : trace.cannot_win_other) = true;
    }
    const bool black_to_move = random_between(random, 0, 1) == 1;
    add_tune_entry(set, &trace, black_to_move, 0.0);
    // Raised to the full number of weights, whichever indices happened to be drawn.
    set->weight_count = std::max(set->weight_count, weight_count);

    tune_entry_t* e = &set->entries.back();
    double slope;
    const double score = tune_model_eval(set, e, weights.data(), &slope);
    e->eval = static_cast<int32_t>(std::lround(score));
    // Uses the unrounded score, so the rounding in e->eval does not reach the result.
    const double expected = tune_sigmoid(options->k, tune_white_sign(e) * score);
    switch (options->noise) {
        case TUNE_NOISE_NONE:
            e->result = static_cast<float>(expected);
            break;
        case TUNE_NOISE_BERNOULLI:
            e->result = random_unit(random) < expected ? 1.0f : 0.0f;
            break;
        case TUNE_NOISE_THIRDS:
            // With an expected result of 0.6 this gives 1 in 36%, 0.5 in 48% and 0 in 16% of the
            // cases, so the mean stays 0.6.
            e->result = ((random_unit(random) < expected ? 1.0f : 0.0f) +
                         (random_unit(random) < expected ? 1.0f : 0.0f)) /
                        2.0f;
            break;
    }
}

std::vector<double> random_weights(int count, int spread, tune_random_t* random) {
    std::vector<double> weights(count);
    for (double& w : weights) w = random_between(random, -spread, spread);
    return weights;
}
