// The search state shared by one search: the global search record and its reset.
#include "search.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "book_poly.h"
#include "egbb.h"
#include "eval.h"
#include "eval_cache.h"
#include "eval_pawns.h"
#include "format.h"
#include "gtb.h"
#include "move_generation.h"
#include "move_selection.h"
#include "output.h"
#include "search_report.h"
#include "search_threads.h"
#include "search_time.h"
#include "settings.h"
#include "static_exchange_eval.h"
#include "syzygy.h"
#include "trans_table.h"

search_data_t root_data;

namespace {

// Near the end of the stack the main search returns the static score: check
// extensions and single replies could otherwise carry it past the last record.
constexpr int MAX_MAIN_SEARCH_PLY = MAX_SEARCH_PLY - 4;

inline int iteration_index(const search_data_t* search_data) {
    int d = static_cast<int>(search_data->current_depth);
    return d < 0 ? 0 : (d >= MAX_SEARCH_PLY ? MAX_SEARCH_PLY - 1 : d);
}

// Gaviota tablebases first when they are on (a failed probe does not fall
// back to the bitbases, nor does a mate that the fifty-move counter may
// forbid: the search goes on), else the Scorpio bitbases where their score is
// of use.
bool probe_endgame_databases(const options_t& settings, position_t* pos, int ply, int alpha,
                             int beta, int d, int* score) {
    if (settings.use_gtb) {
        if (!probe_gtb_firm(pos, score)) return false;
        // The tablebase counts plies to mate from this position; the search
        // counts them from the root, like every other mate score.
        if (is_mate_score(*score)) *score += *score > 0 ? -ply : ply;
        return true;
    }
    if (!settings.use_scorpio_bb) return false;
    if (is_mate_score(alpha) && alpha > 0) return false;
    if (is_mate_score(beta) && beta < 0) return false;
    if (pos->fifty_move_counter != 0 && ply <= (d + ply) * 2 / 3) return false;
    return probe_egbb(pos, score, ply);
}

// A search waits here for `stop` or `ponderhit` once it has nothing left to
// search; the interface wakes it after changing its status.
std::mutex release_mutex;
std::condition_variable release_signal;
bool input_closed = false;  // guarded by release_mutex
// Set by `quit`: the search ends without printing its answer.
std::atomic<bool> answer_withheld{false};
// Set just before a `go`'s answer is printed: a line the interface reads
// from then on was sent after the answer, or at the same time.
std::atomic<bool> answer_out{false};

// The `bestmove` line, unless `quit` withheld it: `best` NO_MOVE for none.
void report_answer(const position_t* pos, move_t best, move_t ponder_move) {
    answer_out = true;
    if (answer_withheld) return;
    search_reporter().bestmove(pos, best, ponder_move);
}

// Narrows the window to the bounds a table entry proves for depth `d`; true
// when they close it. A shallow entry's mate is still a proof that the mate
// exists, but not that no shorter one does: only the bound the mate proves is
// used.
inline bool narrow_by_entry(const transposition_entry_t* entry, int entry_score, int d, int* alpha,
                            int* beta) {
    const bool deep_enough = entry->depth >= d;
    if (!deep_enough && !is_mate_score(entry_score)) return false;
    if ((entry->flags & SCORE_LOWERBOUND) && (deep_enough || entry_score > 0) &&
        entry_score > *alpha)
        *alpha = entry_score;
    if ((entry->flags & SCORE_UPPERBOUND) && (deep_enough || entry_score < 0) &&
        entry_score < *beta)
        *beta = entry_score;
    return *alpha >= *beta;
}

// A cut-off by the table: the entry's move is the node's line, and the score
// is the bound that closed the window.
inline int take_transposition_cutoff(search_data_t* search_data, search_node_t* search_node,
                                     int ply, move_t hash_move, int alpha, int entry_score) {
    search_node->pv[ply] = hash_move;
    search_node->pv[ply + 1] = NO_MOVE;
    search_data->transposition_cutoffs[iteration_index(search_data)]++;
    return alpha > entry_score ? alpha : entry_score;
}

// Whether a late move of a shallow node is skipped: a quiet one beyond the
// count kept, or whose static score lies too far below alpha, or that loses
// too much in the exchange on its square, or with a bad history; a capture
// that loses too much.
// Checks are never skipped: that is told without making the move, and so
// asked last.
bool late_move_is_pruned(const search_params_t& params, const move_selector_t& sel,
                         const position_t* pos, move_t move, int n, int d, int eval, int alpha,
                         int late_quiet_moves) {
    bool skip;
    if (is_move_capture(move) || is_move_promote(move)) {
        skip = d <= params.see_capture_depth &&
               static_exchange_below(pos, move, -params.see_capture_margin * d);
    } else {
        skip = (d <= params.lmp_depth && n > late_quiet_moves) ||
               (d <= params.quiet_futility_depth &&
                eval + params.quiet_futility_base + params.quiet_futility_per_depth * d <= alpha) ||
               (params.move_histories && d <= params.history_pruning_depth &&
                !is_refutation_move(&sel, move) &&
                quiet_move_history(&sel, move) < -params.history_pruning_margin * d) ||
               (d <= params.see_quiet_depth &&
                static_exchange_below(pos, move, -params.see_quiet_margin * d * d));
    }
    return skip && !gives_check(pos, move);
}

// The default search's reduction of a late move: quiet moves only, by the
// logarithms of depth and move number, less for a PV node, a refutation or a
// good history, more at a cut node, when the table's move is a capture and
// when the side to move is not improving; at most d - 1
// plies, so that the reduced search keeps what the depth has beyond whole
// plies (and may so end in quiescence). The table is the default set's.
float late_move_reduction(const search_params_t& params, const move_selector_t& sel, move_t move,
                          bool quiet, int history, int n, int d, bool pv_node, bool cut_node,
                          bool improving, bool table_capture) {
    if (!quiet || d < 2) return 0.0f;
    static const auto table = [] {
        struct reductions_t {
            int8_t by[64][64];
        } t{};
        for (int depth = 1; depth < 64; ++depth)
            for (int count = 1; count < 64; ++count)
                t.by[depth][count] = static_cast<int8_t>(DEFAULT_SEARCH_PARAMS.lmr_base +
                                                         std::log(static_cast<double>(depth)) *
                                                             std::log(static_cast<double>(count)) /
                                                             DEFAULT_SEARCH_PARAMS.lmr_divisor);
        return t;
    }();
    int r = table.by[d < 63 ? d : 63][n < 63 ? n : 63];
    if (pv_node) --r;
    if (cut_node) r += params.lmr_cut_node;
    if (table_capture) r += params.lmr_table_capture;
    if (!improving) ++r;
    if (is_refutation_move(&sel, move)) --r;
    r -= history / params.lmr_history_divisor;
    if (r > d - 1) r = d - 1;
    return r > 0 ? static_cast<float>(r) : 0.0f;
}

// The pawns' correction of the static score for the side to move.
inline int32_t* correction_entry(search_data_t* search_data, const position_t* pos) {
    return &search_data
                ->correction_history[pos->side_to_move][pos->pawn_hash & (CORRECTION_COUNT - 1)];
}

// The static score `eval` of `pos` with the pawns' correction taken in.
inline int corrected_eval(search_data_t* search_data, const position_t* pos, int eval) {
    const search_params_t& params = *search_data->params;
    if (!params.correction_history) return eval;
    return eval + *correction_entry(search_data, pos) / params.correction_grain;
}

// A node's search gave `result` (a bound on the side of the static score it
// lies, or exact) where its uncorrected static score was `raw_eval`: the
// pawns' correction moves towards the difference, the more the deeper the
// search.
void learn_correction(search_data_t* search_data, const position_t* pos, int raw_eval, int result,
                      int d) {
    const search_params_t& params = *search_data->params;
    const int limit = params.correction_limit * params.correction_grain;
    const int target = std::clamp((result - raw_eval) * params.correction_grain, -limit, limit);
    const int weight = std::min(d * d + 1, params.correction_weight_max);
    int32_t* value = correction_entry(search_data, pos);
    *value = std::clamp(
        (*value * (params.correction_scale - weight) + target * weight) / params.correction_scale,
        -limit, limit);
}

int history_bonus(const search_params_t& params, int d) {
    const int bonus = params.history_bonus_per_depth * d - params.history_bonus_offset;
    return bonus > params.history_bonus_max ? params.history_bonus_max : (bonus < 0 ? 0 : bonus);
}

// The default search's histories after a cutoff by `best`: it gains, the
// moves of its kind searched before it (`count` of `tried`) lose, and a quiet
// one becomes the counter-move to the opponent's last move.
void reward_cutoff(search_data_t* search_data, const search_node_t* search_node, int ply,
                   move_t best, const move_t* tried, int count, int bonus) {
    const move_t last = search_node->move_in;
    const move_t before = ply >= 2 ? (search_node - 1)->move_in : NO_MOVE;
    int16_t* rows[2] = {nullptr, nullptr};
    if (last != NO_MOVE && last != NULL_MOVE)
        rows[0] = search_data->continuation_history[piece_to_index(last)];
    if (before != NO_MOVE && before != NULL_MOVE)
        rows[1] = search_data->continuation_history[piece_to_index(before)];
    const auto quiet_gain = [&](move_t move, int amount) {
        update_history(&search_data->butterfly_history[butterfly_index(move)], amount);
        for (int16_t* row : rows)
            if (row) update_history(&row[piece_to_index(move)], amount);
    };
    const auto capture_gain = [&](move_t move, int amount) {
        update_history(
            &search_data->capture_history[piece_to_index(move)][get_move_capture_type(move)],
            amount);
    };
    const bool best_quiet = !is_move_capture(best) && !is_move_promote(best);
    if (best_quiet) {
        quiet_gain(best, bonus);
        if (rows[0]) search_data->counter_moves[piece_to_index(last)] = best;
    } else if (is_move_capture(best)) {
        capture_gain(best, bonus);
    }
    for (int i = 0; i < count; ++i) {
        const move_t move = tried[i];
        const bool quiet = !is_move_capture(move) && !is_move_promote(move);
        if (quiet && best_quiet)
            quiet_gain(move, -bonus);
        else if (is_move_capture(move))
            capture_gain(move, -bonus);
    }
}

inline bool is_aborted(const search_data_t* search_data) {
    return search_data->engine_status == ENGINE_ABORTED || search_data->strength_budget_spent;
}

// The node limit the main thread's search obeys now, 0 for none: as in
// should_stop_searching, a pondering or infinite search has none.
inline uint64_t node_limit_in_force(const search_data_t* search_data) {
    return search_data->answer_ready && search_data->engine_status == ENGINE_THINKING &&
                   !search_data->infinite
               ? search_data->node_limit
               : 0;
}

// The main thread's periodic check, every NODE_CHECK_INTERVAL nodes.
void main_checkpoint(search_data_t* search_data, uint64_t nodes) {
    // A `ponderhit` makes the limits count: they are tested as soon as the
    // hard time limit is.
    // A plain read first: the exchange, a locked write, only once it came.
    if (search_data->ponderhit_seen.load(std::memory_order_relaxed) &&
        search_data->ponderhit_seen.exchange(false, std::memory_order_relaxed) &&
        should_stop_searching(search_data))
        search_data->engine_status = ENGINE_ABORTED;
    if (search_data->node_limit != 0) {
        // With helpers, the count of all threads (search_threads.h); read
        // here, where a `ponderhit` may have ended the pondering.
        const uint64_t limit = node_limit_in_force(search_data);
        share_node_limit(limit);
        if (add_shared_nodes(NODE_CHECK_INTERVAL, limit))
            search_data->engine_status = ENGINE_ABORTED;
    }
    if (nodes % 16384 == 0) {
        if (should_stop_searching(search_data) &&
            (search_data->answer_ready || search_data->engine_status == ENGINE_ABORTED))
            search_data->engine_status = ENGINE_ABORTED;
        int elapsed = elapsed_time(&search_data->timer);
        if (elapsed < 1000) {
            search_data->last_progress_print = 0;
        } else if (elapsed - search_data->last_progress_print > 1000) {
            search_data->last_progress_print = elapsed;
            report_search_progress(search_data, elapsed);
        }
    } else if (search_data->time_limit != 0 && search_data->answer_ready &&
               search_data->engine_status == ENGINE_THINKING && !search_data->infinite &&
               elapsed_time(&search_data->timer) >= search_data->time_limit) {
        // 16384 nodes take some 20 ms, more than a short clock can spare:
        // the hard time limit alone is also read every 1024 nodes.
        search_data->engine_status = ENGINE_ABORTED;
    }
}

}  // namespace

void open_node(search_data_t* search_data, int ply) {
    const uint64_t nodes = ++search_data->nodes_searched;
    // The budget of a limited strength ends the search's work at once, but
    // not its state: a pondering search still waits for `ponderhit`.
    if (search_data->strength_nodes != 0 && nodes >= search_data->strength_nodes &&
        search_data->answer_ready)
        search_data->strength_budget_spent = true;
    if (search_data->thread_id != 0) {
        if (nodes % NODE_CHECK_INTERVAL == 0) helper_checkpoint(search_data);
    } else {
        if (nodes % NODE_CHECK_INTERVAL == 0) main_checkpoint(search_data, nodes);
        // `go nodes`: the own count, compared at every node, is the whole
        // count with one thread, which so stops at the limit. The nodes since
        // the last checkpoint join the shared count, which stops the helpers.
        if (search_data->node_limit != 0 && nodes >= search_data->node_limit &&
            node_limit_in_force(search_data) != 0) {
            add_shared_nodes(nodes % NODE_CHECK_INTERVAL, 0);
            search_data->engine_status = ENGINE_ABORTED;
        }
    }
    search_node_t* children = &search_data->search_stack[ply];
    children->killers[0] = NO_MOVE;
    children->killers[1] = NO_MOVE;
    children->mate_killer = NO_MOVE;
}

int quiesce(search_data_t* search_data, position_t* pos, search_node_t* search_node, int ply,
            int alpha, int beta, float depth) {
    if (is_aborted(search_data)) return 0;
    if (search_data->current_root_move && search_data->current_root_move->seldepth < ply)
        search_data->current_root_move->seldepth = ply;
    search_node->pv[ply] = NO_MOVE;
    search_data->qnodes_searched++;
    open_node(search_data, ply);

    if (alpha < ply - (MATE_VALUE - 1)) alpha = ply - MATE_VALUE;
    if (beta > MATE_VALUE - ply) beta = MATE_VALUE - ply;
    if (alpha >= beta) return alpha;
    int alpha0 = alpha;

    if (is_draw(pos)) return 0;

    int d = static_cast<int>(depth);
    bool in_check = is_check(pos);
    // The evaluation first: its work overlaps the load of the table's bucket,
    // which is mostly a cache miss.
    const int static_eval =
        !in_check || ply > 125 ? cached_eval(&search_data->eval_caches, pos) : 0;
    const transposition_entry_t* entry = get_transposition(&search_data->table_user, pos);
    move_t hash_move = NO_MOVE;
    int entry_score = 0, entry_flags = 0;
    if (entry) {
        hash_move = entry->move;
        entry_score = score_from_transposition(entry->score, ply);
        entry_flags = entry->flags;
        if (narrow_by_entry(entry, entry_score, d, &alpha, &beta))
            return take_transposition_cutoff(search_data, search_node, ply, hash_move, alpha,
                                             entry_score);
    }

    int db_score;
    if (count_men(pos) <= 5 &&
        probe_endgame_databases(search_data->settings, pos, ply, alpha, beta, d, &db_score)) {
        search_data->tbhits++;
        return db_score;
    }

    if (ply > 125) return static_eval;

    int eval, best;
    if (!in_check) {
        eval = corrected_eval(search_data, pos, static_eval);
        if (entry && ((entry_score < eval && (entry_flags & SCORE_UPPERBOUND)) ||
                      (entry_score > eval && (entry_flags & SCORE_LOWERBOUND))))
            eval = entry_score;
        best = alpha > eval ? alpha : eval;
        if (best >= beta) return beta;
    } else {
        best = alpha;
        eval = alpha;
    }

    bool delta_pruning =
        !(beta - alpha0 > 1 || in_check ||
          pos->num_pieces[pos->side_to_move] < search_data->params->delta_min_pieces);

    const search_params_t& params = *search_data->params;
    move_selector_t sel;
    int generator = (depth >= -0.5f && eval + params.quiet_check_margin >= best) ? Q_CHECK_GENERATOR
                                                                                 : Q_GENERATOR;
    init_move_selector(&sel, search_data, pos, generator, search_node, hash_move, d, ply);
    // Most captures fall to the margin or the exchange test below, which need
    // no legality: that test comes last.
    defer_legality_test(&sel);
    search_node_t* child = search_node + 1;
    move_t move;
    while ((move = select_move(&sel)) != NO_MOVE) {
        bool queen_promotion = get_move_promote(move) == QUEEN;
        if (delta_pruning && !queen_promotion &&
            eval + params.delta_margin + material_values[get_move_capture(move)] < best)
            continue;
        // The child's first work is to evaluate, then to probe the table: the
        // evaluation's entry starts loading while the move is tested, the
        // bucket before the move is made.
        const hashkey_t child_key = key_after_move(pos, move);
        prefetch_eval(&search_data->eval_caches, child_key);
        // In check, an evasion skipped while every move so far is mated would
        // make the mate reported here one that the evasion escapes.
        if (move != hash_move && !(in_check && is_mate_score(best) && best < 0) &&
            static_exchange_loses(pos, move))
            continue;
        // Far below the best score, a capture must win material: one that
        // takes a piece worth more than the mover always does.
        if (params.quiescence_exchange_futility && !in_check && !queen_promotion &&
            move != hash_move && eval + params.quiescence_futility_margin <= best &&
            material_values[get_move_capture(move)] <= material_values[get_move_piece(move)] &&
            static_exchange_eval(pos, move) <= 0)
            continue;
        if (!is_served_move_legal(&sel, move)) continue;
        prefetch_transposition(child_key);
        child->move_in = move;
        undo_info_t undo;
        do_move(pos, move, &undo);
        int score = -quiesce(search_data, pos, child, ply + 1, -beta, -best, depth - 1.0f);
        undo_move(pos, move, &undo);
        if (is_aborted(search_data)) return 0;
        if (score > best) {
            search_node->pv[ply] = move;
            copy_line(search_node->pv + ply + 1, child->pv + ply + 1);
            if (score >= beta) {
                put_transposition(&search_data->table_user, pos, move, d, beta, SCORE_LOWERBOUND,
                                  false, ply);
                return beta;
            }
            best = score;
        }
    }
    if (sel.moves_so_far == 0 && in_check) return ply - MATE_VALUE;
    if (best == alpha0) {
        put_transposition(&search_data->table_user, pos, NO_MOVE, d, alpha0, SCORE_UPPERBOUND,
                          false, ply);
        return alpha0;
    }
    put_transposition(&search_data->table_user, pos, search_node->pv[ply], d, best, SCORE_EXACT,
                      false, ply);
    return best;
}

int search(search_data_t* search_data, position_t* pos, search_node_t* search_node, int ply,
           int alpha, int beta, float depth) {
    search_node->pv[ply] = NO_MOVE;
    if (is_aborted(search_data)) return 0;
    if (depth < 0.5f) return quiesce(search_data, pos, search_node, ply, alpha, beta, depth);
    if (ply >= MAX_MAIN_SEARCH_PLY) return cached_eval(&search_data->eval_caches, pos);

    if (alpha < ply - (MATE_VALUE - 1)) alpha = ply - MATE_VALUE;
    if (beta > MATE_VALUE - ply) beta = MATE_VALUE - ply;
    if (alpha >= beta) return alpha;
    if (is_draw(pos)) return 0;
    int alpha0 = alpha;
    bool pv_node = beta - alpha > 1;
    int d = static_cast<int>(depth);
    const search_params_t& params = *search_data->params;
    const bool in_check = is_check(pos);

    // The static score first: its work overlaps the load of the table's
    // bucket, which is mostly a cache miss. The classic search judges by
    // material and placement alone; in check no static score means much.
    const int raw_eval = params.full_static_eval && !in_check
                             ? cached_eval(&search_data->eval_caches, pos)
                             : simple_eval(&search_data->eval_caches, pos);
    int eval = in_check ? raw_eval : corrected_eval(search_data, pos, raw_eval);
    search_node->static_eval = in_check ? -SCORE_INFINITY : eval;
    const int static_eval = eval;
    // A null-window node its parent expects to fail high.
    const bool cut_node = !pv_node && search_node->cut_node;
    // The side to move stands better than two plies ago (or was in check then).
    const bool improving = ply >= 3 && !in_check && eval > (search_node - 2)->static_eval;

    // Transposition table. A search that leaves a move out (a singular
    // extension's test) is another search of the node: it neither reads nor
    // writes the node's entry, and tries nothing that judges the whole node.
    const move_t excluded = search_node->excluded;
    const transposition_entry_t* entry =
        excluded == NO_MOVE ? get_transposition(&search_data->table_user, pos) : nullptr;
    move_t hash_move = NO_MOVE;
    bool mate_threat = false;
    int entry_score = 0, entry_depth = 0, entry_flags = 0;
    move_t entry_move = NO_MOVE;
    if (entry) {
        hash_move = entry->move;
        mate_threat = (entry->flags & MATE_THREAT) != 0;
        entry_score = score_from_transposition(entry->score, ply);
        entry_depth = entry->depth;
        entry_flags = entry->flags;
        entry_move = entry->move;
        if (!pv_node && narrow_by_entry(entry, entry_score, d, &alpha, &beta))
            return take_transposition_cutoff(search_data, search_node, ply, hash_move, alpha,
                                             entry_score);
        // A bound of the table on the side the static score errs is the
        // better guess of the position's worth.
        if (params.full_static_eval && !in_check && !is_mate_score(entry_score) &&
            ((entry_score > eval && (entry->flags & SCORE_LOWERBOUND)) ||
             (entry_score < eval && (entry->flags & SCORE_UPPERBOUND))))
            eval = entry_score;
    }

    // Endgame databases: the Syzygy tables' result is exact, so it is kept.
    int db_score;
    if (excluded == NO_MOVE && probe_syzygy_search(pos, ply, depth, &db_score)) {
        search_data->tbhits++;
        put_transposition(&search_data->table_user, pos, NO_MOVE, d, db_score, SCORE_EXACT, false,
                          ply);
        return db_score;
    }
    if (excluded == NO_MOVE && count_men(pos) <= 5 &&
        probe_endgame_databases(search_data->settings, pos, ply, alpha, beta, d, &db_score)) {
        search_data->tbhits++;
        return db_score;
    }

    open_node(search_data, ply);
    if (pv_node) search_data->pvnodes_searched++;
    search_node_t* child = search_node + 1;

    // Reverse futility: a static score that beats beta by a margin that grows
    // with the depth is taken for a cutoff.
    if (params.reverse_futility && !pv_node && !in_check && !mate_threat && excluded == NO_MOVE &&
        d <= params.reverse_futility_depth && !is_mate_score(beta) && !is_mate_score(eval) &&
        eval - params.reverse_futility_margin * (d - (improving ? 1 : 0)) >= beta)
        return beta;

    // Null move, and razoring where the null move is not tried.
    if (!pv_node && excluded == NO_MOVE) {
        bool null_tried = false;
        if (depth > 1.0f && !mate_threat && pos->prev_move != NULL_MOVE &&
            eval + params.null_move_margin >= beta && !is_mate_score(beta) && !in_check &&
            !(pos->num_pieces[WHITE] == 1 && pos->num_pieces[BLACK] == 1)) {
            null_tried = true;
            float reduction;
            if (params.null_move_by_depth) {
                const int by_eval = (eval - beta) / params.null_eval_divisor;
                reduction = params.null_reduction_base + depth / params.null_depth_divisor +
                            static_cast<float>(
                                by_eval < params.null_eval_cap ? by_eval : params.null_eval_cap);
            } else {
                float x =
                    eval >= beta ? params.null_eval_bonus : (eval - beta) * params.null_eval_scale;
                reduction =
                    params.null_reduction_base +
                    (depth + params.null_reduction_offset) * params.null_reduction_per_depth + x;
            }
            child->move_in = NULL_MOVE;
            child->cut_node = !cut_node;
            child->double_extensions = search_node->double_extensions;
            undo_info_t undo;
            do_nullmove(pos, &undo);
            prefetch_transposition(pos);
            int score =
                -search(search_data, pos, child, ply + 1, -beta, 1 - beta, depth - reduction);
            undo_nullmove(pos, &undo);
            if (is_aborted(search_data)) return 0;
            if (is_mate_score(score)) mate_threat = score < 0;
            if (score >= beta) {
                if (depth - params.null_verify_reduction <= 0.0f ||
                    depth < params.null_verify_min_depth) {
                    search_data->nullmove_cutoffs[iteration_index(search_data)]++;
                    return beta;
                }
                int verified = search(search_data, pos, search_node, ply, alpha, beta,
                                      depth - params.null_verify_reduction);
                if (is_aborted(search_data)) return 0;
                search_data->nullmove_cutoffs[iteration_index(search_data)]++;
                if (verified >= beta) return beta;
            }
        }
        if (!null_tried && pos->prev_move != NULL_MOVE && depth <= params.razor_max_depth &&
            hash_move == NO_MOVE && !is_mate_score(beta) && eval + params.razor_margin[d] < beta) {
            if (depth <= 1.0f)
                return quiesce(search_data, pos, search_node, ply, alpha, beta, 0.0f);
            int qbeta = beta - params.razor_verify_margin[d];
            int score = quiesce(search_data, pos, search_node, ply, qbeta - 1, qbeta, 0.0f);
            if (is_aborted(search_data)) return 0;
            if (score < qbeta) return score;
        }
    }

    // ProbCut: a capture that beats beta by a margin in a shallower search
    // would most likely beat beta in the full one.
    if (params.probcut && !pv_node && !in_check && excluded == NO_MOVE &&
        d >= params.probcut_min_depth && !is_mate_score(beta) && !mate_threat) {
        const int probcut_beta = beta + params.probcut_margin;
        const bool entry_refutes = entry != nullptr && (entry_flags & SCORE_UPPERBOUND) &&
                                   entry_depth >= d - params.probcut_entry_slack &&
                                   entry_score < probcut_beta;
        if (!entry_refutes && !is_mate_score(probcut_beta)) {
            move_selector_t captures;
            init_move_selector(&captures, search_data, pos, Q_GENERATOR, search_node,
                               is_move_capture(hash_move) ? hash_move : NO_MOVE, d, ply);
            move_t move;
            while ((move = select_move(&captures)) != NO_MOVE) {
                if (!is_move_capture(move) && get_move_promote(move) != QUEEN) continue;
                // Without a promotion the exchange never wins more than the victim.
                if ((!is_move_promote(move) &&
                     material_values[get_move_capture(move)] < probcut_beta - eval) ||
                    static_exchange_eval(pos, move) < probcut_beta - eval)
                    continue;
                child->move_in = move;
                child->cut_node = !cut_node;
                child->double_extensions = search_node->double_extensions;
                undo_info_t undo;
                do_move(pos, move, &undo);
                int score = -quiesce(search_data, pos, child, ply + 1, -probcut_beta,
                                     1 - probcut_beta, 0.0f);
                if (score >= probcut_beta && !is_aborted(search_data))
                    score = -search(search_data, pos, child, ply + 1, -probcut_beta,
                                    1 - probcut_beta, depth - params.probcut_reduction);
                undo_move(pos, move, &undo);
                if (is_aborted(search_data)) return 0;
                if (score >= probcut_beta) {
                    put_transposition(&search_data->table_user, pos, move,
                                      d - static_cast<int>(params.probcut_reduction) + 1, beta,
                                      SCORE_LOWERBOUND, false, ply);
                    return beta;
                }
            }
        }
    }

    // Internal iterative reduction: a node the table knows nothing of is
    // searched a ply shallower, which fills the table for the next iteration;
    // or the classic internal iterative deepening, a shallower search first.
    if (params.iir_min_depth > 0) {
        if (hash_move == NO_MOVE && excluded == NO_MOVE && d >= params.iir_min_depth &&
            (pv_node || cut_node)) {
            depth -= 1.0f;
            d = static_cast<int>(depth);
        }
    } else if (hash_move == NO_MOVE && excluded == NO_MOVE && depth > params.iid_min_depth &&
               beta - eval <= params.iid_margin) {
        float reduced = depth - params.iid_reduction;
        if (!pv_node && depth * params.iid_nonpv_share < reduced)
            reduced = depth * params.iid_nonpv_share;
        int iid_depth = static_cast<int>(reduced);
        SKV_ASSERT(iid_depth > 0);
        search(search_data, pos, search_node, ply, alpha, beta, static_cast<float>(iid_depth));
        if (is_aborted(search_data)) return 0;
        hash_move = search_node->pv[ply];
        search_node->pv[ply] = NO_MOVE;
    }

    // Singular extension: is the table's move the only good one?
    float singular_ext = 0.0f;
    if (params.singular_extensions && excluded == NO_MOVE && d >= params.singular_min_depth &&
        entry != nullptr && hash_move != NO_MOVE && hash_move == entry_move &&
        (entry_flags & SCORE_LOWERBOUND) && entry_depth >= d - params.singular_entry_slack &&
        !is_mate_score(entry_score) && !is_mate_score(beta)) {
        const int singular_beta = entry_score - params.singular_margin_per_depth * d;
        search_node->excluded = hash_move;
        const int score =
            search(search_data, pos, search_node, ply, singular_beta - 1, singular_beta,
                   static_cast<float>((d - 1) / params.singular_depth_divisor));
        search_node->excluded = NO_MOVE;
        search_node->pv[ply] = NO_MOVE;
        if (is_aborted(search_data)) return 0;
        if (score < singular_beta) {
            singular_ext = params.singular_extension;
            if (params.singular_double_margin > 0 && !pv_node &&
                score < singular_beta - params.singular_double_margin &&
                search_node->double_extensions < params.singular_double_limit)
                singular_ext = params.singular_double_extension;
        } else if (singular_beta >= beta) {
            return beta;
        } else if (entry_score >= beta) {
            singular_ext = params.singular_negative_extension;
        }
    }

    move_selector_t sel;
    init_move_selector(&sel, search_data, pos, pv_node ? PV_GENERATOR : NONPV_GENERATOR,
                       search_node, hash_move, d, ply);
    bool single_reply = has_single_reply(&sel);
    float futility_margin =
        params.futility_linear * depth + params.futility_quadratic * depth * depth;
    // Late moves that cannot matter: skipped at shallow nodes, by their count,
    // by a static score too far below alpha, or by losing exchanges.
    // Alpha is read again at each move: at a PV node it may rise to a mate
    // score, and then a quiet move may be the shorter mate. (A node whose
    // alpha is a mate score as it starts, the full window among them, prunes
    // as the classic search does.)
    const bool prune_late = params.late_move_pruning && !in_check && !mate_threat &&
                            !is_mate_score(alpha) && !is_mate_score(beta) && !is_mate_score(eval);
    const int late_quiet_moves = (params.lmp_base + d * d) / (improving ? 1 : 2);

    move_t searched[MAX_MOVES];
    int num_searched = 0;
    move_t move;
    int score = 0;
    while ((move = select_move(&sel)) != NO_MOVE) {
        int n = sel.moves_so_far;
        uint64_t nodes_before = search_data->nodes_searched;
        if (move == excluded) continue;

        // Pruning judges moves by score margins, which mean nothing against a
        // mate bound: with alpha a mated score a skipped move may be the one
        // that escapes the mate reported, and with beta a mate score the
        // margin skips every late move, the shorter mate among them.
        // About half the moves made at the last plies are skipped here, and
        // a skipped move needs only to be known not to give check: that is
        // told without making it, and so asked last.
        if (prune_late) {
            if (n > 1 && move != hash_move && !is_mate_score(alpha) && !arrives_on_seventh(move) &&
                !is_move_castle(move) &&
                late_move_is_pruned(params, sel, pos, move, n, d, eval, alpha, late_quiet_moves)) {
                if (pv_node) add_pv_move(&sel, move, 0);
                continue;
            }
        } else if (!pv_node && !single_reply && !arrives_on_seventh(move) && !mate_threat &&
                   depth <= params.prune_max_depth && n > d + 1 && !is_mate_score(alpha) &&
                   !is_mate_score(beta) && should_try_prune(&sel, move)) {
            int h = history_index(move);
            const bool skip =
                (depth <= params.history_prune_depth &&
                 d * search_data->history_successes[h] < search_data->history_failures[h]) ||
                static_cast<float>(beta + params.futility_per_move * n) >
                    static_cast<float>(eval + params.futility_base) + futility_margin;
            if (skip && !gives_check(pos, move)) continue;
        }

        // The child's first work is to probe the table.
        prefetch_transposition(key_after_move(pos, move));
        // Known before the move is made: whether it is quiet and its history.
        const bool quiet = !is_move_capture(move) && !is_move_promote(move);
        const int history = params.log_reductions && quiet ? quiet_move_history(&sel, move) : 0;
        child->move_in = move;
        undo_info_t undo;
        do_move(pos, move, &undo);
        const bool checks = is_check(pos);
        float ext = 0.0f;
        if (checks || single_reply)
            ext = checks ? params.check_extension : params.single_reply_extension;
        else if (arrives_on_seventh(move))
            ext = params.seventh_extension;
        if (move == hash_move && (singular_ext > ext || singular_ext < 0.0f)) ext = singular_ext;
        child->double_extensions =
            search_node->double_extensions +
            (params.singular_double_margin > 0 && ext >= params.singular_double_extension ? 1 : 0);

        if (n == 1) {
            child->cut_node = !pv_node && !cut_node;
            score = -search(search_data, pos, child, ply + 1, -beta, -alpha, depth - 1.0f + ext);
        } else {
            bool settled = false;
            float reduction =
                params.log_reductions
                    ? late_move_reduction(params, sel, move, quiet, history, n, d, pv_node,
                                          cut_node, improving, is_move_capture(hash_move))
                    : lmr_reduction(&sel, move);
            if (n > (pv_node ? params.lmr_min_moves_pv : params.lmr_min_moves_nonpv) &&
                ext == 0.0f && !mate_threat && depth > 1.0f && reduction != 0.0f) {
                child->cut_node = true;
                score = -search(search_data, pos, child, ply + 1, -alpha - 1, -alpha,
                                depth - reduction - 1.0f);
                settled = score <= alpha;
            }
            if (!settled) {
                child->cut_node = !cut_node;
                score = -search(search_data, pos, child, ply + 1, -alpha - 1, -alpha,
                                depth - 1.0f + ext);
                // At a null-window node the full window is the same window.
                if (score > alpha && pv_node) {
                    child->cut_node = false;
                    score = -search(search_data, pos, child, ply + 1, -beta, -alpha,
                                    depth - 1.0f + ext);
                }
            }
        }
        searched[num_searched++] = move;
        undo_move(pos, move, &undo);
        if (is_aborted(search_data)) return 0;
        if (pv_node) add_pv_move(&sel, move, search_data->nodes_searched - nodes_before);

        if (score > alpha) {
            search_node->pv[ply] = move;
            copy_line(search_node->pv + ply + 1, child->pv + ply + 1);
            if (score >= beta) break;
            alpha = score;
        }
    }

    int n = sel.moves_so_far;
    int stat = n - 1 < 15 ? (n - 1 < 0 ? 0 : n - 1) : 15;
    if (move == NO_MOVE) {
        if (pv_node) commit_pv_moves(&sel);
        if (n == 0) {
            search_node->pv[ply] = NO_MOVE;
            return is_check(pos) ? ply - MATE_VALUE : 0;
        }
        search_data->move_selection_stats[stat]++;
        if (pv_node) search_data->pv_move_selection_stats[stat]++;
        if (excluded != NO_MOVE) return alpha;
        if (alpha == alpha0) {
            if (params.correction_history && !in_check && alpha0 < static_eval &&
                !is_mate_score(alpha0))
                learn_correction(search_data, pos, raw_eval, alpha0, d);
            put_transposition(&search_data->table_user, pos, NO_MOVE, d, alpha0, SCORE_UPPERBOUND,
                              mate_threat, ply);
            return alpha0;
        }
        const move_t best = search_node->pv[ply];
        if (params.correction_history && !in_check && !is_mate_score(alpha) &&
            !is_move_capture(best) && !is_move_promote(best))
            learn_correction(search_data, pos, raw_eval, alpha, d);
        put_transposition(&search_data->table_user, pos, best, d, alpha, SCORE_EXACT, mate_threat,
                          ply);
        return alpha;
    }

    // Beta cutoff.
    if (params.move_histories) {
        reward_cutoff(search_data, search_node, ply, move, searched, num_searched - 1,
                      history_bonus(params, d));
    } else if (!is_move_capture(move) && !is_move_promote(move)) {
        float weight = static_cast<float>(d * d);
        int h = history_index(move);
        search_data->history[h] += weight;
        search_data->history_successes[h]++;
        if (search_data->history[h] > 1000000.0f)
            for (float& value : search_data->history) value *= 0.5f;
        for (int i = 0; i < num_searched - 1; ++i) {
            move_t m = searched[i];
            SKV_ASSERT(m != move);
            if (is_move_capture(m) || is_move_promote(m)) continue;
            search_data->history[history_index(m)] -= weight;
            search_data->history_failures[history_index(m)]++;
        }
    }
    if (!is_move_capture(move) && !is_move_promote(move) && move != search_node->killers[0]) {
        search_node->killers[1] = search_node->killers[0];
        search_node->killers[0] = move;
    }
    if (is_mate_score(score) && score > 0) search_node->mate_killer = move;
    if (params.correction_history && excluded == NO_MOVE && !in_check && beta > static_eval &&
        !is_mate_score(beta) && !is_move_capture(move) && !is_move_promote(move))
        learn_correction(search_data, pos, raw_eval, beta, d);
    if (excluded == NO_MOVE)
        put_transposition(&search_data->table_user, pos, move, d, beta, SCORE_LOWERBOUND,
                          mate_threat, ply);
    search_data->move_selection_stats[stat]++;
    if (pv_node) {
        search_data->pv_move_selection_stats[stat]++;
        move_t rest;
        while ((rest = select_move(&sel)) != NO_MOVE) add_pv_move(&sel, rest, 0);
        commit_pv_moves(&sel);
    }
    search_node->pv[ply] = NO_MOVE;
    return beta;
}

void init_root_move(search_data_t* search_data, root_move_t* root_move, move_t move) {
    std::memset(static_cast<void*>(root_move), 0, sizeof(root_move_t));
    root_move->move = move;
    root_move->pv[0] = move;
    position_t* pos = &search_data->root_pos;
    undo_info_t undo;
    do_move(pos, move, &undo);
    root_move->qsearch_score = -quiesce(search_data, pos, &search_data->search_stack[0], 1,
                                        -SCORE_INFINITY, SCORE_INFINITY, 0.0f);
    undo_move(pos, move, &undo);
}

void find_obvious_move(search_data_t* search_data) {
    root_move_t* moves = search_data->root_moves;
    if (moves[0].move == NO_MOVE) return;
    int best = 0;
    for (int i = 1; moves[i].move != NO_MOVE; ++i)
        if (moves[i].qsearch_score > moves[best].qsearch_score) best = i;
    bool obvious = true;
    for (int i = 0; moves[i].move != NO_MOVE; ++i)
        if (i != best && moves[i].qsearch_score + search_data->params->obvious_move_margin >=
                             moves[best].qsearch_score)
            obvious = false;
    bool talk =
        search_data->settings.verbosity > 0 && search_data->engine_status != ENGINE_PONDERING;
    if (!obvious) {
        search_data->obvious_move = NO_MOVE;
        if (talk) search_reporter().obvious_move(&search_data->root_pos, NO_MOVE);
        return;
    }
    search_data->obvious_move = moves[best].move;
    if (talk) search_reporter().obvious_move(&search_data->root_pos, moves[best].move);
}

root_move_t* set_current_root_move(search_data_t* search_data, move_t move) {
    int i = 0;
    while (search_data->root_moves[i].move != move && search_data->root_moves[i].move != NO_MOVE)
        ++i;
    SKV_ASSERT_MSG(search_data->root_moves[i].move == move, "data->root_moves[i].move == move");
    search_data->current_root_move = &search_data->root_moves[i];
    return search_data->current_root_move;
}

// Neither the table nor the search state is changed: the next search is the
// one it would have been without this look.
move_t expected_reply(search_data_t* search_data, const position_t* root, move_t answer) {
    position_t pos;
    copy_position(&pos, root);
    undo_info_t undo;
    do_move(&pos, answer, &undo);
    move_t replies[MAX_MOVES];
    const int count = generate_legal_moves(&pos, replies);
    if (count == 0) return NO_MOVE;
    const transposition_entry_t* entry = peek_transposition(&search_data->table_user, &pos);
    if (entry && is_move_legal(&pos, entry->move)) return entry->move;
    // The static score after the reply, less what the exchange on its target
    // square loses; a reply that mates is taken at once.
    move_t best = replies[0];
    int best_score = -SCORE_INFINITY - 1;
    for (int i = 0; i < count; ++i) {
        const move_t reply = replies[i];
        const int exchange = static_exchange_sign(&pos, reply);
        undo_info_t reply_undo;
        do_move(&pos, reply, &reply_undo);
        move_t answers[MAX_MOVES];
        const bool mates = is_check(&pos) && generate_legal_moves(&pos, answers) == 0;
        const int score =
            -cached_eval(&search_data->eval_caches, &pos) + (exchange < 0 ? exchange : 0);
        undo_move(&pos, reply, &reply_undo);
        if (mates) return reply;
        if (score > best_score) {
            best_score = score;
            best = reply;
        }
    }
    return best;
}

namespace {

void store_root_data(search_data_t* search_data, root_move_t* root_move, uint64_t nodes, int score,
                     int score_type) {
    root_move->nodes = nodes;
    root_move->score = score;
    root_move->depth = static_cast<int>(search_data->current_depth);
    root_move->score_type = score_type;
    root_move->pv[0] = root_move->move;
    copy_line(root_move->pv + 1, search_data->search_stack[0].pv + 1);
}

bool past_output_delay(search_data_t* search_data) {
    return elapsed_time(&search_data->timer) > search_data->settings.output_delay;
}

// A search that may not answer before `stop` (infinite) or `ponderhit`
// (pondering) waits for it here once it has nothing left to search; a mate
// search without other limits waits only while input may still come.
void wait_until_released(search_data_t* search_data) {
    std::unique_lock<std::mutex> lock(release_mutex);
    while (search_data->engine_status != ENGINE_ABORTED &&
           (search_data->infinite || search_data->engine_status == ENGINE_PONDERING)) {
        if (input_closed) return;
        release_signal.wait(lock);
    }
}

// The lines-th best of the scores (lines <= count): the score a root move must
// beat to be one of the lines shown.
int nth_best_score(const int* scores, int count, int lines) {
    SKV_ASSERT(lines >= 1 && lines <= count && count <= MAX_MOVES);
    int best[MAX_MOVES];  // the best `lines` scores so far, highest first
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        int j = kept < lines ? kept++ : lines;
        for (; j > 0 && best[j - 1] < scores[i]; --j)
            if (j < lines) best[j] = best[j - 1];
        if (j < lines) best[j] = scores[i];
    }
    return best[lines - 1];
}

// Of the root moves (after the tables' ranking), the one with the best
// quiescence score among the `count` moves whose scoring ran to its end; the
// first root move when none of them is left.
move_t first_answer(const search_data_t* search_data, const move_t* scored, int count) {
    const root_move_t* moves = search_data->root_moves;
    int first = -1;
    for (int i = 0; moves[i].move != NO_MOVE; ++i) {
        bool complete = false;
        for (int j = 0; j < count && !complete; ++j) complete = scored[j] == moves[i].move;
        if (complete && (first < 0 || moves[i].qsearch_score > moves[first].qsearch_score))
            first = i;
    }
    return moves[first < 0 ? 0 : first].move;
}

}  // namespace

void stop_search(search_data_t* search_data) {
    std::lock_guard<std::mutex> lock(release_mutex);
    search_data->engine_status = ENGINE_ABORTED;
    release_signal.notify_all();
}

void ponderhit_search(search_data_t* search_data) {
    std::lock_guard<std::mutex> lock(release_mutex);
    int pondering = ENGINE_PONDERING;
    if (search_data->engine_status.compare_exchange_strong(pondering, ENGINE_THINKING))
        search_data->ponderhit_seen = true;
    release_signal.notify_all();
}

void release_waiting_search() {
    std::lock_guard<std::mutex> lock(release_mutex);
    input_closed = true;
    release_signal.notify_all();
}

void withhold_answer() { answer_withheld = true; }

void forget_answer() { answer_out = false; }

bool answer_is_out() { return answer_out; }

root_iterations_t search_iterations(search_data_t* search_data) {
    position_t* pos = &search_data->root_pos;
    // Only the main thread reports, keeps the clock and shows several lines;
    // a helper searches one line and ends when it is stopped or out of depth.
    const bool main_thread = search_data->thread_id == 0;
    const int lines = main_thread ? multi_pv_lines(search_data->settings) : 1;
    // Iterations start at depth 2, except that a depth-1 request is answered
    // by the depth-1 search it asks for. The helpers of odd number start one
    // iteration deeper, so that the threads spread over two depths from the
    // start and meet one another's results in the table.
    search_data->current_depth = search_data->depth_limit < 2.0f ? 1.0f : 2.0f;
    if (search_data->thread_id % 2 == 1 &&
        search_data->current_depth + 1.0f <= search_data->depth_limit)
        search_data->current_depth += 1.0f;
    root_iterations_t result = {0, -SCORE_INFINITY, 0};
    int failed_low = 0, failed_high = 0;
    int depth_retries = 0;  // of the depth searched now
    const search_params_t& params = *search_data->params;
    const int steps = params.aspiration_steps;

    while (search_data->current_depth <= search_data->depth_limit) {
        int d = static_cast<int>(search_data->current_depth);
        if (main_thread && past_output_delay(search_data)) {
            if (search_data->settings.verbosity == 2)
                print_transposition_stats(&search_data->table_user);
            search_reporter().iteration(d);
        }
        int alpha = -SCORE_INFINITY, beta = SCORE_INFINITY;
        if (d >= params.aspiration_min_depth && lines == 1) {
            int prev = search_data->scores_by_iteration[d - 1];
            alpha =
                failed_low >= steps ? -SCORE_INFINITY : prev + params.aspiration_low[failed_low];
            beta =
                failed_high >= steps ? SCORE_INFINITY : prev + params.aspiration_high[failed_high];
            if (alpha < -SCORE_INFINITY) alpha = -SCORE_INFINITY;
            if (beta > SCORE_INFINITY) beta = SCORE_INFINITY;
            if (main_thread && search_data->settings.verbosity > 0)
                search_reporter().aspiration_window(alpha, beta);
        }
        int alpha0 = alpha, beta0 = beta;
        search_data->root_instability = 0;
        search_data->best_score = alpha;
        const transposition_entry_t* entry = get_transposition(&search_data->table_user, pos);
        move_t hash_move = entry ? entry->move : NO_MOVE;
        move_selector_t sel;
        init_move_selector(&sel, search_data, pos, ROOT_GENERATOR, nullptr, hash_move, d, 0);
        search_data->root_move_index = 0;
        search_data->resolving_fail_high = false;
        uint64_t iteration_start_nodes = search_data->nodes_searched;
        search_node_t* child = &search_data->search_stack[0];
        bool aborted = false;
        // Scores of the moves searched in this iteration: once there are as
        // many as lines shown, alpha is the lowest score among the lines.
        int iteration_scores[MAX_MOVES];
        int num_iteration_scores = 0;

        move_t move;
        while ((move = select_move(&sel)) != NO_MOVE) {
            root_move_t* root_move = set_current_root_move(search_data, move);
            if (beta <= alpha) {
                root_move->score = -SCORE_INFINITY;
                continue;
            }
            if (main_thread && past_output_delay(search_data))
                search_reporter().current_move(pos, move, search_data->root_move_index + 1);
            uint64_t nodes_before = search_data->nodes_searched;
            child->move_in = move;
            child->double_extensions = 0;
            undo_info_t undo;
            do_move(pos, move, &undo);
            const bool checks = is_check(pos);
            float ext = checks ? params.check_extension
                               : (arrives_on_seventh(move) ? params.seventh_extension : 0.0f);
            float full_depth = search_data->current_depth - 1.0f + ext;
            int score;
            int score_type = SCORE_EXACT;
            bool first_lines = search_data->root_move_index < lines;
            if (first_lines) {
                child->cut_node = false;
                score = -search(search_data, pos, child, 1, -beta, SCORE_INFINITY, full_depth);
                if (score <= -SCORE_INFINITY) score = -SCORE_INFINITY;
                if (score >= beta) score_type = SCORE_LOWERBOUND;
            } else {
                float depth = full_depth;
                if (params.log_reductions) {
                    // The default search reduces a late root move as any
                    // late move of a PV node.
                    if (search_data->root_move_index >= params.root_lmr_min_moves &&
                        ext == 0.0f && search_data->current_depth > 1.0f) {
                        const bool quiet = !is_move_capture(move) && !is_move_promote(move);
                        const int history = quiet ? quiet_move_history(&sel, move) : 0;
                        depth -= late_move_reduction(params, sel, move, quiet, history,
                                                     search_data->root_move_index + 1, d, true,
                                                     false, true, false);
                    }
                } else if (search_data->root_move_index >= params.root_lmr_min_moves &&
                           ext != 0.0f && search_data->current_depth > 1.0f && !checks) {
                    int r = static_cast<int>(lmr_reduction(&sel, move));
                    if (r != 0) depth = search_data->current_depth - static_cast<float>(r) - 1.0f;
                }
                child->cut_node = true;
                score = -search(search_data, pos, child, 1, -alpha - 1, -alpha, depth);
                if (score > alpha && !is_aborted(search_data)) {
                    if (main_thread && search_data->settings.verbosity > 0 &&
                        past_output_delay(search_data))
                        search_reporter().fail_high_research(pos, move);
                    search_data->resolving_fail_high = true;
                    child->cut_node = false;
                    score = -search(search_data, pos, child, 1, -beta, -alpha, full_depth);
                    if (score > alpha) search_data->root_instability++;
                    if (score >= beta) score_type = SCORE_LOWERBOUND;
                }
                if (score <= alpha) {
                    score = -SCORE_INFINITY;
                    score_type = SCORE_UPPERBOUND;
                }
            }
            undo_move(pos, move, &undo);
            if (is_aborted(search_data)) {
                aborted = true;
                break;
            }
            // The single reported line is the best root move by score, so once
            // this iteration has a result, moves not yet searched in it must
            // not compete with their scores of the last one: the line shown
            // would not be the move answered.
            if (lines == 1 && search_data->root_move_index == 0)
                for (root_move_t* rm = search_data->root_moves; rm->move != NO_MOVE; ++rm)
                    rm->score = -SCORE_INFINITY;
            store_root_data(search_data, root_move, search_data->nodes_searched - nodes_before,
                            score, score_type);
            iteration_scores[num_iteration_scores++] = score;
            if (score > alpha || (first_lines && score > -SCORE_INFINITY)) {
                if (score > search_data->best_score) search_data->best_score = score;
                // The answer is the line reported first: with several lines it
                // is the best so far, not the last one searched, and of lines
                // with equal scores the one the interface shows on top. A
                // helper reports nothing but orders its root moves alike, as
                // the next iteration's order depends on it.
                const root_move_t* top_line =
                    main_thread ? report_multipv(search_data) : rank_root_lines(search_data);
                if (top_line != nullptr) copy_line(search_data->pv, top_line->pv);
                result.lines_depth = d;
            }
            // A move that beats the last of the lines takes its place, not the
            // place of all of them: the lines between stay lines.
            if (num_iteration_scores >= lines)
                alpha = nth_best_score(iteration_scores, num_iteration_scores, lines);
            search_data->resolving_fail_high = false;
            search_data->root_move_index++;
        }
        if (aborted) break;

        int bound = SCORE_EXACT;
        if (alpha == alpha0) {
            if (main_thread && search_data->settings.verbosity == 2 &&
                past_output_delay(search_data))
                search_reporter().root_failed(true, alpha0, beta0);
            search_data->root_fail_lows++;
            bound = SCORE_UPPERBOUND;
        } else if (alpha >= beta0) {
            if (main_thread && search_data->settings.verbosity > 0 &&
                past_output_delay(search_data))
                search_reporter().root_failed(false, alpha0, beta0);
            search_data->root_fail_highs++;
            bound = SCORE_LOWERBOUND;
        }
        put_transposition_line(&search_data->table_user, pos, search_data->pv, d,
                               search_data->best_score, bound);
        if (main_thread && search_data->pv[0] != search_data->obvious_move)
            search_data->obvious_move = NO_MOVE;
        result.last_score = search_data->best_score;
        result.completed_depth = d;
        // A failed iteration searched again at its depth is not another one.
        if (bound == SCORE_EXACT) {
            if (search_data->pv[0] == search_data->last_iteration_best)
                search_data->best_move_stability++;
            else
                search_data->best_move_stability = 0;
            search_data->last_iteration_best = search_data->pv[0];
        }
        search_data->scores_by_iteration[d] = search_data->best_score;
        if (search_data->best_score <= alpha0) {
            failed_low++;
            failed_high = 0;
            search_data->root_instability += 3;
        } else if (search_data->best_score >= beta0) {
            failed_high++;
            failed_low = 0;
            search_data->root_instability += 3;
        } else {
            failed_low = failed_high = 0;
        }
        // A bound that is a mate score opens its side of the window at once:
        // narrow steps would report the mate only iterations later.
        if (params.aspiration_mate_opens && bound != SCORE_EXACT &&
            is_mate_score(search_data->best_score)) {
            if (failed_low) failed_low = steps;
            if (failed_high) failed_high = steps;
        }
        // The limits and the clock end the main thread's search, which then
        // stops the helpers.
        if (main_thread) {
            if (mate_search_is_done(search_data) &&
                (!search_data->infinite || search_data->infinite_until_mate)) {
                search_data->infinite = false;
                break;
            }
            if (should_stop_searching(search_data)) break;
            if (!search_data->infinite && search_data->engine_status != ENGINE_PONDERING &&
                iteration_end_rules(search_data,
                                    search_data->nodes_searched - iteration_start_nodes))
                break;
        }
        if (search_data->current_depth >= 127.0f) break;
        // The last iteration a depth limit allows is searched again with the
        // widened window when it fails: `go depth N` answers from a score of
        // depth N, not from a bound; the default search so searches every
        // depth again. A window that fails high and low in turn must not
        // repeat forever: after a few tries the window is open.
        const bool window_open = alpha0 <= -SCORE_INFINITY && beta0 >= SCORE_INFINITY;
        if (bound != SCORE_EXACT && !window_open &&
            (params.aspiration_research ||
             search_data->current_depth + 1.0f > search_data->depth_limit)) {
            if (++depth_retries > steps) failed_low = failed_high = steps;
            continue;
        }
        depth_retries = 0;
        search_data->current_depth += 1.0f;
    }
    return result;
}

namespace {

// A helper's search: the same iterations on its copy of the root.
void run_helper_iterations(search_data_t* search_data) { search_iterations(search_data); }

}  // namespace

void deepening_search(search_data_t* search_data, bool ponder) {
    // The option values the search reads are taken as it starts: no
    // `setoption` runs under a search, and the helpers get the same.
    take_settings(search_data);
    prepare_histories(search_data);
    position_t* pos = &search_data->root_pos;
    // A `stop` or `ponderhit` that came before the search started is kept.
    int idle = ENGINE_IDLE;
    search_data->engine_status.compare_exchange_strong(idle,
                                                       ponder ? ENGINE_PONDERING : ENGINE_THINKING);
    // A new generation starts the table's statistics afresh, this thread's
    // own counts with them.
    increment_transposition_age(&search_data->table_user);
    clear_helper_nodes();
    start_node_count(search_data->nodes_searched);
    init_timer(&search_data->timer);
    start_timer(&search_data->timer);
    search_data->answer_ready = false;
    search_data->last_progress_print = 0;

    // Opening book.
    if (search_data->settings.use_book && book_is_loaded() && !is_out_of_book() &&
        !search_data->infinite && search_data->depth_limit == 0.0f &&
        search_data->node_limit == 0 && !ponder) {
        // A `searchmoves` list limits the book to its moves; missing them
        // says nothing about the book's other moves, so the book stays on.
        move_t listed[MAX_MOVES];
        int count = 0;
        for (; count < MAX_MOVES - 1 && search_data->root_moves[count].move != NO_MOVE; ++count)
            listed[count] = search_data->root_moves[count].move;
        listed[count] = NO_MOVE;
        set_book_move_filter(count > 0 ? listed : nullptr);
        move_t book_move = probe_loaded_book(pos);
        set_book_move_filter(nullptr);
        if (book_move != NO_MOVE) {
            search_reporter().book_answer(search_data->settings, pos, book_move);
            report_answer(pos, book_move, expected_reply(search_data, pos, book_move));
            search_data->engine_status = ENGINE_IDLE;
            return;
        }
        if (count == 0) set_out_of_book(true);
    }

    // Root moves with a complete quiescence score: a limit may strike while
    // they are scored, since any legal move is already an answer.
    int scored = 0;
    if (search_data->root_moves[0].move == NO_MOVE) {
        move_t moves[MAX_MOVES];
        int n = generate_legal_moves(pos, moves);
        search_data->pv[0] = n > 0 ? moves[0] : NO_MOVE;
        search_data->pv[1] = NO_MOVE;
        search_data->answer_ready = n > 0;
        for (int i = 0; i < n; ++i) {
            init_root_move(search_data, &search_data->root_moves[i], moves[i]);
            if (!is_aborted(search_data)) scored = i + 1;
        }
        search_data->root_moves[n].move = NO_MOVE;
    } else {
        while (search_data->root_moves[scored].move != NO_MOVE) ++scored;
    }
    if (search_data->root_moves[0].move == NO_MOVE) {
        // Checkmate or stalemate: there is nothing to search and no move to play.
        // Checkmate is a sure loss, stalemate a sure draw.
        search_reporter().no_move_answer(search_data->settings, is_check(pos));
        stop_timer(&search_data->timer);
        // A mate search has no mate to find here: it answers at once, as the
        // searches with limits do, and only waits while it ponders.
        if (search_data->infinite_until_mate) search_data->infinite = false;
        wait_until_released(search_data);
        report_answer(pos, NO_MOVE, NO_MOVE);
        search_data->engine_status = ENGINE_IDLE;
        return;
    }
    // In the tables, only the moves that keep the best result are searched.
    // The ranking may drop moves and pack the rest to the front, so the
    // scored ones are remembered by move, not by their count.
    move_t scored_moves[MAX_MOVES];
    for (int i = 0; i < scored; ++i) scored_moves[i] = search_data->root_moves[i].move;
    search_data->tbhits += rank_syzygy_root_moves(search_data);
    find_obvious_move(search_data);

    // Until an iteration completes, the root move with the best complete
    // quiescence score is the answer, else the first root move.
    search_data->pv[0] = first_answer(search_data, scored_moves, scored);
    search_data->pv[1] = NO_MOVE;
    search_data->answer_ready = true;

    search_data->best_score = -SCORE_INFINITY;
    if (search_data->depth_limit <= 0.0f || search_data->depth_limit > 127.0f)
        search_data->depth_limit = 127.0f;
    // A limit that struck while the root moves were scored leaves the
    // helpers nothing to do.
    if (!is_aborted(search_data)) {
        share_node_limit(node_limit_in_force(search_data));
        start_helper_threads(search_data, run_helper_iterations);
    }
    const root_iterations_t result = search_iterations(search_data);
    const int completed_depth = result.completed_depth;
    const int last_score = result.last_score;
    const int lines_depth = result.lines_depth;

    stop_timer(&search_data->timer);
    wait_until_released(search_data);
    stop_helper_threads();
    if (completed_depth > 0) {
        search_data->current_depth = static_cast<float>(completed_depth);
        search_data->best_score = last_score;
        if (search_data->settings.limit_strength) choose_weaker_move(search_data, completed_depth);
    }
    if (search_data->settings.verbosity == 2) {
        report_search_stats(search_data);
        search_reporter().time_figures(search_data->time_target, search_data->time_limit,
                                       elapsed_time(&search_data->timer));
        print_transposition_stats(&search_data->table_user);
        print_pawn_table_stats(&search_data->eval_caches.pawns);
        print_eval_cache_stats(&search_data->eval_caches.scores);
        print_pv_cache_stats(&search_data->pv_cache);
    }
    // The lines printed last once more, so that the top one is still the
    // answer (after an unfinished iteration they are those of the moves it had
    // reached, not the last completed iteration's): with Verbosity high, and
    // after a node limit, where the last line tells all the nodes searched,
    // which the lines printed during the search fall short of; there the
    // answer alone when no root move has a line yet.
    const bool report_nodes = search_data->node_limit != 0;
    if ((search_data->settings.verbosity == 2 || report_nodes) &&
        report_multipv(search_data, lines_depth) == nullptr && report_nodes)
        report_unsearched_answer(search_data);
    // The interface shows the line of the move played, not the best one.
    if (search_data->settings.limit_strength && completed_depth > 0)
        report_multipv(search_data, completed_depth, search_data->pv[0]);
    SKV_ASSERT_MSG(search_data->pv[0] != NO_MOVE, "search_data->pv[0] != 0");
    const move_t ponder_move = search_data->pv[1] != NO_MOVE
                                   ? search_data->pv[1]
                                   : expected_reply(search_data, pos, search_data->pv[0]);
    report_answer(pos, search_data->pv[0], ponder_move);
    search_data->engine_status = ENGINE_IDLE;
}
