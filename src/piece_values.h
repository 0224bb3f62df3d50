// The piece values and the piece-square tables: the evaluation's first terms,
// which the position keeps as running sums while pieces move.
#pragma once

#include "common.h"
#include "eval_params.h"

constexpr int KING_VALUE = 20000;

// The classic piece values, whatever weights the evaluation uses: the
// exchange evaluation, the search's margins and the material sums of the
// position (the cannot-win rule's test) read them.
extern const int material_values[16];
extern const int eg_material_values[16];
// [0] midgame, [1] endgame; each [piece code][0x88 square]: the positional
// value plus the piece value of the weights it was last filled from. The
// position's piece-square sums add these up, so they are refilled only while
// no search runs, and every position kept is then summed again
// (refresh_piece_square_eval).
extern int piece_square_values[2][16][128];

// Fills piece_square_values from `params` (at start-up, and when the
// evaluation's weights change).
void init_piece_values(const eval_params_t* params);
// The weights piece_square_values was last filled from.
const eval_params_t* piece_values_params();
