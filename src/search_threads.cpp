// The helper threads of the parallel search: their start and end, the hand-over
// of the root at each `go` to the iterative deepening they share with the
// main thread, and the count of their nodes.
#include "search_threads.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "eval_cache.h"
#include "eval_material.h"
#include "eval_pawns.h"
#include "move_selection.h"
#include "position.h"
#include "search_record.h"
#include "settings.h"
#include "trans_table.h"

thread_cache_sizes_t thread_cache_sizes = {0, 0, 0, 0};

namespace {

// A helper's search goes as deep as the main thread's, and the main thread's
// own stack is the system's default (8 MB here); a helper's stack is at least
// twice that, which 63 helpers can still have in the 32-bit build.
constexpr size_t HELPER_STACK_BYTES = size_t{16} << 20;

struct helper_t {
    search_data_t search;
    pthread_t thread;
    pthread_cond_t wake;  // the helper waits here for a search or for its end
    // Guarded by `mutex`.
    bool busy;            // a search was handed over and is not finished
    bool should_exit;     // end the thread
    helper_search_t run;  // the search handed over
    // Written by the helper, read by the main thread while it searches.
    alignas(8) uint64_t published_nodes;
    // The sizes the helper's own caches were made with (the helper's own).
    thread_cache_sizes_t cache_sizes;
};

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t idle_cv = PTHREAD_COND_INITIALIZER;  // signalled when a helper finishes
int busy_helpers = 0;                               // guarded by `mutex`
// The array and its count change only on the main thread between searches.
helper_t* helpers[MAX_SEARCH_THREADS - 1];
int num_helpers = 0;
// Set by the main thread to end the helpers' searches.
std::atomic<bool> stop_requested{false};
// `go nodes`: the nodes all threads have added at their checkpoints, and the
// limit the helpers obey (0: none). One read-modify-write on one count reads
// every addition before it, so no thread can miss the one that reached the
// limit; the cost is one addition every NODE_CHECK_INTERVAL nodes.
std::atomic<uint64_t> checkpoint_nodes{0};
std::atomic<uint64_t> shared_node_limit{0};

inline uint64_t load_count(const uint64_t* count) {
    return std::atomic_ref<uint64_t>(*const_cast<uint64_t*>(count)).load(std::memory_order_relaxed);
}
inline void store_count(uint64_t* count, uint64_t value) {
    std::atomic_ref<uint64_t>(*count).store(value, std::memory_order_relaxed);
}

inline helper_t* helper_of(search_data_t* search_data) {
    return reinterpret_cast<helper_t*>(reinterpret_cast<char*>(search_data) -
                                       offsetof(helper_t, search));
}

// The helper's caches, sized as the main thread's.
bool size_helper_caches(helper_t* helper) {
    const thread_cache_sizes_t wanted = thread_cache_sizes;
    search_data_t* search = &helper->search;
    eval_caches_t* caches = &search->eval_caches;
    if (helper->cache_sizes.pawn_bytes != wanted.pawn_bytes)
        init_pawn_table(&caches->pawns, wanted.pawn_bytes);
    if (helper->cache_sizes.material_bytes != wanted.material_bytes)
        init_material_table(&caches->material, wanted.material_bytes);
    if (helper->cache_sizes.pv_cache_bytes != wanted.pv_cache_bytes)
        init_pv_cache(&search->pv_cache, wanted.pv_cache_bytes);
    if (helper->cache_sizes.eval_cache_bytes != wanted.eval_cache_bytes)
        init_eval_cache(&caches->scores, wanted.eval_cache_bytes);
    helper->cache_sizes = wanted;
    // A thread left with a shared one-entry stand-in would race with the
    // others on it; it sits the search out instead.
    return caches->pawns.count > 1 && caches->material.count > 1 && search->pv_cache.count > 1 &&
           caches->scores.count > 1;
}

void* helper_main(void* arg) {
    helper_t* helper = static_cast<helper_t*>(arg);
    pthread_mutex_lock(&mutex);
    for (;;) {
        while (!helper->busy && !helper->should_exit) pthread_cond_wait(&helper->wake, &mutex);
        if (helper->should_exit) break;
        pthread_mutex_unlock(&mutex);

        if (size_helper_caches(helper)) helper->run(&helper->search);
        store_count(&helper->published_nodes, helper->search.nodes_searched);
        flush_transposition_counts(&helper->search.table_user);

        pthread_mutex_lock(&mutex);
        helper->busy = false;
        --busy_helpers;
        pthread_cond_broadcast(&idle_cv);
    }
    pthread_mutex_unlock(&mutex);
    release_eval_caches(&helper->search.eval_caches);
    release_cache_table(&helper->search.pv_cache);
    return nullptr;
}

// A search thread, with a stack at least HELPER_STACK_BYTES deep.
bool start_search_thread(pthread_t* thread, void* (*run)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stack = 0;
    pthread_attr_getstacksize(&attr, &stack);
    if (stack < HELPER_STACK_BYTES) pthread_attr_setstacksize(&attr, HELPER_STACK_BYTES);
    const int error = pthread_create(thread, &attr, run, arg);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        errno = error;
        perror("Search thread creation failed");
        return false;
    }
    return true;
}

bool start_helper(helper_t* helper) {
    return start_search_thread(&helper->thread, helper_main, helper);
}

void end_helper(helper_t* helper) {
    pthread_mutex_lock(&mutex);
    helper->should_exit = true;
    pthread_cond_signal(&helper->wake);
    pthread_mutex_unlock(&mutex);
    pthread_join(helper->thread, nullptr);
    pthread_cond_destroy(&helper->wake);
    helper->~helper_t();
    std::free(helper);
}

}  // namespace

void set_search_threads(int count) {
    if (count < 1) count = 1;
    if (count > MAX_SEARCH_THREADS) count = MAX_SEARCH_THREADS;
    while (num_helpers > count - 1) end_helper(helpers[--num_helpers]);
    while (num_helpers < count - 1) {
        // Zeroed like the main thread's record, and large: it lives on the heap.
        void* memory = std::calloc(1, sizeof(helper_t));
        if (memory == nullptr) break;
        helper_t* helper = new (memory) helper_t;
        pthread_cond_init(&helper->wake, nullptr);
        init_search_data(&helper->search);
        if (!start_helper(helper)) {
            pthread_cond_destroy(&helper->wake);
            std::free(memory);
            break;
        }
        helpers[num_helpers++] = helper;
    }
}

int search_thread_count() { return num_helpers + 1; }

void start_helper_threads(const search_data_t* main_search, helper_search_t run) {
    if (num_helpers == 0 || main_search->settings.limit_strength) return;
    stop_requested.store(false, std::memory_order_relaxed);
    pthread_mutex_lock(&mutex);
    for (int i = 0; i < num_helpers; ++i) {
        helper_t* helper = helpers[i];
        // The helper is idle, so its record is the main thread's to write.
        search_data_t* search = &helper->search;
        init_search_data(search);
        copy_position(&search->root_pos, &main_search->root_pos);
        int n = 0;
        for (; main_search->root_moves[n].move != NO_MOVE; ++n)
            search->root_moves[n] = main_search->root_moves[n];
        search->root_moves[n].move = NO_MOVE;
        search->depth_limit = main_search->depth_limit;
        search->node_limit = main_search->node_limit;
        search->engine_status = ENGINE_THINKING;
        search->thread_id = i + 1;
        search->settings = main_search->settings;
        search->params = main_search->params;
        prepare_histories(search);
        // The main thread's weights, which the piece-square sums of the root
        // copied were made with.
        if (search->eval_caches.params != main_search->eval_caches.params) {
            clear_eval_caches(&search->eval_caches);
            search->eval_caches.params = main_search->eval_caches.params;
        }
        helper->run = run;
        store_count(&helper->published_nodes, 0);
        helper->busy = true;
        ++busy_helpers;
        pthread_cond_signal(&helper->wake);
    }
    pthread_mutex_unlock(&mutex);
}

void stop_helper_threads() {
    stop_requested.store(true, std::memory_order_relaxed);
    pthread_mutex_lock(&mutex);
    while (busy_helpers > 0) pthread_cond_wait(&idle_cv, &mutex);
    pthread_mutex_unlock(&mutex);
}

uint64_t total_nodes_searched(const search_data_t* search_data) {
    return search_data->nodes_searched + helper_nodes_searched();
}

uint64_t helper_nodes_searched() {
    uint64_t total = 0;
    for (int i = 0; i < num_helpers; ++i) total += load_count(&helpers[i]->published_nodes);
    return total;
}

void clear_helper_nodes() {
    for (int i = 0; i < num_helpers; ++i) store_count(&helpers[i]->published_nodes, 0);
}

namespace {

// The main search thread and the job handed to it, guarded by job_mutex.
pthread_mutex_t job_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t job_cv = PTHREAD_COND_INITIALIZER;
pthread_t job_thread;
bool job_thread_started = false;
bool job_thread_should_exit = false;
search_job_t pending_job = nullptr;
void* pending_arg = nullptr;
// Read by the interface without the lock too.
std::atomic<bool> job_running{false};
std::atomic<void (*)()> job_end_hook{nullptr};

void* job_thread_main(void*) {
    pthread_mutex_lock(&job_mutex);
    for (;;) {
        while (pending_job == nullptr && !job_thread_should_exit)
            pthread_cond_wait(&job_cv, &job_mutex);
        if (pending_job == nullptr) break;
        const search_job_t job = pending_job;
        void* arg = pending_arg;
        pthread_mutex_unlock(&job_mutex);
        job(arg);
        pthread_mutex_lock(&job_mutex);
        pending_job = nullptr;
        job_running = false;
        pthread_cond_broadcast(&job_cv);
        if (void (*hook)() = job_end_hook.load()) hook();
    }
    pthread_mutex_unlock(&job_mutex);
    return nullptr;
}

// With the stack of a helper: the search goes as deep on this thread.
bool start_job_thread() { return start_search_thread(&job_thread, job_thread_main, nullptr); }

}  // namespace

void start_search_job(search_job_t job, void* arg) {
    pthread_mutex_lock(&job_mutex);
    if (!job_thread_started) job_thread_started = start_job_thread();
    pthread_mutex_unlock(&job_mutex);
    // Without a thread of its own the job runs here, as a search did before.
    if (!job_thread_started) {
        job(arg);
        return;
    }
    pthread_mutex_lock(&job_mutex);
    pending_job = job;
    pending_arg = arg;
    job_running = true;
    pthread_cond_broadcast(&job_cv);
    pthread_mutex_unlock(&job_mutex);
}

bool search_job_running() { return job_running; }

void wait_for_search_job() {
    pthread_mutex_lock(&job_mutex);
    while (job_running) pthread_cond_wait(&job_cv, &job_mutex);
    pthread_mutex_unlock(&job_mutex);
}

void set_search_job_end_hook(void (*hook)()) { job_end_hook = hook; }

void end_search_job_thread() {
    pthread_mutex_lock(&job_mutex);
    const bool started = job_thread_started;
    job_thread_should_exit = true;
    pthread_cond_broadcast(&job_cv);
    pthread_mutex_unlock(&job_mutex);
    if (started) pthread_join(job_thread, nullptr);
    pthread_mutex_lock(&job_mutex);
    job_thread_started = false;
    job_thread_should_exit = false;
    pthread_mutex_unlock(&job_mutex);
}

void helper_checkpoint(search_data_t* search_data) {
    store_count(&helper_of(search_data)->published_nodes, search_data->nodes_searched);
    flush_transposition_counts(&search_data->table_user);
    if (stop_requested.load(std::memory_order_relaxed)) search_data->engine_status = ENGINE_ABORTED;
    // Counted even while no limit holds, so that the count is whole once one does.
    if (search_data->node_limit != 0 &&
        add_shared_nodes(NODE_CHECK_INTERVAL, shared_node_limit.load(std::memory_order_relaxed)))
        search_data->engine_status = ENGINE_ABORTED;
}

void start_node_count(uint64_t main_nodes) {
    checkpoint_nodes.store(main_nodes - main_nodes % NODE_CHECK_INTERVAL,
                           std::memory_order_relaxed);
    shared_node_limit.store(0, std::memory_order_relaxed);
}

void share_node_limit(uint64_t limit) { shared_node_limit.store(limit, std::memory_order_relaxed); }

bool add_shared_nodes(uint64_t nodes, uint64_t limit) {
    const uint64_t total = checkpoint_nodes.fetch_add(nodes, std::memory_order_relaxed) + nodes;
    return limit != 0 && total >= limit;
}
