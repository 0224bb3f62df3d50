// All program output goes through here: whole pieces of text written to the
// current output stream (standard output unless a test redirects it). The
// printers of boards, moves and search lines live with what they print and
// write through print_out.
#pragma once

#include <cstdio>

void set_output_stream(FILE* stream);  // nullptr restores standard output
FILE* output_stream();
void print_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
