// The millisecond stopwatch that times searches and perft runs.
#include "stopwatch.h"

#include <sys/time.h>

namespace {

// Milliseconds of a time of day; each reading is truncated on its own so that a
// span is the difference of two truncated readings.
int64_t millis_of(int64_t seconds, int64_t microseconds) {
    return seconds * 1000 + microseconds / 1000;
}

void read_clock(search_timer_t* timer) {
    timeval now;
    gettimeofday(&now, nullptr);
    timer->start_time.tv_sec = now.tv_sec;
    timer->start_time.tv_usec = now.tv_usec;
}

// Adds the time since start_time to the total and moves start_time to now.
void accumulate(search_timer_t* timer) {
    const int64_t then = millis_of(timer->start_time.tv_sec, timer->start_time.tv_usec);
    read_clock(timer);
    const int64_t now = millis_of(timer->start_time.tv_sec, timer->start_time.tv_usec);
    timer->elapsed_millis += static_cast<int>(now - then);
}

}  // namespace

void init_timer(search_timer_t* timer) {
    timer->start_time.tv_sec = 0;
    timer->start_time.tv_usec = 0;
    timer->elapsed_millis = 0;
    timer->running = false;
}

void start_timer(search_timer_t* timer) {
    timer->running = true;
    read_clock(timer);
}

int elapsed_time(search_timer_t* timer) {
    if (timer->running) accumulate(timer);
    return timer->elapsed_millis;
}

// Stopping a stopwatch that is not running adds nothing: its start_time belongs
// to an old span (or to none at all) and must not be counted again.
void stop_timer(search_timer_t* timer) {
    if (timer->running) accumulate(timer);
    timer->running = false;
}
