// Attack tables indexed by square differences, and the attack queries.
//
// On a 0x88 board the difference of two real squares (-119..119) fixes the
// file and rank offsets uniquely, so one 256-entry table indexed by
// 128 + a - b answers for any pair of squares which pieces could connect them
// and along which step.
#include "attack.h"

// Precomputes which pieces could reach one square from another on an empty board, then answers
// attack, pin and check questions by walking only the lines that the tables allow.
// init_attack_data must run before any query, since until then the tables hold only zeros. Each
// query reads the table entry for a square difference, compares it with the flag of the piece
// actually standing there, and for sliders confirms the line on the position's board. The walks
// rely on a board border that is not EMPTY to stop them.
const int piece_slide_type[16] = {0, 0, 0, BISHOP, ROOK, QUEEN, 0, 0,
                                  0, 0, 0, BISHOP, ROOK, QUEEN, 0, 0};
// Pawns get a bit per colour because they capture in opposite directions; the other kinds move
// alike for both sides and share one.
const int piece_flags[16] = {0, WP_FLAG, N_FLAG, B_FLAG, R_FLAG, Q_FLAG, K_FLAG, 0,
                             0, BP_FLAG, N_FLAG, B_FLAG, R_FLAG, Q_FLAG, K_FLAG, 0};

#define KNIGHT_DELTAS \
    { -33, -31, -18, -14, 14, 18, 31, 33, 0 }
#define BISHOP_DELTAS \
    { -17, -15, 15, 17, 0 }
#define ROOK_DELTAS \
    { -16, -1, 1, 16, 0 }
#define QUEEN_DELTAS \
    { -17, -16, -15, -1, 1, 15, 16, 17, 0 }

// Zero-terminated step lists indexed by piece code. Pawn rows hold the capture steps only, not the
// pushes, and codes that are no piece have an empty list, so loops over 1 to 14 pass them without
// a test.
constexpr int piece_deltas[16][16] = {
    {0}, {15, 17, 0},   KNIGHT_DELTAS, BISHOP_DELTAS, ROOK_DELTAS, QUEEN_DELTAS, QUEEN_DELTAS, {0},
    {0}, {-15, -17, 0}, KNIGHT_DELTAS, BISHOP_DELTAS, ROOK_DELTAS, QUEEN_DELTAS, QUEEN_DELTAS, {0},
};

#undef KNIGHT_DELTAS
#undef BISHOP_DELTAS
#undef ROOK_DELTAS
#undef QUEEN_DELTAS

namespace {

// Also requires the terminator right after the last step, so a table row with extra steps fails as
// well as one in another order.
template <int N>
constexpr bool steps_match(const int* deltas, const int (&steps)[N]) {
    for (int i = 0; i < N; ++i)
        if (deltas[i] != steps[i]) return false;
    return deltas[N] == 0;
}

}  // namespace

static_assert(steps_match(piece_deltas[WN], knight_steps) &&
              steps_match(piece_deltas[BN], knight_steps));
static_assert(steps_match(piece_deltas[WB], bishop_steps) &&
              steps_match(piece_deltas[BB], bishop_steps));
static_assert(steps_match(piece_deltas[WR], rook_steps) &&
              steps_match(piece_deltas[BR], rook_steps));
static_assert(steps_match(piece_deltas[WQ], queen_steps) &&
              steps_match(piece_deltas[BQ], queen_steps) &&
              steps_match(piece_deltas[WK], queen_steps) &&
              steps_match(piece_deltas[BK], queen_steps));

namespace {
attack_data_t attack_data_storage[256];
int distance_storage[256];
int near_attack_storage[256];
}  // namespace

// Real differences run from -119 to 119, so through the middle pointers they land on entries 9 to
// 247.
const attack_data_t* const attack_data = attack_data_storage + 128;
const int* const distance_table = distance_storage + 128;
const int* const near_attack_data = near_attack_storage + 128;
int near_attack_deltas[16][256][4];

namespace {

// Records that `piece` on `from` reaches `sq`, a neighbour of `target`; at
// most three distinct offsets are kept per entry and the fourth slot stays
// the terminator.
void add_near_attack(square_t target, square_t from, piece_t piece, square_t sq) {
    // The flag is set even when the offset is already listed, so the flag test alone settles the
    // answer for pieces that do not slide.
    near_attack_storage[128 + from - target] |= piece_flags[piece];
    // This is the whole offset to the square reached, not a single step: a rook three squares up
    // its file gives 48. It cannot equal the 0xff marker, because squares are below 128.
    int delta = sq - from;
    int* slots = near_attack_deltas[piece][128 + from - target];
    if (slots[0] == 0xff) {
        slots[0] = delta;
        SKV_ASSERT(near_attack_deltas[piece][128 + from - target][0] != 0xff);
        return;
    }
    if (slots[0] == delta) return;
    for (int i = 1; i < 4; ++i) {
        if (slots[i] == delta) return;
        if (slots[i] == 0xff) {
            if (i < 3) slots[i] = delta;
            return;
        }
    }
}

}  // namespace

// The distance table has to be filled first, as the near-attack pass reads it to recognise
// neighbours of the target.
void init_attack_data() {
    for (int& d : distance_storage) d = -1;
    for (square_t i = 0; i < 128; ++i) {
        if (!valid_board_index(i)) continue;
        for (square_t j = 0; j < 128; ++j) {
            if (!valid_board_index(j)) continue;
            int file_diff = abs_int(square_file(i) - square_file(j));
            int rank_diff = abs_int(square_rank(i) - square_rank(j));
            // The larger of the two offsets is the number of king moves: from e1 (4) to g4 (54)
            // the files differ by 2 and the ranks by 3, so entry 178 gets 3.
            distance_storage[128 + j - i] = file_diff > rank_diff ? file_diff : rank_diff;
        }
    }

    for (auto& entry : attack_data_storage) entry = {0, 0};
    for (square_t from = 0; from < 128; ++from) {
        if (!valid_board_index(from)) continue;
        for (piece_t piece = 1; piece < 15; ++piece) {
            for (const int* delta = piece_deltas[piece]; *delta; ++delta) {
                for (square_t to = from + *delta; valid_board_index(to); to += *delta) {
                    attack_data_storage[128 + from - to].possible_attackers |= piece_flags[piece];
                    // Overwriting is harmless: all pieces that share a difference reach it by the
                    // same step. A rook going from a1 to a3 sets entry 96 to step 16, and a queen
                    // writes the same value.
                    attack_data_storage[128 + from - to].relative_direction = *delta;
                    if (!piece_slide_type[piece]) break;
                }
            }
        }
    }

    for (int& n : near_attack_storage) n = 0;
    for (auto& piece : near_attack_deltas)
        for (auto& entry : piece)
            for (int& slot : entry) slot = 0xff;
    for (square_t target = 0; target < 128; ++target) {
        if (!valid_board_index(target)) continue;
        for (square_t from = 0; from < 128; ++from) {
            if (!valid_board_index(from)) continue;
            for (piece_t piece = 1; piece < 15; ++piece) {
                for (const int* delta = piece_deltas[piece]; *delta; ++delta) {
                    square_t sq = from + *delta;
                    if (!valid_board_index(sq)) continue;
                    // Only the first neighbour on each line is recorded, since a clear path to a
                    // farther one implies a clear path to the nearer one.
                    bool found = distance_storage[128 + target - sq] == 1;
                    if (!found && piece_slide_type[piece]) {
                        for (sq += *delta; valid_board_index(sq); sq += *delta) {
                            if (distance_storage[128 + target - sq] == 1) {
                                found = true;
                                break;
                            }
                        }
                    }
                    if (found) add_near_attack(target, from, piece, sq);
                }
            }
        }
    }
}

namespace {

// True when every square strictly between `from` and `to`, stepping by `dir`,
// is empty.
inline bool path_is_clear(const position_t* pos, square_t from, square_t to, int dir) {
    // `to` must lie on the line from `from` along `dir`. What stands on `to` is not examined, and
    // adjacent squares count as clear.
    square_t sq = from + dir;
    for (; sq != to && pos->board[sq] == EMPTY; sq += dir) {
    }
    return sq == to;
}

}  // namespace

bool is_square_attacked(const position_t* pos, square_t sq, color_t color) {
    piece_t pawn = create_piece(color, PAWN);
    // Steps backwards from the target along the pawn's captures: a white pawn attacking d5 (67)
    // stands on 67 - 15 = 52 (e4) or 67 - 17 = 50 (c4).
    if (pos->board[sq - piece_deltas[pawn][0]] == pawn ||
        pos->board[sq - piece_deltas[pawn][1]] == pawn) {
        return true;
    }
    for (const square_t* s = pos->pieces[color]; *s != INVALID_SQUARE; ++s) {
        piece_t piece = pos->board[*s];
        const attack_data_t& entry = attack_data[*s - sq];
        if (!(entry.possible_attackers & piece_flags[piece])) continue;
        if (!piece_slide_type[piece]) return true;
        if (path_is_clear(pos, *s, sq, entry.relative_direction)) return true;
    }
    return false;
}

// Returns the step from `from` toward the king if the piece there is pinned, otherwise 0. With the
// king on e1, a piece on e2 and an enemy rook on e8, the result is -16.
int pin_direction(const position_t* pos, square_t from, square_t king_sq) {
    const attack_data_t& entry = attack_data[from - king_sq];
    // A queen's bit is set exactly when the two squares share a rank, file or diagonal.
    if (!(entry.possible_attackers & Q_FLAG)) return 0;
    int dir = entry.relative_direction;
    square_t sq = from + dir;
    while (pos->board[sq] == EMPTY) sq += dir;
    if (sq != king_sq) return 0;
    sq = from - dir;
    while (pos->board[sq] == EMPTY) sq -= dir;
    piece_t behind = pos->board[sq];
    if (behind == OUT_OF_BOUNDS) return 0;
    if (piece_color(behind) == piece_color(pos->board[from])) return 0;
    // The entry for `from` serves for the piece behind it too, as both lie on the same line to the
    // king.
    if (!(entry.possible_attackers & piece_flags[behind])) return 0;
    // Next to the king the entry also carries pawn and king bits. With the king on e1 and the
    // shield on d2, a black pawn on c3 passes the flag test but pins nothing.
    if (!piece_slide_type[behind]) return 0;
    return dir;
}

// Starts from the enemy sliders rather than from the king: there are fewer of
// them than lines from the king, and most are not on a line with it at all.
void find_pins(const position_t* pos, color_t us, pin_set_t* pins) {
    const color_t them = us ^ 1;
    const square_t king = pos->pieces[us][0];
    pins->count = 0;
    // Slot 0 holds the king, which cannot pin.
    for (const square_t* s = pos->pieces[them] + 1; *s != INVALID_SQUARE; ++s) {
        const piece_t piece = pos->board[*s];
        if (!piece_slide_type[piece]) continue;
        const attack_data_t& entry = attack_data[*s - king];
        if (!(entry.possible_attackers & piece_flags[piece])) continue;
        const int dir = entry.relative_direction;
        square_t sq = *s + dir;
        while (pos->board[sq] == EMPTY) sq += dir;
        // Reaching the king first means check, not a pin; an enemy piece in front blocks its own
        // slider. Neither walk can run past the king, because he stands on this line.
        if (sq == king || piece_color(pos->board[sq]) != us) continue;
        const square_t shield = sq;
        sq += dir;
        while (pos->board[sq] == EMPTY) sq += dir;
        if (sq != king) continue;
        SKV_ASSERT(pins->count < 8);
        pins->squares[pins->count] = shield;
        pins->directions[pins->count] = dir;
        ++pins->count;
    }
}

bool piece_attacks_near(const position_t* pos, square_t from, square_t target) {
    piece_t piece = pos->board[from];
    if (!(near_attack_data[from - target] & piece_flags[piece])) return false;
    if (!piece_slide_type[piece]) return true;
    for (const int* delta = near_attack_deltas[piece][128 + from - target]; *delta != 0xff;
         ++delta) {
        square_t sq = from + *delta;
        // Offsets are gathered from all square pairs with the same difference, so some leave the
        // board here: a rook on e1 with target d1 also finds the -16 that fits e4 and d4.
        if (pos->board[sq] == OUT_OF_BOUNDS) continue;
        int dir = attack_data[from - sq].relative_direction;
        if (path_is_clear(pos, from, sq, dir)) return true;
    }
    return false;
}

// Returns 0, 1 or 2 checkers, stopping at the second. check_square holds the last one found; it is
// 0 without a check, which is also a real square, so callers need the count to tell.
int find_checks(position_t* pos) {
    pos->check_square = 0;
    color_t us = pos->side_to_move;
    color_t them = us ^ 1;
    square_t king = pos->pieces[us][0];
    piece_t pawn = create_piece(them, PAWN);
    int count = 0;
    if (pos->board[king - piece_deltas[pawn][0]] == pawn) {
        pos->check_square = king - piece_deltas[pawn][0];
        count = 1;
    }
    if (pos->board[king - piece_deltas[pawn][1]] == pawn) {
        pos->check_square = king - piece_deltas[pawn][1];
        if (count == 1) return 2;
        count = 1;
    }
    for (const square_t* s = pos->pieces[them] + 1; *s != INVALID_SQUARE; ++s) {
        piece_t piece = pos->board[*s];
        const attack_data_t& entry = attack_data[*s - king];
        if (!(entry.possible_attackers & piece_flags[piece])) continue;
        // Knights need no path test, as the flag match already proves the attack.
        if (piece_slide_type[piece] && !path_is_clear(pos, *s, king, entry.relative_direction))
            continue;
        pos->check_square = *s;
        if (count == 1) return 2;
        count = 1;
    }
    return count;
}
