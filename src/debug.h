// Self-checks of the board representation for tests and debugging; each stops
// the program through the fatal assertion when its invariant does not hold.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

void _check_board_validity(const position_t* pos);
void _check_move_validity(const position_t* pos, move_t move);
void _check_position_hash(const position_t* pos);
void _check_pseudo_move_legality(position_t* pos, move_t move);
void _check_line(position_t* pos, move_t* moves);
