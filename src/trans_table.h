// The transposition table: for positions met in the search, the best move found,
// the depth and score of that search and whether the score is exact or a bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "position.h"
#include "score.h"

// Bound types (the two low bits of `flags`) and the null-move mate threat bit.
constexpr int SCORE_LOWERBOUND = 1;  // failed high: the true score is at least `score`
constexpr int SCORE_UPPERBOUND = 2;  // failed low: the true score is at most `score`
constexpr int SCORE_EXACT = 3;
constexpr int MATE_THREAT = 4;  // passing would get the side to move mated

// An entry as a probe returns it. Aligned to 8 so that the 32-bit build, which
// aligns 64-bit fields to 4, lays entries out alike.
struct alignas(8) transposition_entry_t {
    uint64_t key;  // the position's full hash; 0 marks an empty slot
    move_t move;
    int16_t depth;  // whole plies; quiescence stores 0 or less
    int16_t score;  // from the side to move at this position, mates counted from here
    uint8_t age;    // generation in which the entry was written or last found
    uint8_t flags;
};

// An entry as the table holds it, in three words that every search thread
// reads and writes with relaxed atomic accesses and no lock: words[0] is the
// key, words[1] the move, flags, depth and score, and words[2] the age with a
// check, the key XOR words[1]. A slot that two threads wrote at once, or that
// was read while another wrote it, fails the check, so a torn entry is never
// found. The age is left out of the check: it only steers replacement, and a
// hit refreshes it alone.
struct alignas(8) stored_transposition_entry_t {
    uint64_t words[3];
};

// The depths an entry holds (14 bits): far beyond any search's.
constexpr int TRANSPOSITION_DEPTH_MIN = -8192;
constexpr int TRANSPOSITION_DEPTH_MAX = 8191;

// Four entries of a bucket side by side: a probe or a store reads one bucket.
constexpr int TRANSPOSITION_BUCKET_ENTRIES = 4;
struct transposition_bucket_t {
    stored_transposition_entry_t entries[TRANSPOSITION_BUCKET_ENTRIES];
};

// The fields take 18 bytes and the alignment rounds an entry up to 24, so a
// bucket is the 96 bytes that the sizing counts.
constexpr uint64_t TRANSPOSITION_BUCKET_BYTES = 96;
static_assert(sizeof(transposition_entry_t) == 24, "a transposition entry is 24 bytes");
static_assert(sizeof(stored_transposition_entry_t) == 24, "a stored entry is 24 bytes");
static_assert(sizeof(transposition_bucket_t) == TRANSPOSITION_BUCKET_BYTES,
              "a transposition bucket is 96 bytes");

// Number of buckets for a byte budget: the largest power of two (at least 2)
// whose buckets fit the budget.
uint64_t transposition_buckets_for(uint64_t max_bytes);

// Sizes, allocates and clears the table; generation 0. When the memory cannot be
// had, the bucket count is halved until it can (down to one bucket), and an
// "info string" line says so. A new or cleared table and a new generation
// start the statistics afresh: the counts handed in and the own counts of
// `main_user`, the user whose counts the statistics line reads with them.
struct transposition_user_t;
void init_transposition_table(uint64_t max_bytes, transposition_user_t* main_user);
void clear_transposition_table(transposition_user_t* main_user);
void set_transposition_age(int age, transposition_user_t* main_user);
void increment_transposition_age(transposition_user_t* main_user);

// The search counts a mate in plies from the root, the table in plies from the
// stored position: the same position met at another distance from the root, in
// this search or a later one, must read the mate that is true from there.
// Tablebase wins and losses just below the mate range are counted from the
// root as mates are, so they are stored the same way.
constexpr inline bool is_distance_score(int score) {
    return abs_int(score) > MATE_VALUE - 2 * MAX_SEARCH_PLY && abs_int(score) <= MATE_VALUE;
}
constexpr inline int score_to_transposition(int score, int ply) {
    if (!is_distance_score(score)) return score;
    const int stored = score > 0 ? score + ply : score - ply;
    return stored > MATE_VALUE ? MATE_VALUE : (stored < -MATE_VALUE ? -MATE_VALUE : stored);
}
constexpr inline int score_from_transposition(int score, int ply) {
    if (!is_distance_score(score)) return score;
    return score > 0 ? score - ply : score + ply;
}

// The counts of probes and stores that the statistics line shows.
struct transposition_counts_t {
    uint64_t misses;
    uint64_t hits;
    uint64_t filled;
    uint64_t evictions;
    uint64_t alpha_stores;  // upper bounds
    uint64_t beta_stores;   // lower bounds
    uint64_t exact_stores;
};

// What one search thread keeps of its own use of the shared table: its
// counts, which it hands in from time to time (flush_transposition_counts),
// and its copy of the entry its last probe found.
struct transposition_user_t {
    transposition_counts_t counts;
    transposition_entry_t found;
};

// The entry of the position, or nullptr. A hit makes the entry current. Its
// score is read through score_from_transposition. The entry is the user's own
// copy of the slot, good until the user's next probe: other threads may
// overwrite the slot at any time.
const transposition_entry_t* get_transposition(transposition_user_t* user, const position_t* pos);
// The same entry for a report after the search: it leaves the table exactly as
// the search left it (no age made current, no probe counted), so that what is
// printed never steers what a later search replaces.
const transposition_entry_t* peek_transposition(transposition_user_t* user, const position_t* pos);
// The bucket that holds the key's entries (its address, for layout checks).
const transposition_bucket_t* get_transposition_bucket(uint64_t key);
// Starts loading the position's bucket, for a probe that follows after some
// other work: the load of a bucket is mostly a cache miss.
void prefetch_transposition(const position_t* pos);
// The same for a key not yet the position's: the one a move will give it.
void prefetch_transposition(uint64_t key);
// score is seen from the root at distance ply, as the search returns it.
void put_transposition(transposition_user_t* user, const position_t* pos, move_t move, int depth,
                       int score, int score_type, bool mate_threat, int ply);
// Stores a principal variation (ending with NO_MOVE) from pos, the root, down,
// each position with the score and bound seen from its own side to move; pos is
// left unchanged.
void put_transposition_line(transposition_user_t* user, position_t* pos, const move_t* pv,
                            int depth, int score, int score_type);

// 0..1000: slots written in the current generation, per mille, by the
// counts handed in and those of the main thread's user.
int get_hashfull(const transposition_user_t* main_user);
// A helper thread hands its counts of probes and stores to the statistics
// that the main thread prints (and get_hashfull reads).
void flush_transposition_counts(transposition_user_t* user);
// The statistics line: the counts handed in with the main thread's own.
void print_transposition_stats(const transposition_user_t* main_user);
uint64_t get_num_transposition_buckets();

// Where the table's memory comes from: 64-byte aligned memory that std::free
// releases, or nullptr when there is none. Tests put in an allocator that fails
// above a size, to exercise the fallback without exhausting the machine.
using transposition_allocator_t = void* (*)(size_t bytes);
void* allocate_transposition_memory(size_t bytes);                     // the default allocator
void set_transposition_allocator(transposition_allocator_t allocate);  // nullptr: the default
