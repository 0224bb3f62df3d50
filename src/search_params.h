// The search's tunable numbers in one record: every margin, reduction, move
// count and extension the search reads. The classic set is the search as it
// was first designed, with every later technique off; the default set is the
// search the engine plays. Depths are in plies, scores in centipawns.
#pragma once

#include "common.h"
#include "settings.h"

struct search_params_t {
    // Iterations and the root.
    int aspiration_min_depth;     // first iteration searched with a window around the last score
    int aspiration_low[3];        // window below the last score, by failures so far
    int aspiration_high[3];       // window above the last score, by failures so far
    int root_lmr_min_moves;       // root moves searched before the late ones may be reduced

    // Extensions.
    float check_extension;         // a move that gives check
    float single_reply_extension;  // the only legal move out of check
    float seventh_extension;       // a pawn move to the seventh rank

    // Null move and razoring.
    int null_move_margin;           // null move tried when eval + margin >= beta
    float null_reduction_base;      // reduction = base + (depth + offset) * per_depth + x
    float null_reduction_offset;    // ... where x grows with eval - beta
    float null_reduction_per_depth;
    float null_eval_scale;          // x = (eval - beta) * scale below beta
    float null_eval_bonus;          // x at and above beta
    float null_verify_reduction;    // depth taken off the verification search
    int razor_margin[4];            // razoring below beta - margin, by depth
    int razor_verify_margin[4];     // the quiescence test's beta below beta, by depth

    // Internal iterative deepening.
    float iid_min_depth;  // deeper nodes without a table move run a shallower search first
    int iid_margin;       // ... when beta - eval is at most this

    // Pruning of quiet moves at shallow non-PV nodes.
    float prune_max_depth;         // deepest node whose late quiet moves may be pruned
    float history_prune_depth;     // deepest node pruned by the history's failure count
    int futility_base;             // move pruned when beta + per_move * n > eval + base + margin(depth)
    int futility_per_move;
    float futility_linear;         // margin(depth) = linear * depth + quadratic * depth^2
    float futility_quadratic;

    // Late move reductions.
    int lmr_min_moves_pv;     // moves searched in full at a PV node before any is reduced
    int lmr_min_moves_nonpv;  // the same at a null-window node

    // Quiescence.
    int delta_margin;        // a capture skipped when eval + margin + victim < best
    int quiet_check_margin;  // checks generated when eval + margin >= best

    // The static score: the full evaluation rather than material and placement.
    bool full_static_eval;

    // Reverse futility pruning: a null-window node whose static score beats
    // beta by a margin that grows with depth returns that score.
    bool reverse_futility;
    int reverse_futility_depth;   // deepest node it applies to
    int reverse_futility_margin;  // margin per ply of depth (one ply less when improving)

    // Move-count, futility and exchange pruning of the late moves of a node.
    bool late_move_pruning;
    int lmp_depth;                // deepest node whose late quiet moves are skipped by count
    int lmp_base;                 // quiet moves kept: (base + depth^2) / (2 - improving)
    int quiet_futility_depth;     // deepest node whose quiet moves are skipped by futility
    int quiet_futility_base;      // quiet move skipped when eval + base + per_depth * depth <= alpha
    int quiet_futility_per_depth;
    int see_quiet_depth;          // deepest node whose quiet moves are skipped by the exchange
    int see_quiet_margin;         // quiet move skipped when its exchange < -margin * depth^2
    int see_capture_depth;        // deepest node whose captures are skipped by the exchange
    int see_capture_margin;       // capture skipped when its exchange < -margin * depth
};

extern const search_params_t CLASSIC_SEARCH_PARAMS;
extern const search_params_t DEFAULT_SEARCH_PARAMS;

// The set a search with these settings plays: the classic one with "Classic"
// on, and with a limited strength, whose levels were measured on it.
inline const search_params_t* search_params_for(const options_t& settings) {
    return settings.classic || settings.limit_strength ? &CLASSIC_SEARCH_PARAMS
                                                       : &DEFAULT_SEARCH_PARAMS;
}
