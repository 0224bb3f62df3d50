// Time management, the limits of a search and the limited strength: when a
// search stops, how much time it plans to take, and which weaker answer it
// plays.
#pragma once

#include <cstdint>

struct search_data_t;

// The share of the iteration's nodes the obvious move must take to end the
// search early, in percent.
constexpr int OBVIOUS_MOVE_NODE_SHARE = 90;
// The share of time_target, in percent, that must be used before the obvious
// move may end the search.
constexpr int OBVIOUS_MOVE_TIME_SHARE = 25;

// Time management and limits.
bool should_stop_searching(search_data_t* search_data);
// Plans time_target and time_limit from the side to move's clock.
void set_clock_limits(search_data_t* search_data, int time, int inc, int movestogo);
// After a completed iteration: whether `go mate N` has its mate, and whether
// the time rules end the search.
bool mate_search_is_done(const search_data_t* search_data);
bool iteration_end_rules(search_data_t* search_data, uint64_t iteration_nodes);

// Limited strength: the node budget of a search at the rating, and the
// choice of the answer among the root moves of the last iteration.
uint64_t strength_node_budget(int elo);
int strength_margin(int elo);
void choose_weaker_move(search_data_t* search_data, int depth);
