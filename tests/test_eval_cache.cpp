// The evaluation cache: a cached score is always the full evaluation of the
// position asked about, over the positions of whole move trees (null moves
// and Chess960 included); entries of other positions, and empty slots, never
// answer; scores round-trip; and the table works when allocation fails.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eval.h"
#include "eval_cache.h"
#include "eval_caches_fixture.h"
#include "eval_material.h"
#include "eval_pawns.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "uci_options.h"

namespace {

// 64 entries: the walks below evaluate thousands of positions, so most of
// them share a slot with another and many evict one.
constexpr uint64_t SMALL_CACHE_BYTES = 1024;

class EvalCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_material_table(&test_caches()->material, 4194304);
        init_pawn_table(&test_caches()->pawns, 1048576);
    }
    void SetUp() override { init_eval_cache(&test_caches()->scores, SMALL_CACHE_BYTES); }
    void TearDown() override { init_eval_cache(&test_caches()->scores, EVAL_CACHE_BYTES); }
};

std::vector<std::string> read_fens(const char* name) {
    std::vector<std::string> fens;
    std::ifstream in(std::string(SKELVORINE_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) fens.push_back(line);
    }
    return fens;
}

struct Walk {
    int nodes;
    int failures;
};

// The cached score on a miss and again on the (likely) hit must both be the
// full evaluation.
void check_node(const position_t* pos, Walk* walk) {
    ++walk->nodes;
    eval_data_t ed;
    const int32_t expected = full_eval(test_caches(), pos, &ed);
    const int32_t first = cached_eval(test_caches(), pos);
    const int32_t second = cached_eval(test_caches(), pos);
    if ((first != expected || second != expected) && ++walk->failures <= 5) {
        char fen[128];
        position_to_fen_str(pos, fen);
        ADD_FAILURE() << fen << ": full_eval " << expected << ", cached " << first << " then "
                      << second;
    }
}

// Every node, and the position after a null move where the search could make
// one, so that the keys the search really reaches are the ones checked.
void walk_tree(position_t* pos, int depth, Walk* walk) {
    check_node(pos, walk);
    if (!is_check(pos)) {
        undo_info_t undo;
        do_nullmove(pos, &undo);
        check_node(pos, walk);
        undo_nullmove(pos, &undo);
    }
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

struct WalkSuite {
    const char* name;
    const char* file;
    int depth;
    bool chess960;
};

void PrintTo(const WalkSuite& c, std::ostream* out) { *out << c.file; }

class EvalCacheWalk : public EvalCache, public ::testing::WithParamInterface<WalkSuite> {};

TEST_P(EvalCacheWalk, NeverChangesAnEvaluation) {
    const WalkSuite& suite = GetParam();
    const std::vector<std::string> fens = read_fens(suite.file);
    ASSERT_FALSE(fens.empty()) << suite.file;
    const bool saved_chess960 = options.chess960;
    options.chess960 = suite.chess960;
    Walk walk = {0, 0};
    static position_t pos;
    for (const std::string& fen : fens) {
        bool ok = false;
        set_position(&pos, fen.c_str(), &ok);
        ASSERT_TRUE(ok) << fen;
        walk_tree(&pos, suite.depth, &walk);
    }
    options.chess960 = saved_chess960;
    EXPECT_EQ(walk.failures, 0) << "of " << walk.nodes << " positions";
    // The small table was really shared: entries were evicted and found.
    EXPECT_GT((&test_caches()->scores.stats)->evictions, 0u);
    EXPECT_GT((&test_caches()->scores.stats)->hits, 0u);
}

// clang-format off
const WalkSuite walk_suites[] = {
    {"perftsuite", "perftsuite.epd", 3, false},
    {"perft960", "perft960.epd", 3, true},
    {"wac", "wac.epd", 2, false},
    {"kbnk", "kbnk.epd", 4, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EvalCache, EvalCacheWalk, ::testing::ValuesIn(walk_suites),
                         [](const ::testing::TestParamInfo<WalkSuite>& param) {
                             return std::string(param.param.name);
                         });

// A key that lands in the same slot as `key` but is another position's.
uint64_t same_slot_key(uint64_t key) { return key ^ (uint64_t{1} << 63); }

TEST_F(EvalCache, AnotherPositionsEntryInTheSlotIsNotItsScore) {
    position_t pos;
    set_position(&pos, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    eval_data_t ed;
    const int32_t expected = full_eval(test_caches(), &pos, &ed);
    const uint64_t other = same_slot_key(pos.hash);
    store_eval(&test_caches()->scores, other, expected + 777);
    int32_t score = 0;
    EXPECT_FALSE(probe_eval(&test_caches()->scores, pos.hash, &score));
    EXPECT_EQ(cached_eval(test_caches(), &pos), expected);
    // The position's own entry has replaced the other one.
    EXPECT_FALSE(probe_eval(&test_caches()->scores, other, &score));
    ASSERT_TRUE(probe_eval(&test_caches()->scores, pos.hash, &score));
    EXPECT_EQ(score, expected);
}

TEST_F(EvalCache, AnEmptySlotAnswersNoKey) {
    int32_t score = 12345;
    // A zeroed slot holds key 0 XOR data 0: without its filled mark it would
    // answer for a position whose key is 0, with a score of 0.
    EXPECT_FALSE(probe_eval(&test_caches()->scores, 0, &score));
    EXPECT_FALSE(probe_eval(&test_caches()->scores, same_slot_key(0), &score));
    EXPECT_EQ(score, 12345);
    store_eval(&test_caches()->scores, 0, -5);
    ASSERT_TRUE(probe_eval(&test_caches()->scores, 0, &score));
    EXPECT_EQ(score, -5);
    clear_cache_table(&test_caches()->scores);
    EXPECT_FALSE(probe_eval(&test_caches()->scores, 0, &score));
    EXPECT_EQ((&test_caches()->scores.stats)->filled, 0u);
}

// Every score the evaluation can give round-trips, the sign included.
TEST_F(EvalCache, ScoresRoundTrip) {
    const int32_t scores[] = {0, 1, -1, 85, -20000, 32000, -32000, INT32_MAX, INT32_MIN};
    uint64_t key = 0x9e3779b97f4a7c15ULL;
    for (int32_t stored : scores) {
        key = key * 6364136223846793005ULL + 1442695040888963407ULL;
        store_eval(&test_caches()->scores, key, stored);
        int32_t score = 0;
        ASSERT_TRUE(probe_eval(&test_caches()->scores, key, &score)) << stored;
        EXPECT_EQ(score, stored);
    }
}

// Fails every allocation above 1 KiB.
void* tiny_calloc(size_t count, size_t size) {
    if (static_cast<uint64_t>(count) * size > 1024) return nullptr;
    return std::calloc(count, size);
}

void* failing_calloc(size_t, size_t) { return nullptr; }

struct AllocationCase {
    const char* name;
    table_allocator_t allocator;
    uint64_t entries;
};

TEST_F(EvalCache, AFailedAllocationLeavesAWorkingTable) {
    const AllocationCase cases[] = {
        {"smaller table", tiny_calloc, 64},
        {"one-entry fallback", failing_calloc, 1},
    };
    position_t pos;
    set_position(&pos, "6k1/5ppp/8/8/3Q4/8/5PPP/6K1 w - - 0 1");
    eval_data_t ed;
    const int32_t expected = full_eval(test_caches(), &pos, &ed);
    for (const AllocationCase& c : cases) {
        table_allocator = c.allocator;
        init_eval_cache(&test_caches()->scores, EVAL_CACHE_BYTES);
        table_allocator = std::calloc;
        EXPECT_EQ(test_caches()->scores.count, c.entries) << c.name;
        EXPECT_EQ(cached_eval(test_caches(), &pos), expected) << c.name;
        EXPECT_EQ(cached_eval(test_caches(), &pos), expected) << c.name;
        EXPECT_EQ((&test_caches()->scores.stats)->hits, 1u) << c.name;
    }
}

}  // namespace
