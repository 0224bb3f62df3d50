// Packing traces into the tuner's entries, their order and the held-out split.
#include "tune_entries.h"

#include <algorithm>
#include <limits>

#include "tune_random.h"

namespace {

// Guards the narrowing casts in add_tune_entry: 32768 would otherwise be stored as -32768 without
// a word.
bool fits_int16(int value) {
    return value >= std::numeric_limits<int16_t>::min() &&
           value <= std::numeric_limits<int16_t>::max();
}

}  // namespace

// All checks come before the first change to the set, so a refused trace leaves no stray terms or
// half an entry behind.
std::string add_tune_entry(tune_entries_t* set, const tune_trace_t* trace, bool black_to_move,
                           double result) {
    // Phrased as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(result >= 0.0 && result <= 1.0)) return "the result is not between 0 and 1";
    if (trace->phase < 0 || trace->phase > TUNE_PHASE_MAX) return "the phase is not 0..24";
    for (int scale : trace->scale) {
        if (scale < 0 || !fits_int16(scale)) return "a scale is not 0..32767";
    }
    // term_count has 16 bits, so 65535 terms is the most an entry can hold.
    if (trace->terms.size() > std::numeric_limits<uint16_t>::max()) return "too many terms";
    // A repeated index would be counted twice; the trace lists each weight once.
    std::vector<int> indices;
    indices.reserve(trace->terms.size());
    for (const tune_trace_term_t& term : trace->terms) {
        if (term.index < 0 || term.index >= TUNE_MAX_WEIGHTS)
            return "a weight index is not 0..65535";
        if (!fits_int16(term.midgame) || !fits_int16(term.endgame)) {
            return "a count does not fit 16 bits";
        }
        indices.push_back(term.index);
    }
    // Sorting brings equal indices side by side for adjacent_find: 7, 3, 7 becomes 3, 7, 7. Only
    // this copy is sorted, and the terms are stored in the trace's order.
    std::sort(indices.begin(), indices.end());
    if (std::adjacent_find(indices.begin(), indices.end()) != indices.end()) {
        return "a weight index is listed twice";
    }

    tune_entry_t entry{};
    // Must be read before the terms are appended. With 10 terms in the buffer and 3 in the trace,
    // the entry gets first_term 10 and owns terms 10 to 12.
    entry.first_term = set->terms.size();
    entry.term_count = static_cast<uint16_t>(trace->terms.size());
    entry.phase = static_cast<uint8_t>(trace->phase);
    entry.flags = static_cast<uint8_t>((black_to_move ? TUNE_BLACK_TO_MOVE : 0) |
                                       (trace->cannot_win_own ? TUNE_CANNOT_WIN_OWN : 0) |
                                       (trace->cannot_win_other ? TUNE_CANNOT_WIN_OTHER : 0));
    entry.scale[0] = static_cast<int16_t>(trace->scale[0]);
    entry.scale[1] = static_cast<int16_t>(trace->scale[1]);
    entry.midgame_offset = trace->midgame_offset;
    entry.endgame_offset = trace->endgame_offset;
    entry.eval = trace->eval;
    entry.result = static_cast<float>(result);
    for (const tune_trace_term_t& term : trace->terms) {
        set->terms.push_back({static_cast<uint16_t>(term.index), static_cast<int16_t>(term.midgame),
                              static_cast<int16_t>(term.endgame)});
        set->weight_count = std::max(set->weight_count, term.index + 1);
    }
    set->entries.push_back(entry);
    return "";
}

// Undoes the packing of add_tune_entry, except for the side to move and the result, which a trace
// has no place for and which stay in the entry. `i` must be below entries.size(), as nothing
// checks it.
tune_trace_t tune_entry_trace(const tune_entries_t* set, std::size_t i) {
    const tune_entry_t* e = &set->entries[i];
    tune_trace_t trace{};
    for (uint64_t t = e->first_term; t < e->first_term + e->term_count; t++) {
        const tune_term_t* term = &set->terms[t];
        trace.terms.push_back({term->index, term->midgame, term->endgame});
    }
    trace.midgame_offset = e->midgame_offset;
    trace.endgame_offset = e->endgame_offset;
    trace.phase = e->phase;
    trace.scale[0] = e->scale[0];
    trace.scale[1] = e->scale[1];
    trace.cannot_win_own = (e->flags & TUNE_CANNOT_WIN_OWN) != 0;
    trace.cannot_win_other = (e->flags & TUNE_CANNOT_WIN_OTHER) != 0;
    trace.eval = e->eval;
    return trace;
}

void shuffle_tune_entries(tune_entries_t* set, uint64_t seed) {
    // Fisher-Yates with our own generator: the order is the same with every
    // standard library.
    tune_random_t random{seed};
    std::vector<tune_entry_t>& entries = set->entries;
    // Slots from i up are final, and each round fills slot i - 1 from the first i entries. The
    // loop stops at 1, where no choice is left, and does nothing for an empty set. The terms stay
    // where they are, because first_term moves with its entry.
    for (std::size_t i = entries.size(); i > 1; i--) {
        std::size_t j = static_cast<std::size_t>(random_below(&random, i));
        std::swap(entries[i - 1], entries[j]);
    }
}

bool is_held_out_game(const std::string& game, uint64_t seed) {
    // FNV-1a of the name, then a finaliser so that the seed stirs every bit.
    uint64_t hash = 14695981039346656037ull;
    // The unsigned char matters: where char is signed, a byte above 127 would be extended with
    // ones and change the hash, and so the split, from one platform to another.
    for (unsigned char c : game) hash = (hash ^ c) * 1099511628211ull;
    // One remainder in ten is held out, so the share is about a tenth of the games, not exactly a
    // tenth of the positions.
    return mix_random_bits(hash ^ seed) % 10 == 0;
}
