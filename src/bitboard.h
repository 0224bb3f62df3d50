// Square masks (bit i is the square of index rank * 8 + file) for the pawn
// structure evaluation.
#pragma once

#include "common.h"

extern const bitboard_t rank_mask[8];
extern const bitboard_t file_mask[8];
extern const bitboard_t neighbor_file_mask[8];
extern bitboard_t set_mask[64];
extern bitboard_t clear_mask[64];
extern bitboard_t in_front_mask[2][64];
extern bitboard_t passed_mask[2][64];
extern bitboard_t outpost_mask[2][64];

void init_bitboards();
