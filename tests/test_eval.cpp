// The evaluation driver: blending, scaling and the cannot-win rule, whole
// evaluations worked out by hand, patterns, king safety, the draw test, the
// mirror, the report, and evaluation symmetry over many positions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "eval.h"
#include "eval_caches_fixture.h"
#include "format.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"

namespace {

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_material_table(&test_caches()->material, 4194304);
        init_pawn_table(&test_caches()->pawns, 1048576);
    }
};

// The values worked out by hand below are those of the classic weights.
class ClassicEvalTest : public EvalTest {
protected:
    const test_eval_params_t classic_{&CLASSIC_EVAL_PARAMS};
};

std::string capture_output(void (*body)(const position_t*), const position_t* pos) {
    FILE* stream = tmpfile();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "";
    set_output_stream(stream);
    body(pos);
    set_output_stream(nullptr);
    std::string text;
    rewind(stream);
    for (int c = fgetc(stream); c != EOF; c = fgetc(stream)) text += static_cast<char>(c);
    fclose(stream);
    return text;
}

position_t* read_position(position_t* pos, const char* fen) {
    bool ok = false;
    set_position(pos, fen, &ok);
    EXPECT_TRUE(ok) << fen;
    return pos;
}

// --- Blending, scaling and the cannot-win rule -----------------------------

struct FinalScoreCase {
    const char* name;
    const char* fen;  // the side to move and the men for the cannot-win rule
    int phase;
    int scale_white;
    int scale_black;
    score_t total;  // without the tempo (9, 2)
    int expected;
};

void PrintTo(const FinalScoreCase& c, std::ostream* out) { *out << c.name; }

class EvalFinalScore : public EvalTest, public ::testing::WithParamInterface<FinalScoreCase> {};

const char* const START_BLACK = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
// White: king and bishop; Black: king and rook.
const char* const KB_KR_WHITE = "3rk3/8/8/8/8/8/8/2B1K3 w - - 0 1";
const char* const KB_KR_BLACK = "3rk3/8/8/8/8/8/8/2B1K3 b - - 0 1";

// clang-format off
const FinalScoreCase final_score_cases[] = {
    {"tempo alone", START_FEN, 24, 1024, 1024, {0, 0}, 9},
    {"tempo alone, Black to move", START_BLACK, 24, 1024, 1024, {0, 0}, 9},
    // (-1 * 1 + -2 * 23) / 24 = -47 / 24 = -1, not -2.
    {"blend truncates toward zero", START_FEN, 1, 1024, 1024, {-10, -4}, -1},
    // -1023 takes Black's factor 1: -1023 / 1024 = 0, not -1.
    {"scaling truncates toward zero", START_FEN, 24, 1024, 1, {-1032, 0}, 0},
    {"behind: the opponent's factor", START_FEN, 24, 1024, 512, {-109, 0}, -50},
    {"ahead: the own factor", START_FEN, 24, 1024, 512, {91, 0}, 100},
    {"ahead with Black to move: Black's factor", START_BLACK, 24, 1024, 512, {91, 0}, 50},
    {"exactly zero stays zero", START_FEN, 24, 0, 0, {-9, -2}, 0},
    // Extra queens give phases above 24, which count as 24: the endgame half
    // never gets a negative weight. Unheld, (100 * 28 + -20 * -4) / 24 = 120.
    {"phase above 24 counts as 24", START_FEN, 28, 1024, 1024, {91, -22}, 100},
    // Both halves favour the side to move; unheld, (20 * 28 + 400 * -4) / 24
    // = -43 would turn the score against it.
    {"phase above 24 keeps the sign of both halves", START_FEN, 28, 1024, 1024, {11, 398}, 20},
    {"phase 0 is the endgame alone", START_FEN, 0, 1024, 1024, {500, 46}, 48},
    // King and bishop cannot win: 100 becomes 0; -100 stands, the rook can.
    {"king and minor piece ahead", KB_KR_WHITE, 24, 1024, 1024, {91, 0}, 0},
    {"king and minor piece behind", KB_KR_WHITE, 24, 1024, 1024, {-109, 0}, -100},
    {"against king and minor piece, ahead", KB_KR_BLACK, 24, 1024, 1024, {91, 0}, 100},
    {"against king and minor piece, behind", KB_KR_BLACK, 24, 1024, 1024, {-109, 0}, 0},
    // 20000 + 2 * 350 is more than a king and one minor piece.
    {"two knights are not clamped", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 24, 1024, 1024, {91, 0},
     100},
    {"a minor piece with a pawn is not clamped", "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", 24, 1024,
     1024, {91, 0}, 100},
};
// clang-format on

TEST_P(EvalFinalScore, BlendsScalesAndClamps) {
    const FinalScoreCase& c = GetParam();
    position_t pos;
    read_position(&pos, c.fen);
    material_data_t md = {};
    md.phase = c.phase;
    md.scale[WHITE] = c.scale_white;
    md.scale[BLACK] = c.scale_black;
    EXPECT_EQ(final_score(&pos, &md, c.total, &CLASSIC_EVAL_PARAMS), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalFinalScore, ::testing::ValuesIn(final_score_cases));

// --- Whole evaluations -------------------------------------------------------

struct FullEvalCase {
    const char* name;
    const char* fen;
    int full;
    int simple;
};

void PrintTo(const FullEvalCase& c, std::ostream* out) { *out << c.name; }

class EvalFull : public ClassicEvalTest, public ::testing::WithParamInterface<FullEvalCase> {};

// clang-format off
const FullEvalCase full_eval_cases[] = {
    // Every term cancels; the tempo (9, 2) blended by phase 24 is 9.
    {"start position", START_FEN, 9, 9},
    {"start position, Black to move", START_BLACK, 9, 9},
    // Material (2, 2), phase 2, scales 1024 and 128.
    // Piece-square: Rh1 494 / 650 (Ke1 and Ke8 cancel).
    // Rh1: h2-h8 7, g1 f1 2: 9 (8, 26), open h-file (30, 20): (38, 46).
    // Total (534, 698); with the tempo (543, 700): (543 * 2 + 700 * 22) / 24
    // = 686. Simple: (505, 654) gives 15398 / 24 = 641.
    {"rook against king", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", 686, 641},
    // (-525 * 2 + -696 * 22) / 24 = -681; behind, so White's factor 1024.
    // Simple: (-487, -650) gives -636.
    {"rook against king, Black to move", "4k3/8/8/8/8/8/8/4K2R b - - 0 1", -681, -636},
    // Material (0, 0), phase 0, scales 1024 and 128. Piece-square: Pe2
    // (93, 110). Pawns (9, 10). Total (102, 120), with the tempo the endgame
    // 122 alone. Simple: 110 + 2.
    {"pawn against king", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 122, 112},
    // Pawns (-9, -10) with Black to move: (-93, -118) gives -118 on White's
    // factor. Simple: -110 + 2.
    {"pawn against king, Black to move", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", -118, -108},
    // Three white queens: phase 28, held to 24, so the score is the midgame
    // total 2167 plus the tempo. Unheld, the endgame half (2529 with the
    // tempo) weighed -4 / 24 and pulled the score to 2117, below both halves.
    // Simple: the material and piece-square midgame 2334 plus the tempo.
    {"three queens: the phase is held to 24",
     "Q1n5/6b1/1k1p2n1/1N1pK3/3rp1pQ/RQp1RNp1/1BP3pr/5B1b w - - 0 1", 2176, 2343},
    // Two knights and a pawn: no dead draw, scales 1024 and 128. Material
    // (-38, -38), piece-square (751, 854), pawns (19, 20), pieces (12, 12):
    // (753 * 2 + 850 * 22) / 24 = 841. Simple: (722 * 2 + 818 * 22) / 24.
    {"two knights and a pawn against king", "8/8/4k3/8/8/3P4/8/2NNK3 w - - 0 1", 841, 810},
    // Dead draws: both factors 0.
    {"king against king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
    {"knight against king", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 0, 0},
    {"two knights against king", "4k3/8/8/8/8/8/8/3NKN2 b - - 0 1", 0, 0},
};
// clang-format on

TEST_P(EvalFull, MatchesTheHandComputedScore) {
    const FullEvalCase& c = GetParam();
    position_t pos;
    read_position(&pos, c.fen);
    eval_data_t ed = {nullptr, nullptr};
    EXPECT_EQ(full_eval(test_caches(), &pos, &ed), c.full);
    EXPECT_EQ(ed.md, get_material_data(&test_caches()->material, &pos, test_caches()->params));
    EXPECT_EQ(simple_eval(test_caches(), &pos), c.simple);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalFull, ::testing::ValuesIn(full_eval_cases));

TEST_F(EvalTest, ADeadDrawReturnsBeforeThePawnTerm) {
    position_t pos;
    read_position(&pos, "4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    const pawn_data_t marker = {};
    eval_data_t ed = {&marker, nullptr};
    EXPECT_EQ(full_eval(test_caches(), &pos, &ed), 0);
    EXPECT_EQ(ed.pd, &marker);
    ASSERT_NE(ed.md, nullptr);
    EXPECT_EQ(ed.md->eg_type, EG_DRAW);

    read_position(&pos, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    full_eval(test_caches(), &pos, &ed);
    EXPECT_EQ(ed.pd, get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params));
}

// King, bishop and knight against king: the defending king is driven to a
// corner of the bishop's colour. The two positions differ only in the
// bishop's square, c1 (dark) or f1 (light), which the piece-square table
// values alike; the defending king stands in the light corner a8. The drive
// adds 40 per step nearer a right corner, 7 steps here, on both halves:
// 280, halved by the strong side's scale 512.
TEST_F(EvalTest, BishopAndKnightDriveTheKingToTheBishopsCorner) {
    const test_eval_params_t classic(&CLASSIC_EVAL_PARAMS);
    struct {
        const char* fen;
        int simple;
    } const cases[] = {
        {"k7/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 416},
        {"k7/8/8/8/8/8/8/4KBN1 w - - 0 1", 416 + 140},
        // Colours exchanged: the white king in the dark corner a1, the black
        // bishop light, then dark.
        {"2b1k1n1/8/8/8/8/8/8/K7 b - - 0 1", 416},
        {"4kbn1/8/8/8/8/8/8/K7 b - - 0 1", 416 + 140},
    };
    position_t pos;
    for (const auto& c : cases) {
        read_position(&pos, c.fen);
        EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params)->eg_type,
                  EG_KBNK)
            << c.fen;
        EXPECT_EQ(simple_eval(test_caches(), &pos), c.simple) << c.fen;
    }
}

// --- Patterns ----------------------------------------------------------------

struct TermCase {
    const char* name;
    const char* fen;
    score_t expected;
};

void PrintTo(const TermCase& c, std::ostream* out) { *out << c.name; }

class EvalPattern : public ClassicEvalTest, public ::testing::WithParamInterface<TermCase> {};

// clang-format off
const TermCase pattern_cases[] = {
    {"black bishop trapped on a2", "4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", {150, 150}},
    {"black bishop trapped on a2, Black to move", "4k3/8/8/8/8/1P6/b7/4K3 b - - 0 1",
     {-150, -150}},
    {"two black bishops trapped", "4k3/8/8/8/8/6P1/2P4b/1b2K3 w - - 0 1", {300, 300}},
    {"white bishop trapped on h7", "4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", {-150, -150}},
    {"white bishop trapped on b8", "1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", {-150, -150}},
    {"white king boxed in", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", {-10, -20}},
    {"white king boxed in the corner", "4k3/8/8/8/8/8/6PP/7K w - - 0 1", {-10, -20}},
    {"white king with an air square", "4k3/8/8/8/8/7P/5PP1/6K1 w - - 0 1", {0, 0}},
    {"white king off the first rank", "4k3/8/8/8/8/5PPP/6K1/8 w - - 0 1", {0, 0}},
    {"black king boxed in", "6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", {10, 20}},
    {"both kings boxed in", START_FEN, {0, 0}},
};
// clang-format on

TEST_P(EvalPattern, MatchesTheTable) {
    const TermCase& c = GetParam();
    position_t pos;
    read_position(&pos, c.fen);
    const score_t score = pattern_score(&pos, test_caches()->params);
    EXPECT_EQ(score.midgame, c.expected.midgame);
    EXPECT_EQ(score.endgame, c.expected.endgame);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalPattern, ::testing::ValuesIn(pattern_cases));

// --- King safety -------------------------------------------------------------

class EvalSafety : public ClassicEvalTest, public ::testing::WithParamInterface<TermCase> {};

// clang-format off
// Shield S(k) = 6 v(k+d) + 2 v(k-1) + 2 v(k+1) + 4 v(k+d-1) + 4 v(k+d+1)
// + v(k+2d-1) + 2 v(k+2d) + v(k+2d+1), pawn 8, knight 2, bishop 4, rook and
// queen 1. Attack weights: knight, bishop 16, rook 32, queen 64.
const TermCase safety_cases[] = {
    {"mirror image", START_FEN, {0, 0}},
    {"no queens", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {0, 0}},
    // White shield g2 f2 h2: 48 + 32 + 32 = 112. Qd3 reaches h7 and Re7 f7:
    // 96; Black's shield 0 <= 28 takes scale[2 + 2] = 1120: 105. Black's queen
    // reaches nothing near g1.
    {"attack on a bare king", "3q2k1/4R3/8/8/8/3Q4/5PPP/6K1 w - - 0 1", {217, 0}},
    {"attack on a bare king, Black to move", "3q2k1/4R3/8/8/8/3Q4/5PPP/6K1 b - - 0 1",
     {-217, 0}},
    // Black's shield 112 > 28 takes scale[2] = 640: 96 * 640 / 1024 = 60.
    {"attack on a sheltered king", "3q2k1/4Rppp/8/8/8/3Q4/5PPP/6K1 w - - 0 1", {60, 0}},
    // Ke1: f2 gives 32; castling short would give S(g1) 48 + 2 + 32 + 32 =
    // 114: (32 + 114) / 2 = 73. Black's queen reaches d2, but 73 > 28 takes
    // scale[1] = 0. White has no queen: no shield for Black.
    {"shield after castling", "4k3/3q4/8/8/8/8/5PPP/4K2R w K - 0 1", {73, 0}},
    {"shield without the right to castle", "4k3/3q4/8/8/8/8/5PPP/4K2R w - - 0 1", {32, 0}},
    // Knight g2 and pawn g3: 12 + 16 = 28, weak: Qf8 reaching f2 counts as
    // three attackers, 64 * 800 / 1024 = 50.
    {"shield of exactly 28", "5qk1/8/8/8/8/6P1/6N1/6K1 w - - 0 1", {-22, 0}},
    // Bishop g2: 24 + 16 = 40, and the lone queen takes scale[1] = 0.
    {"shield of 40", "5qk1/8/8/8/8/6P1/6B1/6K1 w - - 0 1", {40, 0}},
    // The knight on e2 stands beside the king but reaches none of d1, d2, f1
    // and f2: no attacker. The queen on h8 reaches nothing near e1 either.
    {"knight beside the king reaching nothing near it", "4k2q/8/8/8/8/8/4n3/4K3 w - - 0 1",
     {0, 0}},
    // From e3 it reaches d1 and f1: one knight against shield 0 takes
    // scale[1 + 2] = 800: 16 * 800 / 1024 = 12.
    {"knight reaching the squares beside the king", "4k2q/8/8/8/8/4n3/8/4K3 w - - 0 1",
     {-12, 0}},
    {"knight reaching the squares beside the king, mirrored",
     "4k3/8/4N3/8/8/8/8/4K2Q b - - 0 1", {-12, 0}},
    // The queen on h8 reaches h7 and g7 beside the king: 64 * 800 / 1024.
    {"queen beside the king on the edge", "6kQ/8/8/8/8/8/8/K7 b - - 0 1", {-50, 0}},
    {"queen beside the king on the edge, mirrored", "k7/8/8/8/8/8/8/6Kq w - - 0 1", {-50, 0}},
    // The queen on h2 would reach f1 over g1, but its line leaves the board
    // at f0, which stands next to e1 only off the board; g2 blocks the rank.
    {"line next to the king only off the board", "4k3/8/8/8/8/8/6pq/4K3 w - - 0 1", {0, 0}},
    // The queen's diagonal towards d2 is blocked on b4; with b4 empty it
    // reaches d2: 64 * 800 / 1024 = 50.
    {"line blocked before the king", "4k3/8/8/q7/1p6/8/8/4K3 w - - 0 1", {0, 0}},
    {"line open to the king", "4k3/8/8/q7/8/8/8/4K3 w - - 0 1", {-50, 0}},
    // Nine knights, two queens, a rook and two bishops reach g8, g7 or h7:
    // 14 attackers, 336; against shield 0 the index 16 is past the scale and
    // takes its last entry 1536: 504.
    {"more attackers than the scale lists", "4NNBk/4NQRB/4NNQN/5NNN/8/8/8/K7 w - - 0 1",
     {504, 0}},
};
// clang-format on

TEST_P(EvalSafety, MatchesTheHandComputedScore) {
    const TermCase& c = GetParam();
    position_t pos;
    read_position(&pos, c.fen);
    const score_t score = safety_score(&pos, test_caches()->params);
    EXPECT_EQ(score.midgame, c.expected.midgame);
    EXPECT_EQ(score.endgame, c.expected.endgame);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalSafety, ::testing::ValuesIn(safety_cases));

// --- Draws -------------------------------------------------------------------

struct DrawCase {
    const char* name;
    const char* fen;
    bool draw;
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class EvalDraw : public EvalTest, public ::testing::WithParamInterface<DrawCase> {};

// clang-format off
const DrawCase draw_cases[] = {
    {"fifty-move counter past 100", "4k3/8/8/8/8/8/4P3/4K3 w - - 101 90", true},
    {"fifty-move counter at 100", "4k3/8/8/8/8/8/4P3/4K3 w - - 100 90", true},
    {"fifty-move counter at 99", "4k3/8/8/8/8/8/4P3/4K3 w - - 99 90", false},
    {"fifty-move counter at 100 in check", "4k3/8/8/8/8/8/4P3/r3K3 w - - 100 90", false},
    {"king against king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
    {"bishop against king", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
    {"knight against bishop", "2b1k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
    {"two knights against king", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false},
    {"rook against king", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", false},
    {"pawn against king", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
};
// clang-format on

TEST_P(EvalDraw, FollowsTheRules) {
    const DrawCase& c = GetParam();
    position_t pos;
    read_position(&pos, c.fen);
    EXPECT_EQ(is_draw(&pos), c.draw);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalDraw, ::testing::ValuesIn(draw_cases));

TEST_F(EvalTest, ARepetitionIsADraw) {
    static position_t pos;
    read_position(&pos, START_FEN);
    const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    bool repeated = false;
    for (int ply = 0; ply < 12 && !repeated; ++ply) {
        EXPECT_FALSE(is_draw(&pos)) << "ply " << ply;
        const move_t move = coord_str_to_move(&pos, cycle[ply % 4]);
        ASSERT_NE(move, NO_MOVE);
        undo_info_t undo;
        do_move(&pos, move, &undo);
        repeated = is_repetition(&pos);
    }
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(is_draw(&pos));
}

// --- The mirror --------------------------------------------------------------

std::string fen_of(const position_t* pos) {
    char fen[128];
    position_to_fen_str(pos, fen);
    return fen;
}

// The FEN text without the move number, which the mirror does not keep.
std::string fen_without_move_number(const position_t* pos) {
    const std::string fen = fen_of(pos);
    return fen.substr(0, fen.rfind(' '));
}

TEST_F(EvalTest, FlipPositionMirrorsBoardSideCastlingAndEnPassant) {
    struct {
        const char* fen;
        const char* flipped;
    } const cases[] = {
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
         "rnbqkbnr/pppp1ppp/8/8/3PpP2/8/PPP1P1PP/RNBQKBNR b KQkq f3 0"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 7 20", "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 7"},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "R3k3/8/8/8/8/8/8/4K3 b - - 0"},
    };
    for (const auto& c : cases) {
        static position_t pos;
        static position_t flipped;
        static position_t back;
        read_position(&pos, c.fen);
        flip_position(&flipped, &pos);
        EXPECT_EQ(fen_without_move_number(&flipped), c.flipped) << c.fen;
        EXPECT_EQ(flipped.hash, hash_position(&flipped));
        EXPECT_EQ(is_check(&flipped), is_check(&pos)) << c.fen;
        EXPECT_EQ(flipped.ply, pos.ply);
        // Mirroring twice gives the position back, keys included.
        flip_position(&back, &flipped);
        EXPECT_EQ(fen_of(&back), fen_of(&pos));
        EXPECT_EQ(back.hash, pos.hash);
        EXPECT_EQ(back.pawn_hash, pos.pawn_hash);
        EXPECT_EQ(back.material_hash, pos.material_hash);
    }
}

// --- The report --------------------------------------------------------------

TEST_F(EvalTest, ReportShowsTheRunningTotals) {
    const test_eval_params_t classic(&CLASSIC_EVAL_PARAMS);
    position_t pos;
    read_position(&pos, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    static int32_t returned;
    returned = 0;
    const std::string text =
        capture_output([](const position_t* p) { returned = report_eval(test_caches(), p); }, &pos);
    EXPECT_EQ(text,
              "scale\t\t( 1024,   128)\n"
              "md_score\t(    2,     2)\n"
              "psq_score\t(  496,   652)\n"
              "pawn_score\t(  496,   652)\n"
              "pattern_score\t(  496,   652)\n"
              "pieces_score\t(  534,   698)\n"
              "safety_score\t(  534,   698)\n"
              "final_score\t  686\n");
    EXPECT_EQ(returned, 686);
}

TEST_F(EvalTest, ReportGoesOnWhenBothFactorsAreZero) {
    const test_eval_params_t classic(&CLASSIC_EVAL_PARAMS);
    position_t pos;
    read_position(&pos, "4k3/8/8/8/8/8/8/4KN2 b - - 0 1");
    // Black to move: material (22, 22); piece-square Nf1 324 / 391; knight
    // f1 reaches d2 e3 g3 h2 (8, 8). Then nothing scales it up from 0.
    const std::string text =
        capture_output([](const position_t* p) { report_eval(test_caches(), p); }, &pos);
    EXPECT_EQ(text,
              "scale\t\t(    0,     0)\n"
              "md_score\t(   22,    22)\n"
              "psq_score\t( -302,  -369)\n"
              "pawn_score\t( -302,  -369)\n"
              "pattern_score\t( -302,  -369)\n"
              "pieces_score\t( -310,  -377)\n"
              "safety_score\t( -310,  -377)\n"
              "final_score\t    0\n");
}

// --- Symmetry over many positions ---------------------------------------------

// Instrumented builds are several times slower: they walk one ply less.
#if defined(__SANITIZE_ADDRESS__)
constexpr int SANITIZER_PLIES_LESS = 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int SANITIZER_PLIES_LESS = 1;
#else
constexpr int SANITIZER_PLIES_LESS = 0;
#endif
#else
constexpr int SANITIZER_PLIES_LESS = 0;
#endif

struct SymmetryWalk {
    position_t flipped;
    char report[2048];
    FILE* sink;  // the report, written into `report`
    uint64_t nodes;
    int failures;
};

// The score on the report's last line.
int32_t reported_score(SymmetryWalk* walk, const position_t* pos) {
    rewind(walk->sink);
    set_output_stream(walk->sink);
    report_eval(test_caches(), pos);
    set_output_stream(nullptr);
    fputc('\0', walk->sink);
    fflush(walk->sink);
    const char* line = strstr(walk->report, "final_score\t");
    if (line == nullptr) return INT32_MIN;
    return static_cast<int32_t>(strtol(line + strlen("final_score\t"), nullptr, 10));
}

void check_node(position_t* pos, SymmetryWalk* walk) {
    ++walk->nodes;
    eval_data_t ed;
    const int32_t score = full_eval(test_caches(), pos, &ed);
    flip_position(&walk->flipped, pos);
    eval_data_t flipped_ed;
    const int32_t flipped_score = full_eval(test_caches(), &walk->flipped, &flipped_ed);
    const int32_t reported = reported_score(walk, pos);
    if (flipped_score != score || reported != score) {
        // Only the first few, so that one fault does not flood the log.
        if (++walk->failures <= 5) {
            ADD_FAILURE() << fen_of(pos) << ": full_eval " << score << ", mirrored "
                          << flipped_score << ", report " << reported;
        }
    }
}

void walk_tree(position_t* pos, int depth, SymmetryWalk* walk) {
    check_node(pos, walk);
    if (depth == 0) return;
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    for (const move_t* move = moves; *move != NO_MOVE; ++move) {
        undo_info_t undo;
        do_move(pos, *move, &undo);
        walk_tree(pos, depth - 1, walk);
        undo_move(pos, *move, &undo);
    }
}

std::vector<std::string> read_fens(const char* name) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(SKELVORINE_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) fens.push_back(line);
    }
    return fens;
}

struct SymmetrySuite {
    const char* name;
    const char* file;
    int depth;
};

void PrintTo(const SymmetrySuite& c, std::ostream* out) { *out << c.file; }

// A set of weights the mirror must hold for.
struct SymmetryWeights {
    const char* suffix;  // of the test's name: none for the default set
    const eval_params_t* params;
};

const SymmetryWeights symmetry_weights[] = {
    {"", &DEFAULT_EVAL_PARAMS},
    {"_classic", &CLASSIC_EVAL_PARAMS},
};

void PrintTo(const SymmetryWeights& c, std::ostream* out) {
    *out << (c.params == &CLASSIC_EVAL_PARAMS ? "classic weights" : "default weights");
}

using SymmetryParam = std::tuple<SymmetrySuite, SymmetryWeights>;

class EvalSymmetry : public EvalTest, public ::testing::WithParamInterface<SymmetryParam> {};

// Every position of the walk, the roots included: the mirror evaluates alike
// and the report's last line is the evaluation, with the default weights and
// with the classic ones.
TEST_P(EvalSymmetry, MirroredPositionsEvaluateAlike) {
    const SymmetrySuite& suite = std::get<0>(GetParam());
    const test_eval_params_t weights(std::get<1>(GetParam()).params);
    const std::vector<std::string> fens = read_fens(suite.file);
    ASSERT_FALSE(fens.empty()) << suite.file;
    static SymmetryWalk walk;
    walk.nodes = 0;
    walk.failures = 0;
    walk.sink = fmemopen(walk.report, sizeof(walk.report), "w");
    ASSERT_NE(walk.sink, nullptr);
    static position_t pos;
    for (const std::string& fen : fens) {
        bool ok = false;
        set_position(&pos, fen.c_str(), &ok);
        ASSERT_TRUE(ok) << fen;
        // The program's own check returns quietly on a symmetric position.
        eval_data_t ed;
        _check_eval_symmetry(test_caches(), &pos, full_eval(test_caches(), &pos, &ed));
        walk_tree(&pos, suite.depth - SANITIZER_PLIES_LESS, &walk);
    }
    fclose(walk.sink);
    EXPECT_EQ(walk.failures, 0) << "of " << walk.nodes << " positions";
}

// clang-format off
// The test positions are middlegames of some forty moves each: two plies
// from them give some 400000 positions, three would give 16 million. The
// endings of king, bishop and knight against king, with few moves each,
// walk four plies.
const SymmetrySuite symmetry_suites[] = {
    {"perftsuite", "perftsuite.epd", 3},
    {"wac", "wac.epd", 2},
    {"kbnk", "kbnk.epd", 4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Eval, EvalSymmetry,
                         ::testing::Combine(::testing::ValuesIn(symmetry_suites),
                                            ::testing::ValuesIn(symmetry_weights)),
                         [](const ::testing::TestParamInfo<SymmetryParam>& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    std::get<1>(param.param).suffix;
                         });

}  // namespace
