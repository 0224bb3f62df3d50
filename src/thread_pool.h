// A small pool of detached worker threads to which the main thread hands slow
// jobs (tablebase disk reads) without ever waiting for them or their results.
#pragma once

#include <pthread.h>

#include <cstdint>

// A job runs on a worker with a pointer to that worker's request slot.
using thread_job_t = void (*)(void* slot_args);

struct thread_info_t {
    bool idle;          // waiting for work
    thread_job_t func;  // the job of the current run
    pthread_cond_t cv;  // the worker waits here for work or for the end
};

// Each worker owns one request slot of `arg_size` bytes: slot i starts at
// args + i * arg_size. The storage of `args` and `info` belongs to the caller.
// `mutex` guards num_idle, num_alive, next_slot, should_exit and every idle and
// func field; a slot's bytes need no lock, because the main thread writes them
// only while the worker is idle and the worker reads them only while busy.
struct thread_pool_t {
    uint8_t* args;
    thread_info_t* info;
    int arg_size;
    int num_threads;  // workers that were started (fewer than asked if creation failed)
    int num_idle;
    bool should_exit;
    pthread_attr_t attr;
    pthread_mutex_t mutex;
    pthread_cond_t state_cv;  // signalled when a worker starts, turns idle or ends
    int num_alive;            // workers whose thread has not yet let go of the pool
    int next_slot;            // the slot the next starting worker takes
};

// Fills the record and starts `num_threads` detached workers, one at a time.
// A worker that cannot be created is reported on standard error and the pool
// goes on with the workers started before it.
void init_thread_pool(thread_pool_t* pool, void* args, thread_info_t* info, int arg_size,
                      int num_threads);
// Finds the lowest idle worker without reserving it; false when all are busy
// (or there are none). Two calls without run_thread between them give the
// same slot.
bool get_slot(thread_pool_t* pool, int* slot, void** slot_args);
// Starts the idle worker `slot` on `func` with its request slot; never waits.
bool run_thread(thread_pool_t* pool, thread_job_t func, int slot);
// Lets running jobs finish, ends every worker and releases the pool's
// synchronisation objects once no worker touches them any more. A job handed
// out but not yet begun when this is called may be dropped.
void destroy_thread_pool(thread_pool_t* pool);
// The body of every worker thread; `pool` is the thread_pool_t.
void* thread_pool_worker(void* pool);
