// The trace of an evaluation for tuning its weights: how many times each
// weight of eval_params_t was counted, per colour and phase, beside what the
// terms held fixed added. The evaluation's term functions are templates on a
// `bool TRACE`: in play TRACE is false and every count compiles away.
#pragma once

#include <vector>

#include "common.h"
#include "eval_derived.h"
#include "eval_params.h"

// The counts of one traced evaluation, filled by the term functions.
struct eval_tracer_t {
    const eval_params_t* params;
    // The tables of *params, worked out afresh: the weights traced need not
    // be the ones in use.
    eval_derived_t derived;
    // [(color * EVAL_PARAM_COUNT + index) * 2 + phase]
    std::vector<int> counts;
    // What the terms held fixed added, per colour, from that colour's view.
    score_t fixed[2];

    explicit eval_tracer_t(const eval_params_t* weights)
        : params(weights),
          derived{},
          counts(static_cast<size_t>(2 * EVAL_PARAM_COUNT * 2), 0),
          fixed{{0, 0}, {0, 0}} {
        make_eval_derived(weights, &derived);
    }

    // `weight` (a field of *params) counted `midgame` and `endgame` times for `color`.
    void add(color_t color, const int& weight, int midgame, int endgame) {
        const int index = eval_param_index(params, weight);
        SKV_ASSERT(index >= 0 && index < EVAL_PARAM_COUNT);
        const size_t at = static_cast<size_t>((color * EVAL_PARAM_COUNT + index) * 2);
        counts[at] += midgame;
        counts[at + 1] += endgame;
    }
    void add_fixed(color_t color, int midgame, int endgame) {
        fixed[color].midgame += midgame;
        fixed[color].endgame += endgame;
    }
};

// Counts a weight when tracing; nothing in play.
template <bool TRACE>
inline void trace_weight(eval_tracer_t* tracer, color_t color, const int& weight, int midgame,
                         int endgame) {
    if constexpr (TRACE) tracer->add(color, weight, midgame, endgame);
}
template <bool TRACE>
inline void trace_fixed(eval_tracer_t* tracer, color_t color, int midgame, int endgame) {
    if constexpr (TRACE) tracer->add_fixed(color, midgame, endgame);
}
// The derived tables of the weights evaluated: the tracer's own when
// tracing, those of the weights in use in play.
template <bool TRACE>
inline const eval_derived_t& derived_tables(const eval_tracer_t* tracer) {
    if constexpr (TRACE)
        return tracer->derived;
    else
        return eval_derived;
}

// One weight's counts in a trace, the side to move's minus the opponent's.
struct eval_trace_term_t {
    int index;  // flat index in eval_params_t (eval_param_name names it)
    int midgame;
    int endgame;
};

// An evaluation as a linear function of the weights. With w the weights the
// trace was taken with (or any others, for the linear terms):
//   midgame = midgame_offset + sum of w[index] * midgame over the terms,
//   endgame likewise; then, as final_score does,
//   blended = (midgame * phase + endgame * (24 - phase)) / 24,
//   score = blended * (blended > 0 ? scale[0] : scale[1]) / 1024, and the
//   score is 0 when it is above 0 and cannot_win_own, or below 0 and
//   cannot_win_other (divisions truncate toward zero): score_from_trace
//   (eval.h) does it.
//
// Traced (linear in their weights): piece values and piece-square tables,
// tempo, bishop/rook/queen pairs, the imbalance per piece, every pawn
// structure term but the storms (passed, candidate, isolated, doubled,
// backward, connected, islands), the passed pawns' unstoppable, king
// distance, connected, rook behind and free path terms, mobility of every
// piece, the outposts of a knight or bishop with no own pawn guarding it, the
// rook's open files, the seventh rank, the trapped bishop, the boxed-in king,
// the drive of king, bishop and knight against a bare king, and the terms the
// classic set leaves at 0: threats, hanging pieces, safe checks, attacks on
// the squares beside the king, mobility on squares enemy pawns attack, the
// passed pawns' own king distance, free and safe ways to promotion.
// Held fixed (in the offset, with the trace's weights): the pawn storms
// (their shares are rounded halves of the table), a guarded outpost (the
// table's value and a rounded half of it), the king's shield and the king
// attack (products and maxima of weights), and the kings' own values, which
// cancel. The scale factors, the imbalance's pawn pivot and the shield
// threshold are not counted at all: the scale is given as it is, and the
// others only decide the counts.
struct eval_trace_t {
    std::vector<eval_trace_term_t> terms;  // only nonzero counts, by increasing index
    int midgame_offset;                    // the fixed terms, side to move's view, tempo
    int endgame_offset;                    // excluded (tempo is a traced weight)
    int phase;                             // 0..24, as final_score blends
    int scale[2];                          // the side to move's [0] and the opponent's [1], x/1024
    bool cannot_win_own;                   // the side to move has no pawn and at most a minor piece
    bool cannot_win_other;                 // the opponent has no pawn and at most a minor piece
    int eval;                              // the evaluation's result
};
