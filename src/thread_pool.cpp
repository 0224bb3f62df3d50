// The probe thread pool: detached workers, each with its own request slot and
// condition variable, all under the pool's one mutex.
#include "thread_pool.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "common.h"

namespace {

// The system's error reporter for a pthread call, which returns its error
// number instead of setting errno.
void report_error(const char* message, int error) {
    errno = error;
    perror(message);
}

}  // namespace

void init_thread_pool(thread_pool_t* pool, void* args, thread_info_t* info, int arg_size,
                      int num_threads) {
    SKV_ASSERT(num_threads >= 0 && arg_size >= 0);
    SKV_ASSERT(num_threads == 0 || (args != nullptr && info != nullptr));
    pool->args = static_cast<uint8_t*>(args);
    pool->info = info;
    pool->arg_size = arg_size;
    pool->num_threads = 0;
    pool->num_idle = 0;
    pool->should_exit = false;
    pool->num_alive = 0;
    pool->next_slot = 0;
    pthread_mutex_init(&pool->mutex, nullptr);
    pthread_cond_init(&pool->state_cv, nullptr);
    pthread_attr_init(&pool->attr);
    pthread_attr_setdetachstate(&pool->attr, PTHREAD_CREATE_DETACHED);

    for (int i = 0; i < num_threads; ++i) {
        info[i].idle = false;
        info[i].func = nullptr;
        pthread_cond_init(&info[i].cv, nullptr);
        // Counted before creation, so that the worker may uncount itself at once.
        pthread_mutex_lock(&pool->mutex);
        pool->num_threads = i + 1;
        pool->num_alive++;
        pthread_mutex_unlock(&pool->mutex);
        pthread_t thread;
        int error = pthread_create(&thread, &pool->attr, thread_pool_worker, pool);
        if (error != 0) {
            // One line: the reporter adds ": <reason>" and the line end.
            report_error("Thread pool creation failed", error);
            pthread_mutex_lock(&pool->mutex);
            pool->num_threads = i;
            pool->num_alive--;
            pthread_mutex_unlock(&pool->mutex);
            pthread_cond_destroy(&info[i].cv);
            break;
        }
        // A worker takes the next slot number when it starts, so they start
        // one at a time: worker i owns slot i.
        pthread_mutex_lock(&pool->mutex);
        while (!info[i].idle) pthread_cond_wait(&pool->state_cv, &pool->mutex);
        pthread_mutex_unlock(&pool->mutex);
    }
}

void* thread_pool_worker(void* arg) {
    thread_pool_t* pool = static_cast<thread_pool_t*>(arg);
    pthread_mutex_lock(&pool->mutex);
    int slot = pool->next_slot++;
    thread_info_t* info = &pool->info[slot];
    void* slot_args = pool->args + static_cast<ptrdiff_t>(slot) * pool->arg_size;
    for (;;) {
        pool->num_idle++;
        info->idle = true;
        pthread_cond_broadcast(&pool->state_cv);
        while (info->idle && !pool->should_exit) {
            int error = pthread_cond_wait(&info->cv, &pool->mutex);
            if (error != 0) report_error("Error waiting on CV", error);
        }
        if (pool->should_exit) break;
        thread_job_t func = info->func;
        pthread_mutex_unlock(&pool->mutex);
        func(slot_args);
        pthread_mutex_lock(&pool->mutex);
    }
    // The last touch of the pool: once the mutex is released here, the
    // destroyer may release everything.
    pool->num_alive--;
    pthread_cond_broadcast(&pool->state_cv);
    pthread_mutex_unlock(&pool->mutex);
    return nullptr;
}

bool get_slot(thread_pool_t* pool, int* slot, void** slot_args) {
    pthread_mutex_lock(&pool->mutex);
    bool found = pool->num_idle > 0;
    if (found) {
        int i = 0;
        while (i < pool->num_threads && !pool->info[i].idle) ++i;
        SKV_ASSERT(i != pool->num_threads && pool->info[i].idle);
        *slot = i;
        *slot_args = pool->args + static_cast<ptrdiff_t>(i) * pool->arg_size;
    }
    pthread_mutex_unlock(&pool->mutex);
    return found;
}

bool run_thread(thread_pool_t* pool, thread_job_t func, int slot) {
    SKV_ASSERT(slot >= 0 && slot < pool->num_threads);
    pthread_mutex_lock(&pool->mutex);
    SKV_ASSERT(pool->info[slot].idle);
    pool->info[slot].idle = false;
    pool->info[slot].func = func;
    pool->num_idle--;
    pthread_cond_signal(&pool->info[slot].cv);
    pthread_mutex_unlock(&pool->mutex);
    return true;
}

void destroy_thread_pool(thread_pool_t* pool) {
    pthread_mutex_lock(&pool->mutex);
    pool->should_exit = true;
    for (int i = 0; i < pool->num_threads; ++i) pthread_cond_signal(&pool->info[i].cv);
    // A busy worker finishes its job first and then sees should_exit; the
    // workers are detached, so their count is what tells that all are gone.
    while (pool->num_alive > 0) pthread_cond_wait(&pool->state_cv, &pool->mutex);
    pthread_mutex_unlock(&pool->mutex);

    for (int i = 0; i < pool->num_threads; ++i) pthread_cond_destroy(&pool->info[i].cv);
    pthread_cond_destroy(&pool->state_cv);
    pthread_attr_destroy(&pool->attr);
    pthread_mutex_destroy(&pool->mutex);
    pool->num_threads = 0;
    pool->num_idle = 0;
}
