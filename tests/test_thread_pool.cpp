// Probe thread pool: slots of idle workers, jobs handed over without waiting,
// a pool without workers, and ending a pool while a job still runs.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "thread_pool.h"

namespace {

constexpr int SLOT_SIZE = 192;
constexpr int MAX_WORKERS = 4;

// A gate a job waits at until the test opens it.
struct gate_t {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool reached = false;

    void pass() {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void wait_reached() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return reached; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

// What a job finds in its request slot: written by the test between get_slot
// and run_thread, read by the worker while it runs.
struct job_args_t {
    gate_t* gate;                 // waited at when set
    std::atomic<int>* runs;       // counted when set
    std::atomic<bool>* finished;  // set at the end when set
    int value;
    int seen_value;  // the job's copy of `value`, for the test to read afterwards
};
static_assert(sizeof(job_args_t) <= SLOT_SIZE);

void job(void* slot_args) {
    job_args_t* args = static_cast<job_args_t*>(slot_args);
    if (args->gate != nullptr) args->gate->pass();
    args->seen_value = args->value;
    if (args->runs != nullptr) args->runs->fetch_add(1);
    if (args->finished != nullptr) args->finished->store(true);
}

class ThreadPool : public ::testing::Test {
protected:
    void start(int workers) {
        init_thread_pool(&pool, slots, info, SLOT_SIZE, workers);
        ASSERT_EQ(pool.num_threads, workers);
        started = true;
    }
    void TearDown() override {
        if (started) destroy_thread_pool(&pool);
    }
    // Hands a job to the lowest idle worker; false when all are busy.
    bool hand_out(const job_args_t& args, int* slot_out = nullptr) {
        int slot;
        void* slot_args;
        if (!get_slot(&pool, &slot, &slot_args)) return false;
        *static_cast<job_args_t*>(slot_args) = args;
        EXPECT_TRUE(run_thread(&pool, job, slot));
        if (slot_out != nullptr) *slot_out = slot;
        return true;
    }
    // Waits until some worker is idle again and answers its slot.
    int wait_for_idle_slot() {
        int slot;
        void* slot_args;
        while (!get_slot(&pool, &slot, &slot_args)) sched_yield();
        return slot;
    }
    job_args_t* slot_args(int slot) {
        return reinterpret_cast<job_args_t*>(slots + slot * SLOT_SIZE);
    }

    thread_pool_t pool;
    thread_info_t info[MAX_WORKERS];
    alignas(16) uint8_t slots[MAX_WORKERS * SLOT_SIZE];
    bool started = false;
};

TEST_F(ThreadPool, WithoutWorkersNothingIsEverHandedOut) {
    start(0);
    int slot = -1;
    void* args = nullptr;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(get_slot(&pool, &slot, &args));
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(args, nullptr);
}

TEST_F(ThreadPool, TwoCallsWithoutRunGiveTheSameSlot) {
    start(3);
    int first, second;
    void* first_args;
    void* second_args;
    ASSERT_TRUE(get_slot(&pool, &first, &first_args));
    ASSERT_TRUE(get_slot(&pool, &second, &second_args));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(first_args, slots);
    EXPECT_EQ(second_args, first_args);
}

TEST_F(ThreadPool, BusyWorkersAreSkippedAndAFinishedOneIsHandedOutAgain) {
    start(2);
    gate_t gates[2];
    int slot;
    ASSERT_TRUE(hand_out({&gates[0], nullptr, nullptr, 10, 0}, &slot));
    EXPECT_EQ(slot, 0);
    ASSERT_TRUE(hand_out({&gates[1], nullptr, nullptr, 11, 0}, &slot));
    EXPECT_EQ(slot, 1);
    gates[0].wait_reached();
    gates[1].wait_reached();

    int busy_slot;
    void* busy_args;
    EXPECT_FALSE(get_slot(&pool, &busy_slot, &busy_args));

    // The second worker finishes first: its slot comes back, the first stays busy.
    gates[1].release();
    EXPECT_EQ(wait_for_idle_slot(), 1);
    EXPECT_EQ(slot_args(1)->seen_value, 11);
    gates[0].release();
    // Once the first is idle again it is the lowest idle slot.
    while (wait_for_idle_slot() != 0) sched_yield();
    EXPECT_EQ(slot_args(0)->seen_value, 10);
}

TEST_F(ThreadPool, EveryJobReadsWhatWasWrittenIntoItsOwnSlot) {
    start(MAX_WORKERS);
    std::atomic<int> runs{0};
    constexpr int JOBS = 2000;
    int handed_out = 0;
    for (int i = 0; i < JOBS; ++i) {
        if (hand_out({nullptr, &runs, nullptr, i, -1})) ++handed_out;
        // A busy pool is the normal case here: the job is simply not handed out.
    }
    destroy_thread_pool(&pool);
    started = false;
    // Ending the pool may drop a job handed out but not yet begun, one per worker.
    EXPECT_GT(handed_out, 0);
    EXPECT_LE(runs.load(), handed_out);
    EXPECT_GE(runs.load(), handed_out - MAX_WORKERS);
    for (int slot = 0; slot < MAX_WORKERS; ++slot) {
        if (slot_args(slot)->seen_value != -1) {
            EXPECT_EQ(slot_args(slot)->seen_value, slot_args(slot)->value);
        }
    }
}

TEST_F(ThreadPool, DestroyingWaitsForTheRunningJob) {
    start(1);
    gate_t gate;
    std::atomic<bool> finished{false};
    ASSERT_TRUE(hand_out({&gate, nullptr, &finished, 1, 0}));
    gate.wait_reached();

    std::atomic<bool> destroying{false};
    bool finished_when_destroyed = false;
    std::thread destroyer([&] {
        destroying.store(true);
        destroy_thread_pool(&pool);
        finished_when_destroyed = finished.load();
    });
    while (!destroying.load()) sched_yield();
    // Give a destroyer that would not wait every chance to return early.
    for (int i = 0; i < 1000; ++i) sched_yield();
    gate.release();
    destroyer.join();
    started = false;
    EXPECT_TRUE(finished_when_destroyed);
}

TEST_F(ThreadPool, DestroyingAnIdlePoolEndsEveryWorker) {
    start(MAX_WORKERS);
    destroy_thread_pool(&pool);
    started = false;
    // The storage can be used again at once for a new pool.
    start(2);
    std::atomic<int> runs{0};
    ASSERT_TRUE(hand_out({nullptr, &runs, nullptr, 5, 0}));
    while (runs.load() == 0) sched_yield();
    destroy_thread_pool(&pool);
    started = false;
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKELVORINE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKELVORINE_TEST_SANITIZED 1
#endif

namespace {

// Holds the address space to what the process already has, so that no thread
// stack can be mapped any more, and asks for two workers: the exit status is
// the number started.
[[noreturn]] void start_workers_without_address_space() {
    static thread_pool_t pool;
    static thread_info_t info[2];
    alignas(16) static uint8_t slots[2 * SLOT_SIZE];
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) _exit(100);
    fclose(statm);
    const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit = {in_use + (1 << 20), in_use + (1 << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(101);
    init_thread_pool(&pool, slots, info, SLOT_SIZE, 2);
    _exit(pool.num_threads);
}

}  // namespace

using ThreadPoolDeathTest = ::testing::Test;

TEST_F(ThreadPoolDeathTest, AWorkerThatCannotBeCreatedIsReportedOnOneLine) {
#ifdef SKELVORINE_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' own allocations fail under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The whole of standard error is the one line; the pool goes on without
    // the workers that could not be created.
    EXPECT_EXIT(start_workers_without_address_space(), ::testing::ExitedWithCode(0),
                "^Thread pool creation failed: [^\n]+\n$");
#endif
}
