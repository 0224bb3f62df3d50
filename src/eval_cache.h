// The evaluation cache: the final score of positions already evaluated, by
// their full 64-bit key, so that a position the search reaches again (a fifth
// of all evaluations in a search) is not evaluated twice. And the record of
// the caches one search thread's evaluation reads and fills.
#pragma once

#include "cache_table.h"
#include "common.h"
#include "eval_material.h"
#include "eval_params.h"
#include "eval_pawns.h"
#include "position.h"

// The score depends on the position alone (no bounds, no search state, no
// option), so a cached score is the score full_eval would give. An entry
// stores its key XOR-ed with its data: a slot written half by one writer and
// half by another, or holding another position of the same index, fails the
// check and reads as a miss.
// Over-aligned for the same entry size in the 32-bit and the 64-bit build.
struct alignas(8) eval_cache_entry_t {
    uint64_t lock;  // key ^ data
    uint64_t data;  // EVAL_CACHE_FILLED | the score as 32 bits
};

// Set in every written entry, so that a zeroed slot never matches, not even
// a position whose key is 0.
constexpr uint64_t EVAL_CACHE_FILLED = uint64_t{1} << 32;

// 128 KB: small enough to stay in the processor's second-level cache, where
// a lookup that follows a move costs little; a megabyte finds more scores
// (19% of lookups against 11% in a depth-12 search of an opening) but mostly
// waits for main memory.
constexpr uint64_t EVAL_CACHE_BYTES = 131072;
// The material table's size, fixed.
constexpr uint64_t MATERIAL_TABLE_BYTES = 4194304;

using eval_cache_t = cache_table_t<eval_cache_entry_t>;

// Each search thread has its own caches, so that no two threads write one
// slot; a search thread left with a one-entry stand-in does not search.
struct eval_caches_t {
    pawn_table_t pawns;
    material_table_t material;
    eval_cache_t scores;
    // The weights every entry of the three was computed with, and the
    // evaluation with these caches uses (use_eval_params changes them).
    const eval_params_t* params = &DEFAULT_EVAL_PARAMS;
};

// A new, empty score cache for the byte budget.
void init_eval_cache(eval_cache_t* cache, uint64_t max_bytes);
// Empties all three tables, their sizes kept.
void clear_eval_caches(eval_caches_t* caches);
// Makes `params` the weights of the evaluations with `caches` and of `pos`:
// fills the piece-square table and the derived tables (eval_derived.h) from
// them when they were filled from others, empties the caches when they hold
// values of other weights, and sums the position's piece-square values
// again. Only while no search runs: the tables are the process's.
void use_eval_params(eval_caches_t* caches, position_t* pos, const eval_params_t* params);
// Frees all three tables (a helper thread's, as the thread ends).
void release_eval_caches(eval_caches_t* caches);

// The full evaluation of `pos` from the side to move's point of view, as
// full_eval returns it, read from the score cache when the position is there.
int32_t cached_eval(eval_caches_t* caches, const position_t* pos);
// Starts loading the position's entry, for a lookup that follows shortly.
inline void prefetch_eval(const eval_caches_t* caches, uint64_t key) {
    __builtin_prefetch(caches->scores.slot(key));
}

// Stores `score` as the evaluation of the position with key `key`: for the
// cache itself and for tests that write an entry on purpose.
void store_eval(eval_cache_t* cache, uint64_t key, int32_t score);
// Whether the cache holds position `key`; then *score is its evaluation.
bool probe_eval(const eval_cache_t* cache, uint64_t key, int32_t* score);

void print_eval_cache_stats(const eval_cache_t* cache);
