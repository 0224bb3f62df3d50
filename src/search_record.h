// One search thread's record and the records it is made of: what the search,
// the move selector, the clock rules, the reports and the threads share.
#pragma once

#include <atomic>

#include "cache_table.h"
#include "common.h"
#include "eval_cache.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "score.h"
#include "search_params.h"
#include "settings.h"
#include "stopwatch.h"
#include "trans_table.h"

enum engine_status_t : int {
    ENGINE_IDLE = 0,
    ENGINE_PONDERING = 1,
    ENGINE_THINKING = 2,
    ENGINE_ABORTED = 3,
};

struct search_node_t {
    move_t pv[MAX_SEARCH_PLY];
    move_t killers[2];
    move_t mate_killer;
    int static_eval;        // the node's static score, -SCORE_INFINITY in check
    move_t move_in;         // the move that led to the node (NULL_MOVE after a null move)
    move_t excluded;        // the move a singular-extension test leaves out, else NO_MOVE
    bool cut_node;          // a null-window node expected to fail high, set by its parent
    int double_extensions;  // the moves on the line to the node extended by two plies
};

// Index of a move's piece, with its colour, and target square.
constexpr int PIECE_TO_COUNT = 1024;
constexpr inline int piece_to_index(move_t move) {
    return static_cast<int>((move >> 16) & 15) * 64 + square_to_index(get_move_to(move));
}
// Index of a move's side, origin and target.
constexpr int BUTTERFLY_COUNT = 2 * 64 * 64;
constexpr inline int butterfly_index(move_t move) {
    return (get_move_color(move) * 64 + square_to_index(get_move_from(move))) * 64 +
           square_to_index(get_move_to(move));
}
// Entries of the correction table, chosen by the pawns' key.
constexpr int CORRECTION_COUNT = 16384;
// The histories of the default search hold values within +-HISTORY_MAX.
constexpr int HISTORY_MAX = 16384;
// A history value moved towards the sign of `bonus`, the less the nearer
// it is to the bound.
inline void update_history(int16_t* value, int bonus) {
    const int v = *value;
    *value = static_cast<int16_t>(v + bonus - v * (bonus < 0 ? -bonus : bonus) / HISTORY_MAX);
}

struct root_move_t {
    uint64_t nodes;
    move_t move;
    int32_t score;
    int32_t seldepth;
    int32_t qsearch_score;
    move_t pv[MAX_SEARCH_PLY];
    int32_t depth;       // iteration that gave `score`; 0 before the first
    int32_t score_type;  // SCORE_EXACT, or the bound `score` is when the search failed
};

// The move selector's PV cache: for a position of the principal variation,
// its moves in the order of the nodes they took when it was last searched.
struct pv_cache_entry_t {
    hashkey_t key;
    move_t moves[MAX_MOVES];
    uint64_t nodes[MAX_MOVES];
};
using pv_cache_t = cache_table_t<pv_cache_entry_t>;

// One search thread's record: the main thread's answers `go`, each helper
// thread's searches the same root beside it.
struct search_data_t {
    position_t root_pos;
    // The thread's own caches and its counts of the shared table: they are
    // kept from one search to the next.
    eval_caches_t eval_caches;
    pv_cache_t pv_cache;
    transposition_user_t table_user;
    // Written by the interface thread too (`stop`, `ponderhit`), read at
    // every node: set by atomic stores only, never cleared with the rest.
    std::atomic<int> engine_status;
    // `ponderhit` arrived: the search tests its limits at its next check.
    std::atomic<bool> ponderhit_seen;
    // The option values the search reads, taken as it starts: the main
    // thread's from the settings, a helper's from the main thread's.
    options_t settings;
    // The numbers the search reads, chosen by the settings with them.
    const search_params_t* params = &DEFAULT_SEARCH_PARAMS;
    // The default search's histories (search_params_t::move_histories) and
    // its corrections of the static score by the pawns
    // (search_params_t::correction_history): kept from one search to the
    // next of a game when the set says so (search_params_t::keep_histories),
    // else cleared as each search starts (prepare_histories).
    int16_t butterfly_history[BUTTERFLY_COUNT];
    int16_t continuation_history[PIECE_TO_COUNT][PIECE_TO_COUNT];
    int16_t capture_history[PIECE_TO_COUNT][8];
    move_t counter_moves[PIECE_TO_COUNT];
    int32_t correction_history[2][CORRECTION_COUNT];
    // The game (start_new_game) the histories were learnt in.
    uint32_t history_game;
    // Everything from here on starts each search at zero.
    int transposition_cutoffs[MAX_SEARCH_PLY];
    int nullmove_cutoffs[MAX_SEARCH_PLY];
    int move_selection_stats[16];
    int pv_move_selection_stats[16];
    int razor_attempts[3];
    int razor_cutoffs[3];
    int root_fail_highs;
    int root_fail_lows;
    int tbhits;
    root_move_t root_moves[256];
    root_move_t* current_root_move;
    int best_score;
    int scores_by_iteration[MAX_SEARCH_PLY];
    int root_instability;
    move_t pv[MAX_SEARCH_PLY];
    search_node_t search_stack[MAX_SEARCH_PLY];
    float history[1024];
    int history_successes[1024];
    int history_failures[1024];
    uint64_t nodes_searched;
    uint64_t qnodes_searched;
    uint64_t pvnodes_searched;
    float current_depth;
    int root_move_index;
    bool resolving_fail_high;
    move_t obvious_move;
    // The best move of the last completed iteration, and how many iterations
    // in a row before it had the same one.
    move_t last_iteration_best;
    int best_move_stability;
    search_timer_t timer;
    uint64_t node_limit;
    float depth_limit;
    int time_limit;
    int time_target;
    int time_bonus;
    int mate_search;  // `go mate N`: a proven mate in N moves or fewer ends the search
    bool infinite;
    // `go mate N` without any other limit: the search runs as an infinite one
    // until `stop`, unless it proves the mate asked for; at the end of the
    // input it answers after its deepest iteration instead of waiting.
    bool infinite_until_mate;
    // "UCI_LimitStrength": the nodes a search may spend, pondering or not,
    // and whether it has spent them; 0 without the limit.
    uint64_t strength_nodes;
    bool strength_budget_spent;
    // `go movetime`: the interface asked for a search of time_limit ms, so the
    // clock's early ends do not apply.
    bool fixed_time;
    // 0 for the main thread's search, which answers; 1 and up for the helper
    // threads' searches of the same root (search_threads).
    int thread_id;
    // Limits of time and nodes are obeyed only once the search has a legal
    // move to answer with: before that, stopping would leave nothing to play.
    bool answer_ready;
    // Elapsed time of the last periodic progress line.
    int last_progress_print;
};

// History index of a move: moved piece type * 64 + index of the destination.
constexpr inline int history_index(move_t move) {
    return get_move_piece_type(move) * 64 + square_to_index(get_move_to(move));
}

// A pawn move to the seventh rank: extended by half a ply, and never pruned.
inline bool arrives_on_seventh(move_t move) {
    return get_move_piece_type(move) == PAWN &&
           relative_rank[get_move_color(move)][square_rank(get_move_to(move))] == RANK_7;
}

// Clears everything a search changes, and keeps the root position, the
// caches and the table counts.
void init_search_data(search_data_t* search_data);
// The evaluation's weights that `settings` choose, for the root position and
// the thread's caches (use_eval_params). Only while no search runs.
inline void take_eval_settings(search_data_t* search_data, const options_t& settings) {
    use_eval_params(&search_data->eval_caches, &search_data->root_pos, eval_params_for(settings));
}
// A new game begins (`ucinewgame`): the histories learnt so far are
// forgotten as each thread's next search starts.
void start_new_game();
// Forgets the default search's histories and corrections.
void clear_histories(search_data_t* search_data);
// As a search starts: clears the histories unless the thread's set keeps
// them and they were learnt in the current game.
void prepare_histories(search_data_t* search_data);
// Takes the option values the search reads (at `go`, and as a search starts).
inline void take_settings(search_data_t* search_data) {
    search_data->settings = options;
    search_data->params = search_params_for(search_data->settings);
    take_eval_settings(search_data, search_data->settings);
}
// The nodes the iteration gave the root move.
uint64_t get_root_node_count(search_data_t* search_data, move_t move);

// Copies a line of moves up to and with its closing NO_MOVE.
inline void copy_line(move_t* dst, const move_t* src) {
    while ((*dst++ = *src++) != NO_MOVE) {
    }
}
