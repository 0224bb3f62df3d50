// The 32-bit move word, and making and taking back moves and null moves.
#pragma once

#include "common.h"
#include "position.h"

constexpr move_t NO_MOVE = 0;
constexpr move_t NULL_MOVE = 0xffff;
constexpr move_t ENPASSANT_FLAG = 1u << 29;
constexpr move_t CASTLE_FLAG = 1u << 30;

constexpr inline square_t get_move_from(move_t move) { return move & 0xff; }
constexpr inline square_t get_move_to(move_t move) { return (move >> 8) & 0xff; }
constexpr inline piece_t get_move_piece(move_t move) { return (move >> 16) & 0x0f; }
constexpr inline piece_t get_move_capture(move_t move) { return (move >> 20) & 0x0f; }
constexpr inline piece_type_t get_move_promote(move_t move) { return (move >> 24) & 0x0f; }
constexpr inline piece_type_t get_move_piece_type(move_t move) { return (move >> 16) & 0x07; }
constexpr inline piece_type_t get_move_capture_type(move_t move) { return (move >> 20) & 0x07; }
constexpr inline color_t get_move_color(move_t move) { return (move >> 19) & 1; }
constexpr inline bool is_move_enpassant(move_t move) { return (move & ENPASSANT_FLAG) != 0; }
constexpr inline bool is_move_castle(move_t move) { return (move & CASTLE_FLAG) != 0; }
constexpr inline bool is_move_castle_long(move_t move) {
    return is_move_castle(move) && square_file(get_move_to(move)) == FILE_C;
}
constexpr inline bool is_move_castle_short(move_t move) {
    return is_move_castle(move) && square_file(get_move_to(move)) == FILE_G;
}
// The square on which the rook of a castle move starts.
inline square_t castle_rook_home_square(const position_t* pos, move_t move) {
    return rook_home_square(pos, get_move_color(move),
                            is_move_castle_long(move) ? QUEEN_SIDE : KING_SIDE);
}
constexpr inline bool is_move_promote(move_t move) { return get_move_promote(move) != 0; }
constexpr inline bool is_move_capture(move_t move) { return get_move_capture(move) != 0; }

constexpr inline move_t create_move(square_t from, square_t to, piece_t piece, piece_t capture) {
    return static_cast<move_t>(from | (to << 8) | (piece << 16) | (capture << 20));
}
constexpr inline move_t create_move_promote(square_t from, square_t to, piece_t piece,
                                            piece_t capture, piece_type_t promote) {
    return create_move(from, to, piece, capture) | static_cast<move_t>(promote << 24);
}
constexpr inline move_t create_move_enpassant(square_t from, square_t to, piece_t piece,
                                              piece_t capture) {
    return create_move(from, to, piece, capture) | ENPASSANT_FLAG;
}
constexpr inline move_t create_move_castle(square_t from, square_t to, piece_t piece) {
    return create_move(from, to, piece, EMPTY) | CASTLE_FLAG;
}

struct undo_info_t {
    uint8_t is_check;
    square_t check_square;
    move_t prev_move;
    square_t ep_square;
    int fifty_move_counter;
    uint8_t castle_rights;
    hashkey_t hash;
    // List slots of the captured piece and of a promoting pawn, so that
    // undo_move puts them back where they were.
    int capture_slot;
    int pawn_slot;
};

void do_move(position_t* pos, move_t move, undo_info_t* undo);
void undo_move(position_t* pos, move_t move, undo_info_t* undo);
void do_nullmove(position_t* pos, undo_info_t* undo);
// Whether the move would leave the other side in check, told without making
// it: exactly what is_check says after do_move, for a position whose side not
// to move is not in check. The move need only be pseudo-legal.
bool gives_check(const position_t* pos, move_t move);
// The key the position will have after the move, told without making it; the
// move need only be pseudo-legal.
hashkey_t key_after_move(const position_t* pos, move_t move);
void undo_nullmove(position_t* pos, undo_info_t* undo);
