// The one place that writes program output: formatted text goes to the current
// output stream in one write per call, and the board and move printers.
#include "output.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "format.h"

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

void print_board(position_t* pos, bool as_info) {
    const char* prefix = as_info ? "info string " : "";
    char fen[128];
    position_to_fen_str(pos, fen);
    print_out("%sfen: %s\n", prefix, fen);
    print_out("%shash: %" PRIx64 "\n", prefix, pos->hash);
    for (int rank = RANK_8; rank >= RANK_1; --rank) {
        char line[8 * 2 + 1];
        for (int file = FILE_A; file <= FILE_H; ++file) {
            const piece_t piece = pos->board[create_square(file, rank)];
            line[file * 2] = (piece >= 0 && piece < 16) ? piece_letters[piece] : '?';
            line[file * 2 + 1] = ' ';
        }
        line[16] = '\0';
        print_out("%s%s\n", prefix, line);
    }
    // The evaluation breakdown follows here once the evaluation exists.
}

void print_coord_move(move_t move) {
    char text[8];
    move_to_coord_str(move, text);
    print_out("%s ", text);
}

int print_move_list(const move_t* moves) {
    // Moves are gathered into one buffer and written together.
    char buffer[2048];
    size_t used = 0;
    int count = 0;
    for (; moves[count] != NO_MOVE; ++count) {
        if (used + 8 >= sizeof(buffer)) {
            write_out(buffer, used);
            used = 0;
        }
        move_to_coord_str(moves[count], buffer + used);
        used += strlen(buffer + used);
        buffer[used++] = ' ';
    }
    if (used) write_out(buffer, used);
    return count;
}
