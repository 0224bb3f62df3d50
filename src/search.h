// The search: the main search, quiescence and the root, and the interface's
// side of a running search.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"
#include "search_record.h"

// The main thread's search: the command loop's position and the search that
// answers `go`.
extern search_data_t root_data;

// The principal-variation search below the root, and the quiescence search.
int search(search_data_t* search_data, position_t* pos, search_node_t* search_node, int ply,
           int alpha, int beta, float depth);
int quiesce(search_data_t* search_data, position_t* pos, search_node_t* search_node, int ply,
            int alpha, int beta, float depth);
// Counts a node and compares it with a node limit; every 1024 nodes the main
// thread reads the hard time limit, every 16384 it checks all limits
// (a helper thread instead publishes its count and looks for the stop).
void open_node(search_data_t* search_data, int ply);

// Iterative deepening at the root: answers one `go` with `bestmove`. A
// search whose status the interface has set before it starts (thinking or
// pondering, then aborted by a `stop` or turned to thinking by a `ponderhit`)
// keeps that status; an idle one starts thinking or pondering.
void deepening_search(search_data_t* search_data, bool ponder);

// The iterative deepening of one search at the root, the same on every
// thread: the main thread's (thread_id 0) within deepening_search, which has
// prepared the root moves and limits, and each helper's beside it on a copy
// of them. Only the main thread prints, obeys the clock and the limits and
// keeps several lines ("MultiPV", a limited strength); a helper searches one
// line, starts an iteration deeper when its number is odd, and runs until it
// is stopped or has searched the last depth allowed.
struct root_iterations_t {
    int completed_depth;  // the last iteration searched to its end, 0 for none
    int last_score;       // its score
    int lines_depth;      // the iteration of the lines printed last
};
root_iterations_t search_iterations(search_data_t* search_data);

// The interface's side of a running search, from its own thread. `stop`
// aborts it; `ponderhit` turns pondering into thinking; both wake a search
// that waits for them after its last iteration. When the input ends, a
// waiting search whose limits are its own answers (release_waiting_search);
// `quit`, or the end of the input under a search that could only end on a
// command, ends it without an answer (withhold_answer first).
void stop_search(search_data_t* search_data);
void ponderhit_search(search_data_t* search_data);
void release_waiting_search();
void withhold_answer();
// Whether the running `go` has printed its answer (forget_answer before each
// `go`): from then on the protocol sees no search, and a line that arrives
// waits for the search's thread to finish and then runs as any other.
void forget_answer();
bool answer_is_out();
void init_root_move(search_data_t* search_data, root_move_t* root_move, move_t move);
void find_obvious_move(search_data_t* search_data);
root_move_t* set_current_root_move(search_data_t* search_data, move_t move);
// The reply to ponder on when the answer's line ends with the answer itself (a
// fail high whose line holds one move, a table's or a book's answer): the
// table's move for the position after the answer when it is legal there, else
// the reply that looks best one ply deep. NO_MOVE when the answer leaves no
// legal reply (a mate or a stalemate).
move_t expected_reply(search_data_t* search_data, const position_t* root, move_t answer);
