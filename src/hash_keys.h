// Zobrist key tables, drawn once at start-up from the POSIX random() sequence.
#pragma once

#include "common.h"

extern hashkey_t piece_random[2][7][64];
extern hashkey_t enpassant_random[64];
extern hashkey_t castle_random[2][4];
constexpr hashkey_t side_random = 0x823a67c5f88337e7ULL;

void init_hash();
hashkey_t random_64();
