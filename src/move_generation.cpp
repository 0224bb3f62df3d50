// Move generation over the piece lists. The order in which moves are emitted is
// fixed: perft and divide output, the console move lists and ties in move
// ordering all follow it.
#include "move_generation.h"

#include <iterator>
#include <type_traits>
#include <utility>

#include "attack.h"

namespace {

template <piece_type_t TYPE>
constexpr const auto& steps_of() {
    static_assert(TYPE >= KNIGHT && TYPE <= KING);
    if constexpr (TYPE == KNIGHT) return knight_steps;
    if constexpr (TYPE == BISHOP) return bishop_steps;
    if constexpr (TYPE == ROOK) return rook_steps;
    if constexpr (TYPE == QUEEN || TYPE == KING) return queen_steps;
}

template <piece_type_t TYPE, typename F, int... I>
inline void visit_steps(F& visit, std::integer_sequence<int, I...>) {
    constexpr const auto& steps = steps_of<TYPE>();
    (visit(steps[I]), ...);
}

// Calls `visit` with each step of a piece kind in the order of piece_deltas,
// written out one by one so that each step is a constant.
template <piece_type_t TYPE, typename F>
inline void for_each_step(F&& visit) {
    constexpr int count = static_cast<int>(std::size(steps_of<TYPE>()));
    visit_steps<TYPE>(visit, std::make_integer_sequence<int, count>());
}

// Calls `step` with each step of a knight or king and `line` with each line of
// a slider, the kind dispatched once.
template <typename Step, typename Line>
inline void for_each_piece_step(piece_t piece, Step&& step, Line&& line) {
    switch (piece_type(piece)) {
        case KING:
            for_each_step<KING>(step);
            break;
        case KNIGHT:
            for_each_step<KNIGHT>(step);
            break;
        case BISHOP:
            for_each_step<BISHOP>(line);
            break;
        case ROOK:
            for_each_step<ROOK>(line);
            break;
        case QUEEN:
            for_each_step<QUEEN>(line);
            break;
        default:
            SKV_CHECK(0);
    }
}

// The border has a colour of its own, so only an empty square needs a test
// besides the colour.
static_assert(piece_color(OUT_OF_BOUNDS) != WHITE && piece_color(OUT_OF_BOUNDS) != BLACK);
inline bool is_enemy(piece_t content, color_t them) {
    return content != EMPTY && piece_color(content) == them;
}

// Walks from `from` along `dir` and returns the first square that is not empty.
inline square_t first_occupied(const position_t* pos, square_t from, int dir) {
    square_t sq = from + dir;
    while (pos->board[sq] == EMPTY) sq += dir;
    return sq;
}

inline int add_promotions_low_first(move_t* moves, int n, square_t from, square_t to, piece_t pawn,
                                    piece_t capture) {
    for (piece_type_t type = KNIGHT; type <= QUEEN; ++type)
        moves[n++] = create_move_promote(from, to, pawn, capture, type);
    return n;
}

inline int add_promotions_high_first(move_t* moves, int n, square_t from, square_t to, piece_t pawn,
                                     piece_t capture) {
    for (piece_type_t type = QUEEN; type >= KNIGHT; --type)
        moves[n++] = create_move_promote(from, to, pawn, capture, type);
    return n;
}

// Castling moves whose path is clear and whose squares before the king's
// destination are safe; the destination itself is left to the legality test.
int add_castles(position_t* pos, move_t* moves, int n) {
    color_t us = pos->side_to_move;
    color_t them = us ^ 1;
    piece_t king = create_piece(us, KING);
    square_t base = A8 * us;
    square_t kh = king_home_square(pos, us);
    if (!pos->chess960) {
        if ((pos->castle_rights & (WHITE_OO << us)) && pos->board[kh + 1] == EMPTY &&
            pos->board[kh + 2] == EMPTY && !is_square_attacked(pos, kh + 1, them)) {
            SKV_ASSERT_MSG(pos->board[kh] == king,
                           "pos->board[my_king_home] == (((pos->side_to_move) << 3) | (KING))");
            moves[n++] = create_move_castle(kh, kh + 2, king);
        }
        if ((pos->castle_rights & (WHITE_OOO << us)) && pos->board[kh - 1] == EMPTY &&
            pos->board[kh - 2] == EMPTY && pos->board[kh - 3] == EMPTY &&
            !is_square_attacked(pos, kh - 1, them)) {
            SKV_ASSERT_MSG(pos->board[kh] == king,
                           "pos->board[my_king_home] == (((pos->side_to_move) << 3) | (KING))");
            moves[n++] = create_move_castle(kh, kh - 2, king);
        }
    } else {
        for (int wing = 0; wing < 2; ++wing) {
            bool king_side = wing == 0;
            if (!(pos->castle_rights & ((king_side ? WHITE_OO : WHITE_OOO) << us))) continue;
            square_t r = rook_home_square(pos, us, king_side ? KING_SIDE : QUEEN_SIDE);
            square_t rd = base + (king_side ? FILE_F : FILE_D);
            square_t kd = base + (king_side ? FILE_G : FILE_C);
            bool ok = true;
            for (square_t sq = rd < r ? rd : r; ok && sq <= (rd < r ? r : rd); ++sq)
                if (sq != r && sq != kh && pos->board[sq] != EMPTY) ok = false;
            square_t low = kh < kd ? kh : kd;
            square_t high = king_side ? kd : (kh < kd ? kd : kh);
            for (square_t sq = low; ok && sq <= high; ++sq) {
                if (sq != kh && sq != r && pos->board[sq] != EMPTY)
                    ok = false;
                else if (sq != kd && is_square_attacked(pos, sq, them))
                    ok = false;
            }
            if (ok) moves[n++] = create_move_castle(kh, kd, king);
        }
    }
    return n;
}

}  // namespace

namespace {

// The rank a pawn of `US` promotes from, and its two capture steps in the order
// of piece_deltas.
template <color_t US>
constexpr int PROMOTION_RANK = US == WHITE ? RANK_7 : RANK_2;
template <color_t US>
constexpr int pawn_capture_steps[2] = {US == WHITE ? 15 : -15, US == WHITE ? 17 : -17};

// The captures of one side, with its colour, steps and ranks as constants. The
// pawns are looked at once: their pushes to promotion come first in the list
// and their captures last, so the captures wait in a list of their own while
// the pieces' captures are emitted.
template <color_t US>
int generate_captures_of(const position_t* pos, move_t* moves) {
    constexpr color_t THEM = US ^ 1;
    constexpr piece_t PAWN_US = create_piece(US, PAWN);
    constexpr int PUSH = pawn_push[US];
    constexpr int LEFT = pawn_capture_steps<US>[0];
    constexpr int RIGHT = pawn_capture_steps<US>[1];
    const square_t ep = pos->ep_square;
    int n = 0;

    // No square of a pawn capture short of promotion is 0, so with no
    // en-passant square (0) the pawns are walked without its test.
    move_t pawn_captures[(MAX_PAWN_ENTRIES - 1) * 8];
    int num_pawn_captures = 0;
    auto pawn_moves = [&](auto with_ep) {
        for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
            const square_t from = *p;
            if (square_rank(from) == PROMOTION_RANK<US>) {
                if (pos->board[from + PUSH] == EMPTY)
                    n = add_promotions_low_first(moves, n, from, from + PUSH, PAWN_US, EMPTY);
                for (const int d : {LEFT, RIGHT}) {
                    const piece_t target = pos->board[from + d];
                    if (is_enemy(target, THEM))
                        num_pawn_captures = add_promotions_high_first(
                            pawn_captures, num_pawn_captures, from, from + d, PAWN_US, target);
                }
                continue;
            }
            for (const int d : {LEFT, RIGHT}) {
                const square_t to = from + d;
                const piece_t target = pos->board[to];
                if (is_enemy(target, THEM))
                    pawn_captures[num_pawn_captures++] = create_move(from, to, PAWN_US, target);
                else if (with_ep && target == EMPTY && to == ep)
                    pawn_captures[num_pawn_captures++] =
                        create_move_enpassant(from, to, PAWN_US, pos->board[to - PUSH]);
            }
        }
    };
    if (ep)
        pawn_moves(std::true_type{});
    else
        pawn_moves(std::false_type{});

    for (const square_t* p = pos->pieces[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        auto step_capture = [&](int d) {
            const piece_t target = pos->board[from + d];
            if (is_enemy(target, THEM)) moves[n++] = create_move(from, from + d, piece, target);
        };
        // The first man on a line is never EMPTY: only its colour is asked.
        auto slide_capture = [&](int d) {
            const square_t to = first_occupied(pos, from, d);
            const piece_t target = pos->board[to];
            if (piece_color(target) == THEM) moves[n++] = create_move(from, to, piece, target);
        };
        for_each_piece_step(piece, step_capture, slide_capture);
    }

    for (int i = 0; i < num_pawn_captures; ++i) moves[n++] = pawn_captures[i];
    moves[n] = NO_MOVE;
    return n;
}

}  // namespace

int generate_piece_captures(position_t* pos, move_t* moves) {
    return pos->side_to_move == WHITE ? generate_captures_of<WHITE>(pos, moves)
                                      : generate_captures_of<BLACK>(pos, moves);
}

namespace {

template <color_t US>
int generate_quiet_moves_of(position_t* pos, move_t* moves) {
    constexpr piece_t PAWN_US = create_piece(US, PAWN);
    constexpr int PUSH = pawn_push[US];
    constexpr int DOUBLE_PUSH_RANK = US == WHITE ? RANK_2 : RANK_7;
    int n = add_castles(pos, moves, 0);

    for (const square_t* p = pos->pieces[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        SKV_ASSERT_MSG(piece_color(piece) == US && piece_type(piece) != PAWN,
                       "((piece) >> 3) == side && ((piece) & 0x07) != PAWN");
        auto step = [&](int d) {
            if (pos->board[from + d] == EMPTY)
                moves[n++] = create_move(from, from + d, piece, EMPTY);
        };
        auto slide = [&](int d) {
            for (square_t to = from + d; pos->board[to] == EMPTY; to += d)
                moves[n++] = create_move(from, to, piece, EMPTY);
        };
        for_each_piece_step(piece, step, slide);
    }

    for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        SKV_ASSERT_MSG(pos->board[from] == PAWN_US, "pos->board[from] == piece");
        const int rank = square_rank(from);
        if (rank == PROMOTION_RANK<US> || pos->board[from + PUSH] != EMPTY) continue;
        moves[n++] = create_move(from, from + PUSH, PAWN_US, EMPTY);
        if (rank == DOUBLE_PUSH_RANK && pos->board[from + 2 * PUSH] == EMPTY)
            moves[n++] = create_move(from, from + 2 * PUSH, PAWN_US, EMPTY);
    }
    moves[n] = NO_MOVE;
    return n;
}

}  // namespace

int generate_pseudo_quiet_moves(position_t* pos, move_t* moves) {
    return pos->side_to_move == WHITE ? generate_quiet_moves_of<WHITE>(pos, moves)
                                      : generate_quiet_moves_of<BLACK>(pos, moves);
}

namespace {

// The evasions of one side, with its colour, steps and ranks as constants. A
// pinned man can neither take the checker nor block: the pins are found once.
template <color_t US>
int generate_evasions_of(position_t* pos, move_t* moves) {
    constexpr color_t THEM = US ^ 1;
    constexpr piece_t PAWN_US = create_piece(US, PAWN);
    constexpr piece_t KING_US = create_piece(US, KING);
    constexpr int PUSH = pawn_push[US];
    constexpr int DOUBLE_PUSH_RANK = US == WHITE ? RANK_2 : RANK_7;
    const square_t k = pos->pieces[US][0];
    const square_t checker = pos->check_square;
    int n = 0;

    // The king leaves its square for the test, so that sliders attack through it.
    pos->board[k] = EMPTY;
    for_each_step<KING>([&](int d) {
        const square_t to = k + d;
        const piece_t target = pos->board[to];
        if ((target == EMPTY || is_enemy(target, THEM)) && !is_square_attacked(pos, to, THEM))
            moves[n++] = create_move(k, to, KING_US, target);
    });
    pos->board[k] = KING_US;

    if (pos->is_check > 1) {
        moves[n] = NO_MOVE;
        return n;
    }

    // En passant may take the checking pawn or block a slider's line on the
    // en-passant square, and it empties two squares at once: each capture is
    // made on the board and kept only if the king is then safe. A position
    // set from FEN need not be reachable, so no shortcut that holds only after
    // a real double step will do. (A double check is never answered so: no
    // line from the king through the en-passant square passes a square from
    // which the captured pawn gives check.)
    const square_t ep = pos->ep_square;
    if (ep && pos->board[ep] == EMPTY) {
        const square_t captured = ep - PUSH;
        const piece_t their_pawn = pos->board[captured];
        for (const int d : pawn_capture_steps<US>) {
            const square_t from = ep - d;
            if (pos->board[from] != PAWN_US) continue;
            pos->board[from] = EMPTY;
            pos->board[captured] = EMPTY;
            pos->board[ep] = PAWN_US;
            const bool safe = !is_square_attacked(pos, k, THEM);
            pos->board[ep] = EMPTY;
            pos->board[captured] = their_pawn;
            pos->board[from] = PAWN_US;
            if (safe) moves[n++] = create_move_enpassant(from, ep, PAWN_US, their_pawn);
        }
    }

    pin_set_t pins;
    find_pins(pos, US, &pins);
    auto pinned = [&](square_t from) { return pins.count != 0 && pinned_direction(&pins, from); };

    const piece_t victim = pos->board[checker];
    for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        if (!(attack_data[from - checker].possible_attackers & piece_flags[PAWN_US])) continue;
        if (pinned(from)) continue;
        if (square_rank(from) == PROMOTION_RANK<US>)
            n = add_promotions_high_first(moves, n, from, checker, PAWN_US, victim);
        else
            moves[n++] = create_move(from, checker, PAWN_US, victim);
    }

    for (const square_t* p = pos->pieces[US] + 1; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        const attack_data_t& entry = attack_data[from - checker];
        if (!(entry.possible_attackers & piece_flags[piece])) continue;
        if (pinned(from)) continue;
        if (!piece_slide_type[piece] ||
            first_occupied(pos, from, entry.relative_direction) == checker)
            moves[n++] = create_move(from, checker, piece, victim);
    }

    if (!piece_slide_type[victim]) {
        moves[n] = NO_MOVE;
        return n;
    }

    const int dir = attack_data[checker - k].relative_direction;
    const square_t low = k < checker ? k : checker;
    const square_t high = k < checker ? checker : k;
    auto blocks = [&](square_t t) {
        return attack_data[t - k].relative_direction == dir && t > low && t < high;
    };

    for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const square_t to = from + PUSH;
        if (pos->board[to] != EMPTY || pinned(from)) continue;
        const int rank = square_rank(from);
        if (blocks(to)) {
            if (rank == PROMOTION_RANK<US>)
                n = add_promotions_high_first(moves, n, from, to, PAWN_US, EMPTY);
            else
                moves[n++] = create_move(from, to, PAWN_US, EMPTY);
        }
        if (rank == DOUBLE_PUSH_RANK && pos->board[to + PUSH] == EMPTY && blocks(to + PUSH))
            moves[n++] = create_move(from, to + PUSH, PAWN_US, EMPTY);
    }

    for (const square_t* p = pos->pieces[US] + 1; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        if (pinned(from)) continue;
        auto step = [&](int d) {
            const square_t to = from + d;
            if (pos->board[to] == EMPTY && blocks(to))
                moves[n++] = create_move(from, to, piece, EMPTY);
        };
        auto line = [&](int d) {
            for (square_t to = from + d; pos->board[to] == EMPTY; to += d)
                if (blocks(to)) moves[n++] = create_move(from, to, piece, EMPTY);
        };
        // The list's king (entry 0) is left out: its moves come first, above.
        for_each_piece_step(piece, step, line);
    }
    moves[n] = NO_MOVE;
    return n;
}

}  // namespace

int generate_evasions(position_t* pos, move_t* moves) {
    SKV_ASSERT_MSG(pos->is_check && pos->board[pos->check_square],
                   "pos->is_check && pos->board[pos->check_square]");
    return pos->side_to_move == WHITE ? generate_evasions_of<WHITE>(pos, moves)
                                      : generate_evasions_of<BLACK>(pos, moves);
}

namespace {

// The piece_flags bit of a piece kind.
template <piece_type_t TYPE>
constexpr int KIND_FLAG = TYPE == KNIGHT   ? N_FLAG
                          : TYPE == BISHOP ? B_FLAG
                          : TYPE == ROOK   ? R_FLAG
                          : TYPE == QUEEN  ? Q_FLAG
                                           : K_FLAG;

// The quiet moves of the piece on `from` that check the king on `ek`; `disc`
// is the line step of a check it discovers by moving (0 for none), and a move
// off that line checks wherever it goes.
template <piece_type_t TYPE>
int add_piece_checks(const position_t* pos, square_t from, int disc, square_t ek, move_t* moves,
                     int n) {
    const piece_t piece = pos->board[from];
    if constexpr (TYPE == KNIGHT) {
        for_each_step<KNIGHT>([&](int d) {
            const square_t to = from + d;
            if (pos->board[to] != EMPTY) return;
            if (disc || (attack_data[to - ek].possible_attackers & N_FLAG))
                moves[n++] = create_move(from, to, piece, EMPTY);
        });
    } else {
        for_each_step<TYPE>([&](int d) {
            const bool discovers = disc && abs_int(disc) != abs_int(d);
            for (square_t to = from + d; pos->board[to] == EMPTY; to += d) {
                const attack_data_t& entry = attack_data[to - ek];
                if (discovers || ((entry.possible_attackers & KIND_FLAG<TYPE>)&&first_occupied(
                                      pos, to, entry.relative_direction) == ek))
                    moves[n++] = create_move(from, to, piece, EMPTY);
                if constexpr (TYPE == KING) break;
            }
        });
    }
    return n;
}

template <color_t US>
int generate_quiet_checks_of(const position_t* pos, move_t* moves) {
    constexpr color_t THEM = US ^ 1;
    constexpr piece_t PAWN_US = create_piece(US, PAWN);
    constexpr int PUSH = pawn_push[US];
    constexpr int DOUBLE_PUSH_RANK = US == WHITE ? RANK_2 : RANK_7;
    const square_t ek = pos->pieces[THEM][0];
    int n = 0;

    // The line step toward the enemy king if a piece of ours on `s` shields
    // it from another piece of ours; 0 otherwise.
    auto discovery_step = [&](square_t s) {
        const attack_data_t& entry = attack_data[s - ek];
        if (!(entry.possible_attackers & Q_FLAG)) return 0;
        int dir = entry.relative_direction;
        if (first_occupied(pos, s, dir) != ek) return 0;
        square_t behind = first_occupied(pos, s, -dir);
        piece_t piece = pos->board[behind];
        if (piece == OUT_OF_BOUNDS || piece_color(piece) != US) return 0;
        // Only a slider behind attacks through the square: a king or pawn
        // there reaches no further than the shielding piece itself.
        if (!piece_slide_type[piece] || !(entry.possible_attackers & piece_flags[piece])) return 0;
        return dir;
    };
    auto pawn_checks_from = [&](square_t sq) {
        return sq + pawn_capture_steps<US>[0] == ek || sq + pawn_capture_steps<US>[1] == ek;
    };

    for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const int rank = square_rank(from);
        if (rank == PROMOTION_RANK<US>) continue;
        const int disc_dir = discovery_step(from);
        const bool disc = disc_dir != 0 && disc_dir != 16 && disc_dir != -16;
        const square_t to = from + PUSH;
        if (pos->board[to] != EMPTY) continue;
        if (disc || pawn_checks_from(to)) moves[n++] = create_move(from, to, PAWN_US, EMPTY);
        if (rank == DOUBLE_PUSH_RANK && pos->board[to + PUSH] == EMPTY &&
            (disc || pawn_checks_from(to + PUSH)))
            moves[n++] = create_move(from, to + PUSH, PAWN_US, EMPTY);
    }

    for (const square_t* p = pos->pieces[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        const int disc = discovery_step(from);

        switch (piece_type(piece)) {
            case KNIGHT:
                n = add_piece_checks<KNIGHT>(pos, from, disc, ek, moves, n);
                break;
            case KING:
                n = add_piece_checks<KING>(pos, from, disc, ek, moves, n);
                break;
            case BISHOP:
                n = add_piece_checks<BISHOP>(pos, from, disc, ek, moves, n);
                break;
            case ROOK:
                n = add_piece_checks<ROOK>(pos, from, disc, ek, moves, n);
                break;
            case QUEEN:
                n = add_piece_checks<QUEEN>(pos, from, disc, ek, moves, n);
                break;
            default:
                SKV_CHECK(0);
        }
    }
    moves[n] = NO_MOVE;
    return n;
}

}  // namespace

int generate_quiet_checks(position_t* pos, move_t* moves) {
    return pos->side_to_move == WHITE ? generate_quiet_checks_of<WHITE>(pos, moves)
                                      : generate_quiet_checks_of<BLACK>(pos, moves);
}

int generate_pseudo_moves(position_t* pos, move_t* moves) {
    if (is_check(pos)) return generate_evasions(pos, moves);
    int n = generate_piece_captures(pos, moves);
    return n + generate_pseudo_quiet_moves(pos, moves + n);
}

int generate_quiescence_moves(position_t* pos, move_t* moves, bool generate_checks) {
    if (is_check(pos)) return generate_evasions(pos, moves);
    int n = generate_piece_captures(pos, moves);
    if (generate_checks) n += generate_quiet_checks(pos, moves + n);
    return n;
}

int generate_legal_moves(position_t* pos, move_t* moves) {
    if (is_check(pos)) return generate_evasions(pos, moves);
    int n = generate_pseudo_moves(pos, moves);
    pin_set_t pins;
    find_pins(pos, pos->side_to_move, &pins);
    for (int i = 0; i < n;) {
        if (is_pseudo_move_legal(pos, moves[i], &pins)) {
            ++i;
        } else {
            moves[i] = moves[--n];
            moves[n] = NO_MOVE;
        }
    }
    return n;
}

namespace {

template <color_t US>
int count_legal_moves_of(position_t* pos) {
    constexpr color_t THEM = US ^ 1;
    constexpr piece_t PAWN_US = create_piece(US, PAWN);
    constexpr int PUSH = pawn_push[US];
    constexpr int DOUBLE_PUSH_RANK = US == WHITE ? RANK_2 : RANK_7;
    const square_t king = pos->pieces[US][0];
    pin_set_t pins;
    find_pins(pos, US, &pins);
    // A pinned piece keeps to the line of its pin.
    auto stays_on_line = [&](int pin, square_t from, square_t to) {
        return pin == 0 || abs_int(pin) == abs_int(attack_data[from - to].relative_direction);
    };

    int count = 0;
    move_t castles[2];
    const int num_castles = add_castles(pos, castles, 0);
    for (int i = 0; i < num_castles; ++i) count += is_pseudo_move_legal(pos, castles[i], &pins);

    for_each_step<KING>([&](int d) {
        const piece_t target = pos->board[king + d];
        if ((target == EMPTY || is_enemy(target, THEM)) && !is_square_attacked(pos, king + d, THEM))
            ++count;
    });

    for (const square_t* p = pos->pieces[US] + 1; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const piece_t piece = pos->board[from];
        const int pin = pinned_direction(&pins, from);
        auto step = [&](int d) {
            const piece_t target = pos->board[from + d];
            count += target == EMPTY || is_enemy(target, THEM);
        };
        auto line = [&](int d) {
            if (pin && abs_int(pin) != abs_int(d)) return;
            square_t to = from + d;
            for (; pos->board[to] == EMPTY; to += d) ++count;
            count += piece_color(pos->board[to]) == THEM;
        };
        if (pin && !piece_slide_type[piece]) continue;  // a pinned knight cannot move at all
        for_each_piece_step(piece, step, line);
    }

    for (const square_t* p = pos->pawns[US]; *p != INVALID_SQUARE; ++p) {
        const square_t from = *p;
        const int pin = pinned_direction(&pins, from);
        const int rank = square_rank(from);
        const bool promotes = rank == PROMOTION_RANK<US>;
        const int moves_per_step = promotes ? 4 : 1;  // the four promotions
        const square_t step = from + PUSH;
        if (pos->board[step] == EMPTY && stays_on_line(pin, from, step)) {
            count += moves_per_step;
            if (rank == DOUBLE_PUSH_RANK && pos->board[step + PUSH] == EMPTY) ++count;
        }
        for (const int d : pawn_capture_steps<US>) {
            const square_t to = from + d;
            const piece_t target = pos->board[to];
            if (is_enemy(target, THEM)) {
                if (stays_on_line(pin, from, to)) count += moves_per_step;
            } else if (!promotes && target == EMPTY && to == pos->ep_square) {
                const move_t ep = create_move_enpassant(from, to, PAWN_US, pos->board[to - PUSH]);
                count += is_pseudo_move_legal(pos, ep, &pins);
            }
        }
    }
    return count;
}

}  // namespace

// Counts without listing the moves: outside check only king moves, castling,
// en passant and moves of pinned pieces can leave the king attacked, and each
// of those is tested as the selector tests it; every other move the generators
// would emit is counted where it is found, so that a slider walks each line
// once for its captures and quiet moves together.
int count_legal_moves(position_t* pos) {
    if (is_check(pos)) {
        move_t moves[MAX_MOVES];
        return generate_evasions(pos, moves);
    }
    return pos->side_to_move == WHITE ? count_legal_moves_of<WHITE>(pos)
                                      : count_legal_moves_of<BLACK>(pos);
}
