// The evaluation cache: a table of final scores by full position key, in
// front of the full evaluation.
#include "eval_cache.h"

#include <cstdlib>
#include <cstring>

#include "eval.h"

namespace {

static_assert(sizeof(eval_cache_entry_t) == 16, "the eval cache is sized in entries of 16 bytes");

// Each search thread has its own table (search_threads sizes the helpers').
constinit thread_local cache_table_t<eval_cache_entry_t> eval_cache;

}  // namespace

void init_eval_cache(uint64_t max_bytes) { resize_cache_table(&eval_cache, "eval", max_bytes); }

void release_eval_cache() { release_cache_table(&eval_cache); }

void clear_eval_cache() { clear_cache_table(&eval_cache); }

bool probe_eval(uint64_t key, int32_t* score) {
    const eval_cache_entry_t* entry = eval_cache.slot(key);
    const uint64_t data = entry->data;
    if ((entry->lock ^ data) != key || !(data & EVAL_CACHE_FILLED)) return false;
    *score = static_cast<int32_t>(static_cast<uint32_t>(data));
    return true;
}

void prefetch_eval(uint64_t key) { __builtin_prefetch(eval_cache.slot(key)); }

void store_eval(uint64_t key, int32_t score) {
    eval_cache_entry_t* entry = eval_cache.slot(key);
    if (entry->data & EVAL_CACHE_FILLED) {
        ++eval_cache.stats.evictions;
    } else {
        ++eval_cache.stats.misses;
        ++eval_cache.stats.filled;
    }
    const uint64_t data = EVAL_CACHE_FILLED | static_cast<uint32_t>(score);
    entry->data = data;
    entry->lock = key ^ data;
}

int32_t cached_eval(const position_t* pos) {
    int32_t score;
    if (probe_eval(pos->hash, &score)) {
        ++eval_cache.stats.hits;
        return score;
    }
    eval_data_t ed;
    score = full_eval(pos, &ed);
    store_eval(pos->hash, score);
    return score;
}

uint64_t eval_cache_entries() { return eval_cache.count; }

const cache_stats_t* eval_cache_stats() { return &eval_cache.stats; }

void print_eval_cache_stats() {
    print_cache_stats("eval hash", eval_cache.count, &eval_cache.stats);
}
