// Static exchange evaluation: the material outcome of a sequence of captures on
// one square, least valuable attacker first, worked out without making moves.
#include "static_exchange_eval.h"

#include "attack.h"
#include "eval.h"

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

// Step 1: the direct attackers of to, except the moving piece on from.
void collect_attackers(const position_t* pos, square_t from, square_t to, attacker_lists_t* lists) {
    lists->num_attackers[WHITE] = lists->num_attackers[BLACK] = 0;

    // Pawns first; the guard band lets these reads step off the board.
    const square_t black_pawn_squares[2] = {to + 15, to + 17};
    for (square_t sq : black_pawn_squares) {
        if (sq != from && pos->board[sq] == BP) add_attacker(lists, BLACK, sq);
    }
    const square_t white_pawn_squares[2] = {to - 17, to - 15};
    for (square_t sq : white_pawn_squares) {
        if (sq != from && pos->board[sq] == WP) add_attacker(lists, WHITE, sq);
    }

    for (color_t color = WHITE; color <= BLACK; ++color) {
        for (const square_t* p = pos->pieces[color]; *p != INVALID_SQUARE; ++p) {
            const square_t sq = *p;
            if (sq == from) continue;
            const piece_t piece = pos->board[sq];
            const attack_data_t& entry = attack_data[sq - to];
            if ((entry.possible_attackers & piece_flags[piece]) == 0) continue;
            switch (piece_type(piece)) {
                case KNIGHT:
                case KING:
                    add_attacker(lists, color, sq);
                    break;
                case BISHOP:
                case ROOK:
                case QUEEN:
                    if (line_is_clear(pos, sq, to, entry.relative_direction)) {
                        add_attacker(lists, color, sq);
                    }
                    break;
                default:
                    SKV_ASSERT(0);
                    break;
            }
        }
    }
}

// Step 3.1: a piece on the line behind the square just vacated joins the exchange.
void add_xray_attacker(const position_t* pos, square_t vacated, square_t to,
                       attacker_lists_t* lists) {
    const attack_data_t& entry = attack_data[vacated - to];
    if ((entry.possible_attackers & Q_FLAG) == 0) return;
    const int dir = entry.relative_direction;
    square_t sq = vacated - dir;
    while (pos->board[sq] == EMPTY) sq -= dir;
    const piece_t piece = pos->board[sq];
    if (piece == OUT_OF_BOUNDS) return;
    if (entry.possible_attackers & piece_flags[piece & 15]) {
        add_attacker(lists, piece_color(piece), sq);
    }
}

}  // namespace

int static_exchange_eval(const position_t* pos, move_t move) {
    const square_t from = get_move_from(move);
    const square_t to = get_move_to(move);
    const piece_t mover = get_move_piece(move);
    const piece_t victim = get_move_capture(move);

    attacker_lists_t lists;
    collect_attackers(pos, from, to, &lists);

    int gain[MAX_GAINS];
    color_t side = piece_color(mover);
    gain[0] = material_values[victim];
    int on_target = material_values[mover];
    square_t vacated = from;
    int j = 1;

    while (j < MAX_GAINS) {
        add_xray_attacker(pos, vacated, to, &lists);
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

int static_exchange_sign(const position_t* pos, move_t move) {
    const piece_type_t mover_type = get_move_piece_type(move);
    if (mover_type == KING || get_move_capture_type(move) >= mover_type) return 1;
    return static_exchange_eval(pos, move);
}
