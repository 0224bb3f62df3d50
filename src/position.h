// The position record: board, piece lists, incremental keys and sums, and the
// mutators that keep them consistent; also the move legality tests.
#pragma once

#include "common.h"

constexpr int HASH_HISTORY_LENGTH = 2048;

// Castling rights, one bit per colour and wing: the king-side bit of colour c
// is WHITE_OO << c, the queen-side bit WHITE_OOO << c.
enum : uint8_t { WHITE_OO = 0x01, BLACK_OO = 0x02, WHITE_OOO = 0x04, BLACK_OOO = 0x08 };

// The wings of castling, the second index of a position's rook homes.
enum : int { KING_SIDE = 0, QUEEN_SIDE = 1 };

// Room in the lists, terminating INVALID_SQUARE included.
constexpr int MAX_PIECE_ENTRIES = 32;
constexpr int MAX_PAWN_ENTRIES = 16;

struct position_t {
    piece_t board_storage[256];
    piece_t* board;  // board_storage + 64, so that board[-64..191] can be read
    int piece_index[128];
    square_t pieces[2][MAX_PIECE_ENTRIES];
    square_t pawns[2][MAX_PAWN_ENTRIES];
    int num_pieces[2];
    int num_pawns[2];
    int piece_count[16];
    color_t side_to_move;
    move_t prev_move;
    square_t ep_square;
    int fifty_move_counter;
    int ply;
    // The move number of the FEN text that set the position: the game's move
    // number at ply 0, from which the number written in FEN text counts on.
    int start_move_number;
    int material_eval[2];
    score_t piece_square_eval[2];
    uint8_t castle_rights;
    uint8_t is_check;
    // The castling geometry, set when the FEN text is read and kept by every
    // move: whether castling follows the Chess960 rules (king and rook start on
    // any files and land on g and f, or c and d) or those of standard chess
    // (set_castling_rules changes it), and the files on which each colour's
    // king and its rook of each wing start (e, h and a in standard chess).
    // Bytes, so that copying a position costs next to nothing more.
    bool chess960;
    uint8_t king_home[2];
    uint8_t rook_home[2][2];  // by colour, then KING_SIDE or QUEEN_SIDE
    square_t check_square;
    hashkey_t hash;
    hashkey_t pawn_hash;
    hashkey_t material_hash;
    hashkey_t hash_history[HASH_HISTORY_LENGTH];
};

// The squares on which colour c's king and its rook of a wing start the game.
inline square_t king_home_square(const position_t* pos, color_t c) {
    return pos->king_home[c] + A8 * c;
}
inline square_t rook_home_square(const position_t* pos, color_t c, int wing) {
    return pos->rook_home[c][wing] + A8 * c;
}

extern const char* const START_FEN;  // "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

// Empties a position: no men, White to move, the castling homes of standard chess.
void clear_position(position_t* pos);
// Reads FEN text; returns where reading stopped. *ok (when given) tells whether
// the text was read without a fatal error (the keys and check state are then set).
// The position takes the castling rules of the UCI_Chess960 option and the
// castling homes that the castling field names.
const char* set_position(position_t* pos, const char* fen, bool* ok = nullptr);
void copy_position(position_t* dst, const position_t* src);
void place_piece(position_t* pos, piece_t piece, square_t sq);
void remove_piece(position_t* pos, square_t sq);
void transfer_piece(position_t* pos, square_t from, square_t to);
// The exact inverse of remove_piece: puts the piece back into the list slot it
// had, so that taking back a move restores the order of the lists as well.
void restore_piece(position_t* pos, piece_t piece, square_t sq, int slot);
// Sums the piece-square values of the men again, after piece_square_values
// was filled from other weights.
void refresh_piece_square_eval(position_t* pos);
hashkey_t hash_position(const position_t* pos);
hashkey_t hash_pawns(const position_t* pos);
hashkey_t hash_material(const position_t* pos);
void set_hash(position_t* pos);
// Puts the position under the castling rules of Chess960 or of standard chess:
// drops, with a warning, the rights that the new rules do not give the king
// and rooks where they stand, and keeps the key current. For a position that
// outlives a change of the UCI_Chess960 option.
void set_castling_rules(position_t* pos, bool chess960);
// The part of `hash` that the castling rights contribute.
hashkey_t castle_rights_key(uint8_t rights);
inline bool is_check(const position_t* pos) { return pos->is_check != 0; }
// Kings, pieces and pawns of both sides: what the endgame databases index by.
inline int count_men(const position_t* pos) {
    return pos->num_pieces[WHITE] + pos->num_pieces[BLACK] + pos->num_pawns[WHITE] +
           pos->num_pawns[BLACK];
}
// The game's move number: it advances after each move of Black. The side that
// moved first since the position was set follows from the parity of `ply`.
inline int game_move_number(const position_t* pos) {
    const bool black_first = (pos->side_to_move ^ (pos->ply & 1)) == BLACK;
    return pos->start_move_number + (pos->ply + (black_first ? 1 : 0)) / 2;
}
bool is_repetition(const position_t* pos);

// A position the engine can search and play from: one king of each colour, at
// most 16 men and 8 pawns of each colour, the side not to move not in check.
// Positions set from outside are held to this.
bool is_position_playable(const position_t* pos);

// Move legality (see the comments at each definition for the preconditions).
bool is_pseudo_move_legal(position_t* pos, move_t move);
struct pin_set_t;
// The same test with the mover's pins found beforehand (find_pins).
bool is_pseudo_move_legal(position_t* pos, move_t move, const pin_set_t* pins);
bool is_plausible_move_legal(position_t* pos, move_t move);
bool is_move_legal(position_t* pos, move_t move);
