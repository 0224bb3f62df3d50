// The descent: it finds known weights again from positions scored by them,
// leaves fixed weights where they are, and steps as Adam and AdaGrad do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "tune_entries.h"
#include "tune_model.h"
#include "tune_optimiser.h"
#include "tune_random.h"
#include "tune_synthetic.h"

namespace {

struct recovery_case_t {
    const char* what;
    tune_noise_t noise;
    int positions;
    std::size_t batch_size;
    int threads;
    int epochs;
    double learning_rate;
    double learning_rate_decay;
    double tolerance;  // centipawns the fitted weights may be off
};

// The weight fixed at its true value, as the anchor of a real fit.
constexpr int ANCHOR = 0;

const recovery_case_t RECOVERY_CASES[] = {
    // Results that are the expected results themselves: the error's least
    // is 0 at the true weights.
    {"no noise, full batch", TUNE_NOISE_NONE, 2000, 0, 1, 400, 8.0, 0.99, 0.5},
    {"no noise, mini-batches on two threads", TUNE_NOISE_NONE, 2000, 500, 2, 80, 4.0, 0.93, 1.0},
    // Game results of 1, 0.5 and 0 drawn from the expected results: the
    // positions' own optimum is some 10 cp from the true weights, and the
    // fit must reach it (fit the positions no worse than the truth does).
    {"results drawn, mini-batches on three threads", TUNE_NOISE_THIRDS, 12000, 1000, 3, 30, 2.0,
     0.9, 20.0},
};

// Each case on its own, so that ctest can run them side by side.
class TuneRecovery : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(TuneOptimiser, TuneRecovery,
                         ::testing::Range(0, static_cast<int>(std::size(RECOVERY_CASES))));

TEST_P(TuneRecovery, FindsKnownWeightsAgain) {
    const recovery_case_t& c = RECOVERY_CASES[GetParam()];
    tune_random_t random{777};
    const int count = 12;
    const std::vector<double> truth = random_weights(count, 150, &random);
    tune_synthetic_t synthetic;
    synthetic.terms_per_entry = 5;
    synthetic.noise = c.noise;
    synthetic.cannot_win_percent = 5;
    synthetic.k = 1.2;
    tune_entries_t set;
    for (int i = 0; i < c.positions; i++) add_synthetic_entry(&set, truth, &synthetic, &random);

    tune_settings_t settings;
    settings.k = synthetic.k;
    settings.epochs = c.epochs;
    settings.batch_size = c.batch_size;
    settings.threads = c.threads;
    settings.learning_rate = c.learning_rate;
    settings.learning_rate_decay = c.learning_rate_decay;
    tune_state_t state;
    std::vector<double> start(count, 0.0);
    start[ANCHOR] = truth[ANCHOR];
    init_tune_state(&state, start);
    state.fixed[ANCHOR] = 1;
    const double before = model_error(&set, state.weights.data(), settings.k, 1);
    int epochs_seen = 0;
    ASSERT_TRUE(tune_weights(&set, nullptr, &settings, &state, [&](const tune_progress_t& p) {
        EXPECT_EQ(p.epoch, ++epochs_seen);
        EXPECT_LT(p.held_out_error, 0.0);
    })) << c.what;
    EXPECT_EQ(epochs_seen, c.epochs);
    for (int w = 0; w < count; w++) {
        EXPECT_NEAR(state.weights[w], truth[w], c.tolerance) << c.what << ", weight " << w;
    }
    const double after = model_error(&set, state.weights.data(), settings.k, 1);
    EXPECT_LT(after, before) << c.what;
    EXPECT_LE(after, model_error(&set, truth.data(), settings.k, 1) + 1e-6) << c.what;
}

TEST(TuneOptimiser, FixedWeightsKeepTheirValues) {
    tune_random_t random{31};
    const std::vector<double> truth = random_weights(10, 100, &random);
    tune_entries_t training, held_out;
    tune_synthetic_t synthetic;
    for (int i = 0; i < 1000; i++) add_synthetic_entry(&training, truth, &synthetic, &random);
    for (int i = 0; i < 100; i++) add_synthetic_entry(&held_out, truth, &synthetic, &random);
    // Weight 2 fixed far from its true value, weight 5 fixed at it.
    std::vector<double> start(10, 0.0);
    start[2] = truth[2] + 60.0;
    start[5] = truth[5];
    for (tune_method_t method : {TUNE_ADAM, TUNE_ADAGRAD}) {
        tune_state_t state;
        init_tune_state(&state, start);
        state.fixed[2] = state.fixed[5] = 1;
        tune_settings_t settings;
        settings.method = method;
        settings.epochs = 30;
        settings.batch_size = 100;
        settings.learning_rate = method == TUNE_ADAM ? 2.0 : 20.0;
        int measured = 0;
        ASSERT_TRUE(
            tune_weights(&training, &held_out, &settings, &state, [&](const tune_progress_t& p) {
                if (p.held_out_error >= 0) measured++;
            }));
        EXPECT_EQ(measured, 30);
        EXPECT_EQ(state.weights[2], start[2]) << "method " << method;
        EXPECT_EQ(state.weights[5], start[5]) << "method " << method;
        int moved = 0;
        for (int w = 0; w < 10; w++) moved += state.weights[w] != start[w];
        EXPECT_EQ(moved, 8) << "method " << method;
        EXPECT_LT(model_error(&held_out, state.weights.data(), 1.0, 1),
                  model_error(&held_out, start.data(), 1.0, 1))
            << "method " << method;
    }
}

// The pull toward the start: a weight the data moves far without it stays
// near its start with a strong pull, and part way with a weak one.
TEST(TuneOptimiser, PullTowardTheStartHoldsWeights) {
    tune_random_t random{53};
    const std::vector<double> truth = random_weights(8, 150, &random);
    tune_entries_t training;
    tune_synthetic_t synthetic;
    for (int i = 0; i < 2000; i++) add_synthetic_entry(&training, truth, &synthetic, &random);
    const std::vector<double> start(8, 0.0);
    double distance[3] = {0.0, 0.0, 0.0};
    const double pulls[3] = {0.0, 1e-6, 1.0};
    for (int p = 0; p < 3; p++) {
        tune_state_t state;
        init_tune_state(&state, start);
        tune_settings_t settings;
        settings.l2 = pulls[p];
        settings.epochs = 60;
        settings.batch_size = 0;
        settings.learning_rate = 8.0;
        settings.learning_rate_decay = 0.97;
        ASSERT_TRUE(tune_weights(&training, nullptr, &settings, &state, {}));
        for (int w = 0; w < 8; w++)
            distance[p] = std::max(distance[p], std::fabs(state.weights[w] - start[w]));
    }
    EXPECT_GT(distance[0], 50.0);
    EXPECT_LT(distance[1], distance[0] - 1.0);
    EXPECT_GT(distance[1], distance[2]);
    EXPECT_LT(distance[2], 1.0);
}

TEST(TuneOptimiser, StepsAsAdamAndAdaGradDo) {
    const double gradient[] = {0.004, -1e-6, 0.0};
    tune_settings_t settings;
    tune_state_t state;
    init_tune_state(&state, {10.0, 10.0, 10.0});
    // Adam's first corrected step is the rate times the gradient's sign,
    // whatever its size; a zero gradient moves nothing.
    apply_tune_step(&state, &settings, 0.5, gradient);
    EXPECT_NEAR(state.weights[0], 9.5, 1e-9);
    EXPECT_NEAR(state.weights[1], 10.5, 1e-5);
    EXPECT_EQ(state.weights[2], 10.0);
    // A second step with the same gradient is again the rate.
    apply_tune_step(&state, &settings, 0.5, gradient);
    EXPECT_NEAR(state.weights[0], 9.0, 1e-9);

    settings.method = TUNE_ADAGRAD;
    init_tune_state(&state, {10.0, 10.0, 10.0});
    apply_tune_step(&state, &settings, 0.5, gradient);
    apply_tune_step(&state, &settings, 0.5, gradient);
    // AdaGrad divides by the root of the summed squares: 0.5 + 0.5/sqrt(2).
    EXPECT_NEAR(state.weights[0], 10.0 - 0.5 - 0.5 / std::sqrt(2.0), 1e-9);
    EXPECT_EQ(state.weights[2], 10.0);
}

TEST(TuneOptimiser, RefusesPositionsWithWeightsTheStateLacks) {
    tune_entries_t set;
    tune_trace_t trace{{{7, 1, 1}}, 0, 0, 24, {1024, 1024}, false, false, 0};
    ASSERT_EQ(add_tune_entry(&set, &trace, false, 1.0), "");
    tune_state_t state;
    init_tune_state(&state, std::vector<double>(7, 0.0));
    tune_settings_t settings;
    EXPECT_FALSE(tune_weights(&set, nullptr, &settings, &state, nullptr));
    init_tune_state(&state, std::vector<double>(8, 0.0));
    settings.epochs = 1;
    EXPECT_TRUE(tune_weights(&set, nullptr, &settings, &state, nullptr));
    EXPECT_GT(state.weights[7], 0.0);
}

}  // namespace
