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

uint64_t get_root_node_count(search_data_t* search_data, move_t move) {
    for (int i = 0; search_data->root_moves[i].move != NO_MOVE; ++i)
        if (search_data->root_moves[i].move == move) return search_data->root_moves[i].nodes;
    SKV_ASSERT_MSG(0, "root_data.root_moves[i].move == move");
    return 0;
}
