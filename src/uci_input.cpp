// Lines of input: from files, from standard input as its bytes arrive, and
// the lines held back during a search.
#include "uci_input.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common.h"

namespace {

// Doubles the buffer's room, up to what the longest line needs; false when
// it has that room already or no more memory can be had.
bool grow_line_buffer(line_buffer_t* buffer) {
    if (buffer->text == nullptr) {
        buffer->text = buffer->initial;
        buffer->capacity = INITIAL_LINE_CAPACITY;
        return true;
    }
    size_t capacity = buffer->capacity * 2;
    if (capacity > MAX_LINE_BYTES + LINE_PADDING) capacity = MAX_LINE_BYTES + LINE_PADDING;
    if (capacity <= buffer->capacity) return false;
    char* text;
    if (buffer->text == buffer->initial) {
        text = static_cast<char*>(malloc(capacity));
        if (text != nullptr) memcpy(text, buffer->text, buffer->capacity);
    } else {
        text = static_cast<char*>(realloc(buffer->text, capacity));
    }
    if (text == nullptr) return false;
    buffer->text = text;
    buffer->capacity = capacity;
    return true;
}

// Appends one byte of a line being read; false when the line has no more
// room and the byte is dropped.
bool append_byte(line_buffer_t* buffer, size_t* length, char c) {
    if (buffer->text == nullptr) grow_line_buffer(buffer);
    if (*length + LINE_PADDING >= buffer->capacity &&
        (*length >= MAX_LINE_BYTES || !grow_line_buffer(buffer)))
        return false;
    buffer->text[(*length)++] = c;
    return true;
}

char* finish_line(line_buffer_t* buffer, size_t length, bool dropped, bool* cut) {
    if (buffer->text == nullptr) grow_line_buffer(buffer);
    memset(buffer->text + length, 0, LINE_PADDING);
    *cut = dropped;
    return buffer->text;
}

// Standard input: the bytes read but not yet taken, and the line they are
// being gathered into.
struct input_reader_t {
    char bytes[65536];
    size_t begin;
    size_t end;
    line_buffer_t line;
    size_t length;  // of the line gathered so far
    bool dropped;   // the line was too long and its rest is being skipped
    bool ended;
};

input_reader_t reader;

// Held lines: their texts side by side, each with its NUL, between
// held_text_begin and held_text_end; their records from held_first on.
struct held_line_t {
    size_t offset;
    size_t length;
};

char held_text[MAX_HELD_BYTES];
size_t held_text_begin = 0, held_text_end = 0;
held_line_t held[MAX_HELD_LINES];
int held_first = 0, held_count = 0;
bool held_refusing = false;

}  // namespace

char* read_line(FILE* stream, line_buffer_t* buffer, bool* cut) {
    size_t length = 0;
    bool dropped = false;
    int c;
    while ((c = getc(stream)) != EOF && c != '\n') {
        if (!dropped && !append_byte(buffer, &length, static_cast<char>(c))) dropped = true;
    }
    if (c == EOF && length == 0 && !dropped) return nullptr;
    return finish_line(buffer, length, dropped, cut);
}

char* copy_line(line_buffer_t* buffer, const char* text, size_t length) {
    if (buffer->text == nullptr) grow_line_buffer(buffer);
    if (length > MAX_LINE_BYTES) length = MAX_LINE_BYTES;
    while (length + LINE_PADDING > buffer->capacity && grow_line_buffer(buffer)) {
    }
    if (length + LINE_PADDING > buffer->capacity) length = buffer->capacity - LINE_PADDING;
    memcpy(buffer->text, text, length);
    memset(buffer->text + length, 0, LINE_PADDING);
    return buffer->text;
}

bool input_waiting() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval no_wait = {0, 0};
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &no_wait) > 0;
}

namespace {

// A pipe whose write end wakes the select of wait_for_input_or_wake: made
// before the first search, never closed.
std::atomic<int> wake_read_fd{-1}, wake_write_fd{-1};
std::once_flag wake_pipe_made;

void make_wake_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
}

}  // namespace

void wait_for_input_or_wake() {
    std::call_once(wake_pipe_made, make_wake_pipe);
    const int wake = wake_read_fd;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    if (wake >= 0) FD_SET(wake, &readable);
    const int highest = wake > STDIN_FILENO ? wake : STDIN_FILENO;
    if (select(highest + 1, &readable, nullptr, nullptr, nullptr) > 0 && wake >= 0 &&
        FD_ISSET(wake, &readable)) {
        char drained[64];
        while (read(wake, drained, sizeof drained) > 0) {
        }
    }
}

void wake_input_wait() {
    std::call_once(wake_pipe_made, make_wake_pipe);
    const int fd = wake_write_fd;
    if (fd < 0) return;
    const char byte = 1;
    // A full pipe already wakes the waiter.
    if (write(fd, &byte, 1) < 0) return;
}

bool read_input_bytes(bool wait) {
    if (reader.ended) return false;
    if (reader.begin == reader.end) reader.begin = reader.end = 0;
    if (reader.end == sizeof reader.bytes) return true;
    if (!wait && !input_waiting()) return true;
    ssize_t count;
    do {
        count = read(STDIN_FILENO, reader.bytes + reader.end, sizeof reader.bytes - reader.end);
    } while (count < 0 && errno == EINTR);
    // A read error leaves nothing more to read, as the end of the input does.
    if (count <= 0) {
        reader.ended = true;
        return false;
    }
    reader.end += static_cast<size_t>(count);
    return true;
}

char* next_input_line(bool* cut) {
    while (reader.begin < reader.end) {
        const char c = reader.bytes[reader.begin++];
        if (c == '\n') {
            const size_t length = reader.length;
            const bool dropped = reader.dropped;
            reader.length = 0;
            reader.dropped = false;
            return finish_line(&reader.line, length, dropped, cut);
        }
        if (!reader.dropped && !append_byte(&reader.line, &reader.length, c)) reader.dropped = true;
    }
    if (reader.ended && (reader.length > 0 || reader.dropped)) {
        const size_t length = reader.length;
        const bool dropped = reader.dropped;
        reader.length = 0;
        reader.dropped = false;
        return finish_line(&reader.line, length, dropped, cut);
    }
    return nullptr;
}

bool input_ended() { return reader.ended && reader.begin == reader.end && reader.length == 0; }

hold_result_t hold_line(const char* text) {
    if (held_refusing) return HOLD_DROPPED;
    const size_t length = strlen(text);
    if (held_count == MAX_HELD_LINES || length + 1 > MAX_HELD_BYTES) {
        held_refusing = true;
        return HOLD_FULL;
    }
    if (held_text_end + length + 1 > MAX_HELD_BYTES) {
        // Room is made by moving the held texts to the front.
        memmove(held_text, held_text + held_text_begin, held_text_end - held_text_begin);
        for (int i = 0; i < held_count; ++i) held[held_first + i].offset -= held_text_begin;
        held_text_end -= held_text_begin;
        held_text_begin = 0;
        if (held_text_end + length + 1 > MAX_HELD_BYTES) {
            held_refusing = true;
            return HOLD_FULL;
        }
    }
    if (held_first + held_count == MAX_HELD_LINES) {
        memmove(held, held + held_first, static_cast<size_t>(held_count) * sizeof held[0]);
        held_first = 0;
    }
    held[held_first + held_count++] = held_line_t{held_text_end, length};
    memcpy(held_text + held_text_end, text, length + 1);
    held_text_end += length + 1;
    return HOLD_KEPT;
}

int held_line_count() { return held_count; }

char* take_held_line(line_buffer_t* buffer) {
    if (held_count == 0) {
        // The command loop has run every line held: lines are taken again.
        held_refusing = false;
        return nullptr;
    }
    const held_line_t line = held[held_first++];
    --held_count;
    char* text = copy_line(buffer, held_text + line.offset, line.length);
    held_text_begin = line.offset + line.length + 1;
    if (held_count == 0) {
        // The held lines have all run: the next search starts with all the room.
        held_first = 0;
        held_text_begin = held_text_end = 0;
        held_refusing = false;
    }
    return text;
}
