// The tuner's command line: reads traces (or draws synthetic ones), fits K to
// the engine's evaluations, descends on the weights and writes them as C++.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tune_entries.h"
#include "tune_files.h"
#include "tune_model.h"
#include "tune_optimiser.h"
#include "tune_params_file.h"
#include "tune_synthetic.h"

namespace {

// Runs one tuning job from start to end: parses the options, loads or draws a training and a
// held-out set, settles K, optimises the weights and writes them out. A weight is known by its
// index, which has to mean the same weight in the positions' terms, the weight list, the tuning
// state and the output. K is settled before the descent and stays the same for the errors before
// and after it, so those can be compared. Progress goes to standard output, and so do the weights
// when no --output is given.
const char* const USAGE =
    "usage: skelvorine_tuner (--traces FILE | --synthetic COUNT) [option...]\n"
    "  --traces FILE        positions, one trace per line (see tune_files.h)\n"
    "  --synthetic COUNT    COUNT random positions scored by random weights instead\n"
    "  --synthetic-weights N, --synthetic-terms N   their weights and terms per position\n"
    "  --write-traces FILE  with --synthetic: write the positions as a trace file and stop\n"
    "  --weights FILE       weight names and starting values, NAME [VALUE [fixed]] a line\n"
    "  --fix NAME           keep the weight NAME (NAME* for all with that start); repeatable\n"
    "  --threads N          threads over the positions (1)\n"
    "  --epochs N           passes over the training positions (200)\n"
    "  --batch N            positions per step, 0 for all (16384)\n"
    "  --method adam|adagrad (adam)\n"
    "  --rate X             learning rate (1.0); --decay X its factor per epoch (0.99)\n"
    "  --l2 X               pull of each weight toward its start: X * (w - start)^2 (0)\n"
    "  --k X                logistic constant (fitted to the engine's evaluations)\n"
    "  --seed N             seed of the held-out split and of the order (0)\n"
    "  --report-every N     a progress line every N epochs (1)\n"
    "  --output FILE        where the fitted weights go (standard output)\n"
    "  --line-format TEXT   a weight's line, with {name}, {value} and {index} ("
    "    .{name} = {value},)\n"
    "  --params-file FILE   also write the weights as the engine's eval_params_default.cpp\n"
    "                       (the names must be the record's, as skelvorine_trace lists them)\n"
    "  --exact-check        fail unless the starting weights give every position's\n"
    "                       evaluation exactly (traces written by skelvorine_trace)\n"
    "  --changes N          list the N weights that moved most (20)\n"
    "  --keep-best          end with the weights of the epoch (or the start) with the\n"
    "                       least held-out error, measured after every epoch\n";

// The defaults are repeated by hand in USAGE, so a change here needs one there. An empty string or
// a synthetic count of 0 means the option was not given, which the checks at the end of
// parse_options rely on.
struct tuner_options_t {
    std::string traces, weights, output, write_traces, params_file;
    bool exact_check = false;
    bool keep_best = false;
    int changes = 20;
    std::string line_format = TUNE_DEFAULT_LINE_FORMAT;
    std::vector<std::string> fixed_names;
    long synthetic = 0;
    int synthetic_weights = 500;
    int synthetic_terms = 40;
    double k = 0.0;  // 0: fitted
    uint64_t seed = 0;
    int report_every = 1;
    tune_settings_t settings;
};

// Ends the process with status 1, for a job that could not be done; usage_fault uses 2 for a bad
// command line. Neither returns, so callers go on without a return of their own.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "skelvorine_tuner: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void usage_fault(const std::string& message) {
    std::fprintf(stderr, "skelvorine_tuner: %s\n%s", message.c_str(), USAGE);
    std::exit(2);
}

// Takes the text only if strtod consumes all of it: "12x" stops at the x and an empty text
// converts nothing. Both bounds are allowed values. The isfinite test is needed for "nan", which
// compares false with either bound and would otherwise pass.
double number_argument(const std::string& option, const char* text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high) {
        char range[64];
        std::snprintf(range, sizeof range, " wants a number from %g to %g, not '", low, high);
        usage_fault(option + range + text + "'");
    }
    return value;
}

// Reads through a double, so "1e6" is accepted as 1000000. A double holds whole numbers exactly up
// to 2^53, about 9.0e15, and the largest bound passed here is 1e15, for the seed; a higher bound
// could lose digits.
long long whole_argument(const std::string& option, const char* text, long long low,
                         long long high) {
    const double value =
        number_argument(option, text, static_cast<double>(low), static_cast<double>(high));
    if (value != std::floor(value)) usage_fault(option + " wants a whole number, not " + text);
    return static_cast<long long>(value);
}

// A repeated option overwrites its earlier value, except --fix, which collects names. Checks that
// involve two options wait until after the loop, so the order of the arguments does not matter.
tuner_options_t parse_options(int argc, char** argv) {
    tuner_options_t o;
    for (int a = 1; a < argc; a++) {
        const std::string option = argv[a];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        // Options without a value have to be handled before the next step, which takes the
        // following argument as the value.
        if (option == "--exact-check" || option == "--keep-best") {
            (option == "--exact-check" ? o.exact_check : o.keep_best) = true;
            continue;
        }
        // An unknown option in last place also ends up here, hence the two-sided message.
        if (a + 1 >= argc) usage_fault(option + " wants a value, or is not an option");
        // The next argument is taken whatever it looks like: "--traces --k" names a file called
        // "--k".
        const char* value = argv[++a];
        if (option == "--traces")
            o.traces = value;
        else if (option == "--synthetic")
            o.synthetic = whole_argument(option, value, 1, 100000000);
        else if (option == "--synthetic-weights")
            o.synthetic_weights =
                static_cast<int>(whole_argument(option, value, 1, TUNE_MAX_WEIGHTS));
        else if (option == "--synthetic-terms")
            o.synthetic_terms = static_cast<int>(whole_argument(option, value, 1, 1000));
        else if (option == "--write-traces")
            o.write_traces = value;
        else if (option == "--weights")
            o.weights = value;
        else if (option == "--fix")
            o.fixed_names.push_back(value);
        else if (option == "--threads")
            o.settings.threads = static_cast<int>(whole_argument(option, value, 1, 256));
        else if (option == "--epochs")
            o.settings.epochs = static_cast<int>(whole_argument(option, value, 0, 10000000));
        else if (option == "--batch")
            o.settings.batch_size =
                static_cast<std::size_t>(whole_argument(option, value, 0, 1000000000));
        else if (option == "--method") {
            const std::string method = value;
            if (method != "adam" && method != "adagrad") usage_fault("--method is adam or adagrad");
            o.settings.method = method == "adam" ? TUNE_ADAM : TUNE_ADAGRAD;
        } else if (option == "--rate")
            o.settings.learning_rate = number_argument(option, value, 0, 1e9);
        else if (option == "--decay")
            o.settings.learning_rate_decay = number_argument(option, value, 0, 1);
        else if (option == "--l2")
            o.settings.l2 = number_argument(option, value, 0, 1e9);
        else if (option == "--k")
            o.k = number_argument(option, value, 1e-6, 100);
        else if (option == "--seed")
            o.seed = static_cast<uint64_t>(whole_argument(option, value, 0, 1000000000000000ll));
        else if (option == "--report-every")
            o.report_every = static_cast<int>(whole_argument(option, value, 1, 10000000));
        else if (option == "--output")
            o.output = value;
        else if (option == "--line-format")
            o.line_format = value;
        else if (option == "--params-file")
            o.params_file = value;
        else if (option == "--changes")
            o.changes = static_cast<int>(whole_argument(option, value, 0, TUNE_MAX_WEIGHTS));
        else
            usage_fault("unknown option " + option);
    }
    // Equal truth values mean that both sources were given or neither was, and both cases are
    // refused.
    if (o.traces.empty() == (o.synthetic == 0)) usage_fault("give one of --traces and --synthetic");
    if (!o.write_traces.empty() && o.synthetic == 0)
        usage_fault("--write-traces goes with --synthetic");
    if (o.exact_check && o.weights.empty()) usage_fault("--exact-check wants --weights");
    return o;
}

// Draws the synthetic positions, eight to a game, split as a trace file's would be.
void draw_synthetic(const tuner_options_t* o, const std::vector<double>& truth,
                    tune_entries_t* training, tune_entries_t* held_out) {
    // The constant differs from the one main uses for the true weights, so the two generators
    // start from different states under the same seed.
    tune_random_t random{o->seed ^ 0x5eed};
    tune_synthetic_t synthetic;
    synthetic.terms_per_entry = o->synthetic_terms;
    synthetic.noise = TUNE_NOISE_THIRDS;
    synthetic.cannot_win_percent = 2;
    // The results are drawn with this K, so it is the value to hold a fitted K against.
    synthetic.k = 1.2;
    std::ofstream traces;
    // Opened before any drawing, so a bad path fails at once and not after millions of positions.
    if (!o->write_traces.empty()) {
        traces.open(o->write_traces);
        if (!traces) fail(o->write_traces + ": cannot be written");
        traces << "# synthetic positions: " << o->synthetic << " of " << truth.size()
               << " weights\n";
    }
    tune_entries_t scratch;
    for (long i = 0; i < o->synthetic; i++) {
        // Positions 0 to 7 share game number 0, 8 to 15 number 1, and so on. The split goes by
        // game name, so the eight positions of a game land in the same set.
        const std::string game = numbered_name("g", i / 8);
        if (traces.is_open()) {
            // Emptying the scratch set each time keeps memory flat over a long run and puts the
            // new entry at index 0, where tune_entry_trace is told to look.
            scratch.entries.clear();
            scratch.terms.clear();
            add_synthetic_entry(&scratch, truth, &synthetic, &random);
            const tune_entry_t* e = &scratch.entries.back();
            const tune_trace_t trace = tune_entry_trace(&scratch, 0);
            traces << format_trace_line(game, &trace, e->flags & TUNE_BLACK_TO_MOVE, e->result)
                   << '\n';
            continue;
        }
        // Both branches of the loop make the same draws from the same generator, so a seed gives
        // the same positions whether they are written or tuned on.
        add_synthetic_entry(is_held_out_game(game, o->seed) ? held_out : training, truth,
                            &synthetic, &random);
    }
    if (traces.is_open()) {
        // Closing comes before the test because buffered data may fail only when it is flushed.
        // The process then ends here, so with --write-traces main never gets back the sets, which
        // were left empty.
        traces.close();
        if (!traces) fail(o->write_traces + ": a write failed");
        std::printf("wrote %ld positions to %s\n", o->synthetic, o->write_traces.c_str());
        std::exit(0);
    }
}

// How far the starting weights' scores are from the engine's own: a check that
// the traces and the weight list belong together. The model's continuous score
// is near the engine's; its integer form must equal it. Returns the positions
// whose integer score differs.
long check_traces(const char* label, const tune_entries_t* set,
                  const std::vector<double>& weights) {
    // first_wrong stays -1 while no position differs; otherwise it keeps the index of the first
    // one, for the example printed below.
    long close = 0, exact = 0, first_wrong = -1;
    double largest = 0.0;
    for (std::size_t i = 0; i < set->entries.size(); i++) {
        const tune_entry_t& e = set->entries[i];
        double slope;
        // The continuous score has a fraction and e.eval is an integer, so the count of close
        // positions allows a difference of up to 1.
        const double miss = std::fabs(tune_model_eval(set, &e, weights.data(), &slope) - e.eval);
        if (miss <= 1.0) close++;
        if (miss > largest) largest = miss;
        if (tune_exact_eval(set, &e, weights.data()) == e.eval)
            exact++;
        else if (first_wrong < 0)
            first_wrong = static_cast<long>(i);
    }
    // At least 1, so an empty held-out set prints 0.00% and does not divide by zero.
    const double count = std::max<double>(1.0, static_cast<double>(set->entries.size()));
    std::printf(
        "trace check (%s): the starting weights give the engine's evaluation to within 1 cp "
        "in %.2f%% of the positions, %.1f cp off at most; exactly (in integers) in %ld of %zu\n",
        label, 100.0 * close / count, largest, exact, set->entries.size());
    if (first_wrong >= 0) {
        const tune_entry_t& e = set->entries[static_cast<std::size_t>(first_wrong)];
        std::printf("trace check: e.g. a position evaluated %d by the engine, %d by its trace\n",
                    e.eval, tune_exact_eval(set, &e, weights.data()));
    }
    // The return value is 0 for an empty set, so a run without held-out positions can still pass
    // --exact-check.
    return static_cast<long>(set->entries.size()) - exact;
}

// The weights that moved most, largest first.
void print_changes(const tune_weight_list_t* list, const std::vector<double>& weights, int count) {
    std::vector<std::size_t> order;
    for (std::size_t w = 0; w < weights.size(); w++) {
        // Compares the rounded values: 10.4 to 10.6 is listed as 10 -> 11, while 10.6 to 11.4 is
        // left out, since both round to 11.
        if (std::lround(weights[w]) != std::lround(list->values[w])) order.push_back(w);
    }
    std::printf("changed: %zu weights (rounded)\n", order.size());
    auto moved = [&](std::size_t w) { return std::fabs(weights[w] - list->values[w]); };
    // Sorted by the unrounded distance. The stable sort keeps equal moves in list order, so the
    // report does not depend on the library's sort.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return moved(a) > moved(b); });
    // A count of 0 prints the total alone.
    for (std::size_t i = 0; i < order.size() && i < static_cast<std::size_t>(count); i++) {
        const std::size_t w = order[i];
        std::printf("  %-32s %6ld -> %6ld\n", list->names[w].c_str(), std::lround(list->values[w]),
                    std::lround(weights[w]));
    }
}

}  // namespace

// The steps build on each other: names are fixed before the flags are copied into the state, K is
// known before any model error is measured, and the starting errors are taken before tune_weights
// changes the state.
int main(int argc, char** argv) {
    tuner_options_t o = parse_options(argc, argv);
    tune_entries_t training, held_out;
    std::vector<double> truth;
    std::string error;
    if (o.synthetic > 0) {
        tune_random_t random{o.seed ^ 0x7e1};
        // The true weights are whole numbers from -150 to 150. A non-empty truth also marks a
        // synthetic run further down.
        truth = random_weights(o.synthetic_weights, 150, &random);
        draw_synthetic(&o, truth, &training, &held_out);
    } else if (!read_trace_file(o.traces, o.seed, &training, &held_out, &error)) {
        fail(error);
    }
    // Only the training set has to hold positions; the held-out set may be empty, and later steps
    // allow for that.
    if (training.entries.empty()) fail("no training positions");

    // One more than the highest weight index the positions may use, over both sets, as a weight
    // could turn up in the held-out games alone.
    const int seen = std::max(training.weight_count, held_out.weight_count);
    tune_weight_list_t list;
    if (o.weights.empty()) {
        list = default_weight_list(o.synthetic > 0 ? static_cast<int>(truth.size()) : seen);
    } else if (!read_weight_list(o.weights, &list, &error)) {
        fail(error);
    }
    // Scoring gets a bare pointer to the weights, so a list that is too short would be read past
    // its end. A longer list is accepted. With 500 names and seen at 501, the message names weight
    // 500.
    if (static_cast<int>(list.names.size()) < seen) {
        fail("the positions count weight " + std::to_string(seen - 1) + " but " + o.weights +
             " lists " + std::to_string(list.names.size()) + " weights");
    }
    for (const std::string& name : o.fixed_names) {
        if (!fix_weights_by_name(&list, name, &error)) fail(error);
    }
    int fixed = 0;
    // Adding up the flags counts the fixed weights, which relies on each flag being 0 or 1.
    for (uint8_t f : list.fixed) fixed += f;
    std::printf("positions: %zu training, %zu held out; %zu weights, %d fixed\n",
                training.entries.size(), held_out.entries.size(), list.names.size(), fixed);
    std::printf("tuned: %zu weights\n", list.names.size() - static_cast<std::size_t>(fixed));
    // Checked only against a list from the user, because generated starting values have no tie to
    // the engine's evaluations.
    if (!o.weights.empty()) {
        const long wrong = check_traces("training", &training, list.values) +
                           check_traces("held out", &held_out, list.values);
        // Without --exact-check a mismatch is only reported and the tuning goes on.
        if (wrong > 0 && o.exact_check) {
            fail("the traces do not give the engine's evaluation with the listed weights in " +
                 std::to_string(wrong) +
                 " positions: the traces were taken with other weights, or the trace is wrong");
        }
    }

    // The option's lowest value is 1e-6, so 0 can only mean that K was not given. The fit sees the
    // training set alone, which keeps the held-out positions out of the choice of K.
    const double static_error_k = o.k > 0 ? o.k : fit_k(&training, o.settings.threads);
    o.settings.k = static_error_k;
    std::printf("K: %.6f (%s), the engine's evaluations' error %.6f\n", o.settings.k,
                o.k > 0 ? "given" : "fitted to the engine's evaluations",
                static_eval_error(&training, o.settings.k, o.settings.threads));

    shuffle_tune_entries(&training, o.seed);
    tune_state_t state;
    // The state gets the starting values here and the fixed flags separately on the next line. The
    // list keeps the starting values, which print_changes needs after the descent.
    init_tune_state(&state, list.values);
    state.fixed = list.fixed;
    const int threads = o.settings.threads;
    const double training_before =
        model_error(&training, state.weights.data(), o.settings.k, threads);
    const double held_out_before =
        model_error(&held_out, state.weights.data(), o.settings.k, threads);
    std::printf("start: training error %.6f, held-out error %.6f\n", training_before,
                held_out_before);
    // Output to a file or pipe is usually buffered in large blocks; flushing here and after each
    // progress line lets a long run be followed.
    std::fflush(stdout);

    // Held-out error is asked for after each epoch only when every epoch is printed or the best
    // one has to be found. The callback treats a negative error as not measured.
    o.settings.held_out_each_epoch = o.report_every == 1 || o.keep_best;
    // The weights with the least held-out error so far, from the start on.
    std::vector<double> best_weights = state.weights;
    // The start is the first candidate, so an epoch has to beat it strictly to be kept; on a tie
    // the earlier weights stay.
    double best_error = held_out_before;
    int best_epoch = 0;
    tune_weights(&training, &held_out, &o.settings, &state, [&](const tune_progress_t& p) {
        if (o.keep_best && p.held_out_error >= 0 && p.held_out_error < best_error) {
            best_error = p.held_out_error;
            best_weights = state.weights;
            best_epoch = p.epoch;
        }
        // This return comes after the search for the best epoch, so epochs that are not printed
        // still count there. The last epoch is printed even off the beat: with 120 epochs and a
        // report every 50, the lines are for 50, 100 and 120.
        if (p.epoch % o.report_every != 0 && p.epoch != o.settings.epochs) return;
        std::printf("epoch %d: training error %.6f (during the epoch)", p.epoch, p.training_error);
        if (p.held_out_error >= 0) std::printf(", held-out error %.6f", p.held_out_error);
        std::printf(", rate %.4g, %.3f s\n", p.learning_rate, p.seconds);
        std::fflush(stdout);
    });

    // Restored before the final errors, the list of changes and the files, so all of them describe
    // the weights that were kept. With no held-out positions there is nothing to choose by, and
    // the last weights stay.
    if (o.keep_best && !held_out.entries.empty()) {
        state.weights = best_weights;
        std::printf("kept the weights of %s%d (held-out error %.6f)\n",
                    best_epoch == 0 ? "the start, epoch " : "epoch ", best_epoch, best_error);
    }
    // Measured again with the final weights, since the training error in a progress line is
    // gathered while the weights are still moving.
    const double training_after =
        model_error(&training, state.weights.data(), o.settings.k, threads);
    const double held_out_after =
        model_error(&held_out, state.weights.data(), o.settings.k, threads);
    std::printf("end: training error %.6f -> %.6f, held-out error %.6f -> %.6f\n", training_before,
                training_after, held_out_before, held_out_after);
    if (!truth.empty()) {
        double largest = 0.0;
        // The index is in range for state.weights too: each synthetic entry raises its set's
        // weight_count to truth.size(), and the list was checked against that count.
        for (std::size_t w = 0; w < truth.size(); w++) {
            largest = std::max(largest, std::fabs(state.weights[w] - truth[w]));
        }
        std::printf("synthetic: the fitted weights are %.2f cp from the true ones at most\n",
                    largest);
    }

    print_changes(&list, state.weights, o.changes);

    if (!o.params_file.empty()) {
        std::string text, error_text;
        // The text is made before the file is opened, so names that do not fit the record leave an
        // existing file untouched.
        if (!format_eval_params_file(list.names, state.weights, &text, &error_text))
            fail("--params-file: " + error_text);
        std::ofstream params(o.params_file);
        params << text;
        // One test after closing covers a failed open, a failed write and a failed final flush.
        params.close();
        if (!params) fail(o.params_file + ": cannot be written");
        std::printf("wrote the engine's weights file %s\n", o.params_file.c_str());
    }

    std::ofstream file;
    if (!o.output.empty()) {
        file.open(o.output);
        if (!file) fail(o.output + ": cannot be written");
    }
    // With standard output the weights follow the progress lines in order, because std::cout is by
    // default synchronised with the stdio calls used above.
    std::ostream& out = o.output.empty() ? std::cout : file;
    // The summary starts with "//" so that it reads as a comment when the output is pasted into
    // C++ source.
    out << "// " << list.names.size() << " weights fitted to " << training.entries.size()
        << " positions (K " << o.settings.k << "): held-out error " << held_out_before << " -> "
        << held_out_after << "\n";
    write_weights_fragment(out, list.names, state.weights, o.line_format);
    // Flushed before the test, as a full disk might otherwise show only when the stream is
    // destroyed, too late to change the exit status.
    out.flush();
    if (!out) fail((o.output.empty() ? "standard output" : o.output) + ": a write failed");
    return 0;
}
