// The option registry: one table of records from which the uci reply is
// printed and in which setoption looks names up, and the option handlers.
#include "uci_options.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "book_poly.h"
#include "egbb.h"
#include "eval_cache.h"
#include "eval_pawns.h"
#include "gtb.h"
#include "move_selection.h"
#include "output.h"
#include "position.h"
#include "search.h"
#include "search_threads.h"
#include "syzygy.h"
#include "trans_table.h"
#include "uci_text.h"

uci_option_t uci_options[MAX_UCI_OPTIONS];
int uci_option_count = 0;

namespace {

constexpr uint64_t MEGABYTE = uint64_t{1} << 20;
constexpr const char* TYPE_WORDS[] = {"check", "spin", "combo", "button", "string"};
constexpr const char* VALUE_WORD = "value";

// Copies as much of the text as a field holds; the field always ends in NUL.
void copy_option_text(char* field, const char* text) {
    const size_t length = strnlen(text, OPTION_TEXT_LENGTH - 1);
    memmove(field, text, length);
    field[length] = '\0';
}

// Every handler keeps the text it was given, so that get_option_string
// returns what was last set.
void store_value(uci_option_t* option, const char* value) {
    if (value != nullptr) copy_option_text(option->value, value);
}

// The leading decimal number of the text, held to the range of int so that no
// number, however long, overflows; false when the text starts with none.
bool read_option_number(const char* text, int* number) {
    if (text == nullptr) return false;
    char* end;
    long long parsed = strtoll(text, &end, 10);
    if (end == text) return false;
    if (parsed > INT_MAX) parsed = INT_MAX;
    if (parsed < INT_MIN) parsed = INT_MIN;
    *number = static_cast<int>(parsed);
    return true;
}

// The byte size a sized table's value asks for. A number outside the limits
// gives the default size instead, with a warning; `value` keeps the text given.
uint64_t sized_table_bytes(uci_option_t* option, const char* value) {
    store_value(option, value);
    int megabytes = 0;
    read_option_number(value, &megabytes);
    if (megabytes < option->min || megabytes > option->max) {
        warn("Option value out of range, using default");
        megabytes = 0;
        read_option_number(option->default_value, &megabytes);
    }
    SKV_ASSERT(megabytes >= 1);
    // In 64 bits: 4096 MiB does not fit a 32-bit count of bytes.
    return static_cast<uint64_t>(megabytes) * MEGABYTE;
}

// Directory options keep their text with a '/' at the end, so that file
// names can be joined to it directly.
void store_path(uci_option_t* option, const char* value) {
    store_value(option, value);
    size_t length = strlen(option->value);
    if (length > 0 && option->value[length - 1] == '/') return;
    // A full field gives up its last character for the slash.
    if (length > OPTION_TEXT_LENGTH - 2) length = OPTION_TEXT_LENGTH - 2;
    option->value[length] = '/';
    option->value[length + 1] = '\0';
}

// A new or cleared table starts its statistics afresh, the main thread's
// own counts with them.
void hash_handler(uci_option_t* option, const char* value) {
    init_transposition_table(sized_table_bytes(option, value), &root_data.table_user);
}

void clear_hash_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    clear_transposition_table(&root_data.table_user);
    clear_cache_table(&root_data.eval_caches.scores);
}

// The caches are the main thread's; the helper threads size theirs alike.
void pawn_cache_handler(uci_option_t* option, const char* value) {
    thread_cache_sizes.pawn_bytes = sized_table_bytes(option, value);
    init_pawn_table(&root_data.eval_caches.pawns, thread_cache_sizes.pawn_bytes);
}

void pv_cache_handler(uci_option_t* option, const char* value) {
    thread_cache_sizes.pv_cache_bytes = sized_table_bytes(option, value);
    init_pv_cache(&root_data.pv_cache, thread_cache_sizes.pv_cache_bytes);
}

// A number outside the limits is held to them, as for the other spins the
// search reads.
void threads_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    int threads = search_thread_count();
    read_option_number(value, &threads);
    if (threads < option->min) threads = option->min;
    if (threads > option->max) threads = option->max;
    set_search_threads(threads);
}

// Set while init_uci_options applies the defaults.
bool applying_defaults = false;

// Opens the named book (Polyglot, or CTG for a name ending in "ctg"). A name
// the field cannot hold is refused whole: cut short it would name another
// file. The default is only remembered at start-up; it is opened when
// "OwnBook" asks for it, so that a directory without a book stays quiet.
void book_file_handler(uci_option_t* option, const char* value) {
    if (value == nullptr) return;
    if (strlen(value) >= OPTION_TEXT_LENGTH) {
        warn("Book file name longer than 127 characters, book not changed");
        return;
    }
    store_value(option, value);
    if (applying_defaults) {
        unload_book();
        return;
    }
    load_book(option->value);
}

// Switching the book on opens the named book when none is open yet.
void own_book_handler(uci_option_t* option, const char* value) {
    default_handler(option, value);
    if (options.use_book && !book_is_loaded()) load_book(get_option_string("Book file"));
}

// The whole text, not the stored field: several directories may be longer
// than the field holds.
void syzygy_path_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    set_syzygy_path(value);
}

// A spin held to its limits, so that the search never reads a value out of range.
void clamped_spin_handler(uci_option_t* option, const char* value) {
    default_handler(option, value);
    int* number = static_cast<int*>(option->address);
    if (*number < option->min) *number = option->min;
    if (*number > option->max) *number = option->max;
}

// The endgame-database options load, reload or unload the databases at once.
void use_gtb_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    set_use_gtb(value);
}

void gtb_path_handler(uci_option_t* option, const char* value) {
    store_path(option, value);
    set_gtb_path(value);
}

void gtb_cache_size_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    int megabytes = options.gtb_cache_size;
    read_option_number(value, &megabytes);
    set_gtb_cache_size(megabytes);
}

void probe_pool_size_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    int threads = options.probe_pool_size;
    read_option_number(value, &threads);
    set_probe_pool_size(threads);
}

void use_scorpio_bb_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    set_use_scorpio_bb(value);
}

void scorpio_path_handler(uci_option_t* option, const char* value) {
    store_path(option, value);
    set_scorpio_path(value);
}

// The current position was set under the old rules and takes the new ones:
// standard chess cannot castle with the king or a rook off its usual square.
void chess960_handler(uci_option_t* option, const char* value) {
    default_handler(option, value);
    set_castling_rules(&root_data.root_pos, options.chess960);
}

void verbosity_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    if (value != nullptr && strcasecmp(value, "medium") == 0) {
        options.verbosity = VERBOSITY_MEDIUM;
    } else if (value != nullptr && strcasecmp(value, "high") == 0) {
        options.verbosity = VERBOSITY_HIGH;
    } else {
        options.verbosity = VERBOSITY_LOW;
    }
}

// Where the text goes on after the option's name; nullptr when the name does
// not begin it. Names match without regard to case and over the name's own
// length, so whatever follows the name is left to the value search; the
// blanks between the words of a name match any run of white space.
const char* after_name_in_text(const uci_option_t* option, const char* text) {
    return match_keyword(text, option->name);
}

}  // namespace

// The longest name that begins the text: "Classic Evaluation" begins with
// "Classic" too.
uci_option_t* find_uci_option(const char* text, const char** after_name) {
    text = skip_space(text);
    uci_option_t* found = nullptr;
    const char* found_end = nullptr;
    for (int i = 0; i < uci_option_count; ++i) {
        const char* end = after_name_in_text(&uci_options[i], text);
        if (end == nullptr || (found_end != nullptr && end <= found_end)) continue;
        found = &uci_options[i];
        found_end = end;
    }
    if (found != nullptr && after_name != nullptr) *after_name = found_end;
    return found;
}

void default_handler(uci_option_t* option, const char* value) {
    store_value(option, value);
    if (option->address == nullptr || value == nullptr) return;
    if (option->type == OPTION_CHECK) {
        *static_cast<bool*>(option->address) = option_value_is_true(value);
    } else if (option->type == OPTION_SPIN) {
        // A text without a number leaves the setting as it was.
        read_option_number(value, static_cast<int*>(option->address));
    } else {
        SKV_ASSERT_MSG(false, "the plain handler stores check and spin options only");
    }
}

void add_uci_option(const char* name, int type, const char* default_value, int min, int max,
                    const char* const* vars, void* address, uci_option_handler_t handler) {
    SKV_ASSERT_MSG(uci_option_count < MAX_UCI_OPTIONS, "the option registry is full");
    SKV_ASSERT(type >= OPTION_CHECK && type <= OPTION_STRING);
    SKV_ASSERT(handler != nullptr);
    SKV_ASSERT(name[0] != '\0' && strlen(name) < OPTION_TEXT_LENGTH);
    SKV_ASSERT(strlen(default_value) < OPTION_TEXT_LENGTH);
    if (uci_option_count >= MAX_UCI_OPTIONS || type < OPTION_CHECK || type > OPTION_STRING ||
        handler == nullptr) {
        return;
    }
    // Lookups take the longest name that begins the text, so two names may
    // begin alike but no two may be the same.
    for (int i = 0; i < uci_option_count; ++i) {
        SKV_ASSERT_MSG(strcasecmp(uci_options[i].name, name) != 0, "no two options share a name");
    }

    uci_option_t* option = &uci_options[uci_option_count++];
    *option = uci_option_t{};
    option->type = type;
    copy_option_text(option->name, name);
    copy_option_text(option->default_value, default_value);
    copy_option_text(option->value, default_value);
    if (vars != nullptr) {
        int count = 0;
        for (; vars[count] != nullptr; ++count) {
            SKV_ASSERT_MSG(count < MAX_OPTION_VARS - 1, "a combo has at most 15 choices");
            if (count >= MAX_OPTION_VARS - 1) break;
            copy_option_text(option->vars[count], vars[count]);
        }
    }
    option->min = type == OPTION_SPIN ? min : 0;
    option->max = type == OPTION_SPIN ? max : 0;
    option->address = address;
    option->handler = handler;
    handler(option, option->default_value);
}

void print_uci_options() {
    for (int i = 0; i < uci_option_count; ++i) {
        const uci_option_t* option = &uci_options[i];
        print_out("option name %s type %s", option->name, TYPE_WORDS[option->type]);
        if (option->type != OPTION_BUTTON) print_out(" default %s", option->default_value);
        if (option->type == OPTION_COMBO) {
            for (int v = 0; v < MAX_OPTION_VARS && option->vars[v][0] != '\0'; ++v) {
                print_out(" var %s", option->vars[v]);
            }
        } else if (option->type == OPTION_SPIN) {
            print_out(" min %d max %d", option->min, option->max);
        }
        print_out("\n");
    }
}

void set_uci_option(const char* text) {
    text = skip_space(text);
    const char* after_name;
    uci_option_t* option = find_uci_option(text, &after_name);
    if (option == nullptr) {
        print_out("info string Could not recognize option string %s\n", text);
        return;
    }
    // The value is looked for behind the name, so no name can hide it. It
    // keeps the blanks inside it (a file name may have some) but not those
    // an interface leaves behind it.
    const char* value = find_word(after_name, VALUE_WORD);
    if (value == nullptr) {
        if (option->type != OPTION_BUTTON) {
            print_out("info string Invalid option string\n");
            return;
        }
        option->handler(option, nullptr);
        return;
    }
    const char* start = skip_space(value + strlen(VALUE_WORD));
    const std::string trimmed(start, trim_end(start));
    option->handler(option, trimmed.c_str());
}

const char* get_option_string(const char* name) {
    for (int i = 0; i < uci_option_count; ++i) {
        if (strcasecmp(uci_options[i].name, name) == 0) return uci_options[i].value;
    }
    SKV_ASSERT_MSG(false, "get_option_string of an option that is not registered");
    return "";
}

void init_uci_options() {
    static const char* const VERBOSITY_LEVELS[] = {"low", "medium", "high", nullptr};
    options = options_t{};
    uci_option_count = 0;
    applying_defaults = true;

    add_uci_option("Hash", OPTION_SPIN, "64", 1, 4096, nullptr, nullptr, hash_handler);
    add_uci_option("Clear Hash", OPTION_BUTTON, "", 0, 0, nullptr, nullptr, clear_hash_handler);
    add_uci_option("Ponder", OPTION_CHECK, "false", 0, 0, nullptr, &options.ponder,
                   default_handler);
    add_uci_option("MultiPV", OPTION_SPIN, "1", 1, 256, nullptr, &options.multi_pv,
                   default_handler);
    add_uci_option("OwnBook", OPTION_CHECK, "false", 0, 0, nullptr, &options.use_book,
                   own_book_handler);
    add_uci_option("Book file", OPTION_STRING, "book.bin", 0, 0, nullptr, nullptr,
                   book_file_handler);
    add_uci_option("UCI_Chess960", OPTION_CHECK, "false", 0, 0, nullptr, &options.chess960,
                   chess960_handler);
    add_uci_option("Arena-style 960 castling", OPTION_CHECK, "false", 0, 0, nullptr,
                   &options.arena_castle, default_handler);
    add_uci_option("Use Gaviota tablebases", OPTION_CHECK, "false", 0, 0, nullptr, nullptr,
                   use_gtb_handler);
    add_uci_option("Gaviota tablebase path", OPTION_STRING, ".", 0, 0, nullptr, nullptr,
                   gtb_path_handler);
    add_uci_option("Gaviota tablebase cache size", OPTION_SPIN, "32", 0, 4096, nullptr, nullptr,
                   gtb_cache_size_handler);
    add_uci_option("Endgame database thread pool size", OPTION_SPIN, "2", 0, 16, nullptr, nullptr,
                   probe_pool_size_handler);
    add_uci_option("Use Scorpio bitbases", OPTION_CHECK, "false", 0, 0, nullptr, nullptr,
                   use_scorpio_bb_handler);
    add_uci_option("Scorpio bitbase path", OPTION_STRING, ".", 0, 0, nullptr, nullptr,
                   scorpio_path_handler);
    add_uci_option("Pawn cache size", OPTION_SPIN, "1", 1, 128, nullptr, nullptr,
                   pawn_cache_handler);
    add_uci_option("PV cache size", OPTION_SPIN, "32", 1, 1024, nullptr, nullptr, pv_cache_handler);
    add_uci_option("Output Delay", OPTION_SPIN, "2000", 0, 1000000, nullptr, &options.output_delay,
                   default_handler);
    add_uci_option("Verbosity", OPTION_COMBO, "low", 0, 0, VERBOSITY_LEVELS, nullptr,
                   verbosity_handler);
    add_uci_option("SyzygyPath", OPTION_STRING, "<empty>", 0, 0, nullptr, nullptr,
                   syzygy_path_handler);
    add_uci_option("SyzygyProbeDepth", OPTION_SPIN, "1", 1, 100, nullptr,
                   &options.syzygy_probe_depth, clamped_spin_handler);
    add_uci_option("Syzygy50MoveRule", OPTION_CHECK, "true", 0, 0, nullptr,
                   &options.syzygy_50_move_rule, default_handler);
    add_uci_option("SyzygyProbeLimit", OPTION_SPIN, "7", 0, 7, nullptr, &options.syzygy_probe_limit,
                   clamped_spin_handler);
    add_uci_option("Move Overhead", OPTION_SPIN, "10", 0, 5000, nullptr, &options.move_overhead,
                   default_handler);
    add_uci_option("UCI_ShowWDL", OPTION_CHECK, "false", 0, 0, nullptr, &options.show_wdl,
                   default_handler);
    add_uci_option("UCI_LimitStrength", OPTION_CHECK, "false", 0, 0, nullptr,
                   &options.limit_strength, default_handler);
    add_uci_option("UCI_Elo", OPTION_SPIN, "1350", STRENGTH_MIN_ELO, STRENGTH_MAX_ELO, nullptr,
                   &options.elo, default_handler);
    add_uci_option("Threads", OPTION_SPIN, "1", 1, MAX_SEARCH_THREADS, nullptr, nullptr,
                   threads_handler);
    add_uci_option("Classic", OPTION_CHECK, "false", 0, 0, nullptr, &options.classic,
                   default_handler);
    // The default search with the classic weights: a match of tuned weights
    // against the classic ones.
    add_uci_option("Classic Evaluation", OPTION_CHECK, "false", 0, 0, nullptr,
                   &options.classic_eval, default_handler);

    applying_defaults = false;
}
