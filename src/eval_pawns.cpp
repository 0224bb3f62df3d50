// Pawn structure: the pawn table, filled on a miss with what depends on the
// pawns alone, and the pawn score that adds the kings and pieces.
#include "eval_pawns.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "attack.h"
#include "bitboard.h"
#include "eval_derived.h"
#include "move.h"
#include "static_exchange_eval.h"

namespace {

static_assert(sizeof(pawn_data_t) == 112, "the pawn table is sized in entries of 112 bytes");

void add(score_t* score, int midgame, int endgame) {
    score->midgame += midgame;
    score->endgame += endgame;
}

// A pawn that is not passed is a candidate when no enemy pawn blocks its
// file and at most one enemy pawn stands ahead beside the file. `n` is the
// pawn's square index.
bool is_candidate(bitboard_t enemy_bits, color_t u, int n) {
    if (in_front_mask[u][n] & enemy_bits) return false;
    const bitboard_t beside = outpost_mask[u][n] & enemy_bits;
    return (beside & (beside - 1)) == 0;
}

// A pawn that no own pawn can ever protect and that cannot safely advance
// to where one could.
bool is_backward(const position_t* pos, square_t s, int d, piece_t own, piece_t enemy) {
    const piece_t* board = pos->board;
    if (board[s + d - 1] == enemy || board[s + d + 1] == enemy) return false;
    if (board[s - 1] == own || board[s + 1] == own) return false;
    for (square_t sq = s - d; valid_board_index(sq); sq -= d)
        if (board[sq - 1] == own || board[sq + 1] == own) return false;
    for (square_t sq = s + 2 * d;; sq += d) {
        if (!valid_board_index(sq)) return true;
        if (board[sq - 1] == enemy || board[sq + 1] == enemy) return true;
        if (board[sq - 1] == own || board[sq + 1] == own) return false;
    }
}

int pawn_islands(bitboard_t pawns) {
    int islands = 0;
    bool previous = false;
    for (int file = FILE_A; file <= FILE_H; ++file) {
        const bool occupied = (pawns & file_mask[file]) != 0;
        if (occupied && !previous) ++islands;
        previous = occupied;
    }
    return islands;
}

// The squares where no pawn of `enemy_bits` can ever attack a man of colour
// u: all but those beside each enemy pawn's file on the ranks it has still
// to cross on its way to promotion.
bitboard_t outpost_squares(bitboard_t enemy_bits, color_t u) {
    bitboard_t span;
    if (u == WHITE) {
        span = enemy_bits >> 8;
        span |= span >> 8;
        span |= span >> 16;
        span |= span >> 32;
    } else {
        span = enemy_bits << 8;
        span |= span << 8;
        span |= span << 16;
        span |= span << 32;
    }
    const bitboard_t beside =
        ((span << 1) & ~file_mask[FILE_A]) | ((span >> 1) & ~file_mask[FILE_H]);
    return ~beside;
}

template <bool TRACE>
void compute_color(pawn_data_t* pd, const position_t* pos, color_t u, const eval_params_t& p,
                   eval_tracer_t* tracer) {
    const color_t v = u ^ 1;
    const int d = pawn_push[u];
    const bitboard_t own_bits = pd->pawn_bits[u];
    const bitboard_t enemy_bits = pd->pawn_bits[v];
    const piece_t own = create_piece(u, PAWN);
    const piece_t enemy = create_piece(v, PAWN);
    score_t* score = &pd->score[u];
    const eval_derived_t& derived = derived_tables<TRACE>(tracer);

    pd->outposts[u] = outpost_squares(enemy_bits, u);
    // By increasing index, the order the list of passed pawns keeps.
    for (bitboard_t pawns = own_bits; pawns != 0; pawns &= pawns - 1) {
        const int n = std::countr_zero(pawns);
        const square_t s = index_to_square(n);
        const int file = square_file(s);
        const int rank = square_rank(s);
        const int r = relative_rank[u][rank];

        const bool passed = !(passed_mask[u][n] & enemy_bits);
        if (passed) {
            pd->passed_bits[u] |= set_mask[n];
            // A legal position has at most eight pawns of a colour; the list
            // keeps the first eight of more.
            if (pd->num_passed[u] < MAX_PASSED_PAWNS)
                pd->passed[u][pd->num_passed[u]++] = static_cast<int8_t>(s);
            add(score, p.passed[0][r], p.passed[1][r]);
            trace_weight<TRACE>(tracer, u, p.passed[0][r], 1, 0);
            trace_weight<TRACE>(tracer, u, p.passed[1][r], 0, 1);
        } else if (is_candidate(enemy_bits, u, n)) {
            add(score, p.candidate[0][r], p.candidate[1][r]);
            trace_weight<TRACE>(tracer, u, p.candidate[0][r], 1, 0);
            trace_weight<TRACE>(tracer, u, p.candidate[1][r], 0, 1);
        }

        const bool isolated = !(own_bits & neighbor_file_mask[file]);
        if (isolated) {
            const int(*penalty)[8] =
                !(in_front_mask[u][n] & enemy_bits) ? p.isolated_open : p.isolated_closed;
            add(score, -penalty[0][file], -penalty[1][file]);
            trace_weight<TRACE>(tracer, u, penalty[0][file], -1, 0);
            trace_weight<TRACE>(tracer, u, penalty[1][file], 0, -1);
        }

        const bool lever = (outpost_mask[u][n] & enemy_bits) != 0;
        const bool open_file = !(in_front_mask[u][n] & enemy_bits);
        const int* share = derived.storm_share[2 * lever + open_file][r][file];
        pd->kingside_storm[u] += share[0];
        pd->queenside_storm[u] += share[1];

        if (in_front_mask[v][n] & own_bits) {
            add(score, -p.doubled[0][file], -p.doubled[1][file]);
            trace_weight<TRACE>(tracer, u, p.doubled[0][file], -1, 0);
            trace_weight<TRACE>(tracer, u, p.doubled[1][file], 0, -1);
        }

        bitboard_t ranks = rank_mask[rank];
        const int rank_ahead = rank + (u == WHITE ? 1 : -1);
        if (rank_ahead >= RANK_1 && rank_ahead <= RANK_8) ranks |= rank_mask[rank_ahead];
        const bool connected = (own_bits & neighbor_file_mask[file] & ranks) != 0;
        if (connected) {
            add(score, p.connected_base[0] + p.connected_centre[r][file], p.connected_base[1]);
            trace_weight<TRACE>(tracer, u, p.connected_base[0], 1, 0);
            trace_weight<TRACE>(tracer, u, p.connected_base[1], 0, 1);
            trace_weight<TRACE>(tracer, u, p.connected_centre[r][file], 1, 0);
        }

        if (!passed && !isolated && !connected && is_backward(pos, s, d, own, enemy)) {
            add(score, -p.backward[0][file], -p.backward[1][file]);
            trace_weight<TRACE>(tracer, u, p.backward[0][file], -1, 0);
            trace_weight<TRACE>(tracer, u, p.backward[1][file], 0, -1);
        }
    }

    const int islands = pawn_islands(own_bits);
    if (islands >= 1) {
        add(score, -p.pawn_island[0] * (islands - 1), -p.pawn_island[1] * (islands - 1));
        trace_weight<TRACE>(tracer, u, p.pawn_island[0], 1 - islands, 0);
        trace_weight<TRACE>(tracer, u, p.pawn_island[1], 0, 1 - islands);
    }
}

template <bool TRACE>
void compute_pawn_data(pawn_data_t* pd, const position_t* pos, const eval_params_t& p,
                       eval_tracer_t* tracer) {
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* sq = pos->pawns[c]; *sq != INVALID_SQUARE; ++sq)
            pd->pawn_bits[c] |= set_mask[square_to_index(*sq)];
    compute_color<TRACE>(pd, pos, WHITE, p, tracer);
    compute_color<TRACE>(pd, pos, BLACK, p, tracer);
}

// The terms of the passed pawns and the storms, which depend on the kings
// and pieces too, added to the entry's score.
template <bool TRACE>
score_t passer_and_storm_score(const position_t* pos, const pawn_data_t* pd, const eval_params_t& p,
                               eval_tracer_t* tracer);

}  // namespace

void init_pawn_table(pawn_table_t* table, uint64_t max_bytes) {
    resize_cache_table(table, "pawn", max_bytes);
}

namespace {

// A miss of get_pawn_data: the slot `pd` filled for `key`. Out of line, so
// that a hit, most lookups, saves no registers for it.
[[gnu::noinline]] const pawn_data_t* fill_pawn_data(pawn_table_t* table, pawn_data_t* pd,
                                                    uint64_t key, const position_t* pos,
                                                    const eval_params_t* params) {
    if (!pd->occupied) {
        ++table->stats.misses;
        ++table->stats.filled;
    } else {
        ++table->stats.evictions;
    }
    SKV_ASSERT(eval_derived_matches(params));
    std::memset(static_cast<void*>(pd), 0, sizeof(*pd));
    pd->key = key;
    compute_pawn_data<false>(pd, pos, *params, nullptr);
    pd->occupied = 1;
    return pd;
}

}  // namespace

const pawn_data_t* get_pawn_data(pawn_table_t* table, const position_t* pos,
                                 const eval_params_t* params) {
    const uint64_t key = pos->pawn_hash;
    pawn_data_t* pd = table->slot(key);
    if (pd->occupied && pd->key == key) {
        ++table->stats.hits;
        return pd;
    }
    return fill_pawn_data(table, pd, key, pos, params);
}

score_t pawn_score(pawn_table_t* table, const position_t* pos, const pawn_data_t** pd_out,
                   const eval_params_t* params) {
    const pawn_data_t* pd = get_pawn_data(table, pos, params);
    if (pd_out) *pd_out = pd;
    return passer_and_storm_score<false>(pos, pd, *params, nullptr);
}

score_t trace_pawn_score(pawn_data_t* pd, const position_t* pos, eval_tracer_t* tracer) {
    std::memset(static_cast<void*>(pd), 0, sizeof(*pd));
    pd->key = pos->pawn_hash;
    compute_pawn_data<true>(pd, pos, *tracer->params, tracer);
    pd->occupied = 1;
    return passer_and_storm_score<true>(pos, pd, *tracer->params, tracer);
}

namespace {

template <bool TRACE>
score_t passer_and_storm_score(const position_t* pos, const pawn_data_t* pd, const eval_params_t& p,
                               eval_tracer_t* tracer) {
    // Per colour: what goes into both halves, what goes into the endgame
    // only, and the storm (midgame only).
    int both[2] = {0, 0};
    int endgame[2] = {0, 0};
    int storm[2] = {0, 0};
    const piece_t* board = pos->board;
    for (color_t u = WHITE; u <= BLACK; ++u) {
        const color_t v = u ^ 1;
        const int d = pawn_push[u];
        const piece_t own = create_piece(u, PAWN);
        const square_t own_king = pos->pieces[u][0];
        const square_t enemy_king = pos->pieces[v][0];
        for (int i = 0; i < pd->num_passed[u]; ++i) {
            const square_t s = pd->passed[u][i];
            SKV_ASSERT_MSG(board[s] == own, "pos->board[passer] == (((side) << 3) | (PAWN))");
            const int r = relative_rank[u][square_rank(s)];
            const square_t front = s + d;

            // Unstoppable: the lone enemy king cannot reach the promotion
            // square in time (a pawn on its second rank steps twice).
            if (pos->num_pieces[v] == 1) {
                int moves = 8 - r;
                if (r == 1) --moves;
                if (pos->side_to_move == u) --moves;
                const square_t promotion =
                    create_square(square_file(s), u == WHITE ? RANK_8 : RANK_1);
                if (moves < distance(enemy_king, promotion)) {
                    both[u] += p.unstoppable[r];
                    trace_weight<TRACE>(tracer, u, p.unstoppable[r], 1, 1);
                }
            }

            // A pawn on the last rank (only from FEN text) has no square ahead.
            if (valid_board_index(front)) {
                const int own_steps = distance(own_king, front);
                const int steps = distance(enemy_king, front) - own_steps;
                endgame[u] += steps * p.king_distance[r];
                trace_weight<TRACE>(tracer, u, p.king_distance[r], 0, steps);
                endgame[u] += own_steps * p.passer_own_king[r];
                trace_weight<TRACE>(tracer, u, p.passer_own_king[r], 0, own_steps);
            }

            if (board[s - 1] == own || board[s + 1] == own || board[s - d - 1] == own ||
                board[s - d + 1] == own) {
                both[u] += p.connected_passer[r];
                endgame[u] += p.connected_passer_endgame[r];
                trace_weight<TRACE>(tracer, u, p.connected_passer[r], 1, 1);
                trace_weight<TRACE>(tracer, u, p.connected_passer_endgame[r], 0, 1);
            }

            // A rook behind a passed pawn supports it (own) or holds it back
            // (enemy); the board edge counts as occupied.
            square_t behind = s - d;
            while (board[behind] == EMPTY) behind -= d;
            const int rook_behind = board[behind] == create_piece(u, ROOK)   ? 1
                                    : board[behind] == create_piece(v, ROOK) ? -1
                                                                             : 0;
            if (rook_behind != 0) {
                both[u] += rook_behind * p.rook_behind_passer;
                endgame[u] += rook_behind * p.rook_behind_passer_endgame;
                trace_weight<TRACE>(tracer, u, p.rook_behind_passer, rook_behind, rook_behind);
                trace_weight<TRACE>(tracer, u, p.rook_behind_passer_endgame, 0, rook_behind);
            }

            if (board[front] == EMPTY) {
                const move_t push = r == 6 ? create_move_promote(s, front, own, EMPTY, QUEEN)
                                           : create_move(s, front, own, EMPTY);
                if (static_exchange_eval(pos, push) >= 0) {
                    both[u] += p.free_path[r];
                    trace_weight<TRACE>(tracer, u, p.free_path[r], 1, 1);
                }
            }
        }

        // Pawns storm only a king castled on the other wing.
        const int own_file = square_file(own_king);
        const int enemy_file = square_file(enemy_king);
        if (own_file <= FILE_D && enemy_file >= FILE_F)
            storm[u] = pd->kingside_storm[u];
        else if (own_file >= FILE_F && enemy_file <= FILE_D)
            storm[u] = pd->queenside_storm[u];
        trace_fixed<TRACE>(tracer, u, storm[u], 0);
    }

    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {both[x] + storm[x] + pd->score[x].midgame - (both[y] + storm[y] + pd->score[y].midgame),
            both[x] + endgame[x] + pd->score[x].endgame -
                (both[y] + endgame[y] + pd->score[y].endgame)};
}

}  // namespace

void print_pawn_table_stats(const pawn_table_t* table) {
    print_cache_stats("pawn hash", table->count, &table->stats);
}
