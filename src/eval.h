// The static evaluation: the driver that adds the terms up (piece values and
// piece-square tables from piece_values), blends them by game phase and
// scales drawish material.
#pragma once

#include "common.h"
#include "eval_cache.h"
#include "eval_material.h"
#include "eval_params.h"
#include "eval_pawns.h"
#include "eval_trace.h"
#include "piece_values.h"
#include "position.h"

// The table entries a full evaluation used; they belong to their tables and
// stay valid until a later lookup overwrites the slot.
struct eval_data_t {
    const pawn_data_t* pd;
    const material_data_t* md;
};

// Scores are centipawns from the side to move's point of view, with the
// weights caches->params, which the position's piece-square sums must have
// been made with (use_eval_params).
int32_t full_eval(eval_caches_t* caches, const position_t* pos, eval_data_t* ed);
// Material entry and piece-square sums only: cheap enough for pruning.
int32_t simple_eval(eval_caches_t* caches, const position_t* pos);
bool is_draw(const position_t* pos);
score_t pattern_score(const position_t* pos, const eval_params_t* params);
score_t safety_score(const position_t* pos, const eval_params_t* params);

// Adds the tempo to a sum of terms, blends it by the entry's phase, scales it
// by the factor of the side ahead and applies the cannot-win rule.
int32_t final_score(const position_t* pos, const material_data_t* md, score_t total,
                    const eval_params_t* params);

// The evaluation of `pos` with the weights `params` as a linear function of
// them (eval_trace.h), computed afresh without any cache or table (the
// piece-square values too come from `params`); trace->eval is the score
// full_eval gives with these weights.
bool trace_eval(const position_t* pos, const eval_params_t* params, eval_trace_t* trace);
// The score a trace gives with the weights `params`: the evaluation itself
// when they are the trace's own.
int score_from_trace(const eval_trace_t* trace, const eval_params_t* params);

// Prints the FEN, the key and the board, then the evaluation report; each
// line behind "info string " when `as_info`.
void print_board(eval_caches_t* caches, position_t* pos, bool as_info);
// Prints the running total after each term, each line behind `prefix` (the
// "info string " of a report an interface reads), and returns the final score
// it printed.
int32_t report_eval(eval_caches_t* caches, const position_t* pos, const char* prefix = "");
// Stops the program when the colour-mirrored position does not evaluate to
// `score`, the full evaluation of `pos`.
void _check_eval_symmetry(eval_caches_t* caches, const position_t* pos, int32_t score);
void flip_position(position_t* dst, const position_t* src);
