// Entry point and start-up sequence: banner, tables, start-up script, then the
// command loop on standard input.
#include "engine.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "attack.h"
#include "bitboard.h"
#include "eval_cache.h"
#include "eval_derived.h"
#include "eval_material.h"
#include "files.h"
#include "hash_keys.h"
#include "output.h"
#include "piece_values.h"
#include "position.h"
#include "search.h"
#include "search_threads.h"
#include "uci.h"
#include "uci_input.h"
#include "uci_options.h"
#include "uci_report.h"

void init_engine() {
    // The key tables come first: every position set from here on needs them.
    init_hash();
    thread_cache_sizes.material_bytes = MATERIAL_TABLE_BYTES;
    init_material_table(&root_data.eval_caches.material, thread_cache_sizes.material_bytes);
    thread_cache_sizes.eval_cache_bytes = EVAL_CACHE_BYTES;
    init_eval_cache(&root_data.eval_caches.scores, thread_cache_sizes.eval_cache_bytes);
    init_bitboards();
    init_attack_data();
    init_piece_values(&DEFAULT_EVAL_PARAMS);
    init_eval_derived(&DEFAULT_EVAL_PARAMS);
    // The options run before the start position because their handlers size
    // the tables the position and the search rely on.
    init_uci_options();
    set_position(&root_data.root_pos, START_FEN);
    // The interface waits for input and for the search's answer at once.
    set_search_job_end_hook(wake_input_wait);
    // The search reports through the interface's printer.
    set_search_reporter(&uci_reporter);
}

namespace {

constexpr const char* USAGE_TEXT =
    "Usage: skelvorine [SCRIPT | --help | --version]\n"
    "Skelvorine is a UCI chess engine: a chess interface starts it and talks to it\n"
    "on standard input and output (\"help\" there lists the console commands).\n"
    "SCRIPT is a file of commands run before standard input is read\n"
    "(default: skelvorine.rc in the working directory, if there is one).\n";

// Answers a first argument that asks about the program rather than naming a
// start-up script; false when it names a script. A script called --help is
// still run as ./--help.
bool answer_program_question(const char* argument) {
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
        print_out("%s", USAGE_TEXT);
        return true;
    }
    if (strcmp(argument, "--version") == 0) {
        // The banner and "id name" keep the version's trailing blank; a
        // version line for packaging tools does not.
        std::string_view version = ENGINE_VERSION;
        while (!version.empty() && version.back() == ' ') version.remove_suffix(1);
        print_out("%s %.*s\n", ENGINE_NAME, static_cast<int>(version.size()), version.data());
        return true;
    }
    return false;
}

}  // namespace

int engine_main(int argc, char** argv) {
    // Unbuffered, so that every reply leaves at once. Standard input is read
    // through its descriptor (uci_input), so no stdio buffer can hide a
    // pending line from the search's poll.
    setbuf(stdout, nullptr);
    setbuf(stdin, nullptr);

    if (argc > 1 && answer_program_question(argv[1])) return 0;

    print_banner();
    init_engine();

    const char* script_name = argc > 1 ? argv[1] : "skelvorine.rc";
    file_error_t error;
    FILE* script = open_regular_file(script_name, FILE_READ, &error);
    // Most directories have no script; anything else that keeps it from
    // running is worth a word.
    if (script == nullptr && !error.missing)
        print_out("info string start-up script %s not read: %s\n", script_name, error.reason);
    if (script != nullptr) {
        print_out("Reading input script...\n");
        uci_loop(script);
        fclose(script);
        print_out("done.\n");
    }

    uci_loop(stdin);
    return 0;
}
