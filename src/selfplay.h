// The `selfplay` command: games of the engine against itself at a fixed node
// count per move, written as labelled positions on which the evaluation's
// weights are tuned to the games' results.
#pragma once

#include <cstdint>

struct selfplay_request_t {
    const char* openings_file;  // one FEN a line; lines without a playable position are skipped
    int games;                  // how many games, numbered first, first + 1, ...
    uint64_t nodes;             // the node limit of every move's search
    uint64_t seed;
    int64_t first;  // the number of the first game
};

// The generator of a game's opening: a function of the seed and the game's
// number alone, so that a game is the same whichever process plays it and
// whatever it played before.
struct selfplay_random_t {
    uint64_t state;
};
selfplay_random_t selfplay_random(uint64_t seed, int64_t game);
uint64_t next_selfplay_random(selfplay_random_t* random);

// Plays the games on the main search record with the options as they are set
// (one thread only: with helpers no game could be played twice alike), each
// from a cleared table, and prints each written position as the line
//     FEN | RESULT | SCORE | GAME
// RESULT 1.0, 0.5 or 0.0 for White's win, a draw or Black's win, SCORE the
// search's score in centipawns from White's point of view and GAME the game's
// number. An "info string" line closes each game and the whole run. The root
// position is the caller's again afterwards.
void play_selfplay_games(const selfplay_request_t& request);
