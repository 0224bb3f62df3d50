// Syzygy endgame tablebases: the probing library (libfathom) loaded at run
// time, the table directories it may read, the root ranking and the search's
// WDL probe.
#pragma once

#include "position.h"
#include "search_record.h"

// A tablebase win is scored just below the mate range, nearer the root
// scoring higher, so that it beats every evaluation but never a found mate.
constexpr int SYZYGY_WIN_VALUE = MATE_VALUE - MAX_SEARCH_PLY;
constexpr inline int syzygy_win_in(int ply) { return SYZYGY_WIN_VALUE - ply; }
constexpr inline int syzygy_loss_in(int ply) { return ply - SYZYGY_WIN_VALUE; }

constexpr int SYZYGY_MAX_MEN = 7;
constexpr const char* SYZYGY_LIBRARY = "libfathom.so.1";

// The tables' results, from the side to move's view, as the library numbers them.
enum syzygy_wdl_t : int {
    SYZYGY_LOSS = 0,
    SYZYGY_BLESSED_LOSS = 1,  // lost, but the fifty-move rule saves it
    SYZYGY_DRAW = 2,
    SYZYGY_CURSED_WIN = 3,  // won, but the fifty-move rule spoils it
    SYZYGY_WIN = 4,
};

// Hands the library the directories of `paths` (separated by ':'; empty
// pieces are skipped) that hold only sound table files, and prints what it
// found. A directory that cannot be listed, or that holds a table file with a
// wrong header or size (one its header does not imply, among them) or one
// that is not a regular file, is left out whole, naming the file: the library
// maps the files it opens and trusts their contents. "" and "<empty>" unload.
// False when no table is usable.
bool load_syzygy(const char* paths);
void unload_syzygy();
// The largest number of men of the loaded tables, 0 when none are loaded.
int syzygy_max_men();
// Tables found by the last load: distinct WDL and DTZ files.
int syzygy_wdl_tables();
int syzygy_dtz_tables();

// WDL of the position, ignoring its fifty-move counter; false when it has
// castling rights, more men than the tables or the probe fails.
bool probe_syzygy_wdl(const position_t* pos, int* wdl);
// WDL and signed DTZ (plies to the next capture or pawn move, negative when
// losing) of the position with its fifty-move counter; false as above.
bool probe_syzygy_dtz(const position_t* pos, int* wdl, int* dtz);

// The search's probe: for a position just after a capture or pawn move, with
// no castling rights, within "SyzygyProbeLimit" men and at a depth of at least
// "SyzygyProbeDepth", the exact score of its WDL (a cursed win or blessed loss
// is a draw while "Syzygy50MoveRule" is on). When Gaviota tablebases are on
// too, their distance to mate replaces a win or loss they agree with, where
// the mate comes within the fifty-move rule.
bool probe_syzygy_search(const position_t* pos, int ply, float depth, int* score);

// Ranks the root moves by the tables (DTZ, WDL when DTZ fails) and keeps only
// those with the best rank: a won position stays won (within the fifty-move
// rule while "Syzygy50MoveRule" is on), a draw is never lost. The kept moves
// lead in their order and the slots of the dropped ones are cleared. Returns
// the number of moves probed (0 when the root position is not in the tables).
int rank_syzygy_root_moves(search_data_t* search_data);

// The "syzygy" console command: WDL and DTZ of the position, or why not.
void syzygy_command(const position_t* pos);

// Option hooks.
void set_syzygy_path(const char* paths);
