// Transposition table: sizing, probe and store, replacement by age and depth,
// the fill measure and statistics line, writing a line back, and the fallback
// when the table's memory cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "captured_output.h"
#include "format.h"
#include "move.h"
#include "output.h"
#include "position.h"
#include "trans_table.h"

namespace {

// The tests' own use of the table: its counts and its copy of the last entry
// found.
transposition_user_t table_user;

constexpr uint64_t MB = uint64_t{1} << 20;
// The smallest budget: 8 buckets of 4 entries, so a test fills a bucket at will.
constexpr uint64_t SMALL_TABLE = 1024;
constexpr uint64_t SMALL_BUCKETS = 8;

// Everything printed through the output module while it lives, read back as text.
std::string stats_line() {
    CapturedOutput out;
    print_transposition_stats(&table_user);
    return out.text();
}

// The table reads nothing of a position but its key.
position_t key_position;
const position_t* with_key(uint64_t key) {
    key_position.hash = key;
    return &key_position;
}

// The i-th distinct key (i >= 1) that falls into a bucket of the small table.
constexpr uint64_t key_in_bucket(uint64_t bucket, uint64_t i) { return (i << 32) | bucket; }

bool is_stored(uint64_t key) { return get_transposition(&table_user, with_key(key)) != nullptr; }

void store(uint64_t key, int depth, int score_type = SCORE_EXACT) {
    put_transposition(&table_user, with_key(key), create_move(E2, E4, WP, EMPTY), depth, 0,
                      score_type, false, 0);
}

// Each test starts from an empty small table; the suite puts back a table as
// large as it found, so that later tests meet the size they expect.
class TransTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { saved_buckets = get_num_transposition_buckets(); }
    static void TearDownTestSuite() {
        set_transposition_allocator(nullptr);
        if (saved_buckets > 1)
            init_transposition_table(2 * TRANSPOSITION_BUCKET_BYTES * saved_buckets - 1,
                                     &table_user);
    }
    void SetUp() override { init_transposition_table(SMALL_TABLE, &table_user); }
    void TearDown() override { set_transposition_allocator(nullptr); }

    static uint64_t saved_buckets;
};
uint64_t TransTableTest::saved_buckets = 0;

TEST(TransTableSizing, LargestPowerOfTwoThatFitsTheBudget) {
    struct {
        uint64_t max_bytes;
        uint64_t buckets;
    } const cases[] = {
        {1024, 8},         {1535, 8},  // 16 buckets need 1536 bytes
        {1536, 16},        {1 * MB, 8192},
        {64 * MB, 524288}, {4096 * MB, 33554432},  // beyond 32 bits: the 32-bit build must not wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(transposition_buckets_for(c.max_bytes), c.buckets) << c.max_bytes << " bytes";
}

TEST_F(TransTableTest, InitSizesTheTableAndEmptiesIt) {
    store(key_in_bucket(1, 1), 4);
    init_transposition_table(1 * MB, &table_user);
    EXPECT_EQ(get_num_transposition_buckets(), 8192u);
    EXPECT_EQ(stats_line(),
              "info string hash entries 32768 filled 0 (0.00%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%) alpha 0 beta 0 exact 0\n");
    EXPECT_FALSE(is_stored(key_in_bucket(1, 1)));
}

TEST_F(TransTableTest, StoredFieldsReadBackExactly) {
    set_transposition_age(5, &table_user);
    struct {
        int depth;
        int score;
        int score_type;
        bool mate_threat;
        int flags;
    } const cases[] = {
        {7, 35, SCORE_EXACT, false, SCORE_EXACT},
        {0, 31999, SCORE_LOWERBOUND, true, SCORE_LOWERBOUND | MATE_THREAT},
        // Quiescence depths and a received mate are negative.
        {-3, -31990, SCORE_UPPERBOUND, false, SCORE_UPPERBOUND},
        {300, -32001, SCORE_UPPERBOUND, true, SCORE_UPPERBOUND | MATE_THREAT},
    };
    uint64_t i = 0;
    for (const auto& c : cases) {
        const uint64_t key = key_in_bucket(3, ++i);
        const move_t move = create_move_promote(B7, A8, WP, BR, QUEEN);
        put_transposition(&table_user, with_key(key), move, c.depth, c.score, c.score_type,
                          c.mate_threat, 0);
        const transposition_entry_t* entry = get_transposition(&table_user, with_key(key));
        ASSERT_NE(entry, nullptr) << "depth " << c.depth;
        EXPECT_EQ(entry->key, key);
        EXPECT_EQ(entry->move, move);
        EXPECT_EQ(entry->depth, c.depth);
        EXPECT_EQ(entry->score, c.score);
        EXPECT_EQ(static_cast<int>(entry->flags), c.flags);
        EXPECT_EQ(static_cast<int>(entry->age), 5);
    }
}

// A peek, as the reports after a search make it, finds what a probe finds but
// leaves the table as it was: the entry keeps its age (which steers what a
// later store replaces) and no probe is counted.
TEST_F(TransTableTest, PeekFindsTheEntryAndLeavesTheTableAsItWas) {
    set_transposition_age(3, &table_user);
    const uint64_t key = key_in_bucket(2, 1);
    store(key, 4);
    set_transposition_age(5, &table_user);
    const std::string counts = stats_line();
    for (int i = 0; i < 2; ++i) {
        const transposition_entry_t* entry = peek_transposition(&table_user, with_key(key));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->move, create_move(E2, E4, WP, EMPTY));
        EXPECT_EQ(entry->depth, 4);
        EXPECT_EQ(static_cast<int>(entry->age), 3);
    }
    EXPECT_EQ(peek_transposition(&table_user, with_key(key_in_bucket(2, 2))), nullptr);
    EXPECT_EQ(stats_line(), counts);
    // A probe makes it current.
    ASSERT_NE(get_transposition(&table_user, with_key(key)), nullptr);
    EXPECT_EQ(static_cast<int>(peek_transposition(&table_user, with_key(key))->age), 5);
}

// Search threads store and probe the same slots at once, with no lock. Every
// entry's move, depth and score are functions of its key, so an entry made of
// the words of two stores (or read while one was under way) would show fields
// that do not belong to its key: the probe must never return one.
TEST_F(TransTableTest, ThreadsSharingSlotsNeverFindATornEntry) {
    constexpr int THREADS = 4;
    constexpr uint64_t ROUNDS = 100000;
    constexpr uint64_t KEYS_PER_BUCKET = 12;  // three times the slots: constant replacement
    struct fields_t {
        move_t move;
        int depth, score;
    };
    auto fields_of = [](uint64_t key) {
        const uint64_t i = key >> 32;
        return fields_t{static_cast<move_t>(i * 2654435761u) & 0x3fffffffu,
                        static_cast<int>(i % 100), static_cast<int>(i * 37 % 2000) - 1000};
    };
    std::atomic<uint64_t> torn{0}, found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            position_t pos{};
            transposition_user_t user{};  // each thread's own, as each search thread has
            for (uint64_t r = 0; r < ROUNDS; ++r) {
                const uint64_t bucket = r % 2;
                const uint64_t mine = key_in_bucket(bucket, 1 + (r * 5 + t) % KEYS_PER_BUCKET);
                const fields_t f = fields_of(mine);
                pos.hash = mine;
                put_transposition(&user, &pos, f.move, f.depth, f.score, SCORE_EXACT, false, 0);
                pos.hash = key_in_bucket(bucket, 1 + (r * 7 + 3 * t + 1) % KEYS_PER_BUCKET);
                const transposition_entry_t* entry = get_transposition(&user, &pos);
                if (entry == nullptr) continue;
                found.fetch_add(1, std::memory_order_relaxed);
                const fields_t want = fields_of(entry->key);
                if (entry->key != pos.hash || entry->move != want.move ||
                    entry->depth != want.depth || entry->score != want.score ||
                    entry->flags != SCORE_EXACT)
                    torn.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_GT(found.load(), 0u);
}

// Key 0 marks an empty slot: a position with that key is never found, and
// storing it must not make an empty slot look occupied to the replacement.
TEST_F(TransTableTest, KeyZeroIsNeverFoundAndLeavesTheBucketEmpty) {
    put_transposition(&table_user, with_key(0), create_move(E2, E4, WP, EMPTY), 100, 50,
                      SCORE_EXACT, false, 0);
    EXPECT_EQ(get_transposition(&table_user, with_key(0)), nullptr);
    for (uint64_t i = 1; i <= 4; ++i) store(key_in_bucket(0, i), 1);
    for (uint64_t i = 1; i <= 4; ++i) EXPECT_TRUE(is_stored(key_in_bucket(0, i))) << i;
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 4 (12.50%) evictions 0 hits 4 (80.00%) "
              "misses 1 (20.00%) alpha 0 beta 0 exact 4\n");
}

TEST_F(TransTableTest, SamePositionIsOverwrittenEvenByAShallowerSearch) {
    const uint64_t key = key_in_bucket(2, 1);
    put_transposition(&table_user, with_key(key), create_move(E2, E4, WP, EMPTY), 10, 80,
                      SCORE_LOWERBOUND, true, 0);
    put_transposition(&table_user, with_key(key), create_move(D2, D4, WP, EMPTY), 2, -15,
                      SCORE_UPPERBOUND, false, 0);
    // The second store found its entry: no slot filled, no store counted.
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 1 (3.12%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%) alpha 0 beta 1 exact 0\n");
    const transposition_entry_t* entry = get_transposition(&table_user, with_key(key));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->move, create_move(D2, D4, WP, EMPTY));
    EXPECT_EQ(entry->depth, 2);
    EXPECT_EQ(entry->score, -15);
    EXPECT_EQ(static_cast<int>(entry->flags), SCORE_UPPERBOUND);
}

struct current_replacement_case_t {
    int depths[4];
    int victim;  // slot the fifth position takes
};

void PrintTo(const current_replacement_case_t& c, std::ostream* out) {
    *out << "depths " << c.depths[0] << " " << c.depths[1] << " " << c.depths[2] << " "
         << c.depths[3];
}

class TransTableCurrentReplacement
    : public TransTableTest,
      public ::testing::WithParamInterface<current_replacement_case_t> {};

TEST_P(TransTableCurrentReplacement, ShallowestEntryGoesFirstOfEquals) {
    const current_replacement_case_t& c = GetParam();
    for (int slot = 0; slot < 4; ++slot) store(key_in_bucket(5, slot + 1), c.depths[slot]);
    store(key_in_bucket(5, 9), 1);
    EXPECT_TRUE(is_stored(key_in_bucket(5, 9)));
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(is_stored(key_in_bucket(5, slot + 1)), slot != c.victim) << "slot " << slot;
    EXPECT_NE(stats_line().find(" filled 4 (12.50%) evictions 1 "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(TransTableDepths, TransTableCurrentReplacement,
                         ::testing::Values(current_replacement_case_t{{5, 2, 7, 2}, 1},
                                           current_replacement_case_t{{3, 3, 3, 3}, 0},
                                           current_replacement_case_t{{9, 8, 7, -1}, 3},
                                           current_replacement_case_t{{40, 1, 12, 1}, 1}));

// Slot 0 holds an entry written in an older generation; slots 1 to 3 are
// current entries of depth 0; a new position arrives.
struct generation_replacement_case_t {
    int stored_generation;
    int current_generation;
    int old_depth;
    bool probed;  // the old entry is found again in the current generation
    bool old_replaced;
};

void PrintTo(const generation_replacement_case_t& c, std::ostream* out) {
    *out << "generation " << c.stored_generation << " -> " << c.current_generation << ", depth "
         << c.old_depth << (c.probed ? ", probed" : "");
}

class TransTableGenerationReplacement
    : public TransTableTest,
      public ::testing::WithParamInterface<generation_replacement_case_t> {};

TEST_P(TransTableGenerationReplacement, StaleEntriesLoseTheirDepthProtection) {
    const generation_replacement_case_t& c = GetParam();
    const uint64_t old_key = key_in_bucket(6, 1);
    set_transposition_age(c.stored_generation, &table_user);
    store(old_key, c.old_depth);
    for (uint64_t i = 2; i <= 4; ++i) store(key_in_bucket(6, i), 1);
    set_transposition_age(c.current_generation, &table_user);
    // Storing again finds each entry in place and makes it current.
    for (uint64_t i = 2; i <= 4; ++i) store(key_in_bucket(6, i), 0);
    if (c.probed) {
        EXPECT_TRUE(is_stored(old_key));
    }

    store(key_in_bucket(6, 9), 0);
    EXPECT_EQ(is_stored(old_key), !c.old_replaced);
    EXPECT_EQ(is_stored(key_in_bucket(6, 2)), c.old_replaced);
    EXPECT_TRUE(is_stored(key_in_bucket(6, 3)));
    EXPECT_TRUE(is_stored(key_in_bucket(6, 4)));
    // A stale slot is filled; only a current one is evicted.
    const std::string counts =
        c.old_replaced ? " filled 1 (3.12%) evictions 0 " : " filled 0 (0.00%) evictions 1 ";
    EXPECT_NE(stats_line().find(counts), std::string::npos) << stats_line();
}

INSTANTIATE_TEST_SUITE_P(
    TransTableAges, TransTableGenerationReplacement,
    ::testing::Values(
        // One generation old costs 128: depth 20 is worth less than a current depth 0.
        generation_replacement_case_t{0, 1, 20, false, true},
        // The generation wraps from 7 to 0: still one generation old.
        generation_replacement_case_t{7, 0, 20, false, true},
        // Deeper than 128 plies still outweighs one generation...
        generation_replacement_case_t{0, 1, 130, false, false},
        // ...but not two.
        generation_replacement_case_t{0, 2, 130, false, true},
        // A probe hit makes the old entry current again.
        generation_replacement_case_t{0, 1, 20, true, false}));

// A bucket's only entry, of any depth and generation, stays while the bucket
// has empty slots: three more positions fill them. An empty slot scores as an
// entry of age 0 and depth 0, which a live entry can outscore.
TEST_F(TransTableTest, EmptySlotsAreFilledBeforeALiveEntryIsReplaced) {
    const struct {
        int stored_generation;
        int current_generation;
        int depth;
    } cases[] = {
        {0, 0, 0}, {0, 0, -3}, {0, 0, 5},  {3, 3, 0}, {3, 3, -1},
        {2, 5, 0}, {2, 5, 40}, {7, 0, -2}, {7, 0, 9}, {6, 6, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("generation " + std::to_string(c.stored_generation) + " -> " +
                     std::to_string(c.current_generation) + ", depth " + std::to_string(c.depth));
        clear_transposition_table(&table_user);
        set_transposition_age(c.stored_generation, &table_user);
        const uint64_t only = key_in_bucket(2, 1);
        store(only, c.depth);
        set_transposition_age(c.current_generation, &table_user);
        for (uint64_t i = 2; i <= 4; ++i) {
            store(key_in_bucket(2, i), 0);
            EXPECT_TRUE(is_stored(only)) << "after " << i - 1 << " more";
        }
        for (uint64_t i = 2; i <= 4; ++i) EXPECT_TRUE(is_stored(key_in_bucket(2, i))) << i;
    }
}

TEST_F(TransTableTest, HashfullCountsSlotsWrittenThisGenerationUpTo1000) {
    EXPECT_EQ(get_hashfull(&table_user), 0);
    for (uint64_t bucket = 0; bucket < SMALL_BUCKETS; ++bucket) store(key_in_bucket(bucket, 1), 3);
    EXPECT_EQ(get_hashfull(&table_user), 250);  // 8 of 32 slots
    for (uint64_t i = 2; i < 100; ++i)
        store(key_in_bucket(i % SMALL_BUCKETS, i), 1 + static_cast<int>(i % 5));
    EXPECT_EQ(get_hashfull(&table_user), 1000);
    // A new search starts counting again, though the entries stay.
    increment_transposition_age(&table_user);
    EXPECT_EQ(get_hashfull(&table_user), 0);
    store(key_in_bucket(0, 500), 0);
    EXPECT_EQ(get_hashfull(&table_user), 31);  // 1000 / 32, rounded down
}

TEST_F(TransTableTest, StatisticsLineCountsProbesAndStoresByType) {
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 0 (0.00%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%) alpha 0 beta 0 exact 0\n");
    store(key_in_bucket(1, 1), 1, SCORE_UPPERBOUND);
    store(key_in_bucket(1, 2), 2, SCORE_LOWERBOUND);
    store(key_in_bucket(1, 3), 3, SCORE_EXACT);
    store(key_in_bucket(1, 4), 4, SCORE_EXACT);
    store(key_in_bucket(1, 5), 5, SCORE_EXACT);  // evicts the depth-1 entry
    EXPECT_TRUE(is_stored(key_in_bucket(1, 2)));
    EXPECT_FALSE(is_stored(key_in_bucket(1, 1)));
    EXPECT_FALSE(is_stored(key_in_bucket(2, 1)));
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 4 (12.50%) evictions 1 hits 1 (33.33%) "
              "misses 2 (66.67%) alpha 1 beta 1 exact 3\n");

    // A new search starts from zeros and keeps the entries.
    increment_transposition_age(&table_user);
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 0 (0.00%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%) alpha 0 beta 0 exact 0\n");
    EXPECT_TRUE(is_stored(key_in_bucket(1, 2)));
}

TEST_F(TransTableTest, ClearEmptiesEntriesAndStatistics) {
    store(key_in_bucket(4, 1), 6);
    EXPECT_TRUE(is_stored(key_in_bucket(4, 1)));
    clear_transposition_table(&table_user);
    EXPECT_EQ(stats_line(),
              "info string hash entries 32 filled 0 (0.00%) evictions 0 hits 0 (0.00%) "
              "misses 0 (0.00%) alpha 0 beta 0 exact 0\n");
    EXPECT_FALSE(is_stored(key_in_bucket(4, 1)));
}

// The positions and moves of a line, read from coordinate text.
struct line_t {
    std::vector<move_t> moves;    // ends with NO_MOVE
    std::vector<hashkey_t> keys;  // key of the position before each move
};

position_t line_position;

line_t read_line(const char* fen, const std::vector<const char*>& texts) {
    line_t line;
    set_position(&line_position, fen);
    std::vector<undo_info_t> undo(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        line.keys.push_back(line_position.hash);
        const move_t move = coord_str_to_move(&line_position, texts[i]);
        line.moves.push_back(move);
        if (move != NO_MOVE) do_move(&line_position, move, &undo[i]);
    }
    line.keys.push_back(line_position.hash);
    line.moves.push_back(NO_MOVE);
    set_position(&line_position, fen);
    return line;
}

std::string fen_of(const position_t* pos) {
    char text[128];
    position_to_fen_str(pos, text);
    return text;
}

struct line_case_t {
    int score;
    int score_type;
    int next_type;  // bound stored one ply down
};

void PrintTo(const line_case_t& c, std::ostream* out) {
    *out << "score " << c.score << " type " << c.score_type;
}

class TransTableLine : public TransTableTest, public ::testing::WithParamInterface<line_case_t> {
protected:
    void SetUp() override { init_transposition_table(1 * MB, &table_user); }
};

TEST_P(TransTableLine, EachPositionGetsTheScoreOfItsSideToMove) {
    const line_case_t& c = GetParam();
    const line_t line = read_line(START_FEN, {"e2e4", "e7e5", "g1f3", "b8c6"});
    const std::string fen = fen_of(&line_position);

    put_transposition_line(&table_user, &line_position, line.moves.data(), 6, c.score,
                           c.score_type);

    EXPECT_EQ(fen_of(&line_position), fen);
    EXPECT_EQ(line_position.hash, line.keys[0]);
    EXPECT_EQ(line_position.ply, 0);
    for (size_t ply = 0; ply < 4; ++ply) {
        const transposition_entry_t* entry =
            get_transposition(&table_user, with_key(line.keys[ply]));
        ASSERT_NE(entry, nullptr) << "ply " << ply;
        const bool same_side = ply % 2 == 0;
        EXPECT_EQ(entry->move, line.moves[ply]) << "ply " << ply;
        EXPECT_EQ(entry->depth, 6 - static_cast<int>(ply)) << "ply " << ply;
        EXPECT_EQ(entry->score, same_side ? c.score : -c.score) << "ply " << ply;
        EXPECT_EQ(static_cast<int>(entry->flags), same_side ? c.score_type : c.next_type)
            << "ply " << ply;
    }
    EXPECT_FALSE(is_stored(line.keys[4]));
}

INSTANTIATE_TEST_SUITE_P(TransTableBounds, TransTableLine,
                         ::testing::Values(line_case_t{35, SCORE_EXACT, SCORE_EXACT},
                                           line_case_t{35, SCORE_LOWERBOUND, SCORE_UPPERBOUND},
                                           line_case_t{-20, SCORE_UPPERBOUND, SCORE_LOWERBOUND}));

// A mate found five plies from the root is, at each position of its line, a
// mate in the plies left from there, given or received by turns.
TEST_F(TransTableTest, LineStoresMatesAsDistanceFromEachPosition) {
    init_transposition_table(1 * MB, &table_user);
    const line_t line = read_line(START_FEN, {"e2e4", "e7e5", "g1f3", "b8c6"});
    put_transposition_line(&table_user, &line_position, line.moves.data(), 6, mate_in(5),
                           SCORE_LOWERBOUND);
    const int stored[4] = {mate_in(5), mated_in(4), mate_in(3), mated_in(2)};
    const int flags[4] = {SCORE_LOWERBOUND, SCORE_UPPERBOUND, SCORE_LOWERBOUND, SCORE_UPPERBOUND};
    for (int ply = 0; ply < 4; ++ply) {
        const transposition_entry_t* entry =
            get_transposition(&table_user, with_key(line.keys[ply]));
        ASSERT_NE(entry, nullptr) << "ply " << ply;
        EXPECT_EQ(entry->score, stored[ply]) << "ply " << ply;
        EXPECT_EQ(static_cast<int>(entry->flags), flags[ply]) << "ply " << ply;
    }
}

// The search's scores count mates from the root; the table's from the stored
// position. A mate stored at one distance from the root reads right at another.
TEST_F(TransTableTest, MateScoresTravelAsDistanceFromThePosition) {
    struct {
        int score;  // as the search has it at store_ply
        int store_ply;
        int stored;  // in the entry
        int probe_ply;
        int read;  // as the search has it at probe_ply
    } const cases[] = {
        {mate_in(10), 4, mate_in(6), 2, mate_in(8)},
        {mate_in(10), 4, mate_in(6), 9, mate_in(15)},
        {mated_in(7), 3, mated_in(4), 0, mated_in(4)},
        {mated_in(7), 3, mated_in(4), 6, mated_in(10)},
        // Ordinary scores and the search's infinities are no distances.
        {1234, 5, 1234, 11, 1234},
        {-800, 5, -800, 1, -800},
        {-SCORE_INFINITY, 3, -SCORE_INFINITY, 7, -SCORE_INFINITY},
    };
    uint64_t i = 0;
    for (const auto& c : cases) {
        const uint64_t key = key_in_bucket(7, ++i);
        put_transposition(&table_user, with_key(key), NO_MOVE, 4, c.score, SCORE_EXACT, false,
                          c.store_ply);
        const transposition_entry_t* entry = get_transposition(&table_user, with_key(key));
        ASSERT_NE(entry, nullptr) << c.score;
        EXPECT_EQ(entry->score, c.stored) << c.score;
        EXPECT_EQ(score_from_transposition(entry->score, c.probe_ply), c.read) << c.score;
    }
}

TEST_F(TransTableTest, LineStopsAtAMoveThatDoesNotFitThePosition) {
    init_transposition_table(1 * MB, &table_user);
    const line_t line = read_line(START_FEN, {"e2e4", "e7e5"});
    const std::string fen = fen_of(&line_position);
    const move_t pawn_gone = line.moves[0];  // e2e4 again: the pawn has left e2
    const move_t corrupt_words[] = {pawn_gone, NULL_MOVE, 0xffffffffu,
                                    create_move(E7, E5, WP, EMPTY)};
    for (move_t bad : corrupt_words) {
        clear_transposition_table(&table_user);
        const move_t pv[] = {line.moves[0], bad, line.moves[1], NO_MOVE};
        put_transposition_line(&table_user, &line_position, pv, 5, 10, SCORE_EXACT);
        EXPECT_EQ(fen_of(&line_position), fen) << std::hex << bad;
        EXPECT_TRUE(is_stored(line.keys[0])) << std::hex << bad;
        EXPECT_FALSE(is_stored(line.keys[1])) << std::hex << bad;
        EXPECT_FALSE(is_stored(line.keys[2])) << std::hex << bad;
    }
    // A bad first move stores nothing at all.
    clear_transposition_table(&table_user);
    const move_t pv[] = {line.moves[1], line.moves[0], NO_MOVE};
    put_transposition_line(&table_user, &line_position, pv, 5, 10, SCORE_EXACT);
    EXPECT_FALSE(is_stored(line.keys[0]));
    EXPECT_EQ(fen_of(&line_position), fen);
}

// Every move made records a key in the position's history; a line longer than
// the room left there is cut where the room ends.
TEST_F(TransTableTest, LineStopsWhereTheKeyHistoryIsFull) {
    init_transposition_table(1 * MB, &table_user);
    line_t line = read_line(START_FEN, {"e2e4", "e7e5", "g1f3"});
    line_position.ply = HASH_HISTORY_LENGTH - 2;
    const std::string fen = fen_of(&line_position);
    put_transposition_line(&table_user, &line_position, line.moves.data(), 5, 10, SCORE_EXACT);
    EXPECT_EQ(line_position.ply, HASH_HISTORY_LENGTH - 2);
    EXPECT_EQ(fen_of(&line_position), fen);
    EXPECT_TRUE(is_stored(line.keys[0]));
    EXPECT_TRUE(is_stored(line.keys[1]));
    EXPECT_FALSE(is_stored(line.keys[2]));
}

// An allocator that refuses anything above a cap (0 refuses everything).
size_t allocation_cap = 0;
void* capped_allocation(size_t bytes) {
    return bytes > allocation_cap ? nullptr : allocate_transposition_memory(bytes);
}

struct allocation_case_t {
    uint64_t max_bytes;
    size_t cap;
    uint64_t buckets;
    const char* message;
};

void PrintTo(const allocation_case_t& c, std::ostream* out) {
    *out << c.max_bytes << " bytes, cap " << c.cap;
}

class TransTableAllocation : public TransTableTest,
                             public ::testing::WithParamInterface<allocation_case_t> {};

TEST_P(TransTableAllocation, HalvesTheBucketsUntilTheMemoryIsThere) {
    const allocation_case_t& c = GetParam();
    allocation_cap = c.cap;
    set_transposition_allocator(capped_allocation);
    {
        CapturedOutput out;
        init_transposition_table(c.max_bytes, &table_user);
        EXPECT_EQ(out.text(), c.message);
    }
    ASSERT_EQ(get_num_transposition_buckets(), c.buckets);
    EXPECT_NE(stats_line().find(" filled 0 (0.00%) "), std::string::npos);

    // Whatever its size, the table works and its buckets start on a cache line.
    for (uint64_t i = 1; i <= 4; ++i) store(i * c.buckets, 1);
    for (uint64_t i = 1; i <= 4; ++i) EXPECT_TRUE(is_stored(i * c.buckets)) << i;
    const transposition_entry_t* first = get_transposition(&table_user, with_key(c.buckets));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(get_transposition_bucket(c.buckets)) % 64, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    TransTableCaps, TransTableAllocation,
    ::testing::Values(
        allocation_case_t{1 * MB, 1 << 20, 8192, ""},
        allocation_case_t{16 * MB, 2 << 20, 16384,
                          "info string hash table of 16 MB could not be allocated; using 2 MB\n"},
        // The 32-bit build's case: the largest Hash value asks for more than it can address.
        allocation_case_t{4096 * MB, 1 << 20, 8192,
                          "info string hash table of 4096 MB could not be allocated; using 1 MB\n"},
        // No memory at all: one bucket that needs none.
        allocation_case_t{
            1 * MB, 0, 1,
            "info string hash table of 1 MB could not be allocated; using 128 bytes\n"}));

// A table of a huge page or more starts on a huge page, so that the kernel can
// back it with huge pages; a smaller one on a cache line. Every byte asked for
// is usable (the address sanitizer build sees a short allocation).
TEST(TransTableMemory, TableStartsOnAHugePageWhenItSpansOne) {
    constexpr size_t HUGE_PAGE = size_t{2} << 20;
    const struct {
        size_t bytes;
        size_t alignment;
    } cases[] = {
        {96, 64},
        {HUGE_PAGE - 96, 64},
        {HUGE_PAGE, HUGE_PAGE},
        {HUGE_PAGE + 96, HUGE_PAGE},
        {3 * HUGE_PAGE + 3 * 96, HUGE_PAGE},
    };
    for (const auto& c : cases) {
        void* memory = allocate_transposition_memory(c.bytes);
        ASSERT_NE(memory, nullptr) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % c.alignment, 0u) << c.bytes;
        static_cast<unsigned char*>(memory)[0] = 1;
        static_cast<unsigned char*>(memory)[c.bytes - 1] = 1;
        std::free(memory);
    }
}

}  // namespace
