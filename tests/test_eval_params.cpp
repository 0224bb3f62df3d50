// The evaluation's weight record: its flat view by index and names, the set
// the options choose, and a change of the weights in use, which the
// piece-square table, the position's running sums and the caches must follow
// at once and undo exactly.
#include <gtest/gtest.h>

#include <string>

#include "eval.h"
#include "eval_cache.h"
#include "eval_caches_fixture.h"
#include "eval_params.h"
#include "piece_values.h"
#include "position.h"
#include "settings.h"

namespace {

TEST(EvalParams, FlatViewCoversTheRecordInOrder) {
    EXPECT_TRUE(_check_eval_param_fields());
    const eval_params_t& p = CLASSIC_EVAL_PARAMS;
    struct case_t {
        const int* weight;
        const char* name;
    };
    const case_t cases[] = {
        {&p.piece_value[0][0], "piece_value[0][0]"},
        {&p.piece_value[1][4], "piece_value[1][4]"},
        {&p.piece_square[5][1][7][4], "piece_square[5][1][7][4]"},
        {&p.tempo[0], "tempo[0]"},
        {&p.imbalance_pawn_pivot, "imbalance_pawn_pivot"},
        {&p.passed[0][4], "passed[0][4]"},
        {&p.king_attack_scale[15], "king_attack_scale[15]"},
        {&p.kbnk_kings, "kbnk_kings"},
        {&p.threat_by_minor[1][3], "threat_by_minor[1][3]"},
        {&p.passer_safe_path[1][7], "passer_safe_path[1][7]"},
    };
    for (const case_t& c : cases) {
        const int index = eval_param_index(&p, *c.weight);
        EXPECT_EQ(eval_param_name(index), c.name);
        EXPECT_EQ(get_eval_param(&p, index), *c.weight) << c.name;
    }
    EXPECT_EQ(eval_param_index(&p, p.piece_value[0][0]), 0);
    EXPECT_EQ(eval_param_index(&p, p.passer_safe_path[1][7]), EVAL_PARAM_COUNT - 1);

    // Setting each weight by index changes that field and no other.
    eval_params_t changed = CLASSIC_EVAL_PARAMS;
    for (int index = 0; index < EVAL_PARAM_COUNT; ++index)
        set_eval_param(&changed, index, get_eval_param(&changed, index) + index + 1);
    EXPECT_EQ(changed.piece_value[0][0], p.piece_value[0][0] + 1);
    EXPECT_EQ(changed.passer_safe_path[1][7], p.passer_safe_path[1][7] + EVAL_PARAM_COUNT);
    EXPECT_FALSE(same_eval_params(&changed, &p));
}

TEST(EvalParams, OptionsChooseTheSet) {
    struct case_t {
        bool classic, limit_strength, classic_eval;
        const eval_params_t* expected;
    };
    const case_t cases[] = {
        {false, false, false, &DEFAULT_EVAL_PARAMS}, {true, false, false, &CLASSIC_EVAL_PARAMS},
        {false, true, false, &CLASSIC_EVAL_PARAMS},  {false, false, true, &CLASSIC_EVAL_PARAMS},
        {true, true, true, &CLASSIC_EVAL_PARAMS},
    };
    for (const case_t& c : cases) {
        options_t settings = options;
        settings.classic = c.classic;
        settings.limit_strength = c.limit_strength;
        settings.classic_eval = c.classic_eval;
        EXPECT_EQ(eval_params_for(settings), c.expected)
            << c.classic << c.limit_strength << c.classic_eval;
    }
}

// Caches of the test's own, so that the shared ones keep their weights; the
// table is put back to the default weights whatever the test did.
class EvalParamsSwitch : public ::testing::Test {
protected:
    own_eval_caches_t own;
    eval_caches_t& caches = own.caches;
};

TEST_F(EvalParamsSwitch, TableSumsAndCachesFollowTheWeightsAndComeBack) {
    // White to move with the bishop pair and a passed pawn on d5, Black with
    // none; a knight each; both sides keep pawns, so the scale is 1024.
    const char* fen = "r2qr1k1/pp3ppp/2n5/3P4/8/2NB1B2/PP3PPP/R2QR1K1 w - - 0 1";
    position_t pos;
    set_position(&pos, fen);
    use_eval_params(&caches, &pos, &DEFAULT_EVAL_PARAMS);
    eval_data_t ed;
    const int before = full_eval(&caches, &pos, &ed);
    // The score cache now holds the position, the pawn and material tables its entries.
    EXPECT_EQ(cached_eval(&caches, &pos), before);
    const int simple_before = simple_eval(&caches, &pos);
    const score_t sums_before[2] = {pos.piece_square_eval[WHITE], pos.piece_square_eval[BLACK]};

    // Each change adds a whole number of centipawns to both halves, so the
    // score moves by exactly their sum: 24 of tempo, 10 for White's passed
    // pawn (pawn table), 5 for White's bishop pair (material table). A knight
    // each at 7 more leaves the score but not the sums.
    eval_params_t changed = DEFAULT_EVAL_PARAMS;
    changed.tempo[0] += 24;
    changed.tempo[1] += 24;
    const int d5 = relative_rank[WHITE][RANK_5];
    changed.passed[0][d5] += 10;
    changed.passed[1][d5] += 10;
    changed.bishop_pair[0] += 5;
    changed.bishop_pair[1] += 5;
    changed.piece_value[0][KNIGHT - 1] += 7;
    changed.piece_value[1][KNIGHT - 1] += 7;

    use_eval_params(&caches, &pos, &changed);
    EXPECT_EQ(piece_values_params(), &changed);
    for (color_t c = WHITE; c <= BLACK; ++c) {
        EXPECT_EQ(pos.piece_square_eval[c].midgame, sums_before[c].midgame + 7);
        EXPECT_EQ(pos.piece_square_eval[c].endgame, sums_before[c].endgame + 7);
    }
    // The same sums as a position set afresh under the new table.
    position_t fresh;
    set_position(&fresh, fen);
    for (color_t c = WHITE; c <= BLACK; ++c) {
        EXPECT_EQ(pos.piece_square_eval[c].midgame, fresh.piece_square_eval[c].midgame);
        EXPECT_EQ(pos.piece_square_eval[c].endgame, fresh.piece_square_eval[c].endgame);
    }
    // The caches held scores and entries of the old weights: they are gone.
    EXPECT_EQ(cached_eval(&caches, &pos), before + 24 + 10 + 5);
    EXPECT_EQ(full_eval(&caches, &pos, &ed), before + 24 + 10 + 5);
    // Material and placement alone: the tempo and the bishop pair.
    EXPECT_EQ(simple_eval(&caches, &pos), simple_before + 24 + 5);

    // Back to the default weights: everything as it was.
    use_eval_params(&caches, &pos, &DEFAULT_EVAL_PARAMS);
    for (color_t c = WHITE; c <= BLACK; ++c) {
        EXPECT_EQ(pos.piece_square_eval[c].midgame, sums_before[c].midgame);
        EXPECT_EQ(pos.piece_square_eval[c].endgame, sums_before[c].endgame);
    }
    EXPECT_EQ(cached_eval(&caches, &pos), before);
    EXPECT_EQ(full_eval(&caches, &pos, &ed), before);
    EXPECT_EQ(simple_eval(&caches, &pos), simple_before);
}

// The tables worked out from the weights (eval_derived.h: the storm shares,
// the shield values, the king attack weights, the queen's mobility) follow a
// change of the weights in use, and come back with them. A trace makes its
// own tables from the weights it is given, so its score is the one to match.
TEST_F(EvalParamsSwitch, DerivedTablesFollowTheWeightsAndComeBack) {
    // Castled on opposite wings, queens on: both sides' storms count.
    const char* opposite_wings = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9";
    // Queen, knight and bishop reach the squares around Black's king.
    const char* attack = "r1bq1rk1/pppn1ppp/4p3/3pP1NQ/3P4/2PB4/PP3PPP/R1B1K2R b KQ - 0 9";
    struct case_t {
        const char* name;
        const char* fen;
        void (*change)(eval_params_t* params);
    };
    const case_t cases[] = {
        {"storms", opposite_wings,
         [](eval_params_t* params) {
             for (auto& row : params->kingside_storm)
                 for (int& weight : row) weight += 8;
             for (auto& row : params->queenside_storm)
                 for (int& weight : row) weight += 6;
         }},
        {"shield pieces", opposite_wings,
         [](eval_params_t* params) {
             for (int& weight : params->shield_piece) weight += 3;
         }},
        {"shield squares", attack,
         [](eval_params_t* params) {
             for (int& weight : params->shield_square) weight += 2;
         }},
        {"king attack weights", attack,
         [](eval_params_t* params) {
             for (int& weight : params->king_attack_weight) weight += 16;
         }},
        {"queen mobility", attack,
         [](eval_params_t* params) {
             params->queen_mobility[0] += 3;
             params->queen_mobility[1] += 3;
         }},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        position_t pos;
        set_position(&pos, c.fen);
        use_eval_params(&caches, &pos, &DEFAULT_EVAL_PARAMS);
        eval_data_t ed;
        const int before = full_eval(&caches, &pos, &ed);

        eval_params_t changed = DEFAULT_EVAL_PARAMS;
        c.change(&changed);
        eval_trace_t trace;
        ASSERT_TRUE(trace_eval(&pos, &changed, &trace));
        // The change counts in the position.
        EXPECT_NE(trace.eval, before);
        use_eval_params(&caches, &pos, &changed);
        EXPECT_EQ(full_eval(&caches, &pos, &ed), trace.eval);
        EXPECT_EQ(cached_eval(&caches, &pos), trace.eval);

        use_eval_params(&caches, &pos, &DEFAULT_EVAL_PARAMS);
        EXPECT_EQ(full_eval(&caches, &pos, &ed), before);
        EXPECT_EQ(cached_eval(&caches, &pos), before);
    }
}

}  // namespace
