// Material table: entries of known signatures, slot replacement, sizing in
// 64-bit arithmetic, and halving when an allocation fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "eval_caches_fixture.h"
#include "eval_material.h"
#include "output.h"
#include "position.h"

namespace {

constexpr uint64_t MATERIAL_BYTES = 4194304;

class EvalMaterial : public ::testing::Test {
protected:
    void SetUp() override { init_material_table(&test_caches()->material, MATERIAL_BYTES); }
    void TearDown() override {
        table_allocator = std::calloc;
        init_material_table(&test_caches()->material, MATERIAL_BYTES);
    }
};

// Runs `body` with the program's output captured, and returns the text.
template <typename Body>
std::string capture_output(Body body) {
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

struct MaterialCase {
    const char* name;
    const char* fen;
    int phase;
    score_t score;
    int eg_type;
    int strong_side;  // read only for the classes that name one
    int scale_white;
    int scale_black;
};

void PrintTo(const MaterialCase& c, std::ostream* out) { *out << c.name; }

// The entries worked out by hand are those of the classic weights.
class EvalMaterialEntry : public EvalMaterial, public ::testing::WithParamInterface<MaterialCase> {
protected:
    const test_eval_params_t classic_{&CLASSIC_EVAL_PARAMS};
};

// clang-format off
// White named first. Score = pairs + imbalance, where a side's imbalance is
// (3N + 2B - 3R)(P - 4) - 10(N + B) - 10(R + 2Q).
const MaterialCase material_cases[] = {
    {"initial set", START_FEN, 24, {0, 0}, EG_NONE, WHITE, 1024, 1024},
    {"king against king", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, {0, 0}, EG_DRAW, WHITE, 0, 0},
    // 3(-4) - 10 = -22; one minor piece and nothing else is a dead draw.
    {"knight against bare king", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 1, {-22, -22}, EG_DRAW, WHITE,
     0, 0},
    // 2 * 3(-4) - 20 = -44; two knights cannot force mate.
    {"two knights against bare king", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", 2, {-44, -44}, EG_DRAW,
     WHITE, 0, 0},
    // 2 * 3(1 - 4) - 20 = -38; with a pawn the knights win: only the bare
    // king's scale goes (to 0, then 128 by its no-pawn rule).
    {"two knights and a pawn against bare king", "4k3/8/8/8/8/8/4P3/3NKN2 w - - 0 1", 2,
     {-38, -38}, EG_WIN, WHITE, 1024, 128},
    // 3(-3) + 2(-3) - 20 = -35; the pawn promotes, no corner drive needed.
    {"bishop, knight and pawn against bare king", "4k3/8/8/8/8/8/4P3/2B1KN2 w - - 0 1", 2,
     {-35, -35}, EG_WIN, WHITE, 1024, 128},
    // -3(-4) - 10 = 2; the class zeroes Black's scale, Black's no-pawn rule
    // (units 0 - 2 <= 1, no heavy units) then sets 128.
    {"rook against bare king", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", 2, {2, 2}, EG_WIN, WHITE, 1024,
     128},
    // 3(-4) + 2(-4) - 20 = -40; White: no pawns, no heavy units: 512.
    {"bishop and knight against bare king", "4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1", 2, {-40, -40},
     EG_KBNK, WHITE, 512, 128},
    // Pair (30, 45) + 2 * 2(-4) - 20 = -36: (-6, 9); two bishops: 768.
    {"two bishops against bare king", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 2, {-6, 9}, EG_WIN,
     WHITE, 768, 128},
    // Black, one pawn against two units: 0 + 1 - 2 <= 0: 512.
    {"two bishops against one pawn", "4k3/4p3/8/8/8/8/8/2B1KB2 w - - 0 1", 2, {-6, 9}, EG_NONE,
     WHITE, 768, 512},
    {"pawn against bare king", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0, {0, 0}, EG_KPK, WHITE, 1024,
     128},
    // 12 - (-12) + 10 - 10 = 24; White: 2 - 1 <= 1 with one heavy unit: 128;
    // Black: one minor piece: 0.
    {"rook against knight", "3nk3/8/8/8/8/8/8/4K2R w - - 0 1", 3, {24, 24}, EG_NONE, WHITE, 128,
     0},
    {"rook against rook", "3rk3/8/8/8/8/8/8/4K2R w - - 0 1", 4, {0, 0}, EG_NONE, WHITE, 128, 128},
    // -3(1 - 4) - 10 - (12 - 10) = -3; White, one pawn: 2 + 0 - 2 <= 0: 512.
    {"rook and pawn against rook", "3rk3/8/8/8/8/8/4P3/4K2R w - - 0 1", 4, {-3, -3}, EG_NONE,
     WHITE, 512, 128},
    // 2(1 - 4) - 10 - (3(-4) - 10) = 6; White, one pawn and one unit: 256.
    {"bishop and pawn against knight", "3nk3/8/8/8/8/8/4P3/4KB2 w - - 0 1", 2, {6, 6}, EG_NONE,
     WHITE, 256, 0},
    // Black, one pawn: 0 + 1 (no white heavy units) - 1 <= 0: 512.
    {"knight against one pawn", "4k3/4p3/8/8/8/8/8/4KN2 w - - 0 1", 1, {-22, -22}, EG_NONE, WHITE,
     0, 512},
    // The classes with Black the strong side.
    {"bare king against rook", "4k2r/8/8/8/8/8/8/4K3 w - - 0 1", 2, {-2, -2}, EG_WIN, BLACK, 128,
     1024},
    {"bare king against bishop and knight", "2b1kn2/8/8/8/8/8/8/4K3 w - - 0 1", 2, {40, 40},
     EG_KBNK, BLACK, 128, 512},
    {"bare king against two knights and a pawn", "3nkn2/4p3/8/8/8/8/8/4K3 w - - 0 1", 2,
     {38, 38}, EG_WIN, BLACK, 128, 1024},
    {"bare king against pawn", "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", 0, {0, 0}, EG_KPK, BLACK, 128,
     1024},
    // Black's imbalance 3(-4) - 3(-4) - 10 - 10 = -20; more than two units
    // win; Black has a rook, so its scale stays.
    {"bare king against rook and knight", "3nk2r/8/8/8/8/8/8/4K3 w - - 0 1", 3, {20, 20}, EG_WIN,
     BLACK, 128, 1024},
    // White: second queen (-8, -12); 7 pawns: 3*2*3 + 2*2*3 - 3*2*3 - 40 -
    // 60 = -88; Black: 16 - 40 - 40 = -64; so -24 more.
    {"second queen with every piece on the board",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPQ/RNBQKBNR w KQkq - 0 1", 28, {-32, -36}, EG_NONE, WHITE,
     1024, 1024},
};
// clang-format on

TEST_P(EvalMaterialEntry, MatchesTheHandComputedEntry) {
    const MaterialCase& c = GetParam();
    position_t pos;
    bool ok = false;
    set_position(&pos, c.fen, &ok);
    ASSERT_TRUE(ok) << c.fen;
    const material_data_t* md =
        get_material_data(&test_caches()->material, &pos, test_caches()->params);
    EXPECT_EQ(md->key, pos.material_hash);
    EXPECT_EQ(md->phase, c.phase);
    EXPECT_EQ(md->score.midgame, c.score.midgame);
    EXPECT_EQ(md->score.endgame, c.score.endgame);
    EXPECT_EQ(md->eg_type, c.eg_type);
    if (c.eg_type == EG_WIN || c.eg_type == EG_KBNK || c.eg_type == EG_KPK) {
        EXPECT_EQ(md->strong_side, c.strong_side);
    }
    EXPECT_EQ(md->scale[WHITE], c.scale_white);
    EXPECT_EQ(md->scale[BLACK], c.scale_black);
    // A second lookup is a hit on the same entry.
    EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params), md);
}

INSTANTIATE_TEST_SUITE_P(Eval, EvalMaterialEntry, ::testing::ValuesIn(material_cases));

TEST_F(EvalMaterial, SizesTheTableToTheLargestPowerOfTwoThatFits) {
    EXPECT_EQ(cache_table_entries(4194304, 40), 65536u);
    EXPECT_EQ(cache_table_entries(1024, 40), 16u);
    // One byte short of 32 entries stays at 16.
    EXPECT_EQ(cache_table_entries(32 * 40 - 1, 40), 16u);
    EXPECT_EQ(cache_table_entries(32 * 40, 40), 32u);
    // At least two entries, even when one would not fit.
    EXPECT_EQ(cache_table_entries(10, 40), 2u);
    // Sizes past 4 GiB in 64-bit arithmetic, in the 32-bit build too.
    EXPECT_EQ(cache_table_entries(uint64_t{1} << 40, 40), uint64_t{1} << 34);
    EXPECT_EQ(test_caches()->material.count, 65536u);
}

TEST_F(EvalMaterial, SignaturesSharingASlotReplaceEachOther) {
    init_material_table(&test_caches()->material, 1024);
    ASSERT_EQ(test_caches()->material.count, 16u);
    // Find two signatures in one slot among a few material sets.
    const char* const fens[] = {
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",    "4k3/8/8/8/8/8/8/4KN2 w - - 0 1",
        "4k3/8/8/8/8/8/8/4KB2 w - - 0 1",   "4k3/8/8/8/8/8/8/4K2R w - - 0 1",
        "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",   "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
        "3nk3/8/8/8/8/8/8/4K3 w - - 0 1",   "3bk3/8/8/8/8/8/8/4K3 w - - 0 1",
        "3rk3/8/8/8/8/8/8/4K3 w - - 0 1",   "3qk3/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1",  "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1",
        "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", "4k3/8/8/8/8/8/8/R3K2R w - - 0 1",
        "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", "2nnk3/8/8/8/8/8/8/4K3 w - - 0 1",
        "2bbk3/8/8/8/8/8/8/4K3 w - - 0 1",  "r3k2r/8/8/8/8/8/8/4K3 w - - 0 1",
        "4k3/3pp3/8/8/8/8/8/4K3 w - - 0 1", "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1",
    };
    static position_t a;
    static position_t b;
    bool found = false;
    for (const char* first : fens) {
        for (const char* second : fens) {
            if (first == second) continue;
            set_position(&a, first);
            set_position(&b, second);
            if ((a.material_hash & 15) == (b.material_hash & 15)) {
                found = true;
                break;
            }
        }
        if (found) break;
    }
    ASSERT_TRUE(found) << "no two of the signatures share a slot of 16";

    // Reference entries from a table where the two do not meet.
    init_material_table(&test_caches()->material, MATERIAL_BYTES);
    const material_data_t expected_a =
        *get_material_data(&test_caches()->material, &a, test_caches()->params);
    const material_data_t expected_b =
        *get_material_data(&test_caches()->material, &b, test_caches()->params);
    init_material_table(&test_caches()->material, 1024);

    auto expect_entry = [](const material_data_t* md, const material_data_t& expected) {
        EXPECT_EQ(md->key, expected.key);
        EXPECT_EQ(md->phase, expected.phase);
        EXPECT_EQ(md->eg_type, expected.eg_type);
        EXPECT_EQ(md->scale[WHITE], expected.scale[WHITE]);
        EXPECT_EQ(md->scale[BLACK], expected.scale[BLACK]);
        EXPECT_EQ(md->score.midgame, expected.score.midgame);
        EXPECT_EQ(md->score.endgame, expected.score.endgame);
    };
    const material_data_t* slot =
        get_material_data(&test_caches()->material, &a, test_caches()->params);
    expect_entry(slot, expected_a);
    for (int round = 0; round < 3; ++round) {
        const material_data_t* md_b =
            get_material_data(&test_caches()->material, &b, test_caches()->params);
        EXPECT_EQ(md_b, slot);
        expect_entry(md_b, expected_b);
        const material_data_t* md_a =
            get_material_data(&test_caches()->material, &a, test_caches()->params);
        EXPECT_EQ(md_a, slot);
        expect_entry(md_a, expected_a);
    }
    const cache_stats_t* stats = (&test_caches()->material.stats);
    EXPECT_EQ(stats->hits, 0u);
    EXPECT_EQ(stats->misses, 1u);
    EXPECT_EQ(stats->filled, 1u);
    EXPECT_EQ(stats->evictions, 6u);
}

// An allocator that fails for anything above `limit` bytes.
uint64_t allocation_limit = 0;
int allocation_attempts = 0;
void* limited_calloc(size_t count, size_t size) {
    ++allocation_attempts;
    if (static_cast<uint64_t>(count) * size > allocation_limit) return nullptr;
    return std::calloc(count, size);
}

TEST_F(EvalMaterial, HalvesTheTableUntilAnAllocationSucceeds) {
    allocation_limit = 1048576;
    allocation_attempts = 0;
    table_allocator = limited_calloc;
    const std::string text =
        capture_output([] { init_material_table(&test_caches()->material, MATERIAL_BYTES); });
    // 65536 entries of 40 bytes fail, 32768 and 16384 too; 16384 * 40 fits.
    EXPECT_EQ(test_caches()->material.count, 16384u);
    EXPECT_EQ(allocation_attempts, 3);
    EXPECT_EQ(text,
              "info string could not allocate 2621440 bytes for the material table, using 16384 "
              "entries\n");

    // The smaller table works.
    position_t pos;
    set_position(&pos, START_FEN);
    EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params)->phase, 24);
}

TEST_F(EvalMaterial, RequestsBeyondTheAddressSpaceAreHalvedToo) {
    allocation_limit = 1048576;
    allocation_attempts = 0;
    table_allocator = limited_calloc;
    // 2^50 bytes: 2^44 entries wanted, more than a 32-bit size_t can count.
    const std::string text =
        capture_output([] { init_material_table(&test_caches()->material, uint64_t{1} << 50); });
    EXPECT_EQ(test_caches()->material.count, 16384u);
    EXPECT_EQ(text,
              "info string could not allocate 703687441776640 bytes for the material table, using "
              "16384 entries\n");
}

TEST_F(EvalMaterial, FallsBackToOneEntryWhenNothingCanBeAllocated) {
    allocation_limit = 0;
    table_allocator = limited_calloc;
    const std::string text =
        capture_output([] { init_material_table(&test_caches()->material, MATERIAL_BYTES); });
    EXPECT_EQ(test_caches()->material.count, 1u);
    EXPECT_EQ(text,
              "info string could not allocate 2621440 bytes for the material table, using 1 "
              "entries\n");

    // Every signature shares the one slot and still gets its own entry.
    position_t pos;
    set_position(&pos, START_FEN);
    EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params)->phase, 24);
    set_position(&pos, "4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params)->phase, 2);
    set_position(&pos, START_FEN);
    EXPECT_EQ(get_material_data(&test_caches()->material, &pos, test_caches()->params)->phase, 24);
}

TEST_F(EvalMaterial, PrintsTheStatisticsLine) {
    position_t pos;
    set_position(&pos, START_FEN);
    get_material_data(&test_caches()->material, &pos, test_caches()->params);
    get_material_data(&test_caches()->material, &pos, test_caches()->params);
    get_material_data(&test_caches()->material, &pos, test_caches()->params);
    set_position(&pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    get_material_data(&test_caches()->material, &pos, test_caches()->params);
    EXPECT_EQ(capture_output([] { print_material_table_stats(&test_caches()->material); }),
              "info string material hash entries 65536 filled 2 (0.00%) evictions 0 hits 2 "
              "(50.00%) misses 2 (50.00%)\n");
}

}  // namespace
