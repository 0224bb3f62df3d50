// Lines of input for the command loop: whole lines from a file, lines of
// standard input read as they arrive (a poll during a search never waits for
// the rest of a line), and the lines a search holds back for the command loop.
#pragma once

#include <cstddef>
#include <cstdio>

// The longest line kept whole; the rest of a longer line is dropped with a warning.
constexpr size_t MAX_LINE_BYTES = 1 << 20;
// Readers that look a few characters ahead (a coordinate move reads five)
// find NUL bytes behind every line instead of stale text.
constexpr size_t LINE_PADDING = 8;
constexpr size_t INITIAL_LINE_CAPACITY = 4096;

// Lines that arrive during a search and wait for it to answer: at most this
// many, holding at most this many bytes of text between them.
constexpr int MAX_HELD_LINES = 256;
constexpr size_t MAX_HELD_BYTES = 256 * 1024;

// A reusable line buffer: it starts in its own storage and moves to the heap
// only when a longer line arrives; it never shrinks.
struct line_buffer_t {
    char* text;
    size_t capacity;
    char initial[INITIAL_LINE_CAPACITY];
};

// Reads one line of the stream without its '\n' into the buffer; nullptr at
// the end of the input. A NUL byte inside the line ends the command text there.
// Up to MAX_LINE_BYTES characters are kept; *cut tells whether more were dropped.
char* read_line(FILE* stream, line_buffer_t* buffer, bool* cut);
// Copies the text (cut at MAX_LINE_BYTES) into the buffer, padded with NULs.
char* copy_line(line_buffer_t* buffer, const char* text, size_t length);

// Standard input. read_input_bytes takes what has arrived, waiting for it
// only when asked to; it returns false once the input has ended.
bool read_input_bytes(bool wait);
// Whether bytes are waiting on standard input (or its end), without reading.
bool input_waiting();
// The next complete line of the bytes read so far, or nullptr; at the end of
// the input an unfinished last line counts as complete. The text stays valid
// until the next call; *cut as for read_line.
char* next_input_line(bool* cut);
bool input_ended();
// Waits until bytes (or the end) are waiting on standard input, or until
// another thread calls wake_input_wait (the search thread, when a search has
// answered), whichever comes first.
void wait_for_input_or_wake();
void wake_input_wait();

enum hold_result_t : int {
    HOLD_KEPT = 0,
    HOLD_FULL = 1,     // no room: the line is dropped, and so is every later one
    HOLD_DROPPED = 2,  // dropped, as every line is until the held lines have run
};

// Holds the line behind those held before. Once a line finds no room, every
// later line is dropped too until the held lines have run, so that no line
// runs after one sent before it was lost.
hold_result_t hold_line(const char* text);
int held_line_count();
// Moves the oldest held line into the buffer and returns its text, or nullptr
// when none is held.
char* take_held_line(line_buffer_t* buffer);
