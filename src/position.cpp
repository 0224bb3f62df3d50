// The position record: the three mutators that keep lists, counts, keys and
// sums consistent, FEN reading, keys from scratch, repetitions, and the move
// legality tests.
#include "position.h"

#include <cctype>
#include <cstring>

#include "attack.h"
#include "hash_keys.h"
#include "move.h"
#include "piece_values.h"
#include "settings.h"

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void clear_position(position_t* pos) {
    std::memset(static_cast<void*>(pos), 0, sizeof(position_t));
    pos->board = pos->board_storage + 64;
    for (piece_t& entry : pos->board_storage) entry = OUT_OF_BOUNDS;
    for (square_t sq = 0; sq < 128; ++sq) {
        pos->piece_index[sq] = -1;
        if (valid_board_index(sq)) pos->board[sq] = EMPTY;
    }
    for (color_t c = WHITE; c <= BLACK; ++c) {
        for (square_t& sq : pos->pieces[c]) sq = INVALID_SQUARE;
        for (square_t& sq : pos->pawns[c]) sq = INVALID_SQUARE;
        pos->king_home[c] = FILE_E;
        pos->rook_home[c][KING_SIDE] = FILE_H;
        pos->rook_home[c][QUEEN_SIDE] = FILE_A;
    }
    pos->start_move_number = 1;
}

void copy_position(position_t* dst, const position_t* src) {
    std::memcpy(static_cast<void*>(dst), src, sizeof(position_t));
    dst->board = dst->board_storage + 64;
}

void place_piece(position_t* pos, piece_t piece, square_t sq) {
    color_t color = piece_color(piece);
    piece_type_t type = piece_type(piece);
    SKV_ASSERT(color == WHITE || color == BLACK);
    SKV_ASSERT(type >= PAWN && type <= KING);
    SKV_ASSERT(sq != INVALID_SQUARE && valid_board_index(sq));
    if (pos->board[sq] != EMPTY) remove_piece(pos, sq);
    pos->board[sq] = piece;
    if (type == PAWN) {
        SKV_ASSERT(pos->num_pawns[color] < MAX_PAWN_ENTRIES - 1);
        pos->pawns[color][pos->num_pawns[color]] = sq;
        pos->piece_index[sq] = pos->num_pawns[color];
        pos->num_pawns[color]++;
        pos->pawn_hash ^= piece_random[color][PAWN][square_to_index(sq)];
    } else {
        SKV_ASSERT(pos->num_pieces[color] < MAX_PIECE_ENTRIES - 1);
        square_t* list = pos->pieces[color];
        int slot = pos->num_pieces[color]++;
        list[slot + 1] = INVALID_SQUARE;
        // Keep the list ordered by piece code, highest first, so that the
        // king is always entry 0; a newer piece of a kind goes behind the
        // older ones.
        while (slot > 0 && pos->board[list[slot - 1]] < piece) {
            list[slot] = list[slot - 1];
            pos->piece_index[list[slot]] = slot;
            --slot;
        }
        list[slot] = sq;
        pos->piece_index[sq] = slot;
    }
    pos->hash ^= piece_random[color][type][square_to_index(sq)];
    pos->material_hash ^= piece_random[color][type][pos->piece_count[piece]];
    pos->material_eval[color] += material_values[piece];
    pos->piece_square_eval[color].midgame += piece_square_values[0][piece][sq];
    pos->piece_square_eval[color].endgame += piece_square_values[1][piece][sq];
    pos->piece_count[piece]++;
}

void remove_piece(position_t* pos, square_t sq) {
    piece_t piece = pos->board[sq];
    SKV_ASSERT(piece != EMPTY && piece != OUT_OF_BOUNDS);
    color_t color = piece_color(piece);
    piece_type_t type = piece_type(piece);
    int index = pos->piece_index[sq];
    if (type == PAWN) {
        int last = --pos->num_pawns[color];
        square_t moved = pos->pawns[color][last];
        pos->pawns[color][index] = moved;
        pos->piece_index[moved] = index;
        pos->pawns[color][last] = INVALID_SQUARE;
        pos->pawn_hash ^= piece_random[color][PAWN][square_to_index(sq)];
    } else {
        square_t* list = pos->pieces[color];
        int count = pos->num_pieces[color]--;
        for (int i = index; i < count; ++i) {
            list[i] = list[i + 1];
            if (list[i] != INVALID_SQUARE) pos->piece_index[list[i]] = i;
        }
    }
    pos->board[sq] = EMPTY;
    pos->piece_index[sq] = -1;
    pos->piece_count[piece]--;
    pos->hash ^= piece_random[color][type][square_to_index(sq)];
    pos->material_hash ^= piece_random[color][type][pos->piece_count[piece]];
    pos->material_eval[color] -= material_values[piece];
    pos->piece_square_eval[color].midgame -= piece_square_values[0][piece][sq];
    pos->piece_square_eval[color].endgame -= piece_square_values[1][piece][sq];
}

void restore_piece(position_t* pos, piece_t piece, square_t sq, int slot) {
    color_t color = piece_color(piece);
    piece_type_t type = piece_type(piece);
    SKV_ASSERT(pos->board[sq] == EMPTY);
    pos->board[sq] = piece;
    if (type == PAWN) {
        // remove_piece moved the last pawn into the hole: move it back.
        int last = pos->num_pawns[color]++;
        SKV_ASSERT(slot >= 0 && slot <= last && last < MAX_PAWN_ENTRIES - 1);
        square_t moved = pos->pawns[color][slot];
        pos->pawns[color][last] = slot == last ? sq : moved;
        if (slot != last) pos->piece_index[moved] = last;
        pos->pawns[color][last + 1] = INVALID_SQUARE;
        pos->pawns[color][slot] = sq;
        pos->pawn_hash ^= piece_random[color][PAWN][square_to_index(sq)];
    } else {
        square_t* list = pos->pieces[color];
        int count = pos->num_pieces[color]++;
        SKV_ASSERT(slot >= 0 && slot <= count && count < MAX_PIECE_ENTRIES - 1);
        for (int i = count + 1; i > slot; --i) {
            list[i] = list[i - 1];
            if (list[i] != INVALID_SQUARE) pos->piece_index[list[i]] = i;
        }
        list[slot] = sq;
    }
    pos->piece_index[sq] = slot;
    pos->hash ^= piece_random[color][type][square_to_index(sq)];
    pos->material_hash ^= piece_random[color][type][pos->piece_count[piece]];
    pos->material_eval[color] += material_values[piece];
    pos->piece_square_eval[color].midgame += piece_square_values[0][piece][sq];
    pos->piece_square_eval[color].endgame += piece_square_values[1][piece][sq];
    pos->piece_count[piece]++;
}

void refresh_piece_square_eval(position_t* pos) {
    for (color_t c = WHITE; c <= BLACK; ++c) {
        score_t sum = {0, 0};
        for (const square_t* list : {pos->pieces[c], pos->pawns[c]}) {
            for (const square_t* sq = list; *sq != INVALID_SQUARE; ++sq) {
                sum.midgame += piece_square_values[0][pos->board[*sq]][*sq];
                sum.endgame += piece_square_values[1][pos->board[*sq]][*sq];
            }
        }
        pos->piece_square_eval[c] = sum;
    }
}

void transfer_piece(position_t* pos, square_t from, square_t to) {
    SKV_ASSERT(pos->board[from] != EMPTY && pos->board[from] != OUT_OF_BOUNDS);
    if (from == to) return;
    if (pos->board[to] != EMPTY) remove_piece(pos, to);
    piece_t piece = pos->board[from];
    color_t color = piece_color(piece);
    piece_type_t type = piece_type(piece);
    int index = pos->piece_index[from];
    if (type == PAWN) {
        pos->pawns[color][index] = to;
        pos->pawn_hash ^= piece_random[color][PAWN][square_to_index(from)] ^
                          piece_random[color][PAWN][square_to_index(to)];
    } else {
        pos->pieces[color][index] = to;
    }
    pos->piece_index[to] = index;
    pos->board[to] = piece;
    pos->board[from] = EMPTY;
    pos->hash ^= piece_random[color][type][square_to_index(from)] ^
                 piece_random[color][type][square_to_index(to)];
    pos->piece_square_eval[color].midgame +=
        piece_square_values[0][piece][to] - piece_square_values[0][piece][from];
    pos->piece_square_eval[color].endgame +=
        piece_square_values[1][piece][to] - piece_square_values[1][piece][from];
}

namespace {

// Key of the castling rights: every right contributes a key, present or not.
hashkey_t castle_key(uint8_t rights) {
    static const uint8_t bits[4] = {WHITE_OO, WHITE_OOO, BLACK_OO, BLACK_OOO};
    hashkey_t key = 0;
    for (int i = 0; i < 4; ++i) key ^= castle_random[(rights & bits[i]) ? 1 : 0][i];
    return key;
}

}  // namespace

hashkey_t hash_position(const position_t* pos) {
    hashkey_t key = 0;
    for (square_t sq = 0; sq < 128; ++sq) {
        if (!valid_board_index(sq)) continue;
        piece_t piece = pos->board[sq];
        if (piece == EMPTY) continue;
        key ^= piece_random[piece_color(piece)][piece_type(piece)][square_to_index(sq)];
    }
    key ^= castle_key(pos->castle_rights);
    key ^= enpassant_random[square_to_index(pos->ep_square)];
    if (pos->side_to_move == BLACK) key ^= side_random;
    return key;
}

hashkey_t hash_pawns(const position_t* pos) {
    hashkey_t key = 0;
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* sq = pos->pawns[c]; *sq != INVALID_SQUARE; ++sq)
            key ^= piece_random[c][PAWN][square_to_index(*sq)];
    return key;
}

hashkey_t hash_material(const position_t* pos) {
    hashkey_t key = 0;
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (piece_type_t t = PAWN; t <= KING; ++t)
            for (int i = 0; i < pos->piece_count[create_piece(c, t)]; ++i)
                key ^= piece_random[c][t][i];
    return key;
}

hashkey_t castle_rights_key(uint8_t rights) { return castle_key(rights); }

void set_hash(position_t* pos) {
    pos->hash = hash_position(pos);
    pos->pawn_hash = hash_pawns(pos);
    pos->material_hash = hash_material(pos);
}

namespace {

void drop_inconsistent_rights(position_t* pos);

void complete_position(position_t* pos) {
    if (pos->castle_rights) drop_inconsistent_rights(pos);
    set_hash(pos);
    pos->is_check = static_cast<uint8_t>(find_checks(pos));
}

int piece_code_of_letter(char c) {
    const char* found = std::strchr(piece_letters + 1, c);
    if (!found || c == ' ' || c == '.' || c == '\0') return EMPTY;
    return static_cast<int>(found - piece_letters);
}

bool is_fen_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Each colour has castling files of its own: in double Fischer random chess
// the two sides start from different arrangements, so a letter of one colour
// never moves the homes of the other.
void set_king_home(position_t* pos, color_t color, int file) {
    pos->king_home[color] = static_cast<uint8_t>(file);
}
void set_rook_home(position_t* pos, color_t color, int wing, int file) {
    pos->rook_home[color][wing] = static_cast<uint8_t>(file);
}

// Finds a rook of `color` on its back rank for a K/Q/k/q castling letter.
bool find_castling_rook(position_t* pos, color_t color, bool king_side) {
    square_t base = A8 * color;
    piece_t rook = create_piece(color, ROOK);
    if (king_side) {
        if (pos->board[base + FILE_H] == rook) {
            set_rook_home(pos, color, KING_SIDE, FILE_H);
            return true;
        }
        for (int file = FILE_G; file >= FILE_A; --file) {
            if (pos->board[base + file] == rook) {
                set_rook_home(pos, color, KING_SIDE, file);
                return true;
            }
        }
    } else {
        if (pos->board[base + FILE_A] == rook) {
            set_rook_home(pos, color, QUEEN_SIDE, FILE_A);
            return true;
        }
        for (int file = FILE_B; file <= FILE_H; ++file) {
            if (pos->board[base + file] == rook) {
                set_rook_home(pos, color, QUEEN_SIDE, file);
                return true;
            }
        }
    }
    return false;
}

int king_file(const position_t* pos, color_t color) {
    if (pos->num_pieces[color] == 0 ||
        pos->board[pos->pieces[color][0]] != create_piece(color, KING))
        return pos->king_home[color];
    return square_file(pos->pieces[color][0]);
}

// Drops every castling right whose king and rook are not where castling
// needs them (in standard chess: the king on the e-file and the rook in the
// corner). Such a right would let castling move pieces that are not there.
void drop_inconsistent_rights(position_t* pos) {
    bool dropped = false;
    for (color_t color = WHITE; color <= BLACK; ++color) {
        const int king = pos->king_home[color];
        for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing) {
            uint8_t right =
                static_cast<uint8_t>((wing == KING_SIDE ? WHITE_OO : WHITE_OOO) << color);
            if (!(pos->castle_rights & right)) continue;
            int rook_file = pos->rook_home[color][wing];
            bool consistent =
                pos->board[king_home_square(pos, color)] == create_piece(color, KING) &&
                pos->board[rook_home_square(pos, color, wing)] == create_piece(color, ROOK) &&
                (wing == KING_SIDE ? rook_file > king : rook_file < king);
            if (!pos->chess960)
                consistent = consistent && king == FILE_E &&
                             rook_file == (wing == KING_SIDE ? FILE_H : FILE_A);
            if (!consistent) {
                pos->castle_rights &= static_cast<uint8_t>(~right);
                dropped = true;
            }
        }
    }
    if (dropped) warn("inconsistent castling rights");
}

}  // namespace

void set_castling_rules(position_t* pos, bool chess960) {
    pos->chess960 = chess960;
    if (pos->castle_rights == 0) return;
    const uint8_t rights = pos->castle_rights;
    drop_inconsistent_rights(pos);
    pos->hash ^= castle_key(rights) ^ castle_key(pos->castle_rights);
}

const char* set_position(position_t* pos, const char* fen, bool* ok) {
    if (ok) *ok = false;
    clear_position(pos);
    pos->chess960 = options.chess960;

    // Board field. Squares are tracked as rank and file so that text describing
    // more than eight squares in a rank or more than eight ranks is caught
    // before anything is written.
    const char* p = fen;
    int rank = RANK_8;
    int file = FILE_A;
    for (;; ++p) {
        char c = *p;
        if (c == '\0' || c == '\n') {
            complete_position(pos);
            if (ok) *ok = true;
            return p;
        }
        if (c == ' ') break;
        if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) {
                warn("Invalid FEN string");
                return p;
            }
        } else if (c == '0' || c == '9') {
            warn("Invalid FEN string");
            return p;
        } else if (c == '/') {
            --rank;
            file = FILE_A;
            if (rank < RANK_1) {
                warn("Invalid FEN string");
                return p;
            }
        } else if (piece_code_of_letter(c) != EMPTY) {
            piece_t piece = piece_code_of_letter(c);
            color_t color = piece_color(piece);
            bool full = piece_type(piece) == PAWN ? pos->num_pawns[color] >= MAX_PAWN_ENTRIES - 1
                                                  : pos->num_pieces[color] >= MAX_PIECE_ENTRIES - 1;
            if (file > FILE_H || full) {
                warn("Invalid FEN string");
                return p;
            }
            place_piece(pos, piece, create_square(file, rank));
            ++file;
        } else {
            warn("Illegal character in FEN string");
            warn(fen);
            return p;
        }
    }

    // Side to move.
    while (is_fen_space(*p)) ++p;
    char side = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (side == 'w') {
        pos->side_to_move = WHITE;
    } else if (side == 'b') {
        pos->side_to_move = BLACK;
    } else {
        warn("Illegal side to move in FEN string");
        return p;
    }
    ++p;
    while (is_fen_space(*p)) ++p;
    pos->is_check = static_cast<uint8_t>(find_checks(pos));

    // Castling rights.
    for (;; ++p) {
        char c = *p;
        if (c == '\0' || c == '\n') {
            complete_position(pos);
            if (ok) *ok = true;
            return p;
        }
        if (is_fen_space(c)) break;
        if (c == '-') continue;
        if (c == 'K' || c == 'Q' || c == 'k' || c == 'q') {
            color_t color = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
            bool king_side = c == 'K' || c == 'k';
            pos->castle_rights |= king_side ? (WHITE_OO << color) : (WHITE_OOO << color);
            // Without a rook the right is dropped (with its warning) once the
            // field has been read.
            if (find_castling_rook(pos, color, king_side))
                set_king_home(pos, color, king_file(pos, color));
        } else if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) {
            color_t color = std::isupper(static_cast<unsigned char>(c)) ? WHITE : BLACK;
            int rook_file = std::tolower(static_cast<unsigned char>(c)) - 'a';
            set_king_home(pos, color, king_file(pos, color));
            if (rook_file < pos->king_home[color]) {
                pos->castle_rights |= WHITE_OOO << color;
                set_rook_home(pos, color, QUEEN_SIDE, rook_file);
            } else {
                pos->castle_rights |= WHITE_OO << color;
                set_rook_home(pos, color, KING_SIDE, rook_file);
            }
        } else {
            complete_position(pos);
            if (ok) *ok = true;
            return p;
        }
    }

    // En-passant square: kept only when a pawn of the side to move stands
    // beside the pawn that has just stepped twice.
    while (is_fen_space(*p)) ++p;
    if (*p == '\0' || *p == '\n') {
        complete_position(pos);
        if (ok) *ok = true;
        return p;
    }
    const char file_char = static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
    if (*p == '-') {
        ++p;
    } else if (file_char >= 'a' && file_char <= 'h' &&
               std::isdigit(static_cast<unsigned char>(p[1]))) {
        // A square with a bad rank digit (or more text behind it) is passed
        // over as a whole, so that the counters behind it are still read.
        const char rank_char = p[1];
        const char* end = p + 2;
        while (*end != '\0' && *end != '\n' && !is_fen_space(*end)) ++end;
        const bool square_text = end == p + 2 && rank_char >= '1' && rank_char <= '8';
        if (!square_text) {
            warn("Invalid en-passant square in FEN string");
        } else {
            square_t ep = create_square(file_char - 'a', rank_char - '1');
            color_t us = pos->side_to_move;
            square_t beyond = ep + pawn_push[us ^ 1];
            piece_t our_pawn = create_piece(us, PAWN);
            // Besides the pawn beside it, the square must be one that a double
            // step can have crossed, with the enemy pawn beyond it: any other
            // square would let an en-passant capture take the wrong piece.
            bool plausible = relative_rank[us][square_rank(ep)] == RANK_6 &&
                             pos->board[ep] == EMPTY &&
                             pos->board[beyond] == create_piece(us ^ 1, PAWN);
            if (plausible &&
                (pos->board[beyond - 1] == our_pawn || pos->board[beyond + 1] == our_pawn)) {
                pos->ep_square = ep;
            }
        }
        p = end;
    }

    // Counters: the fifty-move counter, then the move number, which the FEN
    // text written for the position counts on from (a move number below 1
    // is no move number and gives 1).
    const char* q = p;
    while (is_fen_space(*q)) ++q;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(*q))) {
            if (value < 100000) value = value * 10 + (*q - '0');
            ++q;
        }
        pos->fifty_move_counter = value;
        p = q;
        while (is_fen_space(*q)) ++q;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            int number = 0;
            while (std::isdigit(static_cast<unsigned char>(*q))) {
                if (number < 100000) number = number * 10 + (*q - '0');
                ++q;
            }
            pos->start_move_number = number < 1 ? 1 : number;
            p = q;
        }
    }
    complete_position(pos);
    if (ok) *ok = true;
    return p;
}

bool is_repetition(const position_t* pos) {
    int limit = pos->fifty_move_counter < pos->ply ? pos->fifty_move_counter : pos->ply;
    if (limit <= 2) return false;
    for (int age = 2; age < limit; age += 2) {
        if (pos->hash_history[pos->ply - age] == pos->hash) return true;
    }
    return false;
}

bool is_position_playable(const position_t* pos) {
    if (pos->piece_count[WK] != 1 || pos->piece_count[BK] != 1) return false;
    // The move lists, the exchange evaluation and the board checks are sized
    // for the men a game can have; the FEN reader's lists hold more.
    for (color_t c = WHITE; c <= BLACK; ++c)
        if (pos->num_pawns[c] > 8 || pos->num_pieces[c] + pos->num_pawns[c] > 16) return false;
    if (pos->board[pos->pieces[WHITE][0]] != WK || pos->board[pos->pieces[BLACK][0]] != BK)
        return false;
    color_t them = pos->side_to_move ^ 1;
    return !is_square_attacked(pos, pos->pieces[them][0], pos->side_to_move);
}

namespace {

// Whether the castling path of `move` (king and rook) is free and the king's
// path is safe, by the Chess960 rules, which also hold for standard chess.
bool castle_path_is_clear(position_t* pos, move_t move, bool test_destination) {
    color_t us = get_move_color(move);
    color_t them = us ^ 1;
    square_t base = A8 * us;
    square_t king = king_home_square(pos, us);
    bool king_side = square_file(get_move_to(move)) != FILE_C;
    square_t rook = rook_home_square(pos, us, king_side ? KING_SIDE : QUEEN_SIDE);
    square_t rook_to = base + (king_side ? FILE_F : FILE_D);
    square_t king_to = base + (king_side ? FILE_G : FILE_C);
    if (!(pos->castle_rights & (king_side ? WHITE_OO << us : WHITE_OOO << us))) return false;
    if (pos->board[king] != create_piece(us, KING) || pos->board[rook] != create_piece(us, ROOK))
        return false;
    square_t low = rook_to < rook ? rook_to : rook;
    square_t high = rook_to < rook ? rook : rook_to;
    for (square_t sq = low; sq <= high; ++sq)
        if (sq != rook && sq != king && pos->board[sq] != EMPTY) return false;
    low = king < king_to ? king : king_to;
    high = king < king_to ? king_to : king;
    for (square_t sq = low; sq <= high; ++sq) {
        if (sq != king && sq != rook && pos->board[sq] != EMPTY) return false;
        if (sq != king_to && is_square_attacked(pos, sq, them)) return false;
    }
    if (!test_destination) return true;
    // The rook may shield the king's destination along the back rank, or
    // stand on it: the destination is tested with the rook lifted off.
    piece_t saved = pos->board[rook];
    pos->board[rook] = EMPTY;
    bool attacked = is_square_attacked(pos, king_to, them);
    pos->board[rook] = saved;
    return !attacked;
}

}  // namespace

namespace {

// Precondition: `move` was generated for this position and the side to move
// is not in check; only the safety of the own king is in question. The pin of
// the moving piece comes from `pin_of`, so that callers may find it either way.
template <typename pin_lookup_t>
bool pseudo_move_is_legal(position_t* pos, move_t move, pin_lookup_t pin_of) {
    if (move == NO_MOVE) return false;
    color_t us = get_move_color(move);
    color_t them = us ^ 1;
    square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    piece_t piece = get_move_piece(move);

    if (pos->chess960 && is_move_castle(move)) {
        square_t rook;
        [[maybe_unused]] piece_t my_r = create_piece(pos->side_to_move, ROOK);
        if (square_file(to) == FILE_C) {
            rook = rook_home_square(pos, pos->side_to_move, QUEEN_SIDE);
            SKV_ASSERT_MSG(pos->board[rook] == my_r, "pos->board[my_qr] == my_r");
        } else {
            SKV_ASSERT_MSG(
                is_move_castle(move) && square_file(to) == FILE_G,
                "((((move) & 1<<30) != 0) && ((((((move) >> 8) & 0xff)) & 0x0f) == FILE_G))");
            rook = rook_home_square(pos, pos->side_to_move, KING_SIDE);
            SKV_ASSERT_MSG(pos->board[rook] == my_r, "pos->board[my_kr] == my_r");
        }
        // The rook may stand on the king's destination or shield it from an
        // attacker along the back rank: test with the rook lifted off.
        piece_t saved = pos->board[rook];
        pos->board[rook] = EMPTY;
        bool attacked = is_square_attacked(pos, to, them);
        pos->board[rook] = saved;
        return !attacked;
    }

    if (piece_type(piece) == KING) return !is_square_attacked(pos, to, them);

    int pin = pin_of(from);
    if (pin) return abs_int(pin) == abs_int(attack_data[from - to].relative_direction);
    if (!is_move_enpassant(move)) return true;

    // En passant can uncover a rook or queen along the rank of both pawns.
    undo_info_t undo;
    do_move(pos, move, &undo);
    bool attacked = is_square_attacked(pos, pos->pieces[us][0], them);
    undo_move(pos, move, &undo);
    return !attacked;
}

}  // namespace

bool is_pseudo_move_legal(position_t* pos, move_t move) {
    return pseudo_move_is_legal(pos, move, [pos, move](square_t from) {
        return pin_direction(pos, from, pos->pieces[get_move_color(move)][0]);
    });
}

bool is_pseudo_move_legal(position_t* pos, move_t move, const pin_set_t* pins) {
    SKV_ASSERT(move == NO_MOVE || get_move_color(move) == pos->side_to_move);
    return pseudo_move_is_legal(pos, move,
                                [pins](square_t from) { return pinned_direction(pins, from); });
}

// Precondition: not in check. Tests whether a move generated for some other
// position (usually the hash move) still fits this board.
bool is_plausible_move_legal(position_t* pos, move_t move) {
    SKV_ASSERT_MSG(!is_check(pos), "!is_check(pos)");
    if (move == NO_MOVE || move == NULL_MOVE) return false;
    square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    piece_t piece = get_move_piece(move);
    if (!valid_board_index(from) || !valid_board_index(to)) return false;
    if (get_move_color(move) != pos->side_to_move) return false;
    if (pos->board[from] != piece) return false;
    if (is_move_enpassant(move)) {
        // An en-passant word only fits the position whose en-passant square it
        // targets; anything else would remove a piece that is not there.
        if (to != pos->ep_square || piece_type(piece) != PAWN ||
            pos->board[to - pawn_push[pos->side_to_move]] != get_move_capture(move))
            return false;
    } else if (!is_move_castle(move) || !pos->chess960) {
        if (pos->board[to] != get_move_capture(move)) return false;
    }
    if (piece_slide_type[piece]) {
        int dir = attack_data[from - to].relative_direction;
        if (dir == 0) return false;
        for (square_t sq = from + dir; sq != to; sq += dir)
            if (pos->board[sq] != EMPTY) return false;
    }
    if (piece_type(piece) == PAWN && !is_move_enpassant(move) && abs_int(to - from) == 32 &&
        pos->board[from + pawn_push[pos->side_to_move]] != EMPTY)
        return false;
    if (is_move_castle(move)) {
        if (piece_type(piece) != KING) return false;
        int file = square_file(to);
        if (file != FILE_G && file != FILE_C) return false;
        if (!castle_path_is_clear(pos, move, false)) return false;
    }
    return is_pseudo_move_legal(pos, move);
}

// Self-contained test for move words from outside the search.
bool is_move_legal(position_t* pos, move_t move) {
    if (move == NO_MOVE || move == NULL_MOVE) return false;
    if (get_move_capture_type(move) == KING) return false;
    square_t from = get_move_from(move);
    square_t to = get_move_to(move);
    if (!valid_board_index(from) || !valid_board_index(to)) return false;
    piece_t piece = get_move_piece(move);
    if (piece_type(piece) < PAWN || piece_type(piece) > KING || piece > BK) return false;
    if (pos->board[from] != piece) return false;
    if (piece_color(piece) != pos->side_to_move) return false;
    piece_t capture = get_move_capture(move);
    if (capture == EMPTY || is_move_enpassant(move)) {
        if (!(pos->chess960 && is_move_castle(move)) && pos->board[to] != EMPTY) return false;
    } else if (pos->board[to] != capture) {
        return false;
    }
    if (capture != EMPTY && piece_color(capture) == piece_color(piece)) return false;
    if (is_move_enpassant(move) && (to != pos->ep_square || piece_type(piece) != PAWN ||
                                    pos->board[to - pawn_push[pos->side_to_move]] != capture))
        return false;
    if (is_move_castle(move)) {
        int file = square_file(to);
        if (piece_type(piece) == KING && (file == FILE_G || file == FILE_C))
            return castle_path_is_clear(pos, move, true);
        if (piece_type(piece) != KING) return false;
    }
    undo_info_t undo;
    do_move(pos, move, &undo);
    bool attacked = is_square_attacked(pos, pos->pieces[piece_color(piece)][0], pos->side_to_move);
    undo_move(pos, move, &undo);
    return !attacked;
}
