// Piece activity: mobility, knight and bishop outposts, rooks on open files,
// rooks and queens on the seventh rank.
#pragma once

#include "common.h"
#include "eval_pawns.h"
#include "position.h"

// From the side to move's point of view; `pd` is the position's pawn entry.
score_t pieces_score(const position_t* pos, const pawn_data_t* pd);
