// The helper threads of the parallel search. Each helper runs the iterative
// deepening of the main thread (search_iterations) on the main thread's root
// with its own search record and its own evaluation caches; the threads share only the
// transposition table, through which the helpers' results reach the main thread's search. The main
// thread keeps everything else: the clock, the input, the book and the answer.
#pragma once

#include <cstdint>

#include "search_record.h"

constexpr int MAX_SEARCH_THREADS = 64;

// The caches that every search thread keeps for itself, sized alike on every
// thread: the option handlers record here what they set up on the main thread,
// and each helper sizes its own copies from it before its next search.
struct thread_cache_sizes_t {
    uint64_t pawn_bytes;
    uint64_t material_bytes;
    uint64_t pv_cache_bytes;
    uint64_t eval_cache_bytes;
};
extern thread_cache_sizes_t thread_cache_sizes;

// Starts or ends helpers so that `count` threads (the main thread among them)
// search; called between searches. Fewer run when a thread cannot be created.
void set_search_threads(int count);
// The threads that search, the main thread among them.
int search_thread_count();

// Hands the main thread's prepared root (position, root moves, limits) to every
// helper and starts them. Nothing happens with one thread or a limited strength.
// What a helper runs on its copy of the root: the search's iterative deepening.
using helper_search_t = void (*)(search_data_t* search_data);
void start_helper_threads(const search_data_t* main_search, helper_search_t run);
// Tells the helpers to stop and waits until all have; their node counts stay
// readable until the next start.
void stop_helper_threads();
// The nodes the helpers have counted in the current or last search.
uint64_t helper_nodes_searched();
// The nodes of the search with those of the helper threads that search beside it.
uint64_t total_nodes_searched(const search_data_t* search_data);
// Forgets the last search's helper nodes, before a search that may not start
// the helpers (a book move, a limited strength) counts its own.
void clear_helper_nodes();
// A helper's periodic check, every NODE_CHECK_INTERVAL nodes: publishes its
// node count and ends its search once the main thread has stopped or the node
// limit is reached.
void helper_checkpoint(search_data_t* search_data);

// `go nodes` over all threads. Every thread adds its nodes to one shared count
// at each of its checkpoints, every NODE_CHECK_INTERVAL (K) of its own nodes,
// and ends its search once that count has reached the limit; the main thread
// also compares its own count at every node, and adds the rest of its nodes
// when that ends the search. The first addition that reaches a limit of N
// leaves the count below N + K, and each other thread stops at its next
// addition, at most K nodes later: with T threads the search ends having
// counted at least N and fewer than N + T * K nodes in all (with one thread
// exactly N), unless it ends before N for a reason of its own.
constexpr int NODE_CHECK_INTERVAL = 1024;
// Starts the shared count of a search from the main thread's nodes counted
// before it (those of its checkpoints so far).
void start_node_count(uint64_t main_nodes);
// Sets the node limit the helpers obey, 0 while none holds (a pondering search
// until `ponderhit`): only the main thread knows when a limit holds.
void share_node_limit(uint64_t limit);
// Adds a thread's nodes to the shared count; true when the count has reached
// `limit` (never for 0).
bool add_shared_nodes(uint64_t nodes, uint64_t limit);

// The main search thread. The search that answers (a `go`, the console's
// `bench` and `epd`) runs there, one job at a time, so that the interface
// thread reads its input all the time.
using search_job_t = void (*)(void* arg);
// Hands the job over and returns; the thread is made at the first job.
void start_search_job(search_job_t job, void* arg);
// Whether a job was handed over and has not finished.
bool search_job_running();
// Waits until the job handed over last has finished.
void wait_for_search_job();
// Called on the search thread each time a job has finished: the interface's
// way to be woken while it waits for input.
void set_search_job_end_hook(void (*hook)());
// Ends the thread (after its job): the program is about to exit.
void end_search_job_thread();
