// Cache tables: a power-of-two number of entries fitted to a byte budget and
// indexed by key, with their allocation and lookup counters. The evaluation's
// pawn, material and score caches and the move selector's PV cache are each
// one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common.h"

// Allocates the zeroed storage of a cache table (std::calloc by default), a
// pointer so that tests can make an allocation fail.
using table_allocator_t = void* (*)(size_t count, size_t size);
extern table_allocator_t table_allocator;

// The largest power-of-two number of entries of `entry_size` bytes that fits
// `max_bytes`, but never fewer than two.
uint64_t cache_table_entries(uint64_t max_bytes, uint64_t entry_size);

// Allocates a zeroed table of cache_table_entries entries through
// table_allocator, halving the count until an allocation succeeds, and says
// on an info line when it had to. Returns nullptr, with *entries set to 1,
// when not even two entries could be had.
void* allocate_cache_table(const char* name, uint64_t max_bytes, uint64_t entry_size,
                           uint64_t* entries);

// Lookup counters of a cache table. Unsigned, so that a long run wraps
// instead of overflowing.
struct cache_stats_t {
    uint32_t misses;
    uint32_t hits;
    uint32_t filled;
    uint32_t evictions;
};
// The statistics line "info string <label> entries ...".
void print_cache_stats(const char* label, uint64_t entries, const cache_stats_t* stats);

template <typename entry_t>
struct cache_table_t {
    // Stands in for the table until it is allocated, and when no allocation
    // succeeds, so that a lookup always has a slot. It is shared by the tables
    // of one kind: a search thread left with it does not search.
    static inline entry_t fallback_entry{};
    entry_t* entries = &fallback_entry;
    uint64_t count = 1;
    cache_stats_t stats{};

    // The entry count is a power of two: the mask is the remainder.
    entry_t* slot(uint64_t key) const { return &entries[key & (count - 1)]; }
    bool is_allocated() const { return entries != &fallback_entry; }
};

// Frees the table's storage; it is left with the one-entry stand-in.
template <typename entry_t>
void release_cache_table(cache_table_t<entry_t>* table) {
    if (table->is_allocated()) std::free(table->entries);
    table->entries = &cache_table_t<entry_t>::fallback_entry;
    table->count = 1;
}

// A new, empty table for the byte budget; `name` is the table's name in the
// line that says when less than asked for could be had.
template <typename entry_t>
void resize_cache_table(cache_table_t<entry_t>* table, const char* name, uint64_t max_bytes) {
    SKV_ASSERT_MSG(max_bytes >= 1024, "max_bytes >= 1024");
    release_cache_table(table);
    void* memory = allocate_cache_table(name, max_bytes, sizeof(entry_t), &table->count);
    if (memory != nullptr) {
        table->entries = static_cast<entry_t*>(memory);
    } else {
        std::memset(static_cast<void*>(table->entries), 0, sizeof(entry_t));
    }
    table->stats = cache_stats_t{};
}

// Empties the entries and zeroes the counters.
template <typename entry_t>
void clear_cache_table(cache_table_t<entry_t>* table) {
    std::memset(static_cast<void*>(table->entries), 0,
                static_cast<size_t>(table->count) * sizeof(entry_t));
    table->stats = cache_stats_t{};
}
