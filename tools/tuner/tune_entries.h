// The tuner's positions in memory: each one's linear trace of the evaluation
// (how often each weight counts, midgame and endgame) with what the weights
// cannot change, packed so that millions of positions fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The evaluation blends midgame and endgame by a phase of 0 (bare kings and
// pawns) to TUNE_PHASE_MAX (all pieces), and scales the blend by factor/TUNE_SCALE_ONE.
constexpr int TUNE_PHASE_MAX = 24;
constexpr int TUNE_SCALE_ONE = 1024;
// The flat weight view is indexed by 16 bits in the packed terms.
constexpr int TUNE_MAX_WEIGHTS = 65536;

// One weight's count in a position: the side to move's count minus the opponent's.
struct tune_trace_term_t {
    int index;    // the weight, in the flat view of the weight record
    int midgame;  // its count in the midgame sum
    int endgame;  // its count in the endgame sum
};

// The evaluation of one position as a linear function of the weights, as the
// engine traces it; every score is from the side to move's view.
struct tune_trace_t {
    std::vector<tune_trace_term_t> terms;  // nonzero counts only
    int midgame_offset;                    // what the terms that are not weights add
    int endgame_offset;
    int phase;              // 0..TUNE_PHASE_MAX, the midgame's share of the blend
    int scale[2];           // scale[0] when the blend is above 0, scale[1] otherwise
    bool cannot_win_own;    // a score above 0 becomes 0
    bool cannot_win_other;  // a score below 0 becomes 0
    int eval;               // the engine's own evaluation
};

enum : uint8_t {
    TUNE_BLACK_TO_MOVE = 1,
    TUNE_CANNOT_WIN_OWN = 2,
    TUNE_CANNOT_WIN_OTHER = 4,
};

// A term packed into six bytes.
struct tune_term_t {
    uint16_t index;
    int16_t midgame;
    int16_t endgame;
};

// A position without its terms, which lie at first_term.. in the set's buffer.
struct tune_entry_t {
    uint64_t first_term;
    uint16_t term_count;
    uint8_t phase;
    uint8_t flags;  // TUNE_BLACK_TO_MOVE | TUNE_CANNOT_WIN_OWN | TUNE_CANNOT_WIN_OTHER
    int16_t scale[2];
    int32_t midgame_offset;
    int32_t endgame_offset;
    int32_t eval;  // the engine's evaluation, side to move's view
    float result;  // the game's result from White's view: 1, 0.5 or 0
};

// Positions and one buffer of all their terms. The entries may be reordered
// freely: each keeps the place of its own terms.
struct tune_entries_t {
    std::vector<tune_entry_t> entries;
    std::vector<tune_term_t> terms;
    int weight_count = 0;  // one more than the highest weight index seen
};

// Checks a trace and appends it; returns "" or why it cannot be stored (a
// count, offset, phase or scale out of the packed range, a repeated index).
std::string add_tune_entry(tune_entries_t* set, const tune_trace_t* trace, bool black_to_move,
                           double result);
// The trace of entry `i` back in its unpacked form.
tune_trace_t tune_entry_trace(const tune_entries_t* set, std::size_t i);
// Puts the entries in an order drawn from `seed`, so that mini-batches are not
// runs of one game's positions.
void shuffle_tune_entries(tune_entries_t* set, uint64_t seed);

// Whether a game's positions belong to the held-out tenth: a seeded hash of
// the game's name, so that all of one game's positions fall on one side and
// the same seed always splits alike.
bool is_held_out_game(const std::string& game, uint64_t seed);

// The sign that turns a side to move's score into White's.
constexpr inline int tune_white_sign(const tune_entry_t* e) {
    return (e->flags & TUNE_BLACK_TO_MOVE) ? -1 : 1;
}
