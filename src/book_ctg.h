// CTG opening books: three files (.ctg position pages, .cto page index, .ctb
// index bounds) searched by a bit signature of the position; each book move is
// weighted by the statistics stored for the position it leads to.
#pragma once

#include <cstdint>

#include "common.h"
#include "move.h"
#include "position.h"

constexpr int CTG_PAGE_BYTES = 4096;
constexpr int CTG_MAX_MOVES = 50;
constexpr int CTG_SIGNATURE_BYTES = 64;  // room while building; a real signature needs at most 31

// The entry found for a position.
struct ctg_entry_t {
    int num_moves;
    uint8_t moves[2 * CTG_MAX_MOVES];  // per move: the move code, then a byte not used
    uint32_t count_a;
    uint32_t count_b;
    uint32_t count_c;
    int recommendation;
};

// Closes the CTG book opened before and opens the three files of this one
// (the name must end in "ctg"). False, with "info string Couldn't load book",
// when a file is missing or the bounds are unreadable or inverted.
bool init_ctg_book(const char* filename);
// The signature of the position: header byte, board bits and trailer. Returns
// its length in bytes, or 0 when it does not fit the header's length field.
int ctg_signature(const position_t* pos, uint8_t* signature);
uint32_t ctg_signature_hash(const uint8_t* signature, int length);
// True when the position is in the open book; fills `entry`.
bool position_to_ctg_signature(position_t* pos, ctg_entry_t* entry);
// The legal move a move code stands for in the position, or NO_MOVE for a code
// without a move, a piece that is not there or a move that is not legal.
move_t byte_to_move(position_t* pos, int code);
// The first legal move, in generation order, from `from` to `to` that is not
// castling and does not promote or promotes to a queen; NO_MOVE if none.
move_t squares_to_move(position_t* pos, square_t from, square_t to);
// Weighs the entry's moves (printing each weighed move with its weight) and
// draws one in proportion; false and NO_MOVE when no move weighs anything.
bool ctg_pick_move(position_t* pos, const ctg_entry_t* entry, move_t* move);
move_t ctg_get_book_move(position_t* pos);
