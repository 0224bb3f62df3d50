// The piece values and the piece-square tables: the evaluation's first terms,
// which the position keeps as running sums while pieces move.
#pragma once

#include "common.h"

extern const int material_values[16];
extern const int eg_material_values[16];
// [0] midgame, [1] endgame; each [piece code][0x88 square]. After
// init_piece_values every entry holds the positional value plus the piece value.
extern int piece_square_values[2][16][128];

void init_piece_values();
