// The evaluation cache: a table of final scores by full position key, in
// front of the full evaluation.
#include "eval_cache.h"

#include "eval.h"
#include "eval_derived.h"
#include "piece_values.h"

static_assert(sizeof(eval_cache_entry_t) == 16, "the eval cache is sized in entries of 16 bytes");

void init_eval_cache(eval_cache_t* cache, uint64_t max_bytes) {
    resize_cache_table(cache, "eval", max_bytes);
}

void clear_eval_caches(eval_caches_t* caches) {
    clear_cache_table(&caches->pawns);
    clear_cache_table(&caches->material);
    clear_cache_table(&caches->scores);
}

// Weights are told apart by address, not content, so values changed in place behind the same
// pointer do not trigger a rebuild or a clear.
void use_eval_params(eval_caches_t* caches, position_t* pos, const eval_params_t* params) {
    if (piece_values_params() != params) init_piece_values(params);
    if (eval_derived_params() != params) init_eval_derived(params);
    if (caches->params != params) {
        // Score entries are keyed by position alone; any left from other weights would still match
        // and return their scores.
        clear_eval_caches(caches);
        caches->params = params;
    }
    // Done even when nothing above changed, since this position's sums may have been made with
    // other weights.
    refresh_piece_square_eval(pos);
}

void release_eval_caches(eval_caches_t* caches) {
    release_cache_table(&caches->pawns);
    release_cache_table(&caches->material);
    release_cache_table(&caches->scores);
}

bool probe_eval(const eval_cache_t* cache, uint64_t key, int32_t* score) {
    const eval_cache_entry_t* entry = cache->slot(key);
    const uint64_t data = entry->data;
    // Undoing the XOR gives the key back only if both words belong to the same store. The filled
    // bit is tested too, because an all-zero entry would otherwise match key 0.
    if ((entry->lock ^ data) != key || !(data & EVAL_CACHE_FILLED)) return false;
    *score = static_cast<int32_t>(static_cast<uint32_t>(data));
    return true;
}

void store_eval(eval_cache_t* cache, uint64_t key, int32_t score) {
    eval_cache_entry_t* entry = cache->slot(key);
    // The slot is overwritten whatever key it holds; replacing the same key also counts as an
    // eviction.
    if (entry->data & EVAL_CACHE_FILLED) {
        ++cache->stats.evictions;
    } else {
        ++cache->stats.misses;
        ++cache->stats.filled;
    }
    // Going through uint32_t keeps a negative score out of the upper half: -1 becomes 0xffffffff,
    // not 64 set bits.
    const uint64_t data = EVAL_CACHE_FILLED | static_cast<uint32_t>(score);
    entry->data = data;
    entry->lock = key ^ data;
}

int32_t cached_eval(eval_caches_t* caches, const position_t* pos) {
    int32_t score;
    if (probe_eval(&caches->scores, pos->hash, &score)) {
        ++caches->scores.stats.hits;
        return score;
    }
    eval_data_t ed;
    score = full_eval(caches, pos, &ed);
    store_eval(&caches->scores, pos->hash, score);
    return score;
}

void print_eval_cache_stats(const eval_cache_t* cache) {
    print_cache_stats("eval hash", cache->count, &cache->stats);
}
