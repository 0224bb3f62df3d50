// Making and taking back moves and null moves. Pieces move only through the
// position's three mutators, which keep lists, keys and sums current; this
// module adds the state that belongs to a move.
#include "move.h"

#include "attack.h"
#include "hash_keys.h"

namespace {

inline square_t home_square(color_t color, int file) { return file + A8 * color; }

// The en-passant, castling and side part of the key.
inline hashkey_t state_key(const position_t* pos) {
    hashkey_t key =
        enpassant_random[square_to_index(pos->ep_square)] ^ castle_rights_key(pos->castle_rights);
    if (pos->side_to_move == BLACK) key ^= side_random;
    return key;
}

// The castling rights after a move from `from` to `to`. Each home is tested
// on its own: the file of a wing without a right is the standard one and may
// coincide with another home.
inline uint8_t rights_after_move(const position_t* pos, square_t from, square_t to) {
    const color_t side = pos->side_to_move;
    const color_t opp = side ^ 1;
    uint8_t rights = pos->castle_rights;
    if (from == rook_home_square(pos, side, QUEEN_SIDE))
        rights &= static_cast<uint8_t>(~(WHITE_OOO << side));
    if (from == rook_home_square(pos, side, KING_SIDE))
        rights &= static_cast<uint8_t>(~(WHITE_OO << side));
    if (from == king_home_square(pos, side))
        rights &= static_cast<uint8_t>(~((WHITE_OO | WHITE_OOO) << side));
    if (to == rook_home_square(pos, opp, QUEEN_SIDE))
        rights &= static_cast<uint8_t>(~(WHITE_OOO << opp));
    if (to == rook_home_square(pos, opp, KING_SIDE))
        rights &= static_cast<uint8_t>(~(WHITE_OO << opp));
    return rights;
}

// The en-passant square after a move: set by a double step only when an
// enemy pawn stands beside the arrival square, 0 otherwise.
inline square_t ep_square_after_move(const position_t* pos, move_t move) {
    const color_t side = pos->side_to_move;
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    if (get_move_piece_type(move) != PAWN ||
        relative_rank[side][square_rank(to)] - relative_rank[side][square_rank(from)] == 1)
        return 0;
    const piece_t their_pawn = create_piece(side ^ 1, PAWN);
    return pos->board[to - 1] == their_pawn || pos->board[to + 1] == their_pawn
               ? from + pawn_push[side]
               : 0;
}

// The board as a move leaves it, read without making the move: at most two
// squares it empties and two it fills, a filled square overriding an emptied
// one (in Chess960 the king or rook may land where the other stood).
struct board_after_t {
    const piece_t* board;
    square_t emptied[2];
    square_t filled[2];
    piece_t filled_piece[2];
};

// Never a square a walk can reach: walks stay on the board and its border.
constexpr square_t NO_SQUARE = 0x1000;

inline piece_t piece_after(const board_after_t& after, square_t sq) {
    if (sq == after.filled[0]) return after.filled_piece[0];
    if (sq == after.filled[1]) return after.filled_piece[1];
    if (sq == after.emptied[0] || sq == after.emptied[1]) return EMPTY;
    return after.board[sq];
}

// Whether the piece standing (after the move) on `sq` attacks the king there.
// The king is no checker: find_checks does not count it.
inline bool attacks_king_after(const board_after_t& after, piece_t piece, square_t sq,
                               square_t king) {
    const attack_data_t& entry = attack_data[sq - king];
    if (piece_type(piece) == KING || !(entry.possible_attackers & piece_flags[piece])) return false;
    if (!piece_slide_type[piece]) return true;
    const int dir = entry.relative_direction;
    square_t s = sq + dir;
    while (s != king && piece_after(after, s) == EMPTY) s += dir;
    return s == king;
}

// Whether emptying `sq` opens a line from one of the mover's sliders to the
// king: the first piece behind it, seen from the king, is such a slider.
inline bool opens_line_after(const board_after_t& after, square_t sq, square_t king,
                             color_t mover) {
    const attack_data_t& line = attack_data[sq - king];
    if (!(line.possible_attackers & Q_FLAG)) return false;
    const int dir = -line.relative_direction;
    square_t s = king + dir;
    piece_t piece;
    while ((piece = piece_after(after, s)) == EMPTY) s += dir;
    if (piece == OUT_OF_BOUNDS || piece_color(piece) != mover || !piece_slide_type[piece])
        return false;
    return (attack_data[s - king].possible_attackers & piece_flags[piece]) != 0;
}

// Whether the mover's man on `sq` attacks the king, tested as find_checks
// tests it (a king gives no check).
inline bool attacks_king(const position_t* pos, square_t sq, square_t king) {
    const piece_t piece = pos->board[sq];
    if (piece_type(piece) == PAWN)
        return sq == king - piece_deltas[piece][0] || sq == king - piece_deltas[piece][1];
    if (piece_type(piece) == KING) return false;
    const attack_data_t& entry = attack_data[sq - king];
    if (!(entry.possible_attackers & piece_flags[piece])) return false;
    if (!piece_slide_type[piece]) return true;
    const int dir = entry.relative_direction;
    square_t s = sq + dir;
    while (s != king && pos->board[s] == EMPTY) s += dir;
    return s == king;
}

// The mover's slider that now attacks the king along the line through the
// emptied square `sq`, or NO_SQUARE.
inline square_t slider_behind(const position_t* pos, square_t sq, square_t king, color_t mover) {
    const attack_data_t& line = attack_data[sq - king];
    if (!(line.possible_attackers & Q_FLAG)) return NO_SQUARE;
    const int dir = -line.relative_direction;
    square_t s = king + dir;
    while (pos->board[s] == EMPTY) s += dir;
    const piece_t piece = pos->board[s];
    if (piece == OUT_OF_BOUNDS || piece_color(piece) != mover || !piece_slide_type[piece])
        return NO_SQUARE;
    return (attack_data[s - king].possible_attackers & piece_flags[piece]) ? s : NO_SQUARE;
}

// The checkers a move may have made, at most one per square.
struct checkers_t {
    int count = 0;
    square_t squares[4];
};

inline void add_checker(checkers_t* checkers, square_t sq) {
    if (sq == NO_SQUARE) return;
    for (int i = 0; i < checkers->count; ++i)
        if (checkers->squares[i] == sq) return;
    checkers->squares[checkers->count++] = sq;
}

// The order in which find_checks meets the checkers: pawns, then the piece list.
inline int checker_order(const position_t* pos, square_t sq) {
    return piece_type(pos->board[sq]) == PAWN ? -1 : pos->piece_index[sq];
}

// Sets is_check and check_square after the move, as find_checks would, from
// what the move changed: the side now to move was not in check before it, so
// a checker is a man the move put down or a slider behind a square it emptied.
void set_checks_after_move(position_t* pos, move_t move) {
    const color_t mover = pos->side_to_move ^ 1;
    const square_t king = pos->pieces[pos->side_to_move][0];
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    checkers_t checkers;
    if (is_move_castle(move)) {
        const bool queen_side = square_file(to) == FILE_C;
        const square_t rook_to = home_square(mover, queen_side ? FILE_D : FILE_F);
        if (attacks_king(pos, rook_to, king)) add_checker(&checkers, rook_to);
        add_checker(&checkers, slider_behind(pos, king_home_square(pos, mover), king, mover));
        add_checker(
            &checkers,
            slider_behind(pos, rook_home_square(pos, mover, queen_side ? QUEEN_SIDE : KING_SIDE),
                          king, mover));
    } else {
        if (attacks_king(pos, to, king)) add_checker(&checkers, to);
        add_checker(&checkers, slider_behind(pos, from, king, mover));
        if (is_move_enpassant(move))
            add_checker(&checkers, slider_behind(pos, to - pawn_push[mover], king, mover));
    }
    // find_checks stops at the second checker it meets and names that one.
    square_t named = 0;
    if (checkers.count == 1) {
        named = checkers.squares[0];
    } else if (checkers.count >= 2) {
        int first = 0;
        for (int i = 1; i < checkers.count; ++i)
            if (checker_order(pos, checkers.squares[i]) <
                checker_order(pos, checkers.squares[first]))
                first = i;
        int second = -1;
        for (int i = 0; i < checkers.count; ++i)
            if (i != first && (second < 0 || checker_order(pos, checkers.squares[i]) <
                                                 checker_order(pos, checkers.squares[second])))
                second = i;
        named = checkers.squares[second];
    }
    pos->is_check = static_cast<uint8_t>(checkers.count < 2 ? checkers.count : 2);
    pos->check_square = named;
}

}  // namespace

bool gives_check(const position_t* pos, move_t move) {
    const color_t side = pos->side_to_move;
    const square_t king = pos->pieces[side ^ 1][0];
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    board_after_t after{
        pos->board, {from, NO_SQUARE}, {to, NO_SQUARE}, {get_move_piece(move), EMPTY}};
    // Before the move no man of the mover attacks the king, so a check comes
    // from a man that moves or from a line that a vacated square opens.
    if (is_move_castle(move)) {
        const bool queen_side = square_file(to) == FILE_C;
        const square_t king_from = king_home_square(pos, side);
        const square_t rook_from = rook_home_square(pos, side, queen_side ? QUEEN_SIDE : KING_SIDE);
        const square_t rook_to = home_square(side, queen_side ? FILE_D : FILE_F);
        after.emptied[0] = king_from;
        after.emptied[1] = rook_from;
        after.filled[0] = home_square(side, queen_side ? FILE_C : FILE_G);
        after.filled_piece[0] = create_piece(side, KING);
        after.filled[1] = rook_to;
        after.filled_piece[1] = create_piece(side, ROOK);
        return attacks_king_after(after, create_piece(side, ROOK), rook_to, king) ||
               opens_line_after(after, king_from, king, side) ||
               opens_line_after(after, rook_from, king, side);
    }
    if (is_move_promote(move)) after.filled_piece[0] = create_piece(side, get_move_promote(move));
    if (is_move_enpassant(move)) after.emptied[1] = to - pawn_push[side];
    if (attacks_king_after(after, after.filled_piece[0], to, king)) return true;
    if (opens_line_after(after, from, king, side)) return true;
    return is_move_enpassant(move) && opens_line_after(after, after.emptied[1], king, side);
}

hashkey_t key_after_move(const position_t* pos, move_t move) {
    const color_t side = pos->side_to_move;
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    const auto piece_key = [](color_t color, piece_type_t type, square_t sq) {
        return piece_random[color][type][square_to_index(sq)];
    };
    hashkey_t key = pos->hash ^ state_key(pos);
    if (is_move_castle(move)) {
        const bool queen_side = square_file(to) == FILE_C;
        key ^= piece_key(side, KING, king_home_square(pos, side)) ^
               piece_key(side, KING, home_square(side, queen_side ? FILE_C : FILE_G)) ^
               piece_key(side, ROOK,
                         rook_home_square(pos, side, queen_side ? QUEEN_SIDE : KING_SIDE)) ^
               piece_key(side, ROOK, home_square(side, queen_side ? FILE_D : FILE_F));
    } else {
        const piece_type_t type = get_move_piece_type(move);
        if (is_move_enpassant(move))
            key ^= piece_key(side ^ 1, PAWN, to - pawn_push[side]);
        else if (is_move_capture(move))
            key ^= piece_key(side ^ 1, get_move_capture_type(move), to);
        key ^= piece_key(side, type, from) ^
               piece_key(side, is_move_promote(move) ? get_move_promote(move) : type, to);
    }
    key ^= enpassant_random[square_to_index(ep_square_after_move(pos, move))] ^
           castle_rights_key(rights_after_move(pos, from, to));
    if (side == WHITE) key ^= side_random;
    return key;
}

void do_move(position_t* pos, move_t move, undo_info_t* undo) {
    color_t side = pos->side_to_move;
    color_t opp = side ^ 1;
    square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    piece_t piece = get_move_piece(move);

    undo->is_check = pos->is_check;
    undo->check_square = pos->check_square;
    undo->prev_move = pos->prev_move;
    undo->ep_square = pos->ep_square;
    undo->fifty_move_counter = pos->fifty_move_counter;
    undo->castle_rights = pos->castle_rights;
    undo->hash = pos->hash;

    pos->hash ^= state_key(pos);
    SKV_ASSERT(valid_board_index(from) && valid_board_index(to));

    pos->ep_square = ep_square_after_move(pos, move);
    pos->fifty_move_counter++;
    if (piece_type(piece) == PAWN || get_move_capture(move) != EMPTY) pos->fifty_move_counter = 0;

    pos->castle_rights = rights_after_move(pos, from, to);

    if (is_move_castle(move)) {
        // The king leaves first and arrives last, so every Chess960 arrangement
        // works, also king and rook swapping squares or not moving at all.
        bool queen_side = square_file(to) == FILE_C;
        square_t king_from = king_home_square(pos, side);
        square_t rook_from = rook_home_square(pos, side, queen_side ? QUEEN_SIDE : KING_SIDE);
        SKV_ASSERT(pos->board[king_from] == create_piece(side, KING));
        SKV_ASSERT(pos->board[rook_from] == create_piece(side, ROOK));
        remove_piece(pos, king_from);
        transfer_piece(pos, rook_from, home_square(side, queen_side ? FILE_D : FILE_F));
        place_piece(pos, create_piece(side, KING), home_square(side, queen_side ? FILE_C : FILE_G));
    } else {
        if (is_move_enpassant(move)) {
            undo->capture_slot = pos->piece_index[to - pawn_push[side]];
        } else if (get_move_capture(move) != EMPTY) {
            undo->capture_slot = pos->piece_index[to];
        }
        if (is_move_promote(move)) undo->pawn_slot = pos->piece_index[from];
        transfer_piece(pos, from, to);
        if (is_move_enpassant(move)) {
            remove_piece(pos, to - pawn_push[side]);
        } else if (is_move_promote(move)) {
            place_piece(pos, create_piece(side, get_move_promote(move)), to);
        }
    }

    SKV_ASSERT(pos->ply < HASH_HISTORY_LENGTH);
    pos->hash_history[pos->ply] = undo->hash;
    pos->ply++;
    pos->side_to_move = opp;
    set_checks_after_move(pos, move);
    pos->prev_move = move;
    pos->hash ^= state_key(pos);
}

void undo_move(position_t* pos, move_t move, undo_info_t* undo) {
    color_t mover = pos->side_to_move ^ 1;
    square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    piece_t capture = get_move_capture(move);

    if (is_move_castle(move)) {
        bool queen_side = square_file(to) == FILE_C;
        remove_piece(pos, home_square(mover, queen_side ? FILE_C : FILE_G));
        transfer_piece(pos, home_square(mover, queen_side ? FILE_D : FILE_F),
                       rook_home_square(pos, mover, queen_side ? QUEEN_SIDE : KING_SIDE));
        place_piece(pos, create_piece(mover, KING), king_home_square(pos, mover));
    } else {
        // The exact reverse of do_move, so that every list regains its order.
        if (is_move_promote(move)) {
            remove_piece(pos, to);
            restore_piece(pos, create_piece(mover, PAWN), to, undo->pawn_slot);
        }
        transfer_piece(pos, to, from);
        if (capture != EMPTY) {
            color_t victim = pos->side_to_move;
            if (is_move_enpassant(move)) {
                restore_piece(pos, create_piece(victim, PAWN), to - pawn_push[mover],
                              undo->capture_slot);
            } else {
                restore_piece(pos, create_piece(victim, piece_type(capture)), to,
                              undo->capture_slot);
            }
        }
    }

    pos->side_to_move = mover;
    pos->ply--;
    pos->is_check = undo->is_check;
    pos->check_square = undo->check_square;
    pos->ep_square = undo->ep_square;
    pos->fifty_move_counter = undo->fifty_move_counter;
    pos->castle_rights = undo->castle_rights;
    pos->prev_move = undo->prev_move;
    pos->hash = undo->hash;
}

void do_nullmove(position_t* pos, undo_info_t* undo) {
    SKV_ASSERT(!is_check(pos));
    undo->ep_square = pos->ep_square;
    undo->castle_rights = pos->castle_rights;
    undo->prev_move = pos->prev_move;
    undo->fifty_move_counter = pos->fifty_move_counter;
    undo->hash = pos->hash;
    undo->check_square = pos->check_square;
    undo->is_check = 0;

    pos->hash ^= enpassant_random[square_to_index(pos->ep_square)];
    if (pos->side_to_move == BLACK) pos->hash ^= side_random;
    pos->side_to_move ^= 1;
    if (pos->side_to_move == BLACK) pos->hash ^= side_random;
    pos->ep_square = 0;
    pos->hash ^= enpassant_random[0];

    pos->fifty_move_counter++;
    SKV_ASSERT(pos->ply < HASH_HISTORY_LENGTH);
    pos->hash_history[pos->ply] = undo->hash;
    pos->ply++;
    pos->prev_move = NULL_MOVE;
}

void undo_nullmove(position_t* pos, undo_info_t* undo) {
    SKV_ASSERT(!is_check(pos));
    pos->ep_square = undo->ep_square;
    pos->castle_rights = undo->castle_rights;
    pos->prev_move = undo->prev_move;
    pos->fifty_move_counter = undo->fifty_move_counter;
    pos->hash = undo->hash;
    pos->is_check = undo->is_check;
    pos->check_square = undo->check_square;
    pos->side_to_move ^= 1;
    pos->ply--;
}
