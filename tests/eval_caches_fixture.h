// Evaluation caches for the tests that evaluate positions in-process, sized
// as a search thread's at start-up.
#pragma once

#include "eval_cache.h"
#include "eval_pawns.h"

inline eval_caches_t* test_caches() {
    static eval_caches_t caches;
    static bool sized = false;
    if (!sized) {
        init_pawn_table(&caches.pawns, 1048576);
        init_material_table(&caches.material, MATERIAL_TABLE_BYTES);
        init_eval_cache(&caches.scores, EVAL_CACHE_BYTES);
        sized = true;
    }
    return &caches;
}
