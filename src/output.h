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
void print_coord_move(move_t move);
int print_move_list(const move_t* moves);

struct search_data_t;

// Search reports: the principal-variation lines, the once-a-second progress
// line and the end-of-search statistics.
void print_multipv(search_data_t* search_data);
void print_search_progress(search_data_t* search_data, int elapsed);
void print_search_stats(search_data_t* search_data);
// A score as the interface reads it: "cp N", or "mate N" in moves.
int reported_mate_moves(int score);
