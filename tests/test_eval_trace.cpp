// The trace of the evaluation: the weights times their counts, with the
// offset of the terms held fixed, blended, scaled and rounded as the
// evaluation does, give the evaluation exactly, and the trace's own score is
// the cached evaluation's. On the WAC positions and on positions of the
// engine's games, with the classic and default weights and with weight sets
// in which every weight differs, so that a weight the trace misses shows up
// even where its classic value is 0.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "eval.h"
#include "eval_cache.h"
#include "eval_caches_fixture.h"
#include "eval_params.h"
#include "position.h"

namespace {

std::vector<std::string> read_fens(const std::string& name) {
    std::vector<std::string> fens;
    std::ifstream file(std::string(SKELVORINE_TEST_DATA) + "/" + name);
    EXPECT_TRUE(file.good()) << name;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

eval_params_t every_weight_plus_one() {
    eval_params_t params = CLASSIC_EVAL_PARAMS;
    for (int i = 0; i < EVAL_PARAM_COUNT; ++i)
        set_eval_param(&params, i, get_eval_param(&params, i) + 1);
    return params;
}

// Every weight moved by -3..3 (0 left out), from a fixed seed.
eval_params_t every_weight_moved() {
    eval_params_t params = CLASSIC_EVAL_PARAMS;
    std::mt19937 random(20261231);
    for (int i = 0; i < EVAL_PARAM_COUNT; ++i) {
        int step = static_cast<int>(random() % 6) - 3;
        if (step >= 0) ++step;
        set_eval_param(&params, i, get_eval_param(&params, i) + step);
    }
    return params;
}

class EvalTrace : public ::testing::Test {
protected:
    own_eval_caches_t own;
    eval_caches_t& caches = own.caches;
};

TEST_F(EvalTrace, WeightsTimesCountsGiveTheEvaluationExactly) {
    std::vector<std::string> fens = read_fens("wac.epd");
    const size_t wac = fens.size();
    const std::vector<std::string> games = read_fens("game_fens.txt");
    fens.insert(fens.end(), games.begin(), games.end());
    ASSERT_GE(wac, 300u);
    ASSERT_GE(games.size(), 2000u);

    const eval_params_t plus_one = every_weight_plus_one();
    const eval_params_t moved = every_weight_moved();
    struct set_t {
        const char* name;
        const eval_params_t* params;
    };
    const set_t sets[] = {{"classic", &CLASSIC_EVAL_PARAMS},
                          {"default", &DEFAULT_EVAL_PARAMS},
                          {"every weight plus one", &plus_one},
                          {"every weight moved", &moved}};
    for (const set_t& set : sets) {
        SCOPED_TRACE(set.name);
        int failures = 0;
        int distinct_terms = 0;
        std::vector<bool> counted(EVAL_PARAM_COUNT, false);
        for (const std::string& fen : fens) {
            position_t pos;
            bool ok = false;
            set_position(&pos, fen.c_str(), &ok);
            ASSERT_TRUE(ok) << fen;
            use_eval_params(&caches, &pos, set.params);
            eval_trace_t trace;
            ASSERT_TRUE(trace_eval(&pos, set.params, &trace));
            const int cached = cached_eval(&caches, &pos);
            const int from_trace = score_from_trace(&trace, set.params);
            if (trace.eval != cached || from_trace != cached) {
                if (++failures <= 5)
                    ADD_FAILURE() << fen << ": cached " << cached << ", trace " << trace.eval
                                  << ", weights times counts " << from_trace;
            }
            // The trace's shape: nonzero counts by increasing index, a phase
            // the blend can use.
            int last = -1;
            for (const eval_trace_term_t& term : trace.terms) {
                EXPECT_GT(term.index, last);
                EXPECT_TRUE(term.midgame != 0 || term.endgame != 0);
                last = term.index;
                if (!counted[static_cast<size_t>(term.index)]) ++distinct_terms;
                counted[static_cast<size_t>(term.index)] = true;
            }
            EXPECT_GE(trace.phase, 0);
            EXPECT_LE(trace.phase, 24);
        }
        EXPECT_EQ(failures, 0) << "of " << fens.size() << " positions";
        // The positions exercise most of the weights.
        EXPECT_GT(distinct_terms, EVAL_PARAM_COUNT / 2);
    }
}

// A trace's counts do not depend on the linear weights: a trace taken with
// the classic weights, evaluated with weights that differ in one linear
// term, gives what the evaluation with those weights gives.
TEST_F(EvalTrace, TraceEvaluatesOtherLinearWeights) {
    // A middlegame with pawns, rooks on files and a queen each.
    const char* fen = "r1bq1rk1/pp3ppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
    position_t pos;
    set_position(&pos, fen);
    eval_trace_t trace;
    ASSERT_TRUE(trace_eval(&pos, &CLASSIC_EVAL_PARAMS, &trace));
    eval_params_t changed = CLASSIC_EVAL_PARAMS;
    changed.piece_value[0][KNIGHT - 1] += 40;
    changed.rook_mobility[0][4] += 13;
    changed.isolated_open[1][3] += 9;
    changed.tempo[1] -= 5;
    use_eval_params(&caches, &pos, &changed);
    eval_data_t ed;
    EXPECT_EQ(score_from_trace(&trace, &changed), full_eval(&caches, &pos, &ed));
}

// The terms the classic weights leave at 0 count what their names say: one
// position each that shows a term, and a neighbour where it must not count.
// Counts are the side to move's less the opponent's.
TEST(EvalTraceCounts, ThreatsChecksMobilityAndPassersCountWhatTheyName) {
    const eval_params_t& p = CLASSIC_EVAL_PARAMS;
    struct case_t {
        const char* fen;
        const int* weight;
        int midgame;
        int endgame;
    };
    const case_t cases[] = {
        // A pawn attacks a knight, for White and for Black to move.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", &p.threat_by_pawn[0][0], 1, 0},
        {"4k3/8/8/8/3p4/4N3/8/4K3 b - - 0 1", &p.threat_by_pawn[1][0], 0, 1},
        // A knight attacks a rook (always) and a pawn (only undefended).
        {"4k3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", &p.threat_by_minor[0][ROOK - 1], 1, 0},
        {"4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1", &p.threat_by_minor[0][PAWN - 1], 1, 0},
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", &p.threat_by_minor[0][PAWN - 1], 0, 0},
        // A rook attacks a queen; the queen is also undefended, hanging.
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", &p.threat_by_rook[0][QUEEN - 1], 1, 0},
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", &p.hanging[1], 0, 1},
        // The rook next to the king on d1 is defended: not hanging for Black.
        {"4k3/8/8/3q4/8/8/8/3RK3 b - - 0 1", &p.hanging[0], -1, 0},
        // A king attacks an undefended knight beside it.
        {"4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", &p.threat_by_king[0], 1, 0},
        // A knight on b1 reaches a3 and c3, which the pawn on b4 attacks.
        {"4k3/8/8/8/1p6/8/8/1N2K3 w - - 0 1", &p.mobility_pawn_attacked[0][0], 2, 0},
        // A rook on the seventh rank attacks d7, e7 and f7 beside the king.
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", &p.king_ring_attack[0][ROOK - KNIGHT], 3, 0},
        // A knight can check from d6 or f6; not once a pawn on e7 guards both.
        {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", &p.safe_check[0][0], 1, 0},
        {"4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1", &p.safe_check[0][0], 0, 0},
        // A passed pawn on e5: its way free and safe, the own king five steps
        // from e6; a rook on e8 blocks and guards it, one on d7 guards e7.
        {"k7/8/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_unblocked[0][4], 1, 0},
        {"k7/8/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_safe_path[1][4], 0, 1},
        {"k7/8/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_own_king[4], 0, 5},
        {"k3r3/8/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_unblocked[0][4], 0, 0},
        {"k7/3r4/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_unblocked[0][4], 1, 0},
        {"k7/3r4/8/4P3/8/8/8/4K3 w - - 0 1", &p.passer_safe_path[0][4], 0, 0},
        // The same for Black's pawn on e4, counted for Black to move.
        {"4k3/8/8/8/4p3/8/8/K7 b - - 0 1", &p.passer_unblocked[0][4], 1, 0},
        {"4k3/8/8/8/4p3/8/8/K7 b - - 0 1", &p.passer_own_king[4], 0, 5},
    };
    for (const case_t& c : cases) {
        const int index = eval_param_index(&p, *c.weight);
        SCOPED_TRACE(std::string(c.fen) + ", " + eval_param_name(index));
        position_t pos;
        bool ok = false;
        set_position(&pos, c.fen, &ok);
        ASSERT_TRUE(ok);
        eval_trace_t trace;
        ASSERT_TRUE(trace_eval(&pos, &p, &trace));
        int midgame = 0;
        int endgame = 0;
        for (const eval_trace_term_t& term : trace.terms) {
            if (term.index != index) continue;
            midgame = term.midgame;
            endgame = term.endgame;
        }
        EXPECT_EQ(midgame, c.midgame);
        EXPECT_EQ(endgame, c.endgame);
    }
}

}  // namespace
