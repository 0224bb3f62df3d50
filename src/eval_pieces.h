// Piece activity: mobility, knight and bishop outposts, rooks on open files,
// rooks and queens on the seventh rank; and the threats, safe checks and
// passed pawns' paths, which need what every man attacks.
#pragma once

#include "common.h"
#include "eval_params.h"
#include "eval_pawns.h"
#include "eval_trace.h"
#include "position.h"

// From the side to move's point of view; `pd` is the position's pawn entry.
score_t pieces_score(const position_t* pos, const pawn_data_t* pd, const eval_params_t* params);
// The same, counting the weights of tracer->params.
score_t trace_pieces_score(const position_t* pos, const pawn_data_t* pd, eval_tracer_t* tracer);
