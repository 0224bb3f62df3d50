// Pawn structure: the pawn table, filled on a miss with what depends on the
// pawns alone, and the pawn score that adds the kings and pieces.
#include "eval_pawns.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "attack.h"
#include "bitboard.h"
#include "move.h"
#include "static_exchange_eval.h"

namespace {

static_assert(sizeof(pawn_data_t) == 112, "the pawn table is sized in entries of 112 bytes");

// Per-pawn terms: [0] midgame, [1] endgame; indexed by relative rank or by file.
constexpr int passed_bonus[2][8] = {{0, 5, 10, 20, 60, 120, 200, 0},
                                    {0, 10, 20, 25, 75, 135, 225, 0}};
constexpr int candidate_bonus[2][8] = {{0, 5, 5, 10, 20, 30, 0, 0}, {0, 5, 10, 15, 30, 45, 0, 0}};
constexpr int isolated_open_penalty[2][8] = {{14, 14, 15, 16, 16, 15, 14, 14},
                                             {16, 17, 18, 20, 20, 18, 17, 16}};
constexpr int isolated_closed_penalty[2][8] = {{6, 6, 6, 8, 8, 6, 6, 6}, {8, 8, 8, 8, 8, 8, 8, 8}};
constexpr int doubled_penalty[2][8] = {{5, 5, 5, 6, 6, 5, 5, 5}, {6, 7, 8, 8, 8, 8, 7, 6}};
constexpr int backward_penalty[2][8] = {{6, 6, 6, 8, 8, 6, 6, 6}, {8, 9, 9, 10, 10, 9, 9, 8}};

// By relative rank and file: connected pawns count most in the centre.
// clang-format off
constexpr int connected_bonus[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0},
    {0, 0, 2, 4, 4, 2, 0, 0},
    {0, 0, 2, 4, 4, 2, 0, 0},
    {0, 0, 1, 2, 2, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

// By relative rank and file: a pawn still at home weakens the storm, one far
// advanced strengthens it.
// clang-format off
constexpr int kingside_storm_values[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, -10, -10, -10},
    {0, 0, 0, 0, 0, -8, -8, -8},
    {0, 0, 0, 0, 0, 4, 4, 4},
    {0, 0, 0, 0, 0, 8, 8, 8},
    {0, 0, 0, 0, 0, 12, 12, 12},
    {0, 0, 0, 0, 0, 14, 16, 14},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int queenside_storm_values[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {-10, -10, -10, -5, 0, 0, 0, 0},
    {-8, -8, -8, -4, 0, 0, 0, 0},
    {4, 4, 4, 2, 0, 0, 0, 0},
    {8, 8, 8, 4, 0, 0, 0, 0},
    {12, 12, 12, 6, 0, 0, 0, 0},
    {14, 16, 14, 8, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

// Passed-pawn terms by relative rank.
constexpr int unstoppable_bonus[8] = {0, 500, 525, 550, 575, 600, 650, 0};
constexpr int king_distance_factor[8] = {0, 0, 5, 10, 15, 20, 25, 0};
constexpr int connected_passer_bonus[8] = {0, 0, 1, 2, 5, 15, 20, 0};
constexpr int connected_passer_eg_bonus[8] = {0, 0, 2, 5, 15, 40, 60, 0};
constexpr int free_path_bonus[8] = {0, 20, 25, 30, 35, 40, 80, 0};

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

// One pawn's share of a storm: more when enemy pawns ahead beside it give
// it a lever, and more again when its own file ahead is free of them.
constexpr int storm_value(int entry, bool lever, bool open_file) {
    int value = entry * 3 / 2;
    if (value != 0) {
        if (lever) value += value / 2;
        if (open_file) value += value / 2;
    }
    return value;
}

// The shares worked out beforehand: [wing][2 * lever + open file][relative
// rank][file], wing 0 the king side.
struct storm_shares_t {
    int8_t value[2][4][8][8];
};

constexpr storm_shares_t make_storm_shares() {
    storm_shares_t table{};
    for (int wing = 0; wing < 2; ++wing)
        for (int kind = 0; kind < 4; ++kind)
            for (int r = 0; r < 8; ++r)
                for (int file = 0; file < 8; ++file) {
                    const int entry = wing == 0 ? kingside_storm_values[r][file]
                                                : queenside_storm_values[r][file];
                    table.value[wing][kind][r][file] =
                        static_cast<int8_t>(storm_value(entry, kind & 2, kind & 1));
                }
    return table;
}

constexpr storm_shares_t storm_shares = make_storm_shares();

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

void compute_color(pawn_data_t* pd, const position_t* pos, color_t u) {
    const color_t v = u ^ 1;
    const int d = pawn_push[u];
    const bitboard_t own_bits = pd->pawn_bits[u];
    const bitboard_t enemy_bits = pd->pawn_bits[v];
    const piece_t own = create_piece(u, PAWN);
    const piece_t enemy = create_piece(v, PAWN);
    score_t* score = &pd->score[u];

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
            add(score, passed_bonus[0][r], passed_bonus[1][r]);
        } else if (is_candidate(enemy_bits, u, n)) {
            add(score, candidate_bonus[0][r], candidate_bonus[1][r]);
        }

        const bool isolated = !(own_bits & neighbor_file_mask[file]);
        if (isolated) {
            if (!(in_front_mask[u][n] & enemy_bits))
                add(score, -isolated_open_penalty[0][file], -isolated_open_penalty[1][file]);
            else
                add(score, -isolated_closed_penalty[0][file], -isolated_closed_penalty[1][file]);
        }

        const bool lever = (outpost_mask[u][n] & enemy_bits) != 0;
        const bool open_file = !(in_front_mask[u][n] & enemy_bits);
        const int kind = 2 * lever + open_file;
        pd->kingside_storm[u] += storm_shares.value[0][kind][r][file];
        pd->queenside_storm[u] += storm_shares.value[1][kind][r][file];

        if (in_front_mask[v][n] & own_bits)
            add(score, -doubled_penalty[0][file], -doubled_penalty[1][file]);

        bitboard_t ranks = rank_mask[rank];
        const int rank_ahead = rank + (u == WHITE ? 1 : -1);
        if (rank_ahead >= RANK_1 && rank_ahead <= RANK_8) ranks |= rank_mask[rank_ahead];
        const bool connected = (own_bits & neighbor_file_mask[file] & ranks) != 0;
        if (connected) add(score, 5 + connected_bonus[r][file], 5);

        if (!passed && !isolated && !connected && is_backward(pos, s, d, own, enemy))
            add(score, -backward_penalty[0][file], -backward_penalty[1][file]);
    }

    const int islands = pawn_islands(own_bits);
    if (islands >= 1) add(score, -2 * (islands - 1), -4 * (islands - 1));
}

void compute_pawn_data(pawn_data_t* pd, const position_t* pos) {
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* sq = pos->pawns[c]; *sq != INVALID_SQUARE; ++sq)
            pd->pawn_bits[c] |= set_mask[square_to_index(*sq)];
    compute_color(pd, pos, WHITE);
    compute_color(pd, pos, BLACK);
}

}  // namespace

void init_pawn_table(pawn_table_t* table, uint64_t max_bytes) {
    resize_cache_table(table, "pawn", max_bytes);
}

const pawn_data_t* get_pawn_data(pawn_table_t* table, const position_t* pos) {
    const uint64_t key = pos->pawn_hash;
    pawn_data_t* pd = table->slot(key);
    if (pd->occupied && pd->key == key) {
        ++table->stats.hits;
        return pd;
    }
    if (!pd->occupied) {
        ++table->stats.misses;
        ++table->stats.filled;
    } else {
        ++table->stats.evictions;
    }
    std::memset(static_cast<void*>(pd), 0, sizeof(*pd));
    pd->key = key;
    compute_pawn_data(pd, pos);
    pd->occupied = 1;
    return pd;
}

score_t pawn_score(pawn_table_t* table, const position_t* pos, const pawn_data_t** pd_out) {
    const pawn_data_t* pd = get_pawn_data(table, pos);
    if (pd_out) *pd_out = pd;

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
                if (moves < distance(enemy_king, promotion)) both[u] += unstoppable_bonus[r];
            }

            // A pawn on the last rank (only from FEN text) has no square ahead.
            if (valid_board_index(front))
                endgame[u] += (distance(enemy_king, front) - distance(own_king, front)) *
                              king_distance_factor[r];

            if (board[s - 1] == own || board[s + 1] == own || board[s - d - 1] == own ||
                board[s - d + 1] == own) {
                both[u] += connected_passer_bonus[r];
                endgame[u] += connected_passer_eg_bonus[r];
            }

            // A rook behind a passed pawn supports it (own) or holds it back
            // (enemy); the board edge counts as occupied.
            square_t behind = s - d;
            while (board[behind] == EMPTY) behind -= d;
            if (board[behind] == create_piece(u, ROOK)) {
                both[u] += 5;
                endgame[u] += 15;
            } else if (board[behind] == create_piece(v, ROOK)) {
                both[u] -= 5;
                endgame[u] -= 15;
            }

            if (board[front] == EMPTY) {
                const move_t push = r == 6 ? create_move_promote(s, front, own, EMPTY, QUEEN)
                                           : create_move(s, front, own, EMPTY);
                if (static_exchange_eval(pos, push) >= 0) both[u] += free_path_bonus[r];
            }
        }

        // Pawns storm only a king castled on the other wing.
        const int own_file = square_file(own_king);
        const int enemy_file = square_file(enemy_king);
        if (own_file <= FILE_D && enemy_file >= FILE_F)
            storm[u] = pd->kingside_storm[u];
        else if (own_file >= FILE_F && enemy_file <= FILE_D)
            storm[u] = pd->queenside_storm[u];
    }

    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {both[x] + storm[x] + pd->score[x].midgame - (both[y] + storm[y] + pd->score[y].midgame),
            both[x] + endgame[x] + pd->score[x].endgame -
                (both[y] + endgame[y] + pd->score[y].endgame)};
}

void print_pawn_table_stats(const pawn_table_t* table) {
    print_cache_stats("pawn hash", table->count, &table->stats);
}
