// The transposition table: buckets of four entries, replacement by age and depth,
// the principal variation written back after each iteration, and its statistics.
#include "trans_table.h"

#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "move.h"
#include "output.h"
#include "score.h"

namespace {

constexpr int generation_limit = 8;
constexpr int AGE_STEP = 128;  // protection an entry loses per generation of staleness
constexpr size_t TABLE_ALIGNMENT = 64;
// A table of a huge page or more starts on one, so that the kernel can back
// it with huge pages: a probe lands anywhere in the table, and with small
// pages nearly every probe misses the TLB as well as the cache.
constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// Until the first init, and whenever no memory at all can be had, the table is
// this one static bucket, so the search always has a table to use.
alignas(TABLE_ALIGNMENT) transposition_bucket_t fallback_bucket;
transposition_bucket_t* transposition_table = &fallback_bucket;
bool table_allocated = false;
uint64_t num_buckets = 1;
transposition_allocator_t allocator = allocate_transposition_memory;

int generation = 0;
// Indexed by an entry's age: ((generation - age) mod 8) * 128; these are the
// values of generation 0.
int age_score[generation_limit] = {0, 896, 768, 640, 512, 384, 256, 128};

// The statistics. Each thread counts its own probes and stores, so that no
// two threads write one counter at every node; a helper thread adds its
// counts to the shared sums from time to time, and the main thread, which
// prints them, reads its own counts with the sums.
alignas(8) transposition_counts_t shared_counts;

inline uint64_t load_word(uint64_t* word) {
    return std::atomic_ref<uint64_t>(*word).load(std::memory_order_relaxed);
}
inline void store_word(uint64_t* word, uint64_t value) {
    std::atomic_ref<uint64_t>(*word).store(value, std::memory_order_relaxed);
}

// The main thread's counts with those the helpers have handed in.
transposition_counts_t total_counts(const transposition_counts_t* own) {
    transposition_counts_t sum = *own;
    sum.misses += load_word(&shared_counts.misses);
    sum.hits += load_word(&shared_counts.hits);
    sum.filled += load_word(&shared_counts.filled);
    sum.evictions += load_word(&shared_counts.evictions);
    sum.alpha_stores += load_word(&shared_counts.alpha_stores);
    sum.beta_stores += load_word(&shared_counts.beta_stores);
    sum.exact_stores += load_word(&shared_counts.exact_stores);
    return sum;
}

inline void add_to_shared(uint64_t* shared, uint64_t* local) {
    if (*local == 0) return;
    std::atomic_ref<uint64_t>(*shared).fetch_add(*local, std::memory_order_relaxed);
    *local = 0;
}

// words[1]: the move in bits 0-30, the flags in 31-33, the depth in 34-47 and
// the score in 48-63; words[2]: the age in the low byte, and above it the
// check, the key XOR words[1].
constexpr uint64_t AGE_MASK = 0xff;
constexpr int FLAGS_SHIFT = 31;
constexpr int DEPTH_SHIFT = 34;
constexpr int SCORE_SHIFT = 48;

constexpr inline uint64_t check_of(uint64_t key, uint64_t data) { return (key ^ data) & ~AGE_MASK; }

// The slot as an entry when it holds the key and its words belong together
// (a torn slot passes the check by a chance of 2^-56).
inline bool read_slot(stored_transposition_entry_t* slot, uint64_t key,
                      transposition_entry_t* entry) {
    if (load_word(&slot->words[0]) != key) return false;
    const uint64_t data = load_word(&slot->words[1]);
    const uint64_t rest = load_word(&slot->words[2]);
    if ((rest & ~AGE_MASK) != check_of(key, data)) return false;
    entry->key = key;
    entry->move = static_cast<move_t>(data & 0x7fffffffu);
    entry->flags = static_cast<uint8_t>((data >> FLAGS_SHIFT) & 7);
    // The depth's 14 bits, sign and all, moved to the top of an int16_t.
    entry->depth =
        static_cast<int16_t>(static_cast<uint16_t>((data >> (DEPTH_SHIFT - 2)) & 0xfffc)) / 4;
    entry->score = static_cast<int16_t>(static_cast<uint16_t>(data >> SCORE_SHIFT));
    entry->age = static_cast<uint8_t>(rest & AGE_MASK);
    return true;
}

// Between searches, when no helper counts.
void clear_statistics(transposition_user_t* main_user) {
    shared_counts = transposition_counts_t{};
    main_user->counts = transposition_counts_t{};
}

// num_buckets is a power of two, so the modulo is a mask.
inline transposition_bucket_t* bucket_of(uint64_t key) {
    return &transposition_table[key & (num_buckets - 1)];
}

void write_entry(stored_transposition_entry_t* slot, uint64_t key, move_t move, int depth,
                 int score, int flags) {
    const uint64_t data =
        static_cast<uint64_t>(move) | static_cast<uint64_t>(flags) << FLAGS_SHIFT |
        (static_cast<uint64_t>(static_cast<uint16_t>(depth)) & 0x3fff) << DEPTH_SHIFT |
        static_cast<uint64_t>(static_cast<uint16_t>(score)) << SCORE_SHIFT;
    store_word(&slot->words[0], key);
    store_word(&slot->words[1], data);
    store_word(&slot->words[2], check_of(key, data) | static_cast<uint64_t>(generation));
}

// The bound a score becomes one ply further down, seen by the other side: a
// score of at least s for one side is a score of at most -s for the other.
constexpr inline int opposite_bound(int score_type) {
    return score_type == SCORE_EXACT ? SCORE_EXACT
                                     : score_type ^ (SCORE_LOWERBOUND | SCORE_UPPERBOUND);
}

// A byte count in its largest whole unit, for the allocation message.
void describe_size(uint64_t bytes, char* out, size_t size) {
    if (bytes >= (uint64_t{1} << 20))
        snprintf(out, size, "%" PRIu64 " MB", bytes >> 20);
    else if (bytes >= 1024)
        snprintf(out, size, "%" PRIu64 " KB", bytes >> 10);
    else
        snprintf(out, size, "%" PRIu64 " bytes", bytes);
}

}  // namespace

void* allocate_transposition_memory(size_t bytes) {
    const size_t alignment = bytes >= HUGE_PAGE_BYTES ? HUGE_PAGE_BYTES : TABLE_ALIGNMENT;
    // aligned_alloc wants a multiple of the alignment.
    const size_t rounded = (bytes + alignment - 1) & ~(alignment - 1);
    if (rounded < bytes) return nullptr;
    void* memory = std::aligned_alloc(alignment, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a request: where the system keeps huge pages off, or has none to
    // spare, the table stays on small pages and works the same.
    if (memory != nullptr && alignment == HUGE_PAGE_BYTES) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void set_transposition_allocator(transposition_allocator_t allocate) {
    allocator = allocate != nullptr ? allocate : allocate_transposition_memory;
}

uint64_t transposition_buckets_for(uint64_t max_bytes) {
    uint64_t buckets = 1;
    do {
        buckets *= 2;
    } while (TRANSPOSITION_BUCKET_BYTES * buckets <= max_bytes / 2);
    return buckets;
}

void init_transposition_table(uint64_t max_bytes, transposition_user_t* main_user) {
    SKV_ASSERT_MSG(max_bytes >= 1024, "max_bytes >= 1024");
    uint64_t buckets = transposition_buckets_for(max_bytes);

    // Freed first, so that the new table never needs room beside the old one.
    if (table_allocated) std::free(transposition_table);
    transposition_table = &fallback_bucket;
    table_allocated = false;

    // A smaller table only remembers less; a missing one would stop the search.
    int halvings = 0;
    for (; buckets > 1; buckets /= 2, ++halvings) {
        const uint64_t bytes = buckets * TRANSPOSITION_BUCKET_BYTES;
        if (static_cast<uint64_t>(static_cast<size_t>(bytes)) != bytes) continue;
        void* memory = allocator(static_cast<size_t>(bytes));
        if (memory != nullptr) {
            transposition_table = static_cast<transposition_bucket_t*>(memory);
            table_allocated = true;
            break;
        }
    }
    num_buckets = buckets;

    if (halvings > 0) {
        // Halving the buckets is what halving the budget would do, so the size
        // reported is the budget that gives this table.
        char asked[32];
        char used[32];
        describe_size(max_bytes, asked, sizeof(asked));
        describe_size(max_bytes >> halvings, used, sizeof(used));
        print_out("info string hash table of %s could not be allocated; using %s\n", asked, used);
    }

    clear_transposition_table(main_user);
    set_transposition_age(0, main_user);
}

void clear_transposition_table(transposition_user_t* main_user) {
    std::memset(static_cast<void*>(transposition_table), 0,
                static_cast<size_t>(num_buckets) * sizeof(transposition_bucket_t));
    clear_statistics(main_user);
}

void set_transposition_age(int age, transposition_user_t* main_user) {
    SKV_ASSERT(age >= 0 && age < generation_limit);
    generation = age;
    for (int a = 0; a < generation_limit; ++a)
        age_score[a] = ((generation - a + generation_limit) % generation_limit) * AGE_STEP;
    clear_statistics(main_user);
}

void increment_transposition_age(transposition_user_t* main_user) {
    set_transposition_age((generation + 1) % generation_limit, main_user);
}

void prefetch_transposition(const position_t* pos) { prefetch_transposition(pos->hash); }

void prefetch_transposition(uint64_t key) {
    // A bucket of 96 bytes spans two cache lines wherever it starts.
    const char* bucket = reinterpret_cast<const char*>(bucket_of(key));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + sizeof(transposition_bucket_t) - 1);
}

const transposition_entry_t* get_transposition(transposition_user_t* user, const position_t* pos) {
    const uint64_t key = pos->hash;
    transposition_bucket_t* bucket = bucket_of(key);
    transposition_entry_t* entry = &user->found;
    // Key 0 is an empty slot's, never a position's.
    if (key != 0) {
        for (stored_transposition_entry_t& slot : bucket->entries) {
            if (!read_slot(&slot, key, entry)) continue;
            ++user->counts.hits;
            // Written only when it changes: a store to a slot that other
            // threads read takes the cache line away from all of them.
            if (entry->age != generation) {
                entry->age = static_cast<uint8_t>(generation);
                store_word(&slot.words[2], check_of(key, load_word(&slot.words[1])) | entry->age);
            }
            return entry;
        }
    }
    ++user->counts.misses;
    return nullptr;
}

const transposition_entry_t* peek_transposition(transposition_user_t* user, const position_t* pos) {
    const uint64_t key = pos->hash;
    if (key == 0) return nullptr;
    for (stored_transposition_entry_t& slot : bucket_of(key)->entries)
        if (read_slot(&slot, key, &user->found)) return &user->found;
    return nullptr;
}

const transposition_bucket_t* get_transposition_bucket(uint64_t key) { return bucket_of(key); }

void put_transposition(transposition_user_t* user, const position_t* pos, move_t move, int depth,
                       int score, int score_type, bool mate_threat, int ply) {
    SKV_ASSERT(score_type >= SCORE_LOWERBOUND && score_type <= SCORE_EXACT);
    SKV_ASSERT(depth >= TRANSPOSITION_DEPTH_MIN && depth <= TRANSPOSITION_DEPTH_MAX);
    SKV_ASSERT(move >> FLAGS_SHIFT == 0);
    SKV_ASSERT(score >= -SCORE_INFINITY && score <= SCORE_INFINITY);
    SKV_ASSERT(ply >= 0 && ply <= MAX_SEARCH_PLY);
    score = score_to_transposition(score, ply);
    const uint64_t key = pos->hash;
    // Key 0 marks an empty slot: an entry under it could never be found, and
    // writing one would give an empty slot an age and depth that keep it from
    // being chosen for the next real entry.
    if (key == 0) return;
    const int flags = score_type | (mate_threat ? MATE_THREAT : 0);
    transposition_bucket_t* bucket = bucket_of(key);

    // The same position again: the newer result replaces the older whatever its depth.
    for (stored_transposition_entry_t& slot : bucket->entries) {
        if (load_word(&slot.words[0]) == key) {
            write_entry(&slot, key, move, depth, score, flags);
            return;
        }
    }

    // Otherwise the first empty slot: an empty slot's age and depth would let a
    // live entry (of the same age at generation 0, or a shallow quiescence
    // entry) be chosen before it. Without one, the least valuable slot: each
    // generation of staleness costs 128 points, each ply of depth is worth one;
    // the first of equals goes.
    stored_transposition_entry_t* best_entry = nullptr;
    bool replaces_current = false;
    int best_value = INT_MIN;
    for (stored_transposition_entry_t& slot : bucket->entries) {
        if (load_word(&slot.words[0]) == 0) {
            best_entry = &slot;
            replaces_current = false;
            break;
        }
        // A slot torn by two threads' stores still has the age of one of
        // them and the depth of one of them: good enough to choose by.
        const int age = static_cast<int>(load_word(&slot.words[2]) & AGE_MASK);
        SKV_ASSERT(age < generation_limit);
        const uint64_t data = load_word(&slot.words[1]);
        const int slot_depth =
            static_cast<int16_t>(static_cast<uint16_t>((data >> (DEPTH_SHIFT - 2)) & 0xfffc)) / 4;
        const int value = age_score[age] - slot_depth;
        if (value > best_value) {
            best_value = value;
            best_entry = &slot;
            replaces_current = age == generation;
        }
    }
    SKV_ASSERT_MSG(best_entry != nullptr, "best_entry != ((void *)0)");

    if (replaces_current)
        ++user->counts.evictions;
    else
        ++user->counts.filled;
    if (score_type == SCORE_UPPERBOUND)
        ++user->counts.alpha_stores;
    else if (score_type == SCORE_LOWERBOUND)
        ++user->counts.beta_stores;
    else
        ++user->counts.exact_stores;
    write_entry(best_entry, key, move, depth, score, flags);
}

namespace {

// The line from the position at distance ply from the root; score is seen
// from its side to move.
void put_line_from(transposition_user_t* user, position_t* pos, const move_t* pv, int depth,
                   int score, int score_type, int ply) {
    const move_t move = pv[0];
    // Testing a move makes it, so both need room in the key history; a move
    // that does not fit the position ends a corrupt line before it can harm it.
    if (move == NO_MOVE || pos->ply >= HASH_HISTORY_LENGTH || !is_move_legal(pos, move)) return;
    put_transposition(user, pos, move, depth, score, score_type, false, ply);

    undo_info_t undo;
    do_move(pos, move, &undo);
    put_line_from(user, pos, pv + 1, depth - 1, -score, opposite_bound(score_type), ply + 1);
    undo_move(pos, move, &undo);
}

}  // namespace

void put_transposition_line(transposition_user_t* user, position_t* pos, const move_t* pv,
                            int depth, int score, int score_type) {
    SKV_ASSERT(pv != nullptr);
    put_line_from(user, pos, pv, depth, score, score_type, 0);
}

void flush_transposition_counts(transposition_user_t* user) {
    transposition_counts_t& counts = user->counts;
    add_to_shared(&shared_counts.misses, &counts.misses);
    add_to_shared(&shared_counts.hits, &counts.hits);
    add_to_shared(&shared_counts.filled, &counts.filled);
    add_to_shared(&shared_counts.evictions, &counts.evictions);
    add_to_shared(&shared_counts.alpha_stores, &counts.alpha_stores);
    add_to_shared(&shared_counts.beta_stores, &counts.beta_stores);
    add_to_shared(&shared_counts.exact_stores, &counts.exact_stores);
}

int get_hashfull(const transposition_user_t* main_user) {
    const uint64_t per_mille = total_counts(&main_user->counts).filled * 1000 /
                               (TRANSPOSITION_BUCKET_ENTRIES * num_buckets);
    return per_mille < 1000 ? static_cast<int>(per_mille) : 1000;
}

void print_transposition_stats(const transposition_user_t* main_user) {
    const uint64_t entries = TRANSPOSITION_BUCKET_ENTRIES * num_buckets;
    const transposition_counts_t c = total_counts(&main_user->counts);
    const uint64_t lookups = c.hits + c.misses;
    // No probes yet gives 0% rather than a division by zero.
    const double hit_rate =
        lookups ? static_cast<double>(c.hits) / static_cast<double>(lookups) * 100.0 : 0.0;
    const double miss_rate =
        lookups ? static_cast<double>(c.misses) / static_cast<double>(lookups) * 100.0 : 0.0;
    print_out("info string hash entries %d filled %" PRIu64 " (%.2f%%) evictions %" PRIu64
              " hits %" PRIu64 " (%.2f%%) misses %" PRIu64 " (%.2f%%) alpha %" PRIu64
              " beta %" PRIu64 " exact %" PRIu64 "\n",
              static_cast<int>(entries), c.filled,
              static_cast<double>(c.filled) / static_cast<double>(entries) * 100.0, c.evictions,
              c.hits, hit_rate, c.misses, miss_rate, c.alpha_stores, c.beta_stores, c.exact_stores);
}

uint64_t get_num_transposition_buckets() { return num_buckets; }
