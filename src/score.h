// Score constants: the mate score and the deepest ply a search reaches, which
// the search, the transposition table and the endgame probes share.
#pragma once

#include "common.h"

constexpr int MATE_VALUE = 32000;
constexpr int MAX_SEARCH_PLY = 128;
constexpr int SCORE_INFINITY = 32001;

constexpr inline bool is_mate_score(int score) {
    return abs_int(score) > MATE_VALUE - MAX_SEARCH_PLY;
}
constexpr inline int mate_in(int ply) { return MATE_VALUE - ply; }
constexpr inline int mated_in(int ply) { return ply - MATE_VALUE; }
