// The step from data lines to trace lines: on a sample of the self-play data
// each written line, read back as the tuner reads it, is the engine's own
// trace of the position (trace_eval) and gives the engine's evaluation; bad
// lines are refused with a reason; the threads change nothing; the weight
// list fixes what cannot be fitted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval.h"
#include "piece_values.h"
#include "trace_data.h"
#include "tune_files.h"
#include "tune_model.h"

namespace {

// The file name is joined to SKELVORINE_TEST_DATA by the compiler, so that macro has to expand to
// a string literal.
const std::string SAMPLE = SKELVORINE_TEST_DATA "/tuning_data_sample.txt";

// A file that cannot be opened is recorded as a failure but does not stop the test: the caller
// gets an empty list, which is why the first test asserts the number of lines before it uses them.
// Blank lines are kept, as empty strings.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The process id keeps test processes that run at the same time from writing to each other's
// files; within one process the name alone tells the files apart.
std::string temporary_path(const std::string& name) {
    return ::testing::TempDir() + "trace_" + name + "_" + std::to_string(getpid()) + ".txt";
}

// The tests set the piece values for whatever weights they trace with, and these outlive the test.
// TearDown puts the default ones back, also after a failed ASSERT has left the test body early, so
// the next test does not inherit them.
class TraceData : public ::testing::Test {
protected:
    void TearDown() override { init_piece_values(&DEFAULT_EVAL_PARAMS); }
};

TEST_F(TraceData, SampleLinesAreTheEnginesTraces) {
    const std::vector<std::string> lines = read_lines(SAMPLE);
    ASSERT_GE(lines.size(), 20u);
    eval_params_t moved = CLASSIC_EVAL_PARAMS;  // a set unlike the classic one in every weight
    // The shift goes -2, -1, 0, 1, 2 for w from 0 to 4 and then repeats, so neighbouring weights
    // move by different amounts; w = 2, 7, 12 and so on keep their classic value.
    for (int w = 0; w < EVAL_PARAM_COUNT; w++)
        set_eval_param(&moved, w, get_eval_param(&moved, w) + (w % 5) - 2);
    // The cast gives the three pointers one type; a braced list of mixed pointer types has no
    // element type the loop could deduce.
    for (const eval_params_t* params :
         {&CLASSIC_EVAL_PARAMS, &DEFAULT_EVAL_PARAMS, static_cast<const eval_params_t*>(&moved)}) {
        // The piece values must belong to the same weights as the worker and the evaluations
        // below, so they are set first on each pass.
        init_piece_values(params);
        trace_worker_t worker;
        init_trace_worker(&worker, params);
        // These count how often the sample reaches the special cases. Without the checks after the
        // loop, a sample that had none of them would pass and prove nothing about them.
        int cannot_win = 0, scaled = 0, black = 0;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            std::string out, message;
            ASSERT_EQ(trace_data_line(&worker, line, &out, &message), TRACE_LINE_DONE) << message;
            std::string game;
            tune_trace_t read{};
            bool black_to_move = false;
            // No result is negative, so a parser that left this untouched would fail the
            // comparison with the data below.
            double result = -1;
            ASSERT_EQ(parse_trace_line(out, &game, &read, &black_to_move, &result), "");

            tune_data_line_t data;
            ASSERT_EQ(parse_data_line(line, &data), "");
            EXPECT_EQ(game, data.game);
            EXPECT_EQ(result, data.result);  // White's view, as in the data
            position_t pos;
            set_position(&pos, data.fen.c_str());
            EXPECT_EQ(black_to_move, pos.side_to_move == BLACK);
            eval_trace_t direct;
            ASSERT_TRUE(trace_eval(&pos, params, &direct));
            // The loop indexes both lists with t, so unequal lengths have to end the test here.
            // The terms are compared place by place, which means their order has to agree too.
            ASSERT_EQ(read.terms.size(), direct.terms.size());
            for (std::size_t t = 0; t < direct.terms.size(); t++) {
                EXPECT_EQ(read.terms[t].index, direct.terms[t].index);
                EXPECT_EQ(read.terms[t].midgame, direct.terms[t].midgame);
                EXPECT_EQ(read.terms[t].endgame, direct.terms[t].endgame);
            }
            EXPECT_EQ(read.midgame_offset, direct.midgame_offset);
            EXPECT_EQ(read.endgame_offset, direct.endgame_offset);
            EXPECT_EQ(read.phase, direct.phase);
            EXPECT_EQ(read.scale[0], direct.scale[0]);
            EXPECT_EQ(read.scale[1], direct.scale[1]);
            EXPECT_EQ(read.cannot_win_own, direct.cannot_win_own);
            EXPECT_EQ(read.cannot_win_other, direct.cannot_win_other);
            // The engine's evaluation, from fresh tables.
            eval_caches_t caches;
            // The tables are built and released for each line, so no score stored for an earlier
            // position can answer for this one. They are set up before use_eval_params gets them,
            // and that comes before full_eval.
            init_pawn_table(&caches.pawns, 1 << 16);
            init_material_table(&caches.material, MATERIAL_TABLE_BYTES);
            init_eval_cache(&caches.scores, EVAL_CACHE_BYTES);
            use_eval_params(&caches, &pos, params);
            eval_data_t ed;
            EXPECT_EQ(read.eval, full_eval(&caches, &pos, &ed));
            release_eval_caches(&caches);
            // The tuner's packed entry gives the same score with these weights.
            tune_entries_t set;
            // The set is new for each line, so the entry just added is entries[0]. The weights are
            // laid out by weight number, the same numbering the terms' indices use.
            ASSERT_EQ(add_tune_entry(&set, &read, black_to_move, result), "");
            std::vector<double> weights(EVAL_PARAM_COUNT);
            for (int w = 0; w < EVAL_PARAM_COUNT; w++) weights[w] = get_eval_param(params, w);
            EXPECT_EQ(tune_exact_eval(&set, &set.entries[0], weights.data()), read.eval);
            cannot_win += read.cannot_win_own || read.cannot_win_other;
            // A line counts once if either side's scale differs from 1024: {1024, 333} adds 1,
            // {1024, 1024} adds nothing.
            scaled += read.scale[0] != 1024 || read.scale[1] != 1024;
            black += black_to_move;
        }
        // The sample has endgames the scale and the cannot-win rule change.
        EXPECT_GT(cannot_win, 0);
        EXPECT_GT(scaled, 0);
        EXPECT_GT(black, 0);
        release_trace_worker(&worker);
    }
}

TEST_F(TraceData, BadLinesAreRefusedWithAReason) {
    struct case_t {
        const char* line;
        trace_line_status_t status;
        // Looked for as a part of the message, and only where the status is TRACE_LINE_BAD; the
        // other rows leave it empty.
        const char* message;
    };
    // Each bad row spoils one thing: a field is missing, then the result, the score and the
    // position are wrong in turn. The last row is the same two-king position with all four fields
    // in order, and since the rows share one worker it also shows that refused lines leave the
    // worker usable.
    const case_t cases[] = {
        {"", TRACE_LINE_SKIPPED, ""},
        {"  # a comment", TRACE_LINE_SKIPPED, ""},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 0.5 | 0", TRACE_LINE_BAD, "expected four fields"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 2 | 0 | 7", TRACE_LINE_BAD, "the result '2'"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 0.5 | x | 7", TRACE_LINE_BAD, "the score 'x'"},
        {"8/8/8/8/8/8/8/8 w - - 0 1 | 0.5 | 0 | 7", TRACE_LINE_BAD, "no playable position"},
        {"not a fen | 0.5 | 0 | 7", TRACE_LINE_BAD, "no playable position"},
        {"8/8/8/8/8/8/8/K6k w - - 0 1 | 0.5 | 0 | 7", TRACE_LINE_DONE, ""},
    };
    init_piece_values(&CLASSIC_EVAL_PARAMS);
    trace_worker_t worker;
    init_trace_worker(&worker, &CLASSIC_EVAL_PARAMS);
    for (const case_t& c : cases) {
        std::string out, message;
        EXPECT_EQ(trace_data_line(&worker, c.line, &out, &message), c.status) << c.line;
        if (c.status == TRACE_LINE_BAD) {
            EXPECT_NE(message.find(c.message), std::string::npos) << c.line << ": " << message;
        }
    }
    release_trace_worker(&worker);
}

// The file in chunks on threads: the same lines in the same order as one
// thread writes, the bad lines skipped and counted, and each weight's count
// of positions.
TEST_F(TraceData, FileIsTheSameOnAnyThreadCount) {
    std::vector<std::string> lines = read_lines(SAMPLE);
    // With the closing comment line this makes two lines that give no position, of which only this
    // one is bad. A sample of 20 positions would give 22 lines, 20 positions and 1 bad line.
    lines.insert(lines.begin() + 3, "a bad line");
    lines.push_back("# the end");
    const std::string data = temporary_path("data");
    {
        // The braces close the stream, so everything is on disk before trace_data_file opens the
        // file.
        std::ofstream out(data);
        for (const std::string& line : lines) out << line << '\n';
    }
    init_piece_values(&CLASSIC_EVAL_PARAMS);
    std::string texts[2];
    for (int threads : {1, 3}) {
        const std::string traces = temporary_path("traces" + std::to_string(threads));
        trace_file_stats_t stats;
        std::string error;
        ASSERT_TRUE(trace_data_file(data, traces, &CLASSIC_EVAL_PARAMS, threads, &stats, &error))
            << error;
        EXPECT_EQ(stats.lines, static_cast<long>(lines.size()));
        EXPECT_EQ(stats.positions, static_cast<long>(lines.size()) - 2);
        EXPECT_EQ(stats.bad, 1);
        EXPECT_EQ(stats.mismatches, 0);
        // The pawn's midgame value counts wherever the pawns differ in number.
        EXPECT_GT(stats.positions_counted[0], 0);
        EXPECT_LE(stats.positions_counted[0], static_cast<double>(stats.positions));
        // The lambda runs at once and its stream is closed when it returns, before the file is
        // removed. The whole text is kept so that the two runs can be compared byte for byte after
        // the loop.
        texts[threads == 1 ? 0 : 1] = [&] {
            std::ifstream in(traces);
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }();
        // Read as the tuner reads it.
        tune_entries_t training, held_out;
        ASSERT_TRUE(read_trace_file(traces, 0, &training, &held_out, &error)) << error;
        // The reader splits the positions between the two sets, so only their sum has to match
        // what was written.
        EXPECT_EQ(static_cast<long>(training.entries.size() + held_out.entries.size()),
                  stats.positions);
        std::remove(traces.c_str());
    }
    EXPECT_EQ(texts[0], texts[1]);
    std::remove(data.c_str());
}

TEST_F(TraceData, WeightListFixesTheAnchorTheUntracedAndTheRare) {
    std::vector<double> counted(EVAL_PARAM_COUNT, 500);
    const int rare = eval_param_index(&CLASSIC_EVAL_PARAMS, CLASSIC_EVAL_PARAMS.passed[1][6]);
    // Just under the limit of 100 passed below, while the others stand at 500. Rounded to a whole
    // number it would reach the limit, so this also checks that the fraction counts.
    counted[static_cast<std::size_t>(rare)] = 99.9;
    const std::string path = temporary_path("weights");
    weight_list_stats_t stats;
    ASSERT_TRUE(write_trace_weight_list(path, &CLASSIC_EVAL_PARAMS, counted, 100, &stats));
    tune_weight_list_t list;
    std::string error;
    ASSERT_TRUE(read_weight_list(path, &list, &error)) << error;
    ASSERT_EQ(list.names.size(), static_cast<std::size_t>(EVAL_PARAM_COUNT));
    EXPECT_EQ(stats.anchor, 1);
    EXPECT_EQ(stats.rare, 1);
    // Each weight falls into exactly one of the four groups, even if more than one reason to fix
    // it applies.
    EXPECT_EQ(stats.anchor + stats.untraced + stats.rare + stats.tuned, EVAL_PARAM_COUNT);
    int fixed = 0;
    for (int w = 0; w < EVAL_PARAM_COUNT; w++) {
        EXPECT_EQ(list.names[w], eval_param_name(w));
        EXPECT_EQ(list.values[w], get_eval_param(&CLASSIC_EVAL_PARAMS, w));
        fixed += list.fixed[w];
    }
    // Everything outside the tuned group is fixed. The sum comes out right only if a fixed weight
    // is marked with 1 and a free one with 0.
    EXPECT_EQ(fixed, EVAL_PARAM_COUNT - stats.tuned);
    const struct {
        // A reference, so that eval_param_index is handed the field inside CLASSIC_EVAL_PARAMS and
        // not a copy of its value.
        const int& weight;
        bool fixed;
    } cases[] = {
        {CLASSIC_EVAL_PARAMS.piece_value[0][0], true},  // the anchor
        {CLASSIC_EVAL_PARAMS.piece_value[1][0], false},
        {CLASSIC_EVAL_PARAMS.passed[1][6], true},  // rare
        {CLASSIC_EVAL_PARAMS.passed[1][5], false},
        {CLASSIC_EVAL_PARAMS.scale_pawn_minor, true},
        {CLASSIC_EVAL_PARAMS.imbalance_pawn_pivot, true},
        {CLASSIC_EVAL_PARAMS.kingside_storm[3][6], true},
        {CLASSIC_EVAL_PARAMS.king_attack_scale[4], true},
        {CLASSIC_EVAL_PARAMS.shield_square[2], true},
        {CLASSIC_EVAL_PARAMS.kbnk_corner, false},
    };
    for (const auto& c : cases) {
        const int w = eval_param_index(&CLASSIC_EVAL_PARAMS, c.weight);
        EXPECT_EQ(list.fixed[w] != 0, c.fixed) << list.names[w];
    }
    std::remove(path.c_str());
}

}  // namespace
