// Gaviota endgame tablebases: loading the probing library with its directories
// and cache, probing positions of up to five men and scoring the answers.
#pragma once

#include <cstdint>

#include "position.h"

// One probe request in the probing library's own terms, as a pool worker
// receives it in its request slot. The square lists end with 64, the piece
// lists with 0; each side's list holds its pieces (king first), then its pawns.
struct gtb_probe_t {
    uint32_t side_to_move;
    uint32_t ep_square;      // 0..63, or 64 for none
    uint32_t castle_rights;  // the library's bits: 8 White O-O, 4 White O-O-O, 2 Black O-O, 1 Black
                             // O-O-O
    uint32_t white_squares[17];
    uint32_t black_squares[17];
    uint8_t white_pieces[17];
    uint8_t black_pieces[17];
};

constexpr int GTB_PROBE_SLOT_SIZE = 192;  // bytes the pool reserves per request
constexpr int MAX_PROBE_THREADS = 16;
constexpr int64_t GTB_DEFAULT_CACHE_BYTES = 33554432;
static_assert(sizeof(gtb_probe_t) <= GTB_PROBE_SLOT_SIZE);

// Loads the tablebases from `paths`, directories separated by ";" (empty pieces
// are skipped), with a cache of `cache_size_bytes` (0 for 32 MB), and starts the
// probe pool with the "Endgame database thread pool size" workers (0 to 16).
// A directory that cannot be listed or that holds a damaged table file is left
// out, so the library never reads a file that could bring the program down.
// Unloads first when loaded. False when the library could not be started.
bool load_gtb(const char* paths, int64_t cache_size_bytes);
// Ends the probe pool, then releases the library, its cache and the directory list.
void unload_gtb();
// True between a successful load_gtb and the next unload.
bool gtb_loaded();
// The directories handed to the library by the last load, ended by nullptr;
// nullptr when not loaded.
const char* const* gtb_paths();

// The search's probe: answers from the library's cache only; on a miss an idle
// pool worker reads the position from disk into the cache for a later probe.
// The score is from the side to move's view, the mate distance counted from
// this position: 32000 - plies for a win, plies - 32000 for a loss, 0 a draw.
// A mate is an answer only when its last move comes no later than the
// hundredth half-move of the fifty-move counter, counted as if the line had no
// capture or pawn move: the table cannot show that the rule allows a later one.
bool probe_gtb_firm(const position_t* pos, int* score);
// Blocking probe that reads the tablebase files when needed; same scores.
bool probe_gtb_hard(const position_t* pos, int* score);

// The "gtb" console command on the position: its signed distance to mate, in
// plies from the side to move's view (0 for a draw), or why there is none.
// A mate the probes do not answer for the fifty-move rule is still printed,
// marked "(beyond the fifty-move rule)".
void gtb_command(const position_t* pos);

// Option hooks: each records its setting and loads, reloads or unloads the
// tablebases as the "Use Gaviota tablebases" setting then requires.
void set_use_gtb(const char* value);     // on exactly for "true", in any case
void set_gtb_path(const char* paths);    // kept with a '/' appended
void set_gtb_cache_size(int megabytes);  // 0 for 32 MB
void set_probe_pool_size(int threads);   // held to 0..16
