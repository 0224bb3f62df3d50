// The one place that writes program output: formatted text goes to the current
// output stream in one write per call.
#include "output.h"

#include <cstdarg>
#include <cstdlib>

namespace {

FILE* current_stream = nullptr;  // nullptr means standard output

// Writes the text and flushes, so that no line is left in a buffer.
void write_out(const char* text, size_t length) {
    FILE* stream = output_stream();
    fwrite(text, 1, length, stream);
    fflush(stream);
}

}  // namespace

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
        FILE* stream = output_stream();
        vfprintf(stream, format, retry);
        fflush(stream);
    }
    va_end(retry);
}
