// The search state shared by the search, the move selector and the reports.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"
#include "score.h"
#include "search_time.h"
#include "stopwatch.h"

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
};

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

struct search_data_t {
    position_t root_pos;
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
    int engine_status;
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
};

// The main thread's search: the command loop's position and the search that
// answers `go`.
extern search_data_t root_data;
// The search record of the calling thread: root_data on the main thread, a
// helper's own record on each helper thread.
extern thread_local search_data_t* thread_search_data;

// History index of a move: moved piece type * 64 + index of the destination.
constexpr inline int history_index(move_t move) {
    return get_move_piece_type(move) * 64 + square_to_index(get_move_to(move));
}

// A pawn move to the seventh rank: extended by half a ply, and never pruned.
inline bool arrives_on_seventh(move_t move) {
    return get_move_piece_type(move) == PAWN &&
           relative_rank[get_move_color(move)][square_rank(get_move_to(move))] == RANK_7;
}

// Copies a line of moves up to and with its closing NO_MOVE.
inline void copy_line(move_t* dst, const move_t* src) {
    while ((*dst++ = *src++) != NO_MOVE) {
    }
}

void init_search_data(search_data_t* search_data);

// The principal-variation search below the root, and the quiescence search.
int search(position_t* pos, search_node_t* search_node, int ply, int alpha, int beta, float depth);
int quiesce(position_t* pos, search_node_t* search_node, int ply, int alpha, int beta, float depth);
// Counts a node and compares it with a node limit; every 1024 nodes it polls
// the input and reads the hard time limit, every 16384 it checks all limits
// (a helper thread instead publishes its count and looks for the stop).
void open_node(search_data_t* search_data, int ply);
// The nodes of the search with those of the helper threads that search beside it.
uint64_t total_nodes_searched(const search_data_t* search_data);

// Iterative deepening at the root: answers one `go` with `bestmove`.
void deepening_search(search_data_t* search_data, bool ponder);
void init_root_move(root_move_t* root_move, move_t move);
void find_obvious_move(search_data_t* search_data);
root_move_t* set_current_root_move(search_data_t* search_data, move_t move);
uint64_t get_root_node_count(search_data_t* search_data, move_t move);
// The reply to ponder on when the answer's line ends with the answer itself (a
// fail high whose line holds one move, a table's or a book's answer): the
// table's move for the position after the answer when it is legal there, else
// the reply that looks best one ply deep. NO_MOVE when the answer leaves no
// legal reply (a mate or a stalemate).
move_t expected_reply(const position_t* root, move_t answer);
