// The evaluation cache: a table of final scores by full position key, in
// front of the full evaluation.
#include "eval_cache.h"

#include <cstdlib>
#include <cstring>

#include "eval.h"

namespace {

static_assert(sizeof(eval_cache_entry_t) == 16, "the eval cache is sized in entries of 16 bytes");

// Stands in for the table until it is allocated, and when no allocation
// succeeds, so that a lookup always has a slot. Each search thread has its own
// table; the stand-in is shared, and a helper thread left with it does not
// search (search_threads).
eval_cache_entry_t fallback_entry;
thread_local eval_cache_entry_t* eval_cache = &fallback_entry;
thread_local uint64_t num_eval_entries = 1;
thread_local cache_stats_t eval_stats;

// The entry count is a power of two: the mask is the remainder.
inline eval_cache_entry_t* slot_of(uint64_t key) {
    return &eval_cache[key & (num_eval_entries - 1)];
}

}  // namespace

void init_eval_cache(uint64_t max_bytes) {
    SKV_ASSERT_MSG(max_bytes >= 1024, "max_bytes >= 1024");
    if (eval_cache != &fallback_entry) std::free(eval_cache);
    void* table =
        allocate_cache_table("eval", max_bytes, sizeof(eval_cache_entry_t), &num_eval_entries);
    eval_cache = table ? static_cast<eval_cache_entry_t*>(table) : &fallback_entry;
    clear_eval_cache();
}

void release_eval_cache() {
    if (eval_cache != &fallback_entry) std::free(eval_cache);
    eval_cache = &fallback_entry;
    num_eval_entries = 1;
}

void clear_eval_cache() {
    std::memset(static_cast<void*>(eval_cache), 0,
                static_cast<size_t>(num_eval_entries) * sizeof(eval_cache_entry_t));
    eval_stats = cache_stats_t{};
}

bool probe_eval(uint64_t key, int32_t* score) {
    const eval_cache_entry_t* entry = slot_of(key);
    const uint64_t data = entry->data;
    if ((entry->lock ^ data) != key || !(data & EVAL_CACHE_FILLED)) return false;
    *score = static_cast<int32_t>(static_cast<uint32_t>(data));
    return true;
}

void prefetch_eval(uint64_t key) { __builtin_prefetch(slot_of(key)); }

void store_eval(uint64_t key, int32_t score) {
    eval_cache_entry_t* entry = slot_of(key);
    if (entry->data & EVAL_CACHE_FILLED) {
        ++eval_stats.evictions;
    } else {
        ++eval_stats.misses;
        ++eval_stats.filled;
    }
    const uint64_t data = EVAL_CACHE_FILLED | static_cast<uint32_t>(score);
    entry->data = data;
    entry->lock = key ^ data;
}

int32_t cached_eval(const position_t* pos) {
    int32_t score;
    if (probe_eval(pos->hash, &score)) {
        ++eval_stats.hits;
        return score;
    }
    eval_data_t ed;
    score = full_eval(pos, &ed);
    store_eval(pos->hash, score);
    return score;
}

uint64_t eval_cache_entries() { return num_eval_entries; }

const cache_stats_t* eval_cache_stats() { return &eval_stats; }

void print_eval_cache_stats() { print_cache_stats("eval", num_eval_entries, &eval_stats); }
