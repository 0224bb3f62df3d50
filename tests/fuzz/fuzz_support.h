// What the fuzz targets share: the engine started once with its output
// silenced, the hard failure of a broken invariant, and the invariants of a
// playable position that every target checks after each step.
#pragma once

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "attack.h"
#include "book_poly.h"
#include "debug.h"
#include "engine.h"
#include "eval.h"
#include "format.h"
#include "move.h"
#include "move_generation.h"
#include "output.h"
#include "position.h"
#include "position_difference.h"
#include "search.h"
#include "uci_options.h"
#include "uci_text.h"

// Stops the fuzzer with the broken invariant on standard error; abort() makes
// libFuzzer save the input as a crash file.
[[noreturn]] inline void fuzz_fail(const char* invariant, const std::string& detail) {
    fprintf(stderr, "\n==== fuzz invariant broken: %s\n     %s\n", invariant, detail.c_str());
    fflush(stderr);
    abort();
}

// The detail text is built only when the invariant is broken.
#define FUZZ_CHECK(expr, detail)                 \
    do {                                         \
        if (!(expr)) fuzz_fail(#expr, (detail)); \
    } while (0)

// The write end of the pipe that stands in for standard input.
inline int& fuzz_input_pipe() {
    static int fd = -1;
    return fd;
}

// Builds the engine's tables once. Standard output goes to /dev/null: every
// reply and warning would otherwise flood the fuzzer's report. Standard input
// becomes a pipe that never has a line, so that the search's poll for `stop`
// finds nothing and never sees the end of the input (which ends the program).
inline void fuzz_start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    const int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, STDOUT_FILENO);
        close(null_fd);
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) == 0) {
        dup2(pipe_fds[0], STDIN_FILENO);
        close(pipe_fds[0]);
        fuzz_input_pipe() = pipe_fds[1];  // open for the life of the process
    }
    // Unbuffered, as the program runs it.
    setbuf(stdin, nullptr);
    init_engine();
}

// Text for the search's polls of standard input, which read what has
// arrived every 1024 nodes. A `stop` queued before a `go` ends a search whose first
// iteration alone runs long: no limit of nodes or time can, since the limits
// hold from the first completed iteration on.
inline void fuzz_queue_input(const char* text) {
    const size_t length = strlen(text);
    FUZZ_CHECK(fuzz_input_pipe() >= 0 &&
                   write(fuzz_input_pipe(), text, length) == static_cast<ssize_t>(length),
               "cannot write to standard input");
}

// Drops what the search did not read, so that the next one starts afresh.
inline void fuzz_drain_input() {
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    fcntl(STDIN_FILENO, F_SETFL, flags);
}

// The fuzzer's bytes as a NUL-terminated string in a block of exactly that
// size, so that AddressSanitizer catches a reader that runs past the NUL.
class fuzz_text_t {
public:
    fuzz_text_t(const uint8_t* data, size_t size) : text_(new char[size + 1]) {
        if (size > 0) memcpy(text_, data, size);
        text_[size] = '\0';
    }
    ~fuzz_text_t() { delete[] text_; }
    fuzz_text_t(const fuzz_text_t&) = delete;
    fuzz_text_t& operator=(const fuzz_text_t&) = delete;
    char* get() { return text_; }

private:
    char* text_;
};

inline std::string fuzz_fen(const position_t* pos) {
    char fen[128];
    position_to_fen_str(pos, fen);
    return fen;
}

inline std::string fuzz_move_text(const position_t* pos, move_t move) {
    char text[16];
    move_to_coord_str(pos, move, text);
    return text;
}

inline std::string fuzz_where(const position_t* pos, move_t move) {
    return fuzz_fen(pos) + " move " + fuzz_move_text(pos, move) + " (word " + std::to_string(move) +
           ")";
}

// Every invariant of a playable position: the self-checks of debug.h (lists,
// counts, keys), then what they leave out: list order and terminators, the
// incremental sums, the check state, the en-passant square and the castling
// rights against the board.
inline void fuzz_check_position(position_t* pos) {
    FUZZ_CHECK(is_position_playable(pos), fuzz_fen(pos));
    _check_board_validity(pos);
    _check_position_hash(pos);
    FUZZ_CHECK(pos->side_to_move == WHITE || pos->side_to_move == BLACK, fuzz_fen(pos));
    FUZZ_CHECK(pos->ply >= 0 && pos->ply < HASH_HISTORY_LENGTH, fuzz_fen(pos));

    int material[2] = {0, 0};
    int midgame[2] = {0, 0};
    int endgame[2] = {0, 0};
    for (color_t c = WHITE; c <= BLACK; ++c) {
        FUZZ_CHECK(pos->pieces[c][pos->num_pieces[c]] == INVALID_SQUARE, fuzz_fen(pos));
        FUZZ_CHECK(pos->pawns[c][pos->num_pawns[c]] == INVALID_SQUARE, fuzz_fen(pos));
        for (int i = 0; i < pos->num_pieces[c]; ++i) {
            const piece_t piece = pos->board[pos->pieces[c][i]];
            FUZZ_CHECK(piece_color(piece) == c && piece_type(piece) >= KNIGHT, fuzz_fen(pos));
            // Ordered by piece code, highest first, so that the king leads.
            FUZZ_CHECK(i == 0 || pos->board[pos->pieces[c][i - 1]] >= piece, fuzz_fen(pos));
        }
        for (int i = 0; i < pos->num_pawns[c]; ++i)
            FUZZ_CHECK(pos->board[pos->pawns[c][i]] == create_piece(c, PAWN), fuzz_fen(pos));
    }
    for (square_t sq = A1; sq <= H8; ++sq) {
        if (!valid_board_index(sq) || pos->board[sq] == EMPTY) continue;
        const piece_t piece = pos->board[sq];
        const color_t c = piece_color(piece);
        material[c] += material_values[piece];
        midgame[c] += piece_square_values[0][piece][sq];
        endgame[c] += piece_square_values[1][piece][sq];
    }
    for (color_t c = WHITE; c <= BLACK; ++c) {
        FUZZ_CHECK(pos->material_eval[c] == material[c], fuzz_fen(pos));
        FUZZ_CHECK(pos->piece_square_eval[c].midgame == midgame[c], fuzz_fen(pos));
        FUZZ_CHECK(pos->piece_square_eval[c].endgame == endgame[c], fuzz_fen(pos));
    }

    // The check state as find_checks gives it afresh, and against the attack test.
    static position_t fresh;
    copy_position(&fresh, pos);
    const int checks = find_checks(&fresh);
    const color_t us = pos->side_to_move;
    FUZZ_CHECK(pos->is_check == checks,
               fuzz_fen(pos) + " is_check " + std::to_string(pos->is_check));
    FUZZ_CHECK((checks != 0) == is_square_attacked(pos, pos->pieces[us][0], us ^ 1), fuzz_fen(pos));
    if (checks == 1) {
        FUZZ_CHECK(pos->check_square == fresh.check_square, fuzz_fen(pos));
        FUZZ_CHECK(valid_board_index(pos->check_square) &&
                       piece_color(pos->board[pos->check_square]) == (us ^ 1),
                   fuzz_fen(pos));
    }

    if (pos->ep_square != 0) {
        const square_t ep = pos->ep_square;
        const square_t beyond = ep + pawn_push[us ^ 1];
        const piece_t ours = create_piece(us, PAWN);
        FUZZ_CHECK(valid_board_index(ep) && relative_rank[us][square_rank(ep)] == RANK_6 &&
                       pos->board[ep] == EMPTY &&
                       pos->board[beyond] == create_piece(us ^ 1, PAWN) &&
                       (pos->board[beyond - 1] == ours || pos->board[beyond + 1] == ours),
                   fuzz_fen(pos));
    }

    FUZZ_CHECK((pos->castle_rights & ~0x0f) == 0, fuzz_fen(pos));
    for (color_t c = WHITE; c <= BLACK; ++c) {
        const int king = pos->king_home[c];
        if (pos->castle_rights & ((WHITE_OO | WHITE_OOO) << c))
            FUZZ_CHECK(pos->board[king_home_square(pos, c)] == create_piece(c, KING),
                       fuzz_fen(pos));
        if (pos->castle_rights & (WHITE_OO << c))
            FUZZ_CHECK(pos->board[rook_home_square(pos, c, KING_SIDE)] == create_piece(c, ROOK) &&
                           pos->rook_home[c][KING_SIDE] > king,
                       fuzz_fen(pos));
        if (pos->castle_rights & (WHITE_OOO << c))
            FUZZ_CHECK(pos->board[rook_home_square(pos, c, QUEEN_SIDE)] == create_piece(c, ROOK) &&
                           pos->rook_home[c][QUEEN_SIDE] < king,
                       fuzz_fen(pos));
    }
}

// The legal moves of the position, ended by NO_MOVE; their count.
inline int fuzz_legal_moves(position_t* pos, move_t* moves) {
    const int count = generate_legal_moves(pos, moves);
    FUZZ_CHECK(count >= 0 && count < MAX_MOVES && moves[count] == NO_MOVE, fuzz_fen(pos));
    return count;
}

inline bool fuzz_contains(const move_t* moves, int count, move_t move) {
    return std::find(moves, moves + count, move) != moves + count;
}

// Making the move puts the piece where the move word says: the moved or
// promoted piece on its target, for castling the king there and the rook
// beside it, and nothing left on the origin unless something landed there.
inline void fuzz_check_move_effect(position_t* pos, move_t move) {
    const color_t us = get_move_color(move);
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    undo_info_t undo;
    do_move(pos, move, &undo);
    piece_t expected = get_move_piece(move);
    if (is_move_promote(move)) expected = create_piece(us, get_move_promote(move));
    bool placed = pos->board[to] == expected;
    if (is_move_castle(move)) {
        const square_t rook_to = A8 * us + (is_move_castle_long(move) ? FILE_D : FILE_F);
        placed = placed && pos->board[rook_to] == create_piece(us, ROOK);
    } else if (from != to) {
        placed = placed && pos->board[from] == EMPTY;
    }
    undo_move(pos, move, &undo);
    FUZZ_CHECK(placed, "the move does not do what it says: " + fuzz_where(pos, move));
}

// A move offered as legal (by a reader, a book or the search) is one of the
// position's legal moves, passes the legality test and does what it says.
inline void fuzz_check_offered_move(position_t* pos, move_t move, const char* source) {
    if (move == NO_MOVE) return;
    move_t legal[MAX_MOVES];
    const int count = fuzz_legal_moves(pos, legal);
    FUZZ_CHECK(fuzz_contains(legal, count, move),
               std::string(source) + ": " + fuzz_where(pos, move));
    FUZZ_CHECK(is_move_legal(pos, move), std::string(source) + ": " + fuzz_where(pos, move));
    fuzz_check_move_effect(pos, move);
}

// The option a `setoption name` text names, found as set_uci_option finds it.
inline const uci_option_t* fuzz_named_option(const char* text) {
    return find_uci_option(text, nullptr);
}

// Whether a fuzz target may hand this text to set_uci_option. Options that
// name files and directories would open whatever the input names (opening a
// FIFO blocks), and tables of hundreds of megabytes only cost time and trip
// the fuzzer's memory limit; all other texts go through as they are.
inline bool fuzz_option_text_allowed(const char* text) {
    const uci_option_t* option = fuzz_named_option(text);
    if (option == nullptr) return true;
    for (const char* name : {"Book file", "Gaviota tablebase path", "Scorpio bitbase path"})
        if (strcmp(option->name, name) == 0) return false;
    bool sized = false;
    for (const char* name :
         {"Hash", "Pawn cache size", "PV cache size", "Gaviota tablebase cache size"})
        sized = sized || strcmp(option->name, name) == 0;
    if (!sized) return true;
    const char* after_name;
    find_uci_option(text, &after_name);
    const char* value = find_word(after_name, "value");
    if (value == nullptr) return true;
    value = skip_space(value + strlen("value"));
    char* end;
    const long long megabytes = strtoll(value, &end, 10);
    return end == value || megabytes <= 64;
}

// The options back to their defaults, as init_uci_options sets them, but with
// a hash table and a PV cache of 1 MB: each input starts from the same state
// without allocating and clearing the default 64 MB table every time.
inline void fuzz_reset_options() {
    for (int i = 0; i < uci_option_count; ++i) {
        uci_option_t* option = &uci_options[i];
        const bool table =
            strcmp(option->name, "Hash") == 0 || strcmp(option->name, "PV cache size") == 0;
        option->handler(option, table ? "1" : option->default_value);
    }
    unload_book();
    set_out_of_book(false);
}

// Two reading rules of SAN lose pawn moves (tests/test_format.cpp documents
// them): a leading b is a bishop, and the origin file of a pawn capture is not
// used, so the first pawn move to the square is taken. Every other SAN text
// the writer gives reads back as its move.
inline bool fuzz_san_reads_back(position_t* pos, move_t move) {
    if (get_move_piece_type(move) != PAWN) return true;
    if (square_file(get_move_from(move)) == FILE_B) return false;
    move_t legal[MAX_MOVES];
    const int count = generate_legal_moves(pos, legal);
    for (int i = 0; i < count; ++i)
        if (legal[i] != move && get_move_piece_type(legal[i]) == PAWN &&
            get_move_to(legal[i]) == get_move_to(move) &&
            get_move_promote(legal[i]) == get_move_promote(move))
            return false;
    return true;
}

// The move's SAN read back: the same move, or where a reading rule above
// loses it, no move or another legal move to the same square.
inline void fuzz_check_san_round_trip(position_t* pos, move_t move) {
    char san[16];
    move_to_san_str(pos, move, san);
    const move_t read = san_str_to_move(pos, san);
    if (fuzz_san_reads_back(pos, move)) {
        FUZZ_CHECK(read == move, fuzz_where(pos, move) + " SAN " + san);
    } else if (read != NO_MOVE) {
        fuzz_check_offered_move(pos, read, "SAN reader");
        FUZZ_CHECK(get_move_to(read) == get_move_to(move), fuzz_where(pos, move) + " SAN " + san);
    }
}
