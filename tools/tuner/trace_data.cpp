// Tracing the data lines, in chunks split among threads.
#include "trace_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "eval.h"
#include "eval_material.h"
#include "eval_pawns.h"
#include "tune_files.h"

// Turns data lines into trace lines for the tuner and writes the list of weights it may move. The
// file is read in chunks that are split among workers, each with its own caches and position, and
// the results are written in input order once all threads have joined. A position is written only
// when its trace gives the engine's own evaluation. The workers also count how often each weight
// matters. Those counts are summed at the end, in the form write_trace_weight_list takes to fix
// rarely seen weights.
const char* const UNTRACED_EVAL_FIELDS[] = {
    "scale_",         "imbalance_pawn_pivot", "shield_strong",
    "kingside_storm", "queenside_storm",      "shield_piece",
    "shield_square",  "king_attack_weight",   "king_attack_scale",
    nullptr};

namespace {

// Lines read, traced and written at a time.
constexpr std::size_t CHUNK_LINES = 1 << 16;

// compare cuts the range to the text's length, so a text shorter than the stem is unequal and
// nothing is thrown.
bool starts_with(const std::string& text, const char* stem) {
    return text.compare(0, std::char_traits<char>::length(stem), stem) == 0;
}

}  // namespace

// Must run before the worker traces a line, and release_trace_worker after the last one. The
// worker keeps the pointer to params, so they must outlive it. A position is set before
// use_eval_params because that call takes one.
void init_trace_worker(trace_worker_t* worker, const eval_params_t* params) {
    worker->params = params;
    init_pawn_table(&worker->caches.pawns, 1 << 20);
    init_material_table(&worker->caches.material, MATERIAL_TABLE_BYTES);
    init_eval_cache(&worker->caches.scores, EVAL_CACHE_BYTES);
    set_position(&worker->pos, START_FEN);
    use_eval_params(&worker->caches, &worker->pos, params);
    worker->positions_counted.assign(EVAL_PARAM_COUNT, 0.0);
}

void release_trace_worker(trace_worker_t* worker) { release_eval_caches(&worker->caches); }

// Fills out only for TRACE_LINE_DONE and message only for a bad line or a mismatch. A skipped line
// returns before either is touched, so the caller must go by the status.
trace_line_status_t trace_data_line(trace_worker_t* worker, std::string_view line, std::string* out,
                                    std::string* message) {
    std::size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || line[start] == '#') return TRACE_LINE_SKIPPED;
    tune_data_line_t data;
    *message = parse_data_line(line, &data);
    if (!message->empty()) return TRACE_LINE_BAD;
    bool ok = false;
    set_position(&worker->pos, data.fen.c_str(), &ok);
    if (!ok || !is_position_playable(&worker->pos)) {
        *message = "the FEN '" + data.fen + "' is no playable position";
        return TRACE_LINE_BAD;
    }
    eval_trace_t* trace = &worker->trace;
    trace_eval(&worker->pos, worker->params, trace);
    eval_data_t ed;
    const int engine = full_eval(&worker->caches, &worker->pos, &ed);
    // The evaluation is checked twice: the score the trace recorded, and the one rebuilt from
    // weights times counts. If either differs from the engine's, the tuner would be fitting a
    // function the engine does not compute.
    const int from_trace = score_from_trace(trace, worker->params);
    if (trace->eval != engine || from_trace != engine) {
        *message = "the trace of '" + data.fen + "' does not give the evaluation " +
                   std::to_string(engine) + ": the trace's score " + std::to_string(trace->eval) +
                   ", its weights times counts " + std::to_string(from_trace);
        return TRACE_LINE_MISMATCH;
    }
    tune_trace_t* t = &worker->tune_trace;
    // The trace is reused from line to line, so the last position's terms must go first. The other
    // fields are overwritten below.
    t->terms.clear();
    for (const eval_trace_term_t& term : trace->terms)
        t->terms.push_back({term.index, term.midgame, term.endgame});
    t->midgame_offset = trace->midgame_offset;
    t->endgame_offset = trace->endgame_offset;
    t->phase = trace->phase;
    t->scale[0] = trace->scale[0];
    t->scale[1] = trace->scale[1];
    t->cannot_win_own = trace->cannot_win_own;
    t->cannot_win_other = trace->cannot_win_other;
    t->eval = trace->eval;
    const bool black = worker->pos.side_to_move == BLACK;
    // The tuner packs the counts in 16 bits: a trace it cannot hold is a bad line here.
    worker->scratch.entries.clear();
    // The scratch set only tests whether the trace can be packed. Emptying it each time keeps it
    // from growing with the file.
    worker->scratch.terms.clear();
    *message = add_tune_entry(&worker->scratch, t, black, data.result);
    if (!message->empty()) {
        *message = "the trace of '" + data.fen + "' cannot be stored: " + *message;
        return TRACE_LINE_BAD;
    }
    // A weight is credited with the share of the phase in which it counts. At phase 6 the midgame
    // share is 0.25: a midgame-only term adds 0.25, and one with both counts adds the larger
    // share, 0.75. Rejected lines have returned by now and add nothing.
    const double midgame_share = trace->phase / 24.0;
    for (const eval_trace_term_t& term : trace->terms) {
        worker->positions_counted[static_cast<std::size_t>(term.index)] += std::max(
            term.midgame != 0 ? midgame_share : 0.0, term.endgame != 0 ? 1.0 - midgame_share : 0.0);
    }
    *out = format_trace_line(data.game, t, black, data.result);
    return TRACE_LINE_DONE;
}

// Bad and mismatched lines are reported on stderr and counted in stats, but do not make the call
// fail. It returns false only when a file cannot be opened, read or written.
bool trace_data_file(const std::string& in_path, const std::string& out_path,
                     const eval_params_t* params, int threads, trace_file_stats_t* stats,
                     std::string* error) {
    std::ifstream in(in_path);
    if (!in) {
        *error = in_path + ": cannot be opened";
        return false;
    }
    std::ofstream out(out_path);
    if (!out) {
        *error = out_path + ": cannot be written";
        return false;
    }
    // At least one worker is needed: the split divides by their number and the calling thread runs
    // as worker 0.
    if (threads < 1) threads = 1;
    std::vector<trace_worker_t> workers(static_cast<std::size_t>(threads));
    for (trace_worker_t& worker : workers) init_trace_worker(&worker, params);

    struct line_result_t {
        trace_line_status_t status;
        std::string text;  // the trace line or the message
    };
    std::vector<std::string> lines;
    std::vector<line_result_t> results;
    *stats = trace_file_stats_t{};
    out << "# traces of " << in_path << "\n";
    for (bool more = true; more;) {
        lines.clear();
        std::string line;
        while (lines.size() < CHUNK_LINES && std::getline(in, line)) lines.push_back(line);
        // A full chunk may have more behind it. If the line count is an exact multiple of the
        // chunk size, one empty round follows and ends the loop.
        more = lines.size() == CHUNK_LINES;
        // Sized before the threads start, so each writes to its own elements and the vector never
        // moves under them.
        results.assign(lines.size(), {TRACE_LINE_SKIPPED, ""});
        auto run = [&](std::size_t w) {
            // The shares adjoin and cover every line: 10 lines on 3 workers give 0 to 3, 3 to 6
            // and 6 to 10, each end excluded.
            const std::size_t begin = lines.size() * w / workers.size();
            const std::size_t end = lines.size() * (w + 1) / workers.size();
            std::string message;
            for (std::size_t i = begin; i < end; i++) {
                line_result_t* r = &results[i];
                r->status = trace_data_line(&workers[w], lines[i], &r->text, &message);
                if (r->status == TRACE_LINE_BAD || r->status == TRACE_LINE_MISMATCH)
                    r->text = message;
            }
        };
        std::vector<std::thread> pool;
        for (std::size_t w = 1; w < workers.size(); w++) pool.emplace_back(run, w);
        run(0);
        // Every thread must be done before the results are read and before the next round clears
        // the lines they refer to.
        for (std::thread& thread : pool) thread.join();
        for (std::size_t i = 0; i < lines.size(); i++) {
            // stats->lines still holds only the earlier chunks here, so the first line of the
            // second chunk is 65536 + 0 + 1 = 65537. Adding this chunk before the loop would shift
            // the numbers.
            const long number = stats->lines + static_cast<long>(i) + 1;
            const line_result_t& r = results[i];
            if (r.status == TRACE_LINE_DONE) {
                out << r.text << '\n';
                stats->positions++;
            } else if (r.status == TRACE_LINE_BAD) {
                stats->bad++;
                std::fprintf(stderr, "%s:%ld: skipped: %s\n", in_path.c_str(), number,
                             r.text.c_str());
            } else if (r.status == TRACE_LINE_MISMATCH) {
                stats->mismatches++;
                std::fprintf(stderr, "%s:%ld: %s\n", in_path.c_str(), number, r.text.c_str());
            }
        }
        stats->lines += static_cast<long>(lines.size());
    }
    // getline stops alike at the end of the file and on a failed read, and only bad() tells them
    // apart. The fault is returned after the loop below, so the workers are released either way.
    const bool read_failed = in.bad();
    stats->positions_counted.assign(EVAL_PARAM_COUNT, 0.0);
    for (trace_worker_t& worker : workers) {
        for (int w = 0; w < EVAL_PARAM_COUNT; w++)
            stats->positions_counted[static_cast<std::size_t>(w)] +=
                worker.positions_counted[static_cast<std::size_t>(w)];
        release_trace_worker(&worker);
    }
    if (read_failed) {
        *error = in_path + ": a read failed";
        return false;
    }
    // Closing flushes what is still buffered, so a late write failure shows in the check that
    // follows.
    out.close();
    if (!out) {
        *error = out_path + ": a write failed";
        return false;
    }
    return true;
}

// Writes one line per weight in index order. It returns false both when the file cannot be opened
// and when writing fails.
bool write_trace_weight_list(const std::string& path, const eval_params_t* params,
                             const std::vector<double>& positions_counted, long min_positions,
                             weight_list_stats_t* stats) {
    std::ofstream out(path);
    if (!out) return false;
    *stats = weight_list_stats_t{};
    out << "# NAME VALUE [fixed]: the anchor, the weights the trace does not count and those\n"
           "# counted in fewer than "
        << min_positions << " positions (by the phase's share) are fixed\n";
    for (int w = 0; w < EVAL_PARAM_COUNT; w++) {
        const std::string name = eval_param_name(w);
        bool untraced = false;
        for (const char* const* field = UNTRACED_EVAL_FIELDS; *field != nullptr; field++)
            untraced = untraced || starts_with(name, *field);
        // Weights beyond the end of positions_counted count as never seen.
        const double counted = w < static_cast<int>(positions_counted.size())
                                   ? positions_counted[static_cast<std::size_t>(w)]
                                   : 0.0;
        // The tests below run in order, so each weight falls into one group, and an anchor that is
        // also rare counts as the anchor. A count equal to min_positions is enough to be tuned.
        bool fixed = true;
        if (name == TRACE_ANCHOR_WEIGHT)
            stats->anchor++;
        else if (untraced)
            stats->untraced++;
        else if (counted < min_positions)
            stats->rare++;
        else {
            fixed = false;
            stats->tuned++;
        }
        out << name << ' ' << get_eval_param(params, w) << (fixed ? " fixed" : "") << '\n';
    }
    out.close();
    return static_cast<bool>(out);
}
