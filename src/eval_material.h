// Material table: game phase, drawish-material scale factors and imbalance,
// cached per material signature.
#pragma once

#include <cstddef>

#include "cache_table.h"
#include "common.h"
#include "eval_params.h"
#include "eval_trace.h"
#include "position.h"

// Endgame classes of a material signature.
enum : int32_t {
    EG_NONE = 0,
    EG_WIN = 1,   // the strong side can force mate, the other side cannot win
    EG_DRAW = 2,  // dead draw
    EG_KBNK = 3,  // king, bishop and knight against a bare king
    EG_KPK = 4,   // king and one pawn against a bare king
};

// Over-aligned so that the entry, and so the number of entries fitted to a
// byte budget, is the same in the 32-bit build (where a 64-bit field alone
// aligns to 4) as in the 64-bit one.
struct alignas(8) material_data_t {
    uint64_t key;  // 0 marks an empty slot
    int32_t eg_type;
    int32_t phase;     // 24 with the initial set of pieces, 0 with kings and pawns
    int32_t scale[2];  // out of 1024, applied when that colour is ahead
    score_t score;     // imbalance, from White's point of view
    int32_t strong_side;
};

// Each search thread has a table of its own, in its evaluation caches.
using material_table_t = cache_table_t<material_data_t>;
void init_material_table(material_table_t* table, uint64_t max_bytes);
// The entry of the position's signature; a miss computes it with `params`,
// the weights the table's entries were all computed with.
const material_data_t* get_material_data(material_table_t* table, const position_t* pos,
                                         const eval_params_t* params);
// Computes an entry afresh (the table's key aside), counting the weights
// when TRACE.
template <bool TRACE>
void compute_material_data(material_data_t* md, const position_t* pos, const eval_params_t& p,
                           eval_tracer_t* tracer);
void print_material_table_stats(const material_table_t* table);
