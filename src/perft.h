// Move-tree leaf counts for verifying the move machinery.
#pragma once

#include <cstdint>

#include "position.h"

uint64_t perft(position_t* pos, int depth);
uint64_t divide(position_t* pos, int depth);
void perft_command(position_t* pos, int depth, bool divide_moves);
void perft_suite(const char* filename);
