// Pawn structure, cached per pawn configuration, and the passed-pawn and
// storm terms that also depend on the kings and pieces.
#pragma once

#include "common.h"
#include "eval_material.h"
#include "eval_params.h"
#include "eval_trace.h"
#include "position.h"

constexpr int MAX_PASSED_PAWNS = 8;

// Over-aligned for the same entry size in the 32-bit and the 64-bit build.
// The fields nearly every evaluation reads come first, 64 bytes of them, and
// the squares are bytes, so that an entry is 112 bytes rather than 168: a
// probe touches fewer cache lines, and a megabyte holds twice as many entries.
struct alignas(8) pawn_data_t {
    uint64_t key;
    // Set once the entry is computed. A position without pawns has a pawn key
    // of 0, so the key alone cannot tell its entry from an empty slot.
    uint32_t occupied;
    int16_t num_passed[2];
    score_t score[2];  // each from its own colour's point of view
    bitboard_t pawn_bits[2];
    bitboard_t outposts[2];  // squares no enemy pawn can ever attack
    // Read only while the kings stand on opposite wings.
    int32_t kingside_storm[2];
    int32_t queenside_storm[2];
    int8_t passed[2][MAX_PASSED_PAWNS];  // 0x88 squares, by increasing square index
    bitboard_t passed_bits[2];
};

// Each search thread has a table of its own, in its evaluation caches.
using pawn_table_t = cache_table_t<pawn_data_t>;
void init_pawn_table(pawn_table_t* table, uint64_t max_bytes);
// The entry of the position's pawns; a miss computes it with `params`, the
// weights the table's entries were all computed with.
const pawn_data_t* get_pawn_data(pawn_table_t* table, const position_t* pos,
                                 const eval_params_t* params);
// From the side to move's point of view; stores the entry in *pd_out when given.
score_t pawn_score(pawn_table_t* table, const position_t* pos, const pawn_data_t** pd_out,
                   const eval_params_t* params);
// The same score computed afresh into *pd (no table), counting the weights.
score_t trace_pawn_score(pawn_data_t* pd, const position_t* pos, eval_tracer_t* tracer);
void print_pawn_table_stats(const pawn_table_t* table);
