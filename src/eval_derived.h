// Tables worked out from the evaluation's weights, for the terms that would
// otherwise combine several weights on every evaluation: the storm shares,
// the shield values by square and piece code, the king attack weights by
// piece code, the queen's mobility by count.
#pragma once

#include "common.h"
#include "eval_params.h"

// A queen reaches at most 27 squares.
constexpr int QUEEN_MOBILITY_COUNTS = 28;

struct eval_derived_t {
    // A pawn's share of a storm: [2 * lever + open file][relative rank][file]
    // [wing], wing 0 the king side; the two wings side by side, as every pawn
    // adds to both.
    int storm_share[4][8][8][2];
    // What a man in front of a king of colour [c] on the shield's square
    // [slot] (as shield_square orders them) adds to its shelter, by piece
    // code: for c's pawns to queens their shield_piece weight times the
    // square's weight; the other colour's men, kings, empty and off-board
    // squares nothing.
    int shield_value[2][8][17];
    // What a piece reaching the enemy king's ring adds to the attack, by
    // piece code (either colour): knights to queens their king_attack_weight.
    int king_attack_weight[16];
    // A queen's mobility term by the squares it reaches, [phase][count]:
    // queen_mobility_base plus queen_mobility per square.
    int queen_mobility[2][QUEEN_MOBILITY_COUNTS];
};

// Works out the tables of `params` into *derived.
void make_eval_derived(const eval_params_t* params, eval_derived_t* derived);

// The tables of the weights in use, which the evaluation of every search
// thread reads: filled at start-up and when the weights change, only while no
// search runs (use_eval_params), like the piece-square table.
extern eval_derived_t eval_derived;
void init_eval_derived(const eval_params_t* params);
// The weights eval_derived was last filled from.
const eval_params_t* eval_derived_params();
// Whether eval_derived holds the tables of `params`: filled from that record
// or from one with the same weights.
bool eval_derived_matches(const eval_params_t* params);
