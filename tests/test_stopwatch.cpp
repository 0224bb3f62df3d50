// The millisecond stopwatch: what it accumulates while running and stopped.
// Only lower bounds are checked: a sleep lasts at least as long as asked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "stopwatch.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Stopwatch, NeverStartedReadsZero) {
    search_timer_t timer;
    init_timer(&timer);
    EXPECT_EQ(elapsed_time(&timer), 0);
    // Stopping it counts nothing either, whatever its start_time holds.
    timer.start_time.tv_sec = 12345;
    stop_timer(&timer);
    EXPECT_EQ(elapsed_time(&timer), 0);
    EXPECT_FALSE(timer.running);
}

TEST(Stopwatch, AccumulatesOnlyWhileRunning) {
    search_timer_t timer;
    init_timer(&timer);
    start_timer(&timer);
    sleep_ms(20);
    EXPECT_GE(elapsed_time(&timer), 20);  // read while running
    sleep_ms(10);
    stop_timer(&timer);
    const int first_span = elapsed_time(&timer);
    EXPECT_GE(first_span, 30);

    sleep_ms(20);
    EXPECT_EQ(elapsed_time(&timer), first_span);
    stop_timer(&timer);  // a second stop adds nothing
    EXPECT_EQ(elapsed_time(&timer), first_span);

    start_timer(&timer);
    sleep_ms(10);
    stop_timer(&timer);
    EXPECT_GE(elapsed_time(&timer), first_span + 10);

    init_timer(&timer);
    EXPECT_EQ(elapsed_time(&timer), 0);
}

}  // namespace
