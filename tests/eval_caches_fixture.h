// Evaluation caches for the tests that evaluate positions in-process, sized
// as a search thread's at start-up, and the switch of their weights.
#pragma once

#include "eval_cache.h"
#include "eval_material.h"
#include "eval_params.h"
#include "eval_pawns.h"
#include "position.h"

inline void size_test_caches(eval_caches_t* caches) {
    init_pawn_table(&caches->pawns, 1048576);
    init_material_table(&caches->material, MATERIAL_TABLE_BYTES);
    init_eval_cache(&caches->scores, EVAL_CACHE_BYTES);
}

inline eval_caches_t* test_caches() {
    static eval_caches_t caches;
    static bool sized = false;
    if (!sized) {
        size_test_caches(&caches);
        sized = true;
    }
    return &caches;
}

// Makes `params` the weights of `caches` and of the process's tables
// (piece-square and derived), so that positions set afterwards are summed
// with them; the caches are emptied when their weights change.
inline void use_caches_eval_params(eval_caches_t* caches, const eval_params_t* params) {
    position_t scratch;
    set_position(&scratch, START_FEN);
    use_eval_params(caches, &scratch, params);
}

// The same for the shared caches.
inline void use_test_eval_params(const eval_params_t* params) {
    use_caches_eval_params(test_caches(), params);
}

// The weights `params` while it lives, the default ones after: for tests
// whose values were worked out by hand with one set (the classic one), as a
// member of their fixture or a local at the top of the test. Positions must
// be set while it lives.
class test_eval_params_t {
public:
    explicit test_eval_params_t(const eval_params_t* params) { use_test_eval_params(params); }
    ~test_eval_params_t() { use_test_eval_params(&DEFAULT_EVAL_PARAMS); }
    test_eval_params_t(const test_eval_params_t&) = delete;
    test_eval_params_t& operator=(const test_eval_params_t&) = delete;
};

// Caches of a test's own, so that the shared ones keep their weights; on the
// way out the process's tables are put back to the default weights whatever
// the test switched them to.
struct own_eval_caches_t {
    eval_caches_t caches;
    own_eval_caches_t() { size_test_caches(&caches); }
    ~own_eval_caches_t() {
        use_caches_eval_params(&caches, &DEFAULT_EVAL_PARAMS);
        release_eval_caches(&caches);
    }
    own_eval_caches_t(const own_eval_caches_t&) = delete;
    own_eval_caches_t& operator=(const own_eval_caches_t&) = delete;
};
