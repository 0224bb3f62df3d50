// The one place that writes program output: formatted text goes to the current
// output stream in one write per call.
#include "output.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

FILE* current_stream = nullptr;  // nullptr means standard output

// A line is often written in pieces (a search line, then its moves). The
// interface thread and the search thread both write, so a thread that has
// begun a line keeps the others out until its line ends: the lock is taken
// at a line's first piece and given back after the piece that ends it. A
// thread that leaves a line unended for long (only tests do) is waited for
// a moment, then written beside.
std::mutex line_mutex;
std::atomic<std::thread::id> line_owner{};
// How long a thread waits for another's line to end: tries a millisecond apart.
constexpr int LINE_WAIT_TRIES = 200;

// Whether the calling thread holds the lock of the line it writes.
bool take_line() {
    const std::thread::id me = std::this_thread::get_id();
    if (line_owner.load() == me) return true;
    for (int tries = 0; !line_mutex.try_lock(); ++tries) {
        if (tries == LINE_WAIT_TRIES) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    line_owner = me;
    return true;
}

void give_line_back(bool locked, bool line_ended) {
    if (!locked || !line_ended) return;
    line_owner = std::thread::id{};
    line_mutex.unlock();
}

// Writes the text and flushes, so that no line is left in a buffer.
void write_out(const char* text, size_t length) {
    const bool locked = take_line();
    FILE* stream = output_stream();
    fwrite(text, 1, length, stream);
    fflush(stream);
    give_line_back(locked, length > 0 && text[length - 1] == '\n');
}

}  // namespace

// The stream stays the caller's: nothing here closes it, so it must remain open while it is set.
// Passing nullptr goes back to standard output.
void set_output_stream(FILE* stream) { current_stream = stream; }

FILE* output_stream() { return current_stream ? current_stream : stdout; }

void print_out(const char* format, ...) {
    // Formatted into one buffer first so that the text reaches the stream in
    // one write and is never interleaved with other output.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    va_list retry;
    va_copy(retry, args);
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0) {
        va_end(retry);
        return;
    }
    if (static_cast<size_t>(length) < sizeof(buffer)) {
        write_out(buffer, length);
    } else if (char* big = static_cast<char*>(malloc(length + 1))) {
        vsnprintf(big, length + 1, format, retry);
        write_out(big, length);
        free(big);
    } else {
        const bool locked = take_line();
        FILE* stream = output_stream();
        vfprintf(stream, format, retry);
        fflush(stream);
        give_line_back(locked, true);
    }
    va_end(retry);
}
