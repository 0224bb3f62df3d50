// Piece activity: mobility, outposts, rooks on open files and the seventh
// rank, each in a small position worked out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "eval_caches_fixture.h"
#include "eval_pawns.h"
#include "eval_pieces.h"
#include "position.h"

namespace {

struct PiecesCase {
    const char* name;
    const char* fen;
    score_t expected;
};

void PrintTo(const PiecesCase& c, std::ostream* out) { *out << c.name; }

// The scores worked out by hand are those of the classic weights.
class EvalPieces : public ::testing::TestWithParam<PiecesCase> {
protected:
    static void SetUpTestSuite() { init_pawn_table(&test_caches()->pawns, 1048576); }
    const test_eval_params_t classic_{&CLASSIC_EVAL_PARAMS};
};

// clang-format off
// Mobility counts empty squares and enemy men (kings too), not own men or
// the board edge. Tables: knight -8 -4 0 4 8 12 16 18 20; bishop -15 + 5n up
// to 40; rook -10 + 2n / -10 + 4n; queen -20 + n / -20 + 2n.
const PiecesCase pieces_cases[] = {
    {"mirror image", START_FEN, {0, 0}},
    // Knight e5: 8 squares (20); outpost table 9, supported by d4, the enemy
    // without minor pieces: 9 / 2 + 2 * 9 = 22.
    {"supported knight outpost", "4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", {42, 42}},
    {"supported knight outpost, Black to move", "4k3/8/8/4N3/3P4/8/8/4K3 b - - 0 1", {-42, -42}},
    // An enemy bishop: 9 + 9 / 2 = 13. Bishop h8: g7, f6 and the knight on
    // e5: 3 (0); its outpost value on its first rank is 0.
    {"supported outpost against a bishop", "4k2b/8/8/4N3/3P4/8/8/4K3 w - - 0 1", {33, 33}},
    // No pawns: every square is an outpost; unsupported, the bonus stays 9.
    {"unsupported outpost", "4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", {29, 29}},
    // Bishop d5: c6 knight 1, e6 f7 g8 3, e4 f3 g2 h1 4, c4 own pawn 0: 8
    // (25); outpost 6 supported by c4 against a knight: 6 + 3.
    // Knight c6: 8 squares (20); outpost c3 seen from Black is 1, unsupported.
    {"bishop outpost against a knight outpost", "4k3/8/2n5/3B4/2P5/8/8/4K3 w - - 0 1", {13, 13}},
    // Bishop a1: b2 and the pawn on c3: 2 (-5); no outpost value on a1.
    {"bishop blocked by an enemy pawn", "4k3/8/8/8/8/2p5/8/B3K3 w - - 0 1", {-5, -5}},
    // Ra1: a2-a8 7, b1 c1 2: 9 (8, 26), open file (30, 20).
    // Rd1: c1 b1 2, e1 f1 2, own pawn d2: 4 (-2, 6), no file term.
    {"open file and rook behind its pawn", "6k1/8/8/8/8/8/3P4/R2R2K1 w - - 0 1", {36, 52}},
    // Ra1: a2-a6 5 and the pawn on a7, b1 c1 2: 8 (6, 22), half-open (10, 10).
    {"half-open file", "6k1/p7/8/8/8/8/3P4/R2R2K1 w - - 0 1", {14, 38}},
    // Qa7: a6-a1 6, b6-g1 6, b7-h7 7, a8 1, b8 1: 21 (1, 22); on the seventh
    // with the enemy king on its own back rank (10, 20).
    {"queen on the seventh, king at home", "4k3/Q7/8/8/8/7K/8/8 w - - 0 1", {11, 42}},
    // With the enemy king out on White's first rank the seventh is no bonus.
    {"queen on the seventh, king away", "8/Q7/8/8/8/7K/8/4k3 w - - 0 1", {1, 22}},
    // Ra7: a8 1, a6-a1 6, b7-h7 7: 14 (18, 46); seventh (20, 40); open (30, 20).
    {"rook on the seventh, king at home", "7k/R7/8/8/8/8/8/1K6 w - - 0 1", {68, 106}},
    {"rook on the seventh, king away", "8/R7/8/8/8/7K/8/4k3 w - - 0 1", {48, 66}},
    // Black's seventh is the second rank, White's back rank the first.
    {"black rook on the second, king at home", "4k3/8/8/8/8/8/r7/4K3 b - - 0 1", {68, 106}},
    {"black rook on the second, king away", "8/8/8/4K3/8/8/r7/4k3 b - - 0 1", {48, 66}},
};
// clang-format on

TEST_P(EvalPieces, MatchesTheHandComputedScore) {
    const PiecesCase& c = GetParam();
    position_t pos;
    bool ok = false;
    set_position(&pos, c.fen, &ok);
    ASSERT_TRUE(ok) << c.fen;
    const score_t score =
        pieces_score(&pos, get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params),
                     test_caches()->params);
    EXPECT_EQ(score.midgame, c.expected.midgame);
    EXPECT_EQ(score.endgame, c.expected.endgame);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalPieces, ::testing::ValuesIn(pieces_cases));

}  // namespace
