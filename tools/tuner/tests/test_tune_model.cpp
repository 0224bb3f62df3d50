// The tuner's model: scores worked out by hand through the blend, the scale
// and the cannot-win rule, the analytic gradient against finite differences,
// the same gradient on any number of threads, and the fit of K.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tune_entries.h"
#include "tune_model.h"
#include "tune_random.h"
#include "tune_synthetic.h"

namespace {

// Checks the tuner's model against values obtained another way: scores and slopes worked out by
// hand, finite differences of the error, sums over single entries, and results generated from a
// known K. Traces are packed into a tune_entries_t by add_tune_entry, and the model functions then
// read that set together with a plain array of weights. The fixtures draw from fixed seeds, so a
// failure repeats from run to run.
struct model_case_t {
    const char* what;
    tune_trace_t trace;
    bool black_to_move;
    double score;  // the weights' score, side to move's view
    double slope;  // d score / d (phase-weighted count)
};

// Weights 100 and -20; the slope is scale / (1024 * 24).
const std::vector<double> HAND_WEIGHTS = {100.0, -20.0};

// Each trace lists its terms as index, midgame count and endgame count, then the two offsets, the
// phase, the two scales, the two cannot-win flags and the eval. In the third case the blend is
// -100, so the second scale applies: -100 * 256 / 1024 = -25. In the last one -20 * -3 = 60 at
// phase 0, and 60 * 768 / 1024 = 45.
std::vector<model_case_t> hand_cases() {
    return {
        {"midgame only, full scale",
         {{{0, 1, 1}}, 0, 0, 24, {1024, 1024}, false, false, 0},
         false,
         100.0,
         1.0 / 24},
        {"half way: (100*12 + -40*12)/24 = 30, scaled by 512",
         {{{0, 1, 0}, {1, 0, 2}}, 0, 0, 12, {512, 1024}, false, false, 0},
         false,
         15.0,
         0.5 / 24},
        {"a blend below 0 takes the second scale",
         {{{0, -1, -1}}, 0, 0, 6, {512, 256}, false, false, 0},
         true,
         -25.0,
         0.25 / 24},
        {"offsets alone: (10*18 - 10*6)/24",
         {{}, 10, -10, 18, {1024, 1024}, false, false, 0},
         false,
         5.0,
         1.0 / 24},
        {"the side to move cannot win: above 0 becomes 0",
         {{{0, 1, 1}}, 0, 0, 24, {1024, 1024}, true, false, 0},
         false,
         0.0,
         0.0},
        {"the side to move cannot win, but is behind",
         {{{0, -1, -1}}, 0, 0, 6, {512, 256}, true, false, 0},
         false,
         -25.0,
         0.25 / 24},
        {"the opponent cannot win: below 0 becomes 0",
         {{{0, -1, -1}}, 0, 0, 6, {512, 256}, false, true, 0},
         true,
         0.0,
         0.0},
        {"the opponent cannot win, but the side to move is ahead",
         {{{1, 0, -3}}, 0, 0, 0, {768, 1024}, false, true, 0},
         false,
         45.0,
         0.75 / 24},
    };
}

TEST(TuneModel, ScoresWorkedOutByHand) {
    for (const model_case_t& c : hand_cases()) {
        // A fresh set for each case makes entry 0 the case at hand.
        tune_entries_t set;
        ASSERT_EQ(add_tune_entry(&set, &c.trace, c.black_to_move, 0.5), "") << c.what;
        // No case expects -1, so a clamped case passes only if the call itself writes the slope of
        // 0.
        double slope = -1.0;
        EXPECT_DOUBLE_EQ(tune_model_eval(&set, &set.entries[0], HAND_WEIGHTS.data(), &slope),
                         c.score)
            << c.what;
        EXPECT_DOUBLE_EQ(slope, c.slope) << c.what;
    }
}

TEST(TuneModel, SigmoidIsTheLogisticOfKTimesTheScoreOver400) {
    // A score of 0 gives one half for any K. With K 2 and a score of 400 the exponent is -2 * 400
    // / 400 = -2.
    EXPECT_DOUBLE_EQ(tune_sigmoid(1.0, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(tune_sigmoid(2.0, 400.0), 1.0 / (1.0 + std::exp(-2.0)));
    EXPECT_DOUBLE_EQ(tune_sigmoid(1.0, -400.0), 1.0 / (1.0 + std::exp(1.0)));
}

// Positions with every phase from 0 to 24, both sides to move, both scales in
// use and cannot-win flags that do not hold, all with scores well away from 0
// so that a small step of a weight changes neither the scale nor the clamp.
tune_entries_t gradient_fixture(std::vector<double>* weights) {
    tune_random_t random{12345};
    *weights = random_weights(7, 120, &random);
    tune_entries_t set;
    const double results[] = {0.0, 0.5, 1.0};
    int kept = 0;
    // A rejected draw does not advance kept, so no phase from 0 to 24 is left out.
    while (kept < 25) {
        tune_trace_t trace{};
        for (int index = 0; index < 7; index++) {
            if (random_between(&random, 0, 2) == 0) continue;
            trace.terms.push_back(
                {index, random_between(&random, -3, 3), random_between(&random, -3, 3)});
        }
        trace.midgame_offset = random_between(&random, -40, 40);
        trace.endgame_offset = random_between(&random, -40, 40);
        trace.phase = kept;  // 0..24
        trace.scale[0] = random_between(&random, 300, 1024);
        trace.scale[1] = random_between(&random, 300, 1024);
        tune_entries_t one;
        // Scored in a set of its own while both flags are still false, so the score seen here is
        // not clamped.
        add_tune_entry(&one, &trace, false, 0.0);
        double slope;
        const double score = tune_model_eval(&one, &one.entries[0], weights->data(), &slope);
        // Scores near 0 are dropped because the scale switches and the clamps set in there. The
        // flag set next is the one that clamps the opposite sign, so it leaves this score alone.
        if (std::fabs(score) < 5.0) continue;
        // A flag that does not hold at this score.
        (score > 0 ? trace.cannot_win_other : trace.cannot_win_own) = kept % 3 == 0;
        // Sides alternate and results cycle through three values, so the pairs of side and result
        // repeat every six positions.
        EXPECT_EQ(add_tune_entry(&set, &trace, kept % 2 == 1, results[kept % 3]), "");
        kept++;
    }
    return set;
}

TEST(TuneModel, GradientEqualsFiniteDifferences) {
    std::vector<double> weights;
    const tune_entries_t set = gradient_fixture(&weights);
    bool saw_scale[2] = {false, false};
    for (const tune_entry_t& e : set.entries) {
        double slope;
        // Slot 0 records a score above 0, which uses the first scale, and slot 1 the rest.
        saw_scale[tune_model_eval(&set, &e, weights.data(), &slope) > 0 ? 0 : 1] = true;
        ASSERT_GT(slope, 0.0) << "a clamp holds in the fixture";
    }
    ASSERT_TRUE(saw_scale[0] && saw_scale[1]);

    const double k = 1.3;
    const int count = static_cast<int>(weights.size());
    std::vector<double> gradient(count);
    tune_gradient_scratch_t scratch;
    const double error = error_gradient(&set, 0, set.entries.size(), weights.data(), count, k, 1,
                                        &scratch, gradient.data());
    // The error returned beside the gradient must be the same mean that model_error gives, or the
    // differences below would measure another function.
    EXPECT_DOUBLE_EQ(error, model_error(&set, weights.data(), k, 1));
    double largest = 0.0;
    for (double g : gradient) largest = std::max(largest, std::fabs(g));
    // The tolerance below scales with the largest entry, so with a gradient of almost 0 only
    // rounding would be compared.
    ASSERT_GT(largest, 1e-6);
    // Counts are at most 3 in size and scales at most 1024, so this step moves a score by at most
    // about 0.003, far less than the margin of 5 the fixture keeps.
    const double step = 1e-3;
    for (int w = 0; w < count; w++) {
        std::vector<double> up = weights, down = weights;
        up[w] += step;
        down[w] -= step;
        // Stepping both ways cancels the first-order error of a one-sided difference.
        const double numeric =
            (model_error(&set, up.data(), k, 1) - model_error(&set, down.data(), k, 1)) /
            (2 * step);
        EXPECT_NEAR(gradient[w], numeric, 1e-7 * largest) << "weight " << w;
    }
}

TEST(TuneModel, ThreadsAndRangesGiveTheSameGradient) {
    tune_random_t random{99};
    const std::vector<double> weights = random_weights(40, 100, &random);
    tune_entries_t set;
    tune_synthetic_t synthetic;
    synthetic.cannot_win_percent = 10;
    synthetic.noise = TUNE_NOISE_THIRDS;
    for (int i = 0; i < 1001; i++) add_synthetic_entry(&set, weights, &synthetic, &random);
    std::vector<double> start(weights.size(), 10.0);
    const int count = static_cast<int>(weights.size());
    // One scratch serves calls with different ranges and thread counts, so nothing left in it may
    // reach a later result.
    tune_gradient_scratch_t scratch;

    // A range [100, 900) on one thread against the same range on three.
    std::vector<double> one(count), three(count);
    const double error_one =
        error_gradient(&set, 100, 900, start.data(), count, 1.1, 1, &scratch, one.data());
    // The 800 entries do not divide evenly by three, so the threads get unequal shares. The sums
    // are added in another order, which is why the results are compared within a tolerance.
    const double error_three =
        error_gradient(&set, 100, 900, start.data(), count, 1.1, 3, &scratch, three.data());
    EXPECT_NEAR(error_one, error_three, 1e-14);
    for (int w = 0; w < count; w++) EXPECT_NEAR(one[w], three[w], 1e-14) << "weight " << w;

    // And the range's sums from the entries one at a time.
    std::vector<double> sum(count, 0.0), single(count);
    double error_sum = 0.0;
    for (std::size_t i = 100; i < 900; i++) {
        // A range of one entry returns that entry's own error and gradient, so 800 of them summed
        // and divided by 800 give the range's mean. The vector single is not cleared between
        // calls: each call must overwrite it.
        error_sum +=
            error_gradient(&set, i, i + 1, start.data(), count, 1.1, 1, &scratch, single.data());
        for (int w = 0; w < count; w++) sum[w] += single[w];
    }
    EXPECT_NEAR(error_sum / 800, error_one, 1e-12);
    for (int w = 0; w < count; w++) EXPECT_NEAR(sum[w] / 800, one[w], 1e-12) << "weight " << w;
    EXPECT_NEAR(model_error(&set, start.data(), 1.1, 1), model_error(&set, start.data(), 1.1, 3),
                1e-14);
}

// Positions whose engine evaluations run from -600 to 600 (either side to
// move) with results from a known K.
tune_entries_t k_fixture(double k, tune_noise_t noise, int count) {
    tune_random_t random{4242};
    tune_entries_t set;
    for (int i = 0; i < count; i++) {
        tune_trace_t trace{};
        trace.phase = 12;
        trace.scale[0] = trace.scale[1] = TUNE_SCALE_ONE;
        trace.eval = random_between(&random, -600, 600);
        const bool black = random_between(&random, 0, 1) == 1;
        // The eval is the side to move's view and the result White's, so the sign turns when Black
        // is to move.
        const double expected = tune_sigmoid(k, black ? -trace.eval : trace.eval);
        double result = expected;
        if (noise == TUNE_NOISE_THIRDS) {
            // Two draws, each 1 with the expected result as its chance, are averaged. An expected
            // 0.8 gives 1 with chance 0.64, 0.5 with 0.32 and 0 with 0.04, whose mean is again
            // 0.8.
            result = ((random_unit(&random) < expected) + (random_unit(&random) < expected)) / 2.0;
        }
        add_tune_entry(&set, &trace, black, 0.0);
        // The entry is added with a result of 0 and the real one written over it. It is stored as
        // a float, so even results without noise are slightly rounded.
        set.entries.back().result = static_cast<float>(result);
    }
    return set;
}

TEST(TuneModel, FitOfKFindsAKnownK) {
    struct k_case_t {
        double k;
        tune_noise_t noise;
        int count;
        double tolerance;
    };
    // Drawn results scatter, so that case takes 40000 positions and still allows 5 percent. The
    // tolerance is relative: for K 1.2 the fit may be off by 0.06.
    const k_case_t cases[] = {
        {0.8, TUNE_NOISE_NONE, 2000, 1e-4},
        {1.6, TUNE_NOISE_NONE, 2000, 1e-4},
        {3.0, TUNE_NOISE_NONE, 2000, 1e-4},
        {1.2, TUNE_NOISE_THIRDS, 40000, 0.05},
    };
    for (const k_case_t& c : cases) {
        const tune_entries_t set = k_fixture(c.k, c.noise, c.count);
        const double fitted = fit_k(&set, 2);
        EXPECT_NEAR(fitted, c.k, c.tolerance * c.k) << "K " << c.k << ", noise " << c.noise;
        // Drawn results need not have their least error at the true K, but the fitted one must do
        // no worse on the same positions. The 1e-12 allows for rounding.
        EXPECT_LE(static_eval_error(&set, fitted, 1), static_eval_error(&set, c.k, 1) + 1e-12);
    }
}

}  // namespace
