// The search's reports: the principal-variation lines, the once-a-second
// progress line, the end-of-search statistics and the win-draw-loss figures.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"
#include "settings.h"

struct search_data_t;

// The info lines of the current iteration's principal variations, the
// progress line of a long search, and the statistics at verbosity 2.
// The lines are those of the root moves searched at `lines_depth` or deeper,
// as many as "MultiPV" asks for, best score first; print_multipv without a
// depth takes the current iteration's. Both sort the root moves in place and
// return the root move of the first line printed (nullptr when none is),
// which the search answers: the line shown first is the move played. With
// `answer`, the move chosen after the search (a limited strength's), that
// move's line comes first and the table is read without being touched.
struct root_move_t;
const root_move_t* print_multipv(search_data_t* search_data);
const root_move_t* print_multipv(search_data_t* search_data, int lines_depth,
                                 move_t answer = NO_MOVE);
// A helper thread's print_multipv(search_data), which prints nothing: the root
// moves sorted alike (the next iteration's order breaks its ties on theirs),
// the table walked alike for the one line a helper keeps, and its root move
// returned.
const root_move_t* rank_root_lines(search_data_t* search_data);
// The answer of a search that a limit ended before any root move had a line:
// depth 0, the time and nodes so far and the move.
void print_unsearched_answer(search_data_t* search_data);
void print_search_progress(search_data_t* search_data, int elapsed);
void print_search_stats(search_data_t* search_data);
// A score as the interface reads it: "cp N", or "mate N" in moves.
int reported_mate_moves(int score);

// Expected result of a score, in per mille from the side to move's view.
struct wdl_t {
    int win;
    int draw;
    int loss;
};
// The model fitted on the engine's own games (scripts/fit_wdl.py): the score
// in centipawns at the game's ply; a mate score is a sure result.
wdl_t score_to_wdl(int score, int game_ply);
// The game ply of a position: 0 before White's first move.
int game_ply(const position_t* pos);
// " wdl W D L" after a score when "UCI_ShowWDL" is on; nothing otherwise.
void print_wdl(const options_t& settings, int score, const position_t* pos);
