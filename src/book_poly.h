// Polyglot opening books: the position key, the sorted 16-byte entries read one
// at a time from the open file, and a stored move drawn in proportion to its
// weight. Also the front end of both book formats: opening the book that the
// "Book file" option names, and the `book` console command.
#pragma once

#include <cstdint>

#include "common.h"
#include "move.h"
#include "position.h"

constexpr int POLY_ENTRY_BYTES = 16;

// One book entry, converted from the file's big-endian fields.
struct poly_book_entry_t {
    uint64_t key;
    uint16_t move;  // packed: to file, to rank, from file, from rank, promotion (3 bits each)
    uint16_t weight;
    uint32_t learn;  // read, not used
};

// Seeds random() with the time, closes the book opened before and opens this
// one. False, with no entries, when the file cannot be opened or is not a
// regular file; `reason`, when given, then tells why.
bool init_poly_book(const char* filename, const char** reason = nullptr);
// Entries of the open book: its size divided by 16, a partial last entry dropped.
int64_t poly_book_entries();
hashkey_t book_key(const position_t* pos);
// False when the index is outside the book or the file cannot be read there.
bool read_book_entry(int64_t index, poly_book_entry_t* entry);
// The index of the first entry with this key, or -1.
int64_t find_book_key(hashkey_t key);
// The legal move the packed move stands for, or NO_MOVE. Castling is stored as
// the king taking its own rook, in standard chess and in Chess960 alike.
move_t book_move_to_move(position_t* pos, uint16_t packed);
// Prints each stored move with its weight and returns one drawn in proportion
// to the weights, or NO_MOVE when the position has no playable book move.
move_t get_poly_book_move(position_t* pos);

// Restricts the moves the readers may answer to a list ended by NO_MOVE (the
// moves of `go searchmoves`), or lifts the restriction for nullptr. The list
// must live until the restriction is lifted.
void set_book_move_filter(const move_t* allowed);
bool book_move_allowed(move_t move);

// Opens the book for the "Book file" option: a name ending in "ctg" is a CTG
// book, any other a Polyglot book, read by the reader of that kind. Returns
// whether it opened (book_is_loaded) and clears the out-of-book mark. A book
// that cannot be opened is named on an info line with the reason.
bool load_book(const char* filename);
// Forgets the loaded book: the next "OwnBook" opens the named file again.
void unload_book();
using book_reader_t = move_t (*)(position_t* pos);
bool book_is_loaded();
// The reader of the kind last opened, loaded or not (nullptr before any).
book_reader_t book_reader();
// The loaded book's move for the position, drawn by its reader, or NO_MOVE
// when no book is loaded or it has no move.
move_t probe_loaded_book(position_t* pos);
// A game leaves the book at the first position it has no move for, and
// comes back to it with the next game (`ucinewgame`) or the next book.
bool is_out_of_book();
void set_out_of_book(bool out);
// The `book` console command on the position: the loaded book's move, after
// the lines in which the reader lists the stored moves with their weights.
void book_command(position_t* pos);
