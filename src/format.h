// Move and position text: coordinate and SAN notation, squares and FEN.
#pragma once

#include "common.h"
#include "move.h"
#include "position.h"

square_t coord_str_to_square(const char* text);
void square_to_coord_str(square_t sq, char* out);  // two characters and NUL
// The text of a move of a game that `pos` belongs to: castling text names the
// squares where the game's king and rooks start.
void move_to_coord_str(const position_t* pos, move_t move, char* out);
move_t coord_str_to_move(position_t* pos, const char* text);
int move_to_san_str(position_t* pos, move_t move, char* out);
move_t san_str_to_move(position_t* pos, const char* text);
void move_list_to_san_str(position_t* pos, const move_t* moves, char* out);
void position_to_fen_str(const position_t* pos, char* out);

// Printers of moves through print_out: a coordinate move and a blank; a list
// ended by NO_MOVE, each move and a blank, with the number of moves printed.
// `pos` is a position of their game, whose castling homes the text of a
// castle names.
void print_coord_move(const position_t* pos, move_t move);
int print_move_list(const position_t* pos, const move_t* moves);
