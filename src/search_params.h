// The search's tunable numbers in one record: every margin, reduction, move
// count and extension the search reads. The classic set is the search as it
// was first designed, with every later technique off; the default set is the
// search the engine plays. Depths are in plies, scores in centipawns.
#pragma once

#include "common.h"
#include "settings.h"

struct search_params_t {
    // Iterations and the root.
    int aspiration_min_depth;    // first iteration searched with a window around the last score
    int obvious_move_margin;     // a root move is obvious when its quiescence score beats every
                                 // other one's by more than this
    int aspiration_steps;        // windows tried before the window opens on that side
    int aspiration_low[6];       // window below the last score, by failures so far
    int aspiration_high[6];      // window above the last score, by failures so far
    bool aspiration_research;    // a failed iteration is searched again at its depth
    bool aspiration_mate_opens;  // a failed iteration's mate bound opens its side of the window
    int root_lmr_min_moves;      // root moves searched before the late ones may be reduced

    // Extensions.
    float check_extension;         // a move that gives check
    float single_reply_extension;  // the only legal move out of check
    float seventh_extension;       // a pawn move to the seventh rank

    // Null move and razoring.
    int null_move_margin;         // null move tried when eval + margin >= beta
    float null_reduction_base;    // reduction = base + (depth + offset) * per_depth + x
    float null_reduction_offset;  // ... where x grows with eval - beta
    float null_reduction_per_depth;
    float null_eval_scale;        // x = (eval - beta) * scale below beta
    float null_eval_bonus;        // x at and above beta
    float null_verify_reduction;  // depth taken off the verification search
    float null_verify_min_depth;  // shallowest node whose null-move cutoff is verified (0: any
                                  // node deeper than the verification's reduction)
    bool null_move_by_depth;      // reduction = base + depth / divisor + min((eval - beta) /
    float null_depth_divisor;     //     eval_divisor, eval_cap), tried when eval + margin >= beta
    int null_eval_divisor;
    int null_eval_cap;
    float razor_max_depth;       // deepest node razored
    int razor_margin[4];         // razoring below beta - margin, by depth
    int razor_verify_margin[4];  // the quiescence test's beta below beta, by depth

    // Internal iterative deepening.
    float iid_min_depth;    // deeper nodes without a table move run a shallower search first
    int iid_margin;         // ... when beta - eval is at most this
    float iid_reduction;    // the shallower search's depth: depth - reduction, and at
    float iid_nonpv_share;  // null-window nodes at most depth * share

    // The classic pruning of quiet moves at shallow non-PV nodes.
    float prune_max_depth;      // deepest node whose late quiet moves may be pruned
    float history_prune_depth;  // deepest node pruned by the history's failure count
    int futility_base;  // move pruned when beta + per_move * n > eval + base + margin(depth)
    int futility_per_move;
    float futility_linear;  // margin(depth) = linear * depth + quadratic * depth^2
    float futility_quadratic;

    // Late move reductions.
    int lmr_min_moves_pv;     // moves searched in full at a PV node before any is reduced
    int lmr_min_moves_nonpv;  // the same at a null-window node

    // Quiescence.
    int delta_margin;        // a capture skipped when eval + margin + victim < best
    int delta_min_pieces;    // ... at null-window nodes where the side to move has this many
                             // pieces (king included) or more
    int quiet_check_margin;  // checks generated when eval + margin >= best

    // The static score: the full evaluation rather than material and placement.
    bool full_static_eval;

    // Reverse futility pruning: a null-window node whose static score beats
    // beta by a margin that grows with depth returns beta.
    bool reverse_futility;
    int reverse_futility_depth;   // deepest node it applies to
    int reverse_futility_margin;  // margin per ply of depth (one ply less when improving)

    // Move-count, futility and exchange pruning of the late moves of a node.
    bool late_move_pruning;
    int lmp_depth;             // deepest node whose late quiet moves are skipped by count
    int lmp_base;              // quiet moves kept: (base + depth^2) / (2 - improving)
    int quiet_futility_depth;  // deepest node whose quiet moves are skipped by futility
    int quiet_futility_base;   // quiet move skipped when eval + base + per_depth * depth <= alpha
    int quiet_futility_per_depth;
    int see_quiet_depth;     // deepest node whose quiet moves are skipped by the exchange
    int see_quiet_margin;    // quiet move skipped when its exchange < -margin * depth^2
    int see_capture_depth;   // deepest node whose captures are skipped by the exchange
    int see_capture_margin;  // capture skipped when its exchange < -margin * depth

    // Histories: a quiet move's by its squares, by the opponent's last move
    // and by the own move before it (continuation), the counter-move to the
    // opponent's last move, and a capture's by piece, square and victim.
    bool move_histories;
    int history_bonus_per_depth;  // a cutoff's bonus: per_depth * depth - offset, at most max
    int history_bonus_offset;
    int history_bonus_max;
    int history_pruning_depth;   // deepest node whose quiet moves are skipped by history
    int history_pruning_margin;  // ... when their history is below -margin * depth
    int capture_history_scale;   // a capture's order: its victim and mover, then history / scale

    // Singular extensions: the table's move is searched a ply deeper when
    // every other move fails low against a bound below the table's score;
    // when even that bound fails high, the node is cut (multi-cut).
    bool singular_extensions;
    int singular_min_depth;             // shallowest node that tries it
    int singular_entry_slack;           // the table's lower bound at least depth - slack deep
    int singular_margin_per_depth;      // the bound: the table's score - margin * depth
    int singular_depth_divisor;         // the test's depth: (depth - 1) / divisor
    float singular_extension;           // the extension of a singular move
    int singular_double_margin;         // a double extension when the test fails low by this much
                                        // more at a null-window node (0: never)
    float singular_double_extension;    // the extension of such a move
    int singular_double_limit;          // ... and the line has had fewer double extensions
    float singular_negative_extension;  // the table's move when not singular but its score beats
                                        // beta even so (0: none)

    // ProbCut: a null-window node whose good captures beat beta by a margin
    // in a shallower search is cut.
    bool probcut;
    int probcut_min_depth;    // shallowest node that tries it
    int probcut_entry_slack;  // not tried when a table upper bound at least depth - slack deep
                              // lies below the bound
    int probcut_margin;       // the bound: beta + margin
    float probcut_reduction;  // the plies the captures' search is shallower

    // Quiescence: a capture that wins nothing is skipped when the static
    // score lies this far below the best score or more.
    bool quiescence_exchange_futility;
    int quiescence_futility_margin;

    // The clock: the planned time scaled by the iterations in a row that
    // kept the best move and by the share of the last iteration's nodes the
    // best move took.
    bool stability_time;
    float stability_time_share;  // a new iteration starts only before share * scale of the plan
    float stability_scale[5];    // by iterations with the same best move (4 or more: the last)
    float node_share_base;       // scale *= (base - share) * factor
    float node_share_factor;
    float time_scale_min;  // the scale held to [min, max]
    float time_scale_max;

    // Late move reductions by log(depth) * log(move number), adjusted by the
    // move's history, improving and the kind of node.
    bool log_reductions;
    float lmr_base;  // reduction = base + log(depth) * log(n) / divisor
    float lmr_divisor;
    int lmr_history_divisor;  // a ply less (more) for each this much history above (below) 0
    int lmr_cut_node;         // plies more at a node expected to fail high (a cut node)
    int lmr_table_capture;    // plies more for a quiet move when the table's move is a capture

    // Internal iterative reduction, in place of internal iterative deepening:
    // a PV or cut node this deep or deeper without a table move is searched a
    // ply shallower (0: off, the deepening instead).
    int iir_min_depth;

    // The histories and corrections are kept from one search to the next of
    // a game rather than cleared as each search starts.
    bool keep_histories;

    // Correction of the static score by the pawns: the table learns, for
    // each side to move and pawn structure, how far the searches' results
    // lay from the static score, and the static score takes it in.
    bool correction_history;
    int correction_grain;       // a table value is the correction in centipawns times grain
    int correction_scale;       // an update moves the value by weight / scale of the way
    int correction_weight_max;  // weight = min(depth * depth + 1, weight_max)
    int correction_limit;       // the correction held to +-limit centipawns
};

extern const search_params_t CLASSIC_SEARCH_PARAMS;
extern const search_params_t DEFAULT_SEARCH_PARAMS;

// The set a search with these settings plays: the classic one with "Classic"
// on, and with a limited strength, whose levels were measured on it.
inline const search_params_t* search_params_for(const options_t& settings) {
    return settings.classic || settings.limit_strength ? &CLASSIC_SEARCH_PARAMS
                                                       : &DEFAULT_SEARCH_PARAMS;
}
