// Scorpio endgame bitbases: the bitbase library loaded at run time from a
// configured directory, probed for positions of up to five men.
#pragma once

#include "position.h"

constexpr int EGBB_DEFAULT_CACHE_BYTES = 4194304;
constexpr int EGBB_NO_ANSWER = 99999;  // what the library answers for a position it cannot score

// Loads the library file of this build's word size (egbbso64.so or egbbso.so,
// then the other name) from the directory `path` and starts it with
// `cache_size` bytes of cache (0 for 4 MB). The text only names the directory:
// the file opened is always one of the two names inside it. Prints
// "info string Failed to load egbb from <path>." and answers false when no
// library with both entry points is there; any library open before is closed.
bool open_egbb(const char* path, int cache_size);
void close_egbb();
bool egbb_loaded();
// Scores the position from the side to move's view: a win or loss answered
// by the library is moved past +-5000, nearer the root (`ply`) scoring higher.
// False when nothing is loaded, when the library cannot answer, and for
// castling rights or an en-passant square, which the bitbases cannot know.
bool probe_egbb(const position_t* pos, int* score, int ply);

// Option hooks: each records its setting and opens, reopens or closes the
// library as the "Use Scorpio bitbases" setting then requires.
void set_use_scorpio_bb(const char* value);  // on exactly for "true", in any case
void set_scorpio_path(const char* path);     // kept with a '/' appended
