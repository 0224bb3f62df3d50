// Fuzz target: the text after "setoption name", one per input line, through
// the option handler (options that name files, and tables above 64 MB, are
// left out). After each line the registry is as it was registered, every
// value text ends within its field, and what each option controls holds a
// value of its type and range: flags are true or false, table sizes and the
// line count lie within the option's limits, a combo is one of its choices.
// After the input the engine still answers a tiny search with a legal move.
#include <string>

#include "eval_pawns.h"
#include "fuzz_support.h"
#include "move_selection.h"
#include "trans_table.h"
#include "uci.h"

namespace {

constexpr int MAX_LINES = 32;
constexpr uint64_t MEGABYTE = uint64_t{1} << 20;

// The registry as init_uci_options left it, for comparison after each line.
uci_option_t registered[MAX_UCI_OPTIONS];
int registered_count = 0;

bool same_registration(const uci_option_t& a, const uci_option_t& b) {
    return a.type == b.type && strcmp(a.name, b.name) == 0 &&
           strcmp(a.default_value, b.default_value) == 0 && a.min == b.min && a.max == b.max &&
           memcmp(a.vars, b.vars, sizeof a.vars) == 0 && a.address == b.address &&
           a.handler == b.handler;
}

// A bool read as its byte: only 0 and 1 are values of the type.
bool holds_bool(const bool* flag) {
    unsigned char byte;
    memcpy(&byte, flag, 1);
    return byte <= 1;
}

uint64_t pawn_entries_for(uint64_t megabytes) {
    return cache_table_entries(megabytes * MEGABYTE, sizeof(pawn_data_t));
}

uint64_t pv_entries_for(uint64_t megabytes) {
    uint64_t entries = 1;
    while (sizeof(pv_cache_entry_t) * entries <= megabytes * MEGABYTE / 2) entries *= 2;
    return entries;
}

void check_options(const std::string& line) {
    FUZZ_CHECK(uci_option_count == registered_count, line);
    for (int i = 0; i < uci_option_count; ++i) {
        const uci_option_t& option = uci_options[i];
        FUZZ_CHECK(same_registration(option, registered[i]),
                   std::string(option.name) + ": " + line);
        FUZZ_CHECK(strnlen(option.value, OPTION_TEXT_LENGTH) < OPTION_TEXT_LENGTH,
                   std::string(option.name) + ": " + line);
        if (option.type == OPTION_CHECK && option.address != nullptr)
            FUZZ_CHECK(holds_bool(static_cast<const bool*>(option.address)),
                       std::string(option.name) + ": " + line);
    }
    for (const bool* flag :
         {&options.use_book, &options.use_scorpio_bb,
          &options.use_gtb, &options.chess960, &options.arena_castle, &options.ponder})
        FUZZ_CHECK(holds_bool(flag), line);

    // The sized tables: each as large as some value within the option's limits gives.
    const uint64_t buckets = get_num_transposition_buckets();
    FUZZ_CHECK(buckets >= transposition_buckets_for(1 * MEGABYTE) &&
                   buckets <= transposition_buckets_for(4096 * MEGABYTE),
               "Hash: " + line);
    FUZZ_CHECK(root_data.eval_caches.pawns.count >= pawn_entries_for(1) &&
                   root_data.eval_caches.pawns.count <= pawn_entries_for(128),
               "Pawn cache size: " + line);
    const uint64_t pv_entries = static_cast<uint64_t>(static_cast<int>(root_data.pv_cache.count));
    FUZZ_CHECK(pv_entries >= pv_entries_for(1) && pv_entries <= pv_entries_for(1024),
               "PV cache size: " + line);
    // The spins the search reads are held to their limits where they are used.
    FUZZ_CHECK(multi_pv_lines() >= 1 && multi_pv_lines() <= 256, "MultiPV: " + line);
    FUZZ_CHECK(options.verbosity >= VERBOSITY_LOW && options.verbosity <= VERBOSITY_HIGH,
               "Verbosity: " + line);
}

// `go` for a handful of nodes from the start position: the answer is legal.
void check_tiny_search() {
    char startpos[] = "position startpos";
    handle_uci_input(startpos);
    char go[] = "go depth 2 nodes 200";
    uci_go(go);
    serve_search();
    fuzz_check_position(&root_data.root_pos);
    FUZZ_CHECK(root_data.pv[0] != NO_MOVE, "no answer after the options were set");
    fuzz_check_offered_move(&root_data.root_pos, root_data.pv[0], "bestmove");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start_engine();
    fuzz_reset_options();
    static bool registry_saved = false;
    if (!registry_saved) {
        registry_saved = true;
        registered_count = uci_option_count;
        std::copy(uci_options, uci_options + uci_option_count, registered);
    }

    const std::string input(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    for (size_t start = 0; start < input.size() && lines < MAX_LINES; ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        line = line.substr(0, line.find('\0'));
        if (!fuzz_option_text_allowed(line.c_str())) continue;
        // Padded with NUL bytes as a line of the command loop is.
        std::string buffer = line;
        buffer.append(8, '\0');
        set_uci_option(buffer.data());
        check_options(line);
    }
    check_tiny_search();
    return 0;
}
