// The UCI options: the registry listed after "uci" and changed by "setoption",
// which sets the settings record (settings.h) that the other modules read.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"
#include "settings.h"

// Option types, as numbered in the registry.
enum : int {
    OPTION_CHECK = 0,
    OPTION_SPIN = 1,
    OPTION_COMBO = 2,
    OPTION_BUTTON = 3,
    OPTION_STRING = 4,
};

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
// The option whose name begins the text (after white space), the longest
// such name, as setoption finds it, with where the text after the name
// starts; nullptr for none.
uci_option_t* find_uci_option(const char* text, const char** after_name);
// Applies "<name> value <value>": the text after "setoption name".
void set_uci_option(const char* text);
// The current value text of a registered option.
const char* get_option_string(const char* name);
// Stores the value text, and through `address` the flag of a check option or
// the number of a spin option.
void default_handler(uci_option_t* option, const char* value);
