// Cache tables: their sizing, their allocation and their statistics line.
#include "cache_table.h"

#include <cinttypes>

#include "output.h"

table_allocator_t table_allocator = std::calloc;

uint64_t cache_table_entries(uint64_t max_bytes, uint64_t entry_size) {
    uint64_t entries = 1;
    uint64_t bytes = entry_size;
    do {
        entries *= 2;
        bytes *= 2;
    } while (bytes <= max_bytes / 2);
    return entries;
}

void* allocate_cache_table(const char* name, uint64_t max_bytes, uint64_t entry_size,
                           uint64_t* entries) {
    const uint64_t wanted = cache_table_entries(max_bytes, entry_size);
    uint64_t count = wanted;
    // The 32-bit build cannot even ask for more than its size_t can count.
    while (count > 1 && count > SIZE_MAX / entry_size) count /= 2;
    void* table = nullptr;
    // A smaller table only caches less, so ask for less rather than give up.
    for (; count > 1; count /= 2) {
        table = table_allocator(static_cast<size_t>(count), static_cast<size_t>(entry_size));
        if (table != nullptr) break;
    }
    if (table == nullptr) count = 1;
    if (count < wanted) {
        print_out("info string could not allocate %" PRIu64
                  " bytes for the %s table, using %" PRIu64 " entries\n",
                  wanted * entry_size, name, count);
    }
    *entries = count;
    return table;
}

void print_cache_stats(const char* label, uint64_t entries, const cache_stats_t* stats) {
    const uint64_t lookups = static_cast<uint64_t>(stats->hits) + stats->misses;
    const double fill_rate = 100.0 * stats->filled / static_cast<double>(entries);
    // Before the first lookup the rates are 0% rather than a division by zero.
    const double hit_rate = lookups ? 100.0 * stats->hits / static_cast<double>(lookups) : 0.0;
    const double miss_rate = lookups ? 100.0 * stats->misses / static_cast<double>(lookups) : 0.0;
    print_out("info string %s entries %d filled %" PRIu32 " (%.2f%%) evictions %" PRIu32
              " hits %" PRIu32 " (%.2f%%) misses %" PRIu32 " (%.2f%%)\n",
              label, static_cast<int>(entries), stats->filled, fill_rate, stats->evictions,
              stats->hits, hit_rate, stats->misses, miss_rate);
}
