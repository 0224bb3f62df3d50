// The staged move selector that serves every node its moves in search order,
// and the PV cache of move orders at principal-variation nodes.
#pragma once

#include "attack.h"
#include "common.h"
#include "move.h"
#include "move_generation.h"
#include "position.h"
#include "search_record.h"

enum move_generator_t : int {
    ROOT_GENERATOR = 0,
    PV_GENERATOR = 1,
    NONPV_GENERATOR = 2,
    ESCAPE_GENERATOR = 3,
    Q_GENERATOR = 4,
    Q_CHECK_GENERATOR = 5,
};

enum selection_phase_t : int {
    PHASE_BEGIN = 0,
    PHASE_END = 1,
    PHASE_ROOT = 2,
    PHASE_TRANS = 3,
    PHASE_EVASIONS = 4,
    PHASE_PV = 5,
    PHASE_NON_PV = 6,
    PHASE_QSEARCH = 7,
    PHASE_QSEARCH_CH = 8,
};

struct move_selector_t {
    const selection_phase_t* phase;
    move_t* moves;
    int64_t* scores;
    move_t base_moves[MAX_MOVES];
    int64_t base_scores[MAX_MOVES];
    move_t pv_moves[MAX_MOVES];
    uint64_t pv_nodes[MAX_MOVES];
    int pv_index;
    int moves_end;
    int current_move_index;
    // From here on the list holds selection keys (see move_selection.cpp), and
    // each move is picked when it is reached; before it, plain ordering scores.
    int lazy_begin;
    int lazy_picks;
    int generator;
    move_t hash_move[2];
    move_t mate_killer;
    move_t killers[2];
    move_t grandparent_killers[2];
    // The default search's histories: the continuation rows of the last two
    // moves (null when there is none) and the counter-move to the last one.
    bool move_histories;
    const int16_t* continuation[2];
    move_t counter_move;
    int moves_so_far;
    int quiet_moves_so_far;
    int depth;
    search_data_t* search;
    position_t* pos;
    pin_set_t pins;  // found when the first generated move is tested
    bool pins_found;
    bool unordered;  // serve the moves in generation order (counting only)
    // The quiescence phases leave the legality test to the caller
    // (is_served_move_legal); last_unchecked tells that the move served last
    // still needs it.
    bool legality_deferred;
    bool last_unchecked;
};

// `search` is the record of the thread that searches: its history, root
// moves and PV cache order the moves.
void init_move_selector(move_selector_t* sel, search_data_t* search, position_t* pos, int generator,
                        search_node_t* search_node, move_t hash_move, int depth, int ply);
// A PV-mode selector that serves the same moves in generation order, without
// scoring or sorting them: for counting moves where their order is of no use
// (the last ply of perft).
void init_counting_selector(move_selector_t* sel, position_t* pos);
move_t select_move(move_selector_t* sel);
// Makes the quiescence phases serve moves that are only pseudo-legal: the
// quiescence search skips most of them by cheaper tests first, and asks
// is_served_move_legal of the rest. moves_so_far then counts the moves served.
void defer_legality_test(move_selector_t* sel);
// Whether the move select_move served last is legal.
bool is_served_move_legal(move_selector_t* sel, move_t move);
float lmr_reduction(move_selector_t* sel, move_t move);
// A quiet move's history in the default search: by its squares and by the
// two moves before it.
int quiet_move_history(const move_selector_t* sel, move_t move);
// Whether the move is a killer or the counter-move of the node.
bool is_refutation_move(const move_selector_t* sel, move_t move);
bool should_try_prune(move_selector_t* sel, move_t move);
bool has_single_reply(move_selector_t* sel);
void add_pv_move(move_selector_t* sel, move_t move, uint64_t nodes);
void commit_pv_moves(move_selector_t* sel);

void init_pv_cache(pv_cache_t* pv_cache, uint64_t max_bytes);
void print_pv_cache_stats(const pv_cache_t* pv_cache);
