// The search record: its reset between searches and its root moves' lookups.
#include "search_record.h"

#include <cstddef>
#include <cstring>

// Everything after the status is plain counters, tables and moves whose zero
// value is their empty state, so one clear resets a search. The root position
// is the command loop's current position and must survive, the caches and
// table counts outlast the search, and the status, which the interface
// thread reads at any time, is only ever stored whole.
void init_search_data(search_data_t* search_data) {
    constexpr size_t first = offsetof(search_data_t, transposition_cutoffs);
    static_assert(first >= offsetof(search_data_t, ponderhit_seen) + sizeof(std::atomic<bool>),
                  "the kept fields come first");
    std::memset(reinterpret_cast<char*>(search_data) + first, 0, sizeof(search_data_t) - first);
    search_data->current_root_move = nullptr;
    search_data->engine_status = ENGINE_IDLE;
    search_data->ponderhit_seen = false;
    init_timer(&search_data->timer);
}

namespace {
// Counts the games; read by the search threads as their searches start.
std::atomic<uint32_t> current_game{0};
}  // namespace

void start_new_game() { current_game.fetch_add(1, std::memory_order_relaxed); }

void clear_histories(search_data_t* search_data) {
    std::memset(search_data->butterfly_history, 0, sizeof search_data->butterfly_history);
    std::memset(search_data->continuation_history, 0, sizeof search_data->continuation_history);
    std::memset(search_data->capture_history, 0, sizeof search_data->capture_history);
    std::memset(search_data->counter_moves, 0, sizeof search_data->counter_moves);
    std::memset(search_data->correction_history, 0, sizeof search_data->correction_history);
    search_data->history_game = current_game.load(std::memory_order_relaxed);
}

void prepare_histories(search_data_t* search_data) {
    if (!search_data->params->keep_histories ||
        search_data->history_game != current_game.load(std::memory_order_relaxed))
        clear_histories(search_data);
}

uint64_t get_root_node_count(search_data_t* search_data, move_t move) {
    for (int i = 0; search_data->root_moves[i].move != NO_MOVE; ++i)
        if (search_data->root_moves[i].move == move) return search_data->root_moves[i].nodes;
    SKV_ASSERT_MSG(0, "root_data.root_moves[i].move == move");
    return 0;
}
