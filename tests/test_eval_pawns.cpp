// Pawn structure: the cached per-pawn terms of small structures worked out
// by hand, the passed-pawn and storm terms of the pawn score, pawnless
// entries, and the table's counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "eval_caches_fixture.h"
#include "eval_material.h"
#include "eval_pawns.h"
#include "format.h"
#include "output.h"
#include "position.h"

namespace {

constexpr uint64_t PAWN_BYTES = 1048576;

class EvalPawns : public ::testing::Test {
protected:
    void SetUp() override { init_pawn_table(&test_caches()->pawns, PAWN_BYTES); }
    void TearDown() override { init_pawn_table(&test_caches()->pawns, PAWN_BYTES); }
};

std::string capture_output(void (*body)()) {
    FILE* stream = tmpfile();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "";
    set_output_stream(stream);
    body();
    set_output_stream(nullptr);
    std::string text;
    rewind(stream);
    for (int c = fgetc(stream); c != EOF; c = fgetc(stream)) text += static_cast<char>(c);
    fclose(stream);
    return text;
}

// "a2 c4" as 0x88 squares.
std::vector<square_t> squares_of(const std::string& text) {
    std::vector<square_t> squares;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == ' ') continue;
        squares.push_back(coord_str_to_square(text.c_str() + i));
        ++i;
    }
    return squares;
}

bitboard_t pawn_bits_of(const position_t* pos, color_t color) {
    bitboard_t bits = 0;
    for (const square_t* sq = pos->pawns[color]; *sq != INVALID_SQUARE; ++sq)
        bits |= set_mask[square_to_index(*sq)];
    return bits;
}

bitboard_t bits_of(const char* text) {
    bitboard_t bits = 0;
    for (square_t sq : squares_of(text)) bits |= set_mask[square_to_index(sq)];
    return bits;
}

struct PawnEntryCase {
    const char* name;
    const char* fen;
    score_t white;
    score_t black;
    int kingside_storm[2];
    int queenside_storm[2];
    const char* passed[2];
};

void PrintTo(const PawnEntryCase& c, std::ostream* out) { *out << c.name; }

// The entries worked out by hand are those of the classic weights.
class EvalPawnEntry : public EvalPawns, public ::testing::WithParamInterface<PawnEntryCase> {
protected:
    const test_eval_params_t classic_{&CLASSIC_EVAL_PARAMS};
};

// clang-format off
// Storm values: entry * 3 / 2, then + half when an enemy pawn stands ahead on
// a neighbouring file (lever), + half again when none stands ahead on the
// file (open); each half truncates toward zero.
const PawnEntryCase pawn_entry_cases[] = {
    // White a2: passed (5, 10), isolated half-open a (14, 16); QS -10: -15,
    //   open -22.
    // White c2: not passed (c6), not a candidate (c6 on the file), isolated
    //   closed (6, 8); QS -15, not open.
    // White c3: isolated closed (6, 8), doubled c (5, 8); QS -8: -12.
    // Two islands (-2, -4): White (-28, -34), QS -22 - 15 - 12 = -49.
    // Black c6: rank 2 from Black's side, isolated closed (6, 8); QS -12.
    // Black h7: passed (5, 10), isolated half-open h (14, 16); KS -22.
    // Two islands: Black (-17, -18).
    {"isolated, doubled, islands", "4k3/7p/2p5/8/8/2P5/P1P5/4K3 w - - 0 1", {-28, -34},
     {-17, -18}, {0, -22}, {-49, -12}, {"a2", "h7"}},
    // White d3: candidate (only c5 beside it ahead) (5, 10), backward (c5
    //   guards d5, the square two ahead) (8, 10); QS -4: -6, lever -9, open -13.
    // White e5: passed (60, 75).
    // Black c5: candidate (10, 15), isolated half-open c (15, 18); QS 4: 6,
    //   lever 9, open 13.
    {"candidate and backward", "6k1/8/8/2p1P3/8/3P4/8/6K1 w - - 0 1", {57, 75}, {-5, -3},
     {0, 0}, {-13, 13}, {"e5", ""}},
    // a2, a3, a4: passed (5, 10), (10, 20), (20, 25), each isolated half-open
    //   (14, 16), the front two doubled (5, 6) each.
    // c4 and d4: passed (20, 25) each, connected: (5 + 2, 5) and (5 + 4, 5).
    // Two islands (-2, -4). QS -22, -18, 9, 9, 4.
    {"tripled and connected", "4k3/8/8/8/P1PP4/P7/P7/4K3 w - - 0 1", {37, 51}, {0, 0}, {0, 0},
     {-18, 0}, {"a2 a3 a4 c4 d4", ""}},
    // An h-pawn beside a g-pawn is not isolated: each passed (5, 10) and
    // connected (5, 5); KS -22 each.
    {"g- and h-pawn", "4k3/8/8/8/8/8/6PP/4K3 w - - 0 1", {20, 30}, {0, 0}, {-44, 0}, {0, 0},
     {"g2 h2", ""}},
    // White g5: not passed, not a candidate (f7 and h7 beside it ahead),
    //   isolated half-open g (14, 17); KS 8: 12, lever 18, open 27.
    // White a2: isolated closed (6, 8); QS -15. Two islands.
    // Black f7 and h7: candidates (5, 5) (only g5 beside them ahead),
    //   isolated half-open f (15, 18) and h (14, 16); KS -10: -15, lever -22,
    //   open -33 each.
    // Black a7: isolated closed (6, 8); QS -15. Three islands (-4, -8).
    {"storms", "6k1/p4p1p/8/6P1/8/8/P7/2K5 w - - 0 1", {-22, -29}, {-29, -40}, {27, -66},
     {-15, -15}, {"", ""}},
    // White e2: candidate (5, 5); backward: nothing beside or behind, and on
    //   the rank of e5 the enemy pawn f5 is found before the own pawn d5
    //   (8, 10).
    // White d5: passed (60, 75); QS 4: 6, open 9.
    // Black f5: candidate (10, 15), isolated half-open f (15, 18); KS 4: 6,
    //   lever 9, open 13.
    {"backward by a lever further ahead", "4k3/8/8/3P1p2/8/8/4P3/4K3 w - - 0 1", {57, 70},
     {-5, -3}, {0, 13}, {9, 0}, {"d5", ""}},
};
// clang-format on

TEST_P(EvalPawnEntry, MatchesTheHandComputedEntry) {
    const PawnEntryCase& c = GetParam();
    position_t pos;
    bool ok = false;
    set_position(&pos, c.fen, &ok);
    ASSERT_TRUE(ok) << c.fen;
    const pawn_data_t* pd = get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    EXPECT_EQ(pd->key, pos.pawn_hash);
    EXPECT_EQ(pd->score[WHITE].midgame, c.white.midgame);
    EXPECT_EQ(pd->score[WHITE].endgame, c.white.endgame);
    EXPECT_EQ(pd->score[BLACK].midgame, c.black.midgame);
    EXPECT_EQ(pd->score[BLACK].endgame, c.black.endgame);
    for (color_t color = WHITE; color <= BLACK; ++color) {
        EXPECT_EQ(pd->kingside_storm[color], c.kingside_storm[color]) << "colour " << color;
        EXPECT_EQ(pd->queenside_storm[color], c.queenside_storm[color]) << "colour " << color;
        const std::vector<square_t> passed = squares_of(c.passed[color]);
        ASSERT_EQ(pd->num_passed[color], static_cast<int>(passed.size())) << "colour " << color;
        for (size_t i = 0; i < passed.size(); ++i) EXPECT_EQ(pd->passed[color][i], passed[i]);
        EXPECT_EQ(pd->passed_bits[color], bits_of(c.passed[color]));
        EXPECT_EQ(pd->pawn_bits[color], pawn_bits_of(&pos, color));
    }
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalPawnEntry, ::testing::ValuesIn(pawn_entry_cases));

TEST_F(EvalPawns, OutpostsAreTheSquaresNoEnemyPawnCanAttack) {
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const pawn_data_t* pd = get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    EXPECT_EQ(pd->outposts[WHITE], ~bitboard_t{0});
    // The pawn on e2 can still attack d3 to d8 and f3 to f8.
    const bitboard_t attackable =
        (file_mask[FILE_D] | file_mask[FILE_F]) & ~rank_mask[RANK_1] & ~rank_mask[RANK_2];
    EXPECT_EQ(pd->outposts[BLACK], ~attackable);
}

// The squares a pawn on the a- or h-file guards lie on one file beside it
// only: none on the far side of the board, across the edge. Pawns of both
// colours, and a pawn on its last step.
struct OutpostCase {
    const char* fen;
    bitboard_t attackable[2];  // by the enemy's pawns, for each colour's men
};

void PrintTo(const OutpostCase& c, std::ostream* out) { *out << c.fen; }

class EvalPawnOutposts : public EvalPawns, public ::testing::WithParamInterface<OutpostCase> {};

// Ranks from `first` to `last`, both included.
constexpr bitboard_t ranks(int first, int last) {
    bitboard_t bits = 0;
    for (int r = first; r <= last; ++r) bits |= rank_mask[r];
    return bits;
}

// clang-format off
const OutpostCase outpost_cases[] = {
    {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", {file_mask[FILE_B] & ranks(RANK_1, RANK_6), 0}},
    {"4k3/7p/8/8/8/8/8/4K3 w - - 0 1", {file_mask[FILE_G] & ranks(RANK_1, RANK_6), 0}},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", {0, file_mask[FILE_B] & ranks(RANK_3, RANK_8)}},
    {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", {0, file_mask[FILE_G] & ranks(RANK_3, RANK_8)}},
    {"4k3/8/8/8/8/8/p6P/4K3 b - - 0 1",
     {file_mask[FILE_B] & rank_mask[RANK_1], file_mask[FILE_G] & ranks(RANK_3, RANK_8)}},
    {"4k3/p3p2p/8/8/8/8/P3P2P/4K3 w - - 0 1",
     {(file_mask[FILE_B] | file_mask[FILE_D] | file_mask[FILE_F] | file_mask[FILE_G]) &
          ranks(RANK_1, RANK_6),
      (file_mask[FILE_B] | file_mask[FILE_D] | file_mask[FILE_F] | file_mask[FILE_G]) &
          ranks(RANK_3, RANK_8)}},
};
// clang-format on

TEST_P(EvalPawnOutposts, AreTheSquaresNoEnemyPawnCanAttack) {
    const OutpostCase& c = GetParam();
    position_t pos;
    set_position(&pos, c.fen);
    const pawn_data_t* pd = get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    for (color_t color = WHITE; color <= BLACK; ++color)
        EXPECT_EQ(pd->outposts[color], ~c.attackable[color]) << "colour " << color;
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalPawnOutposts, ::testing::ValuesIn(outpost_cases));

TEST_F(EvalPawns, APawnlessPositionGetsTheComputedEntry) {
    position_t pos;
    set_position(&pos, "4k3/8/8/8/8/8/8/4KN2 w - - 0 1");
    ASSERT_EQ(pos.pawn_hash, 0u);
    const pawn_data_t* pd = get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    // Its key is that of an empty slot, but the slot is filled, not hit.
    EXPECT_EQ((&test_caches()->pawns.stats)->misses, 1u);
    EXPECT_EQ((&test_caches()->pawns.stats)->hits, 0u);
    EXPECT_EQ(pd->outposts[WHITE], ~bitboard_t{0});
    EXPECT_EQ(pd->outposts[BLACK], ~bitboard_t{0});
    EXPECT_EQ(pd->num_passed[WHITE], 0);
    EXPECT_EQ(pd->score[WHITE].midgame, 0);
    EXPECT_EQ(get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params), pd);
    EXPECT_EQ((&test_caches()->pawns.stats)->hits, 1u);
}

struct PawnScoreCase {
    const char* name;
    const char* fen;
    score_t expected;
};

void PrintTo(const PawnScoreCase& c, std::ostream* out) { *out << c.name; }

// The scores worked out by hand are those of the classic weights.
class EvalPawnScore : public EvalPawns, public ::testing::WithParamInterface<PawnScoreCase> {
protected:
    const test_eval_params_t classic_{&CLASSIC_EVAL_PARAMS};
};

// clang-format off
const PawnScoreCase pawn_score_cases[] = {
    // e2 passed, r = 1: not unstoppable (5 moves against distance 0), king
    // distance factor 0, e3 free (20). Entry (-11, -10).
    {"free path", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {9, 10}},
    // e5, r = 4: free path 35; king distances to e6: Black 2, White 5, so
    // (2 - 5) * 15 = -45 in the endgame. Entries (57, 75) and (-5, -3).
    {"king distance, White to move", "6k1/8/8/2p1P3/8/3P4/8/6K1 w - - 0 1", {97, 68}},
    {"king distance, Black to move", "6k1/8/8/2p1P3/8/3P4/8/6K1 b - - 0 1", {-97, -68}},
    // a5, r = 4, against a lone king on e7 at distance 4 from a8: with White
    // to move 8 - 4 - 1 = 3 < 4 adds 575; free path 35; king distances to
    // a6: (4 - 5) * 15. Entry (46, 59).
    {"unstoppable", "8/4k3/8/P7/8/8/8/4K3 w - - 0 1", {656, 654}},
    // With Black to move 4 < 4 fails.
    {"stoppable with the other side to move", "8/4k3/8/P7/8/8/8/4K3 b - - 0 1", {-81, -79}},
    // A piece beside the king: never unstoppable.
    {"not unstoppable against a piece", "7n/4k3/8/P7/8/8/8/4K3 w - - 0 1", {81, 79}},
    // d5 (r = 4): black rook behind (-5, -5 - 15), king distances to d6
    // (3 - 4) * 15; d6 is not free: the rook behind joins the exchange, SEE -85.
    // e6 (r = 5): connected by d5 (15, 15 + 40), own rook behind (5, 5 + 15),
    // e7 free (40), king distances to e7 (4 - 5) * 20.
    // Kings g2 and a8 on opposite wings: White takes its queenside storm 9.
    // Entry (189, 215): 189 + 55 + 9 and 215 + 55 + 5.
    {"rooks behind, connected passer, blocked path", "k7/8/4P3/3P4/8/8/6K1/3rR3 w - - 0 1",
     {253, 275}},
    // e7 (r = 6): unstoppable 650, the queen promotion on e8 is safe (80).
    // Entry (200 - 16, 225 - 20).
    {"promotion square free", "8/4P3/8/8/8/8/8/K6k w - - 0 1", {914, 935}},
    {"promotion square free, Black to move", "8/4P3/8/8/8/8/8/K6k b - - 0 1", {-914, -935}},
    // The knight on c7 guards e8: SEE -85, and the king is no longer alone.
    {"promotion square guarded", "8/2n1P3/8/8/8/8/8/K6k w - - 0 1", {184, 205}},
    // Kings c1 and g8: White's kingside storm 27 and Black's queenside storm
    // -15. Entries (-22, -29) and (-29, -40).
    {"opposite wings", "6k1/p4p1p/8/6P1/8/8/P7/2K5 w - - 0 1", {49, 11}},
    // A king on the e-file: no storm.
    {"no storm from the e-file", "6k1/p4p1p/8/6P1/8/8/P7/4K3 w - - 0 1", {7, 11}},
};
// clang-format on

TEST_P(EvalPawnScore, MatchesTheHandComputedScore) {
    const PawnScoreCase& c = GetParam();
    position_t pos;
    bool ok = false;
    set_position(&pos, c.fen, &ok);
    ASSERT_TRUE(ok) << c.fen;
    const pawn_data_t* pd = nullptr;
    const score_t score = pawn_score(&test_caches()->pawns, &pos, &pd, test_caches()->params);
    EXPECT_EQ(score.midgame, c.expected.midgame);
    EXPECT_EQ(score.endgame, c.expected.endgame);
    EXPECT_EQ(pd, get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params));
    const score_t again = pawn_score(&test_caches()->pawns, &pos, nullptr, test_caches()->params);
    EXPECT_EQ(again.midgame, score.midgame);
    EXPECT_EQ(again.endgame, score.endgame);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalPawnScore, ::testing::ValuesIn(pawn_score_cases));

TEST_F(EvalPawns, CountsMissesHitsAndEvictions) {
    init_pawn_table(&test_caches()->pawns, 1024);
    ASSERT_EQ(test_caches()->pawns.count, 8u);
    const cache_stats_t* stats = (&test_caches()->pawns.stats);
    EXPECT_EQ(stats->misses + stats->hits + stats->filled + stats->evictions, 0u);

    // Nine structures in eight slots: two of them share one.
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",   "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
        "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1",
        "4k3/3p4/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/5P2/4K3 w - - 0 1",
        "4k3/5p2/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/2P5/4K3 w - - 0 1",
        "4k3/2p5/8/8/8/8/8/4K3 w - - 0 1",
    };
    static position_t a;
    static position_t b;
    bool found = false;
    for (const char* first : fens) {
        for (const char* second : fens) {
            if (first == second) continue;
            set_position(&a, first);
            set_position(&b, second);
            if ((a.pawn_hash & 7) == (b.pawn_hash & 7)) {
                found = true;
                break;
            }
        }
        if (found) break;
    }
    ASSERT_TRUE(found);

    const pawn_data_t* pd = get_pawn_data(&test_caches()->pawns, &a, test_caches()->params);
    EXPECT_EQ(stats->misses, 1u);
    EXPECT_EQ(stats->filled, 1u);
    get_pawn_data(&test_caches()->pawns, &a, test_caches()->params);
    EXPECT_EQ(stats->hits, 1u);
    // The other structure takes the slot: an eviction, not a miss.
    EXPECT_EQ(get_pawn_data(&test_caches()->pawns, &b, test_caches()->params), pd);
    EXPECT_EQ(pd->key, b.pawn_hash);
    EXPECT_EQ(pd->pawn_bits[WHITE], pawn_bits_of(&b, WHITE));
    EXPECT_EQ(pd->pawn_bits[BLACK], pawn_bits_of(&b, BLACK));
    EXPECT_EQ(get_pawn_data(&test_caches()->pawns, &a, test_caches()->params), pd);
    EXPECT_EQ(pd->key, a.pawn_hash);
    EXPECT_EQ(pd->pawn_bits[WHITE], pawn_bits_of(&a, WHITE));
    EXPECT_EQ(pd->pawn_bits[BLACK], pawn_bits_of(&a, BLACK));
    EXPECT_EQ(stats->misses, 1u);
    EXPECT_EQ(stats->filled, 1u);
    EXPECT_EQ(stats->hits, 1u);
    EXPECT_EQ(stats->evictions, 2u);
}

TEST_F(EvalPawns, PrintsTheStatisticsLine) {
    EXPECT_EQ(test_caches()->pawns.count, 8192u);
    EXPECT_EQ(capture_output([] { print_pawn_table_stats(&test_caches()->pawns); }),
              "info string pawn hash entries 8192 filled 0 (0.00%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%)\n");
    position_t pos;
    set_position(&pos, START_FEN);
    get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    EXPECT_EQ(capture_output([] { print_pawn_table_stats(&test_caches()->pawns); }),
              "info string pawn hash entries 8192 filled 1 (0.01%) evictions 0 hits 0 (0.00%) "
              "misses 1 (100.00%)\n");
    get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params);
    EXPECT_EQ(capture_output([] { print_pawn_table_stats(&test_caches()->pawns); }),
              "info string pawn hash entries 8192 filled 1 (0.01%) evictions 0 hits 3 (75.00%) "
              "misses 1 (25.00%)\n");
}

// Fails every allocation above 64 KiB.
void* small_calloc(size_t count, size_t size) {
    if (static_cast<uint64_t>(count) * size > 65536) return nullptr;
    return std::calloc(count, size);
}

TEST_F(EvalPawns, AFailedAllocationLeavesASmallerWorkingTable) {
    // The entry's score below is the classic weights'.
    const test_eval_params_t classic(&CLASSIC_EVAL_PARAMS);
    table_allocator = small_calloc;
    const std::string text =
        capture_output([] { init_pawn_table(&test_caches()->pawns, PAWN_BYTES); });
    table_allocator = std::calloc;
    // 8192 entries of 112 bytes are wanted; 512 (57344 bytes) fit in 64 KiB.
    EXPECT_EQ(test_caches()->pawns.count, 512u);
    EXPECT_EQ(text,
              "info string could not allocate 917504 bytes for the pawn table, using 512 "
              "entries\n");
    position_t pos;
    set_position(&pos, "6k1/8/8/2p1P3/8/3P4/8/6K1 w - - 0 1");
    EXPECT_EQ(
        get_pawn_data(&test_caches()->pawns, &pos, test_caches()->params)->score[WHITE].midgame,
        57);
}

}  // namespace
