// The settings record: the current value of every option, which the modules
// read and the option registry (uci_options) sets.
#pragma once

#include "common.h"

struct options_t {
    int multi_pv;
    int output_delay;
    bool use_book;
    bool use_scorpio_bb;
    bool use_gtb;
    int gtb_cache_size;
    int probe_pool_size;
    int verbosity;
    bool chess960;
    bool arena_castle;
    bool ponder;
    int syzygy_probe_depth;
    bool syzygy_50_move_rule;
    int syzygy_probe_limit;
    int move_overhead;    // milliseconds the clock plan keeps back on every move
    bool show_wdl;        // "UCI_ShowWDL": win-draw-loss figures after each score
    bool limit_strength;  // "UCI_LimitStrength": play at about the rating of "UCI_Elo"
    int elo;
    bool classic;       // "Classic": the classic search and evaluation, exactly
    bool classic_eval;  // "Classic Evaluation": the default search with the classic weights
};

extern options_t options;

// The "Move Overhead" value held to its range: a plain spin is stored as set.
inline int move_overhead_ms() {
    return options.move_overhead < 0
               ? 0
               : (options.move_overhead > 5000 ? 5000 : options.move_overhead);
}

// The number of principal variations the interface asked to see: the
// option's value held to its range, so that a value the interface sets out of
// range can neither silence the lines nor let the answer stray.
inline int shown_pv_lines(const options_t& settings) {
    return settings.multi_pv < 1 ? 1 : (settings.multi_pv > 256 ? 256 : settings.multi_pv);
}
inline int shown_pv_lines() { return shown_pv_lines(options); }
// The number of principal variations to search: with a limited strength at
// least STRENGTH_LINES moves get a score of their own, among which the answer
// is drawn, but only the lines asked for are printed.
constexpr int STRENGTH_LINES = 4;
constexpr int STRENGTH_MIN_ELO = 1350;
constexpr int STRENGTH_MAX_ELO = 2000;
inline int multi_pv_lines(const options_t& settings) {
    const int lines = shown_pv_lines(settings);
    return settings.limit_strength && lines < STRENGTH_LINES ? STRENGTH_LINES : lines;
}
inline int multi_pv_lines() { return multi_pv_lines(options); }

// Verbosity levels of the "Verbosity" option.
enum : int { VERBOSITY_LOW = 0, VERBOSITY_MEDIUM = 1, VERBOSITY_HIGH = 2 };

// Whether a check option's value switches it on: the whole word "true", in
// any case, so that "untrue", "truex" or an empty value leave it off.
bool option_value_is_true(const char* value);
