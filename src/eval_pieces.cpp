// Piece activity, counted directly on the 0x88 board: each piece's reachable
// squares, and its square against the pawn structure of the pawn entry.
#include "eval_pieces.h"

#include "bitboard.h"

namespace {

// What a target square adds to a moving piece's mobility, by the piece code
// on it (OUT_OF_BOUNDS included): empty squares and enemy men count, own men
// and off-board squares do not. One row per moving colour.
constexpr int square_weight[2][17] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr int knight_mobility[9] = {-8, -4, 0, 4, 8, 12, 16, 18, 20};
constexpr int bishop_mobility[16] = {-15, -10, -5, 0,  5,  10, 15, 20,
                                     25,  30,  35, 40, 40, 40, 40, 40};
constexpr int rook_mobility[2][16] = {
    {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
    {-10, -6, -2, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50},
};

// By relative rank and file.
// clang-format off
constexpr int knight_outpost[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 4, 4, 1, 0, 0},
    {0, 2, 4, 5, 5, 4, 2, 0},
    {0, 3, 6, 9, 9, 6, 3, 0},
    {0, 1, 3, 4, 4, 3, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int bishop_outpost[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 2, 2, 2, 1, 0},
    {3, 5, 6, 6, 6, 5, 3, 0},
    {3, 5, 6, 6, 6, 5, 3, 0},
    {1, 2, 2, 2, 2, 2, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

constexpr int knight_steps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int bishop_steps[4] = {-17, -15, 15, 17};
constexpr int rook_steps[4] = {-16, -1, 1, 16};
constexpr int queen_steps[8] = {-17, -16, -15, -1, 1, 15, 16, 17};

// Empty squares along one line, plus the weight of the square that ends it.
inline int line_mobility(const piece_t* board, square_t s, int step, const int* weight) {
    int count = 0;
    square_t sq = s + step;
    for (; board[sq] == EMPTY; sq += step) ++count;
    return count + weight[board[sq]];
}

// A knight or bishop that no enemy pawn can drive away; worth more with an
// own pawn protecting it, and most when the enemy has no minor piece left to
// trade it off.
int outpost_bonus(const position_t* pos, square_t s, color_t u, const int (*table)[8]) {
    const int r = relative_rank[u][square_rank(s)];
    const int m = table[r][square_file(s)];
    if (m == 0) return 0;
    const int d = pawn_push[u];
    const piece_t own_pawn = create_piece(u, PAWN);
    if (pos->board[s - d - 1] != own_pawn && pos->board[s - d + 1] != own_pawn) return m;
    const color_t v = u ^ 1;
    if (pos->piece_count[create_piece(v, KNIGHT)] > 0 ||
        pos->piece_count[create_piece(v, BISHOP)] > 0)
        return m + m / 2;
    return m / 2 + 2 * m;
}

}  // namespace

score_t pieces_score(const position_t* pos, const pawn_data_t* pd) {
    score_t side[2] = {{0, 0}, {0, 0}};
    const piece_t* board = pos->board;
    for (color_t u = WHITE; u <= BLACK; ++u) {
        const color_t v = u ^ 1;
        const int* weight = square_weight[u];
        // A rook or queen on the seventh rank matters while the enemy king is
        // shut in on its own back rank behind it.
        // The rank that counts then, or none.
        const bool king_on_far_rank = relative_rank[v][square_rank(pos->pieces[v][0])] == RANK_1;
        const int seventh_rank = !king_on_far_rank ? -1 : u == WHITE ? RANK_7 : RANK_2;
        score_t* score = &side[u];
        for (const square_t* p = pos->pieces[u] + 1; *p != INVALID_SQUARE; ++p) {
            const square_t s = *p;
            // Only knights and bishops use the outposts, rooks and queens the seventh rank.
            const auto outpost = [&] {
                return (pd->outposts[u] & set_mask[square_to_index(s)]) != 0;
            };
            const auto seventh = [&] {
                return square_rank(s) == seventh_rank;
            };
            int mobility = 0;
            switch (piece_type(board[s])) {
                case KNIGHT: {
                    for (int step : knight_steps) mobility += weight[board[s + step]];
                    const int bonus = outpost() ? outpost_bonus(pos, s, u, knight_outpost) : 0;
                    score->midgame += knight_mobility[mobility] + bonus;
                    score->endgame += knight_mobility[mobility] + bonus;
                    break;
                }
                case BISHOP: {
                    for (int step : bishop_steps) mobility += line_mobility(board, s, step, weight);
                    const int bonus = outpost() ? outpost_bonus(pos, s, u, bishop_outpost) : 0;
                    score->midgame += bishop_mobility[mobility] + bonus;
                    score->endgame += bishop_mobility[mobility] + bonus;
                    break;
                }
                case ROOK: {
                    for (int step : rook_steps) mobility += line_mobility(board, s, step, weight);
                    score->midgame += rook_mobility[0][mobility];
                    score->endgame += rook_mobility[1][mobility];
                    if (seventh()) {
                        score->midgame += 20;
                        score->endgame += 40;
                    }
                    const bitboard_t file = file_mask[square_file(s)];
                    if (!(pd->pawn_bits[u] & file)) {
                        score->midgame += 10;
                        score->endgame += 10;
                        if (!(pd->pawn_bits[v] & file)) {
                            score->midgame += 20;
                            score->endgame += 10;
                        }
                    }
                    break;
                }
                case QUEEN: {
                    for (int step : queen_steps) mobility += line_mobility(board, s, step, weight);
                    score->midgame += -20 + mobility;
                    score->endgame += -20 + 2 * mobility;
                    if (seventh()) {
                        score->midgame += 10;
                        score->endgame += 20;
                    }
                    break;
                }
                default:
                    SKV_ASSERT_MSG(0, "0");
                    break;
            }
        }
    }
    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {side[x].midgame - side[y].midgame, side[x].endgame - side[y].endgame};
}
