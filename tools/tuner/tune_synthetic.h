// Random positions scored by known weights, for the tuner's tests and for
// measuring its speed: a fit should find the weights again.
#pragma once

#include <vector>

#include "tune_entries.h"
#include "tune_random.h"

enum tune_noise_t {
    TUNE_NOISE_NONE,       // the result is the expected result itself
    TUNE_NOISE_BERNOULLI,  // a win with the expected result's chance, else a loss
    TUNE_NOISE_THIRDS,     // the mean of two such draws: 1, 0.5 or 0
};

struct tune_synthetic_t {
    int terms_per_entry = 8;  // weights counted in a position (fewer if there are fewer weights)
    int max_count = 3;        // counts are -max_count..max_count, not both 0
    int max_offset = 50;      // offsets are -max_offset..max_offset
    double k = 1.0;           // the logistic constant of the results
    tune_noise_t noise = TUNE_NOISE_NONE;
    int cannot_win_percent = 0;  // positions with a cannot-win flag, of a hundred
};

// Appends a random position and sets its engine evaluation to the weights'
// score (rounded) and its result from that score's expected result.
void add_synthetic_entry(tune_entries_t* set, const std::vector<double>& weights,
                         const tune_synthetic_t* options, tune_random_t* random);
// Random weights in -spread..spread.
std::vector<double> random_weights(int count, int spread, tune_random_t* random);
