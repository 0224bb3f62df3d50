// The UCI options: the registry listed after "uci" and changed by "setoption",
// and the record of current option values that the other modules read.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

struct options_t {
    int multi_pv;
    int output_delay;
    bool use_book;
    bool book_loaded;
    move_t (*probe_book)(position_t* pos);
    bool out_of_book;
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
inline int shown_pv_lines() {
    return options.multi_pv < 1 ? 1 : (options.multi_pv > 256 ? 256 : options.multi_pv);
}
// The number of principal variations to search: with a limited strength at
// least STRENGTH_LINES moves get a score of their own, among which the answer
// is drawn, but only the lines asked for are printed.
constexpr int STRENGTH_LINES = 4;
constexpr int STRENGTH_MIN_ELO = 1350;
constexpr int STRENGTH_MAX_ELO = 2000;
inline int multi_pv_lines() {
    const int lines = shown_pv_lines();
    return options.limit_strength && lines < STRENGTH_LINES ? STRENGTH_LINES : lines;
}

// Option types, as numbered in the registry.
enum : int {
    OPTION_CHECK = 0,
    OPTION_SPIN = 1,
    OPTION_COMBO = 2,
    OPTION_BUTTON = 3,
    OPTION_STRING = 4,
};

// Verbosity levels of the "Verbosity" option.
enum : int { VERBOSITY_LOW = 0, VERBOSITY_MEDIUM = 1, VERBOSITY_HIGH = 2 };

constexpr int MAX_UCI_OPTIONS = 128;
constexpr int OPTION_TEXT_LENGTH = 128;  // bytes of each text field, with its NUL
constexpr int MAX_OPTION_VARS = 16;      // combo choices and the empty entry ending them

struct uci_option_t;
// Applies a new value; `value` is nullptr for a button pressed without one.
using uci_option_handler_t = void (*)(uci_option_t* option, const char* value);

struct uci_option_t {
    int type;
    char name[OPTION_TEXT_LENGTH];
    char value[OPTION_TEXT_LENGTH];  // as last set, cut to 127 characters
    char vars[MAX_OPTION_VARS][OPTION_TEXT_LENGTH];
    char default_value[OPTION_TEXT_LENGTH];
    int min;
    int max;
    void* address;  // what default_handler writes: a bool for check, an int for spin
    uci_option_handler_t handler;
};

extern uci_option_t uci_options[MAX_UCI_OPTIONS];
extern int uci_option_count;

// Registers every option in listing order and applies each default, which
// sizes the transposition table, the pawn table and the PV cache. Running it
// again starts the registry and the option values afresh.
void init_uci_options();
// Appends an option and applies its default. `vars` lists the combo choices,
// ended by nullptr; nullptr for other types.
void add_uci_option(const char* name, int type, const char* default_value, int min, int max,
                    const char* const* vars, void* address, uci_option_handler_t handler);
// The "option name ..." lines of the uci reply.
void print_uci_options();
// The option whose name begins the text (after white space), as setoption
// finds it, with where the text after the name starts; nullptr for none.
uci_option_t* find_uci_option(const char* text, const char** after_name);
// Applies "<name> value <value>": the text after "setoption name".
void set_uci_option(const char* text);
// The current value text of a registered option.
const char* get_option_string(const char* name);
// Whether a check option's value switches it on: the whole word "true", in
// any case, so that "untrue", "truex" or an empty value leave it off.
bool option_value_is_true(const char* value);
// Stores the value text, and through `address` the flag of a check option or
// the number of a spin option.
void default_handler(uci_option_t* option, const char* value);
