// A millisecond stopwatch on the time of day.
#pragma once

#include <cstdint>

struct search_timer_t {
    struct {
        int64_t tv_sec;
        int64_t tv_usec;
    } start_time;
    int elapsed_millis;
    bool running;
};

void init_timer(search_timer_t* timer);
void start_timer(search_timer_t* timer);
int elapsed_time(search_timer_t* timer);
void stop_timer(search_timer_t* timer);
