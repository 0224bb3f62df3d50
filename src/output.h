// All program output goes through here: whole pieces of text written to the
// current output stream (standard output unless a test redirects it).
#pragma once

#include <cstdio>

#include "common.h"
#include "move.h"
#include "position.h"

void set_output_stream(FILE* stream);  // nullptr restores standard output
FILE* output_stream();
void print_out(const char* format, ...) __attribute__((format(printf, 1, 2)));

void print_board(position_t* pos, bool as_info);
// Moves in coordinate text, each followed by a blank; `pos` is a position of
// their game, whose castling homes the text of a castle names.
void print_coord_move(const position_t* pos, move_t move);
int print_move_list(const position_t* pos, const move_t* moves);

struct search_data_t;

// Search reports: the principal-variation lines, the once-a-second progress
// line and the end-of-search statistics.
void print_multipv(search_data_t* search_data);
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
void print_wdl(int score, const position_t* pos);
