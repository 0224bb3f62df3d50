// Move and position text: squares, coordinate moves, SAN moves and lines, and
// FEN text. Every text read is matched against the legal moves of the position.
#include "format.h"

#include <cstdio>
#include <cstring>

#include "move_generation.h"
#include "output.h"
#include "settings.h"

namespace {

constexpr inline char to_lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
constexpr inline char to_upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
constexpr inline bool is_file_char(char c) { return c >= 'a' && c <= 'h'; }
constexpr inline bool is_rank_char(char c) { return c >= '1' && c <= '8'; }

// The type named by a lower-case promotion letter (n, b, r, q), else 0.
piece_type_t promotion_type(char letter) {
    static constexpr char letters[] = "nbrq";
    const char* found = letter ? strchr(letters, letter) : nullptr;
    return found ? static_cast<piece_type_t>(found - letters) + KNIGHT : 0;
}

// Whether the king and the rook of a castle start where they do in standard chess.
bool has_standard_homes(const position_t* pos, move_t move) {
    const color_t color = get_move_color(move);
    return pos->king_home[color] == FILE_E &&
           (is_move_castle_long(move) ? pos->rook_home[color][QUEEN_SIDE] == FILE_A
                                      : pos->rook_home[color][KING_SIDE] == FILE_H);
}

// Writes '+' or '#' when the move, made on pos, checks or mates; pos is restored.
int append_check_mark(position_t* pos, move_t move, char* out, int len) {
    undo_info_t undo;
    do_move(pos, move, &undo);
    if (is_check(pos)) {
        move_t replies[MAX_MOVES];
        out[len++] = generate_legal_moves(pos, replies) == 0 ? '#' : '+';
    }
    undo_move(pos, move, &undo);
    out[len] = '\0';
    return len;
}

// The SAN text of a move, into a buffer large enough for any move word.
int write_san(position_t* pos, move_t move, char* out) {
    if (move == NO_MOVE) return snprintf(out, 8, "(none)");
    if (move == NULL_MOVE) return snprintf(out, 8, "0000");

    int len = 0;
    if (is_move_castle(move)) {
        const char* text = is_move_castle_long(move) ? "O-O-O" : "O-O";
        len = static_cast<int>(strlen(text));
        memcpy(out, text, len);
        return append_check_mark(pos, move, out, len);
    }

    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    const piece_type_t type = get_move_piece_type(move);

    // Which parts of the origin tell this move from the others to the same square.
    bool need_file = false, need_rank = false, ambiguous = false;
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        const square_t other = get_move_from(*m);
        if (get_move_to(*m) != to || get_move_piece_type(*m) != type || other == from) continue;
        ambiguous = true;
        if (square_rank(other) == square_rank(from)) need_file = true;
        if (square_file(other) == square_file(from)) need_rank = true;
    }
    if (ambiguous && !need_file && !need_rank) need_file = true;

    const char file_letter = static_cast<char>('a' + square_file(from));
    if (type != PAWN) {
        out[len++] = piece_letters[type];
    } else if (is_move_capture(move)) {
        out[len++] = file_letter;
        need_file = false;
    }
    if (need_file) out[len++] = file_letter;
    if (need_rank) out[len++] = static_cast<char>('1' + square_rank(from));
    if (is_move_capture(move)) out[len++] = 'x';
    square_to_coord_str(to, out + len);
    len += 2;
    if (is_move_promote(move)) {
        out[len++] = '=';
        out[len++] = piece_letters[get_move_promote(move) & 7];
    }
    return append_check_mark(pos, move, out, len);
}

void write_san_line(position_t* pos, const move_t* moves, char* out) {
    if (*moves == NO_MOVE) {
        *out = '\0';
        return;
    }
    const int len = move_to_san_str(pos, *moves, out);
    out[len] = ' ';
    undo_info_t undo;
    if (*moves == NULL_MOVE) {
        do_nullmove(pos, &undo);
        write_san_line(pos, moves + 1, out + len + 1);
        undo_nullmove(pos, &undo);
    } else {
        do_move(pos, *moves, &undo);
        write_san_line(pos, moves + 1, out + len + 1);
        undo_move(pos, *moves, &undo);
    }
}

move_t san_failure() {
    warn("Unable to parse SAN input");
    return NO_MOVE;
}

}  // namespace

square_t coord_str_to_square(const char* text) {
    const char file = to_lower_ascii(text[0]);
    if (!is_file_char(file)) return INVALID_SQUARE;  // text[1] is read only behind a letter
    if (text[1] < '0' || text[1] > '9') return INVALID_SQUARE;
    return (file - 'a') + (text[1] - '1') * 16;
}

void square_to_coord_str(square_t sq, char* out) {
    if (!valid_board_index(sq)) {
        out[0] = out[1] = '?';
    } else {
        out[0] = static_cast<char>('a' + square_file(sq));
        out[1] = static_cast<char>('1' + square_rank(sq));
    }
    out[2] = '\0';
}

void move_to_coord_str(const position_t* pos, move_t move, char* out) {
    if (move == NO_MOVE) {
        strcpy(out, "(none)");
        return;
    }
    if (move == NULL_MOVE) {
        strcpy(out, "0000");
        return;
    }
    const square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    if (options.chess960 && is_move_castle(move)) {
        if (!options.arena_castle) {
            // King takes its own rook.
            to = castle_rook_home_square(pos, move);
        } else {
            if (!has_standard_homes(pos, move)) {
                strcpy(out, is_move_castle_long(move) ? "O-O-O" : "O-O");
                return;
            }
        }
    }
    square_to_coord_str(from, out);
    square_to_coord_str(to, out + 2);
    if (is_move_promote(move)) {
        out[4] = piece_letters[8 + (get_move_promote(move) & 7)];
        out[5] = '\0';
    }
}

move_t coord_str_to_move(position_t* pos, const char* text) {
    square_t from, to;
    piece_type_t promote = 0;
    const color_t us = pos->side_to_move;
    if (options.arena_castle && strncmp(text, "O-O-O", 5) == 0) {
        from = king_home_square(pos, us);
        to = rook_home_square(pos, us, QUEEN_SIDE);
    } else if (options.arena_castle && strncmp(text, "O-O", 3) == 0) {
        from = king_home_square(pos, us);
        to = rook_home_square(pos, us, KING_SIDE);
    } else {
        // Each square is read only once the characters in front of it exist.
        from = coord_str_to_square(text);
        if (from == INVALID_SQUARE) return NO_MOVE;
        to = coord_str_to_square(text + 2);
        if (to == INVALID_SQUARE) return NO_MOVE;
        promote = promotion_type(to_lower_ascii(text[4]));
    }

    move_t moves[MAX_MOVES];
    if (generate_legal_moves(pos, moves) == 0) return NO_MOVE;
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        if (get_move_from(*m) != from) continue;
        if (options.chess960 && is_move_castle(*m)) {
            if (castle_rook_home_square(pos, *m) == to) return *m;
            // The Arena convention writes castling from the standard homes as
            // the king's two-square move: that text must read back as castling,
            // or an interface that echoes the engine's move loses step with it.
            if (options.arena_castle && has_standard_homes(pos, *m) && get_move_to(*m) == to)
                return *m;
        } else if (get_move_to(*m) == to && get_move_promote(*m) == promote) {
            return *m;
        }
    }
    return NO_MOVE;
}

int move_to_san_str(position_t* pos, move_t move, char* out) {
    // Room for any move word, even one no legal position produces; the caller's
    // 8 bytes hold every real SAN move.
    char text[16];
    int len = write_san(pos, move, text);
    if (len > 7) len = 7;
    memcpy(out, text, len);
    out[len] = '\0';
    return len;
}

move_t san_str_to_move(position_t* pos, const char* text) {
    move_t moves[MAX_MOVES];
    generate_legal_moves(pos, moves);

    if (strstr(text, "O-O-O") || strstr(text, "0-0-0") || strstr(text, "OOO")) {
        for (const move_t* m = moves; *m != NO_MOVE; ++m) {
            if (is_move_castle_long(*m)) return *m;
        }
        return NO_MOVE;
    }
    if (strstr(text, "O-O") || strstr(text, "0-0") || strstr(text, "OO")) {
        for (const move_t* m = moves; *m != NO_MOVE; ++m) {
            if (is_move_castle_short(*m)) return *m;
        }
    }

    const int len = static_cast<int>(strlen(text));
    if (len < 2) return san_failure();

    // Destination and promotion.
    int dest;  // index of the destination square in text
    piece_type_t promote = 0;
    if (const char* equals = strchr(text, '=')) {
        const char letter = to_lower_ascii(equals[1]);
        if (letter == 'k' || letter == ' ' || letter == '\0') return san_failure();
        // A P gives type PAWN, which no move has.
        promote = letter == 'p' ? PAWN : promotion_type(letter);
        dest = static_cast<int>(equals - text) - 2;
    } else {
        int end = len;
        if (text[end - 1] == '+' || text[end - 1] == '#') --end;
        dest = end - 2;
    }
    if (dest < 0) return san_failure();
    if (!is_file_char(text[dest]) || !is_rank_char(text[dest + 1])) return san_failure();
    const square_t to = create_square(text[dest] - 'a', text[dest + 1] - '1');

    // Piece type: a leading letter that names no piece is a pawn's origin file.
    static constexpr char type_letters[] = "PNBRQK";
    piece_type_t type = PAWN;
    if (const char* letter = strchr(type_letters, to_upper_ascii(text[0])); letter && *letter) {
        type = static_cast<piece_type_t>(letter - type_letters) + PAWN;
    }

    // Disambiguation between the first character and the destination.
    int from_file = -1, from_rank = -1;
    if (dest > 1) {
        if (is_file_char(text[1])) {
            from_file = text[1] - 'a';
            if (dest > 2 && is_rank_char(text[2])) from_rank = text[2] - '1';
        } else if (is_rank_char(text[1])) {
            from_rank = text[1] - '1';
        }
    }

    // Castling is written O-O or O-O-O: in Chess960 the king may also step
    // to its castling square, and a king move's text must give that step.
    for (const move_t* m = moves; *m != NO_MOVE; ++m) {
        const square_t from = get_move_from(*m);
        if (is_move_castle(*m)) continue;
        if (get_move_to(*m) == to && get_move_piece_type(*m) == type &&
            get_move_promote(*m) == promote && (from_file < 0 || square_file(from) == from_file) &&
            (from_rank < 0 || square_rank(from) == from_rank)) {
            return *m;
        }
    }
    return san_failure();
}

void move_list_to_san_str(position_t* pos, const move_t* moves, char* out) {
    write_san_line(pos, moves, out);
}

void position_to_fen_str(const position_t* pos, char* out) {
    char* p = out;
    for (int rank = RANK_8; rank >= RANK_1; --rank) {
        int empty = 0;
        for (int file = FILE_A; file <= FILE_H; ++file) {
            const piece_t piece = pos->board[create_square(file, rank)];
            if (piece == EMPTY) {
                ++empty;
                continue;
            }
            if (empty) *p++ = static_cast<char>('0' + empty);
            empty = 0;
            *p++ = (piece > 0 && piece < 16) ? piece_letters[piece] : '?';
        }
        if (empty) *p++ = static_cast<char>('0' + empty);
        if (rank != RANK_1) *p++ = '/';
    }

    *p++ = ' ';
    *p++ = pos->side_to_move == WHITE ? 'w' : 'b';
    *p++ = ' ';

    const uint8_t rights = pos->castle_rights;
    if ((rights & (WHITE_OO | WHITE_OOO | BLACK_OO | BLACK_OOO)) == 0) {
        *p++ = '-';
    } else if (options.chess960) {
        if (rights & WHITE_OO) *p++ = static_cast<char>('A' + pos->rook_home[WHITE][KING_SIDE]);
        if (rights & WHITE_OOO) *p++ = static_cast<char>('A' + pos->rook_home[WHITE][QUEEN_SIDE]);
        if (rights & BLACK_OO) *p++ = static_cast<char>('a' + pos->rook_home[BLACK][KING_SIDE]);
        if (rights & BLACK_OOO) *p++ = static_cast<char>('a' + pos->rook_home[BLACK][QUEEN_SIDE]);
    } else {
        if (rights & WHITE_OO) *p++ = 'K';
        if (rights & WHITE_OOO) *p++ = 'Q';
        if (rights & BLACK_OO) *p++ = 'k';
        if (rights & BLACK_OOO) *p++ = 'q';
    }

    *p++ = ' ';
    if (pos->ep_square == 0) {
        *p++ = '-';
    } else {
        square_to_coord_str(pos->ep_square, p);
        p += 2;
    }
    // The board and castling fields take at most 71 + 9 bytes of the 128.
    snprintf(p, 128 - (p - out), " %d %d", pos->fifty_move_counter, game_move_number(pos));
}

void print_coord_move(const position_t* pos, move_t move) {
    char text[8];
    move_to_coord_str(pos, move, text);
    print_out("%s ", text);
}

int print_move_list(const position_t* pos, const move_t* moves) {
    // Moves are gathered into one buffer and written together.
    char buffer[2048];
    size_t used = 0;
    int count = 0;
    for (; moves[count] != NO_MOVE; ++count) {
        if (used + 8 >= sizeof(buffer)) {
            print_out("%.*s", static_cast<int>(used), buffer);
            used = 0;
        }
        move_to_coord_str(pos, moves[count], buffer + used);
        used += strlen(buffer + used);
        buffer[used++] = ' ';
    }
    if (used) print_out("%.*s", static_cast<int>(used), buffer);
    return count;
}
