// Static exchange evaluation: the material outcome of a sequence of captures on
// one square, least valuable attacker first, worked out without making moves.
#include "static_exchange_eval.h"

#include "attack.h"
#include "piece_values.h"

namespace {

constexpr int MAX_ATTACKERS = 16;
constexpr int MAX_GAINS = 32;

struct attacker_lists_t {
    square_t squares[2][MAX_ATTACKERS];
    int num_attackers[2];
};

void add_attacker(attacker_lists_t* lists, color_t color, square_t sq) {
    // A colour has at most 16 men, so the list cannot overflow on a valid board.
    SKV_ASSERT(lists->num_attackers[color] < MAX_ATTACKERS);
    if (lists->num_attackers[color] < MAX_ATTACKERS) {
        lists->squares[color][lists->num_attackers[color]++] = sq;
    }
}

// Whether the squares strictly between a slider on sq and the target are empty.
bool line_is_clear(const position_t* pos, square_t sq, square_t to, int dir) {
    for (square_t s = sq + dir; s != to; s += dir) {
        if (pos->board[s] != EMPTY) return false;
    }
    return true;
}

// Step 1: the direct attackers of `to` of one colour, except the moving piece
// on `from`: pawns first, then the pieces in list order. Each colour's list is
// found on its own, so that the defenders can be looked at before the
// attackers are.
void collect_attackers(const position_t* pos, color_t color, square_t from, square_t to,
                       attacker_lists_t* lists) {
    square_t* squares = lists->squares[color];
    int count = 0;
    // The guard band lets these reads step off the board.
    const piece_t pawn = create_piece(color, PAWN);
    const int pawn_step = pawn_push[color];
    if (to - pawn_step - 1 != from && pos->board[to - pawn_step - 1] == pawn)
        squares[count++] = to - pawn_step - 1;
    if (to - pawn_step + 1 != from && pos->board[to - pawn_step + 1] == pawn)
        squares[count++] = to - pawn_step + 1;

    for (const square_t* p = pos->pieces[color]; *p != INVALID_SQUARE; ++p) {
        const square_t sq = *p;
        const piece_t piece = pos->board[sq];
        const attack_data_t& entry = attack_data[sq - to];
        if ((entry.possible_attackers & piece_flags[piece]) == 0 || sq == from) continue;
        if (!piece_slide_type[piece] || line_is_clear(pos, sq, to, entry.relative_direction)) {
            // A colour has at most 16 men, so the list cannot overflow on a valid board.
            SKV_ASSERT(count < MAX_ATTACKERS);
            if (count < MAX_ATTACKERS) squares[count++] = sq;
        }
    }
    lists->num_attackers[color] = count;
}

// Step 3.1: the piece on the line behind the square just vacated that joins the
// exchange, or INVALID_SQUARE.
square_t xray_attacker(const position_t* pos, square_t vacated, square_t to) {
    const attack_data_t& entry = attack_data[vacated - to];
    if ((entry.possible_attackers & Q_FLAG) == 0) return INVALID_SQUARE;
    const int dir = entry.relative_direction;
    square_t sq = vacated - dir;
    while (pos->board[sq] == EMPTY) sq -= dir;
    const piece_t piece = pos->board[sq];
    if (piece == OUT_OF_BOUNDS) return INVALID_SQUARE;
    if (entry.possible_attackers & piece_flags[piece & 15]) return sq;
    return INVALID_SQUARE;
}

void add_xray_attacker(const position_t* pos, square_t vacated, square_t to,
                       attacker_lists_t* lists) {
    const square_t sq = xray_attacker(pos, vacated, to);
    if (sq != INVALID_SQUARE) add_attacker(lists, piece_color(pos->board[sq]), sq);
}

// The exchange's value, or with BOUNDED any number below `below` once the
// value is known to lie below it. The other side's first recapture, with its
// least valuable man, bounds the value from above: the mover is lost for the
// victim and at most that man comes back.
template <bool BOUNDED>
int evaluate_exchange(const position_t* pos, move_t move, int below = 0) {
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    const piece_t mover = get_move_piece(move);
    const piece_t victim = get_move_capture(move);

    // Undefended, the target is simply won: the defenders are looked for
    // first, and with none (the mover's own line included, which it may open
    // to a slider behind it) the attackers need not be.
    color_t side = piece_color(mover);
    attacker_lists_t lists;
    collect_attackers(pos, side ^ 1, from, to, &lists);
    const square_t first_xray = xray_attacker(pos, from, to);
    if (lists.num_attackers[side ^ 1] == 0 &&
        (first_xray == INVALID_SQUARE || piece_color(pos->board[first_xray]) == side))
        return material_values[victim];
    if (first_xray != INVALID_SQUARE && piece_color(pos->board[first_xray]) != side)
        add_attacker(&lists, side ^ 1, first_xray);
    if constexpr (BOUNDED) {
        int cheapest = material_values[KING];
        for (int i = 0; i < lists.num_attackers[side ^ 1]; ++i) {
            const int value = material_values[pos->board[lists.squares[side ^ 1][i]]];
            if (value < cheapest) cheapest = value;
        }
        if (material_values[victim] - material_values[mover] + cheapest < below) return below - 1;
    }
    collect_attackers(pos, side, from, to, &lists);
    if (first_xray != INVALID_SQUARE && piece_color(pos->board[first_xray]) == side)
        add_attacker(&lists, side, first_xray);

    int gain[MAX_GAINS];
    gain[0] = material_values[victim];
    int on_target = material_values[mover];
    square_t vacated = from;
    int j = 1;

    while (j < MAX_GAINS) {
        if (j > 1) add_xray_attacker(pos, vacated, to, &lists);
        gain[j] = on_target - gain[j - 1];
        ++j;

        side ^= 1;
        int& count = lists.num_attackers[side];
        if (count == 0) break;

        // The least valuable attacker; the first of equal value is kept.
        int best_index = -1;
        int best_value = 20001;
        for (int i = 0; i < count; ++i) {
            const int value = material_values[pos->board[lists.squares[side][i]]];
            if (value < best_value) {
                best_value = value;
                best_index = i;
            }
        }
        if (best_index < 0) {
            SKV_ASSERT_MSG(count == 0, "num_attackers[side] == 0");
            break;
        }
        const square_t attacker = lists.squares[side][best_index];
        lists.squares[side][best_index] = lists.squares[side][--count];
        vacated = attacker;
        on_target = best_value;

        // A king may not capture onto a square the other side still defends.
        if (piece_type(pos->board[attacker]) == KING && lists.num_attackers[side ^ 1] > 0) break;
    }

    // Each side chooses between stopping and capturing on; the last gain is not
    // a capture anyone can make.
    for (int k = j - 2; k >= 1; --k) {
        const int stop = -gain[k - 1];
        gain[k - 1] = -(stop > gain[k] ? stop : gain[k]);
    }
    return gain[0];
}

}  // namespace

int static_exchange_eval(const position_t* pos, move_t move) {
    return evaluate_exchange<false>(pos, move);
}

// The exchange never comes out below the victim's value less the mover's (the
// mover's side may stop after any recapture), so a victim worth at least the
// mover settles the sign at once; so does a king, which moves only to squares
// the other side does not attack.
int static_exchange_sign(const position_t* pos, move_t move) {
    if (get_move_piece_type(move) == KING ||
        material_values[get_move_capture(move)] >= material_values[get_move_piece(move)])
        return 1;
    return evaluate_exchange<false>(pos, move);
}

bool static_exchange_loses(const position_t* pos, move_t move) {
    if (get_move_piece_type(move) == KING ||
        material_values[get_move_capture(move)] >= material_values[get_move_piece(move)])
        return false;
    return evaluate_exchange<true>(pos, move, 0) < 0;
}

// The mover's side may stop after the first recapture, so the exchange never
// comes out below the victim's value less the mover's: a threshold at or
// below that is met without looking at the board.
bool static_exchange_below(const position_t* pos, move_t move, int threshold) {
    const int victim = material_values[get_move_capture(move)];
    const int mover = material_values[get_move_piece(move)];
    if (get_move_piece_type(move) == KING || victim >= mover) return 1 < threshold;
    if (victim - mover >= threshold) return false;
    return evaluate_exchange<true>(pos, move, threshold) < threshold;
}
