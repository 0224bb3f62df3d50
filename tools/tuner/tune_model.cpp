// The model's scores, errors and gradient, threaded over the entries.
#include "tune_model.h"

#include <cmath>
#include <thread>

// Turns weights and trace entries into scores, scores into expected results, and those into a mean
// squared error with its gradient. The score routine also hands back a slope, which the gradient
// uses as the last link of its chain rule. Sums over a set are cut into ranges, one per thread;
// each thread writes only its own slot, and the slots are added in thread order after all have
// joined. The fit of K reads the stored evaluations and no weights, so it can run before any
// weight is tuned.
double tune_sigmoid(double k, double white_score) {
    return 1.0 / (1.0 + std::exp(-k * white_score / 400.0));
}

double tune_model_eval(const tune_entries_t* set, const tune_entry_t* e, const double* weights,
                       double* slope) {
    double midgame = e->midgame_offset;
    double endgame = e->endgame_offset;
    const tune_term_t* term = set->terms.data() + e->first_term;
    for (int t = 0; t < e->term_count; t++, term++) {
        midgame += weights[term->index] * term->midgame;
        endgame += weights[term->index] * term->endgame;
    }
    const int phase = e->phase;
    const double blend = (midgame * phase + endgame * (TUNE_PHASE_MAX - phase)) / TUNE_PHASE_MAX;
    // The scale is chosen by the blend's sign, so it is constant on either
    // side of 0 and its choice adds nothing to the derivative.
    const double scale = blend > 0 ? e->scale[0] : e->scale[1];
    // With midgame 100, endgame 40, phase 18 and scale 512, the blend is (1800 + 240) / 24 = 85,
    // the score 42.5 and the slope 512 / (1024 * 24).
    const double score = blend * scale / TUNE_SCALE_ONE;
    // A score of exactly 0 meets neither test, so it keeps its nonzero slope and still adds to the
    // gradient.
    if ((score > 0 && (e->flags & TUNE_CANNOT_WIN_OWN)) ||
        (score < 0 && (e->flags & TUNE_CANNOT_WIN_OTHER))) {
        *slope = 0.0;
        return 0.0;
    }
    *slope = scale / (TUNE_SCALE_ONE * double(TUNE_PHASE_MAX));
    return score;
}

// Stays in integers so that both divisions truncate as they go: a sum of -2040 gives a blend of
// -85, and with scale 512 the score is -42, not -42.5.
int tune_exact_eval(const tune_entries_t* set, const tune_entry_t* e, const double* weights) {
    long long midgame = e->midgame_offset;
    long long endgame = e->endgame_offset;
    const tune_term_t* term = set->terms.data() + e->first_term;
    for (int t = 0; t < e->term_count; t++, term++) {
        // Each weight is rounded before it is multiplied, halves away from zero, so 2.5 counts as
        // 3.
        const long long weight = std::llround(weights[term->index]);
        midgame += weight * term->midgame;
        endgame += weight * term->endgame;
    }
    const int phase = e->phase;
    const long long blend = (midgame * phase + endgame * (TUNE_PHASE_MAX - phase)) / TUNE_PHASE_MAX;
    const long long scale = blend > 0 ? e->scale[0] : e->scale[1];
    const long long score = blend * scale / TUNE_SCALE_ONE;
    if ((score > 0 && (e->flags & TUNE_CANNOT_WIN_OWN)) ||
        (score < 0 && (e->flags & TUNE_CANNOT_WIN_OTHER)))
        return 0;
    return static_cast<int>(score);
}

// The body may run on several threads at once, so it must write only to places chosen by its
// thread number. The call returns after every part is done, which lets the body capture the
// caller's locals by reference.
void for_entry_ranges(int threads, std::size_t count,
                      const std::function<void(int, std::size_t, std::size_t)>& body) {
    // The body runs here even for a count of 0, with an empty range.
    if (threads <= 1 || count < 2) {
        body(0, 0, count);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; t++) {
        // Neighbouring parts share a bound, so no entry is lost or taken twice: 10 entries on 4
        // threads split at 0, 2, 5, 7 and 10. With fewer entries than threads some parts are
        // empty.
        const std::size_t begin = count * t / threads;
        const std::size_t end = count * (t + 1) / threads;
        workers.emplace_back(body, t, begin, end);
    }
    for (std::thread& worker : workers) worker.join();
}

namespace {

// The mean over a set of per-entry squared errors summed by thread, in thread order.
double threaded_mean(int threads, std::size_t count,
                     const std::function<double(std::size_t, std::size_t)>& part_sum) {
    if (count == 0) return 0.0;
    // Slots start at 0 because a run on the caller fills only slot 0, whatever the thread count.
    std::vector<double> sums(threads > 1 ? threads : 1, 0.0);
    for_entry_ranges(threads, count, [&](int thread, std::size_t begin, std::size_t end) {
        sums[thread] = part_sum(begin, end);
    });
    double total = 0.0;
    for (double sum : sums) total += sum;
    return total / static_cast<double>(count);
}

}  // namespace

double static_eval_error(const tune_entries_t* set, double k, int threads) {
    return threaded_mean(threads, set->entries.size(), [&](std::size_t begin, std::size_t end) {
        double sum = 0.0;
        for (std::size_t i = begin; i < end; i++) {
            const tune_entry_t* e = &set->entries[i];
            // The stored eval is from the side to move's view and the result from White's, so the
            // sign brings them to one view.
            const double miss = e->result - tune_sigmoid(k, tune_white_sign(e) * e->eval);
            sum += miss * miss;
        }
        return sum;
    });
}

double model_error(const tune_entries_t* set, const double* weights, double k, int threads) {
    return threaded_mean(threads, set->entries.size(), [&](std::size_t begin, std::size_t end) {
        double sum = 0.0;
        for (std::size_t i = begin; i < end; i++) {
            const tune_entry_t* e = &set->entries[i];
            double slope;
            const double score = tune_model_eval(set, e, weights, &slope);
            const double miss = e->result - tune_sigmoid(k, tune_white_sign(e) * score);
            sum += miss * miss;
        }
        return sum;
    });
}

double error_gradient(const tune_entries_t* set, std::size_t begin, std::size_t end,
                      const double* weights, int weight_count, double k, int threads,
                      tune_gradient_scratch_t* scratch, double* gradient) {
    const int parts = threads > 1 ? threads : 1;
    scratch->per_thread.resize(parts);
    // Cleared on each call: a batch of one entry fills slot 0 alone, and the other slots would
    // otherwise add the previous batch's sums.
    scratch->error_sums.assign(parts, 0.0);
    for (std::vector<double>& part : scratch->per_thread) part.assign(weight_count, 0.0);

    const std::size_t count = end > begin ? end - begin : 0;
    for_entry_ranges(threads, count, [&](int thread, std::size_t first, std::size_t last) {
        double* part = scratch->per_thread[thread].data();
        double error_sum = 0.0;
        // The ranges handed out start at 0, so begin shifts them into the batch.
        for (std::size_t i = begin + first; i < begin + last; i++) {
            const tune_entry_t* e = &set->entries[i];
            double slope;
            const int sign = tune_white_sign(e);
            const double score = tune_model_eval(set, e, weights, &slope);
            const double expected = tune_sigmoid(k, sign * score);
            const double miss = e->result - expected;
            error_sum += miss * miss;
            // The error above still counts, but no weight can change a score held at 0 or scaled
            // by 0.
            if (slope == 0.0) continue;
            // d(miss^2)/dw = -2 miss * p (1 - p) * K/400 * sign * d(score)/dw.
            const double factor =
                -2.0 * miss * expected * (1.0 - expected) * (k / 400.0) * sign * slope;
            const int phase = e->phase;
            const tune_term_t* term = set->terms.data() + e->first_term;
            for (int t = 0; t < e->term_count; t++, term++) {
                // The index must be below weight_count. For a won game expected at 0.5, with K 1,
                // White to move, full scale, phase 24 and a midgame count of 1, this adds -0.25 /
                // 400 = -0.000625: raising the weight lowers the error.
                part[term->index] +=
                    factor * (term->midgame * phase + term->endgame * (TUNE_PHASE_MAX - phase));
            }
        }
        scratch->error_sums[thread] = error_sum;
    });

    const double scale = count > 0 ? 1.0 / static_cast<double>(count) : 0.0;
    double error_sum = 0.0;
    for (int w = 0; w < weight_count; w++) gradient[w] = 0.0;
    for (int p = 0; p < parts; p++) {
        error_sum += scratch->error_sums[p];
        const double* part = scratch->per_thread[p].data();
        for (int w = 0; w < weight_count; w++) gradient[w] += part[w];
    }
    for (int w = 0; w < weight_count; w++) gradient[w] *= scale;
    return error_sum * scale;
}

double fit_k(const tune_entries_t* set, int threads, double low, double high, double tolerance) {
    // This ratio squared equals 1 minus itself, so one inner point of each interval is also an
    // inner point of the next, and a pass costs only one new error.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = low, b = high;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double error_c = static_eval_error(set, c, threads);
    double error_d = static_eval_error(set, d, threads);
    while (b - a > tolerance) {
        // From [0, 10] the points are about 3.82 and 6.18. If the lower wins, the interval becomes
        // [0, 6.18], 3.82 turns into its upper point and only 2.36 is measured. Ties drop the
        // lower end, so an empty set, whose errors are all 0, ends near high.
        if (error_c < error_d) {
            b = d;
            d = c;
            error_d = error_c;
            c = b - ratio * (b - a);
            error_c = static_eval_error(set, c, threads);
        } else {
            a = c;
            c = d;
            error_c = error_d;
            d = a + ratio * (b - a);
            error_d = static_eval_error(set, d, threads);
        }
    }
    return (a + b) / 2.0;
}
