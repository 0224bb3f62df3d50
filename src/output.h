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
