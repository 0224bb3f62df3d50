// Move generation: captures, quiet moves, evasions and quiet checks in a fixed
// order, and the legal move list built from them.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

constexpr int MAX_MOVES = 256;

int generate_piece_captures(position_t* pos, move_t* moves);
int generate_pseudo_quiet_moves(position_t* pos, move_t* moves);
int generate_evasions(position_t* pos, move_t* moves);
int generate_quiet_checks(position_t* pos, move_t* moves);
int generate_pseudo_moves(position_t* pos, move_t* moves);
int generate_quiescence_moves(position_t* pos, move_t* moves, bool generate_checks);
int generate_legal_moves(position_t* pos, move_t* moves);
// How many legal moves the position has, without listing them in any order.
int count_legal_moves(position_t* pos);
