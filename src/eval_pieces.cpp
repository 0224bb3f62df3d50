// Piece activity: each piece's reachable squares (a knight's counted on the
// 0x88 board, a slider's on square masks), and its square against the pawn
// structure of the pawn entry.
#include "eval_pieces.h"

#include "attack.h"
#include "bitboard.h"

namespace {

// What a knight's target square adds to its mobility, by the piece code on
// it (OUT_OF_BOUNDS included): empty squares and enemy men count, own men and
// off-board squares do not. One row per moving colour.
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

// The sliders' reach is worked out on square masks (bit i the square of
// index rank * 8 + file): the squares a slider attacks, up to and including
// the first man on each line, less those of its own men, are the empty
// squares of its lines plus the enemy men that end them, its mobility. Done
// so, a line costs the same however long it is, and the count has no
// branch to mispredict.

// Per square index, the squares of its file, diagonal and anti-diagonal
// other than itself.
struct line_masks_t {
    bitboard_t file[64];
    bitboard_t diagonal[64];
    bitboard_t anti_diagonal[64];
};

constexpr line_masks_t make_line_masks() {
    line_masks_t masks{};
    for (int index = 0; index < 64; ++index) {
        const int rank = index >> 3;
        const int file = index & 7;
        for (int other = 0; other < 64; ++other) {
            if (other == index) continue;
            const int r = other >> 3;
            const int f = other & 7;
            const bitboard_t bit = bitboard_t{1} << other;
            if (f == file) masks.file[index] |= bit;
            if (r - rank == f - file) masks.diagonal[index] |= bit;
            if (r - rank == file - f) masks.anti_diagonal[index] |= bit;
        }
    }
    return masks;
}

constexpr line_masks_t line_masks = make_line_masks();

// The squares a rook on `file` attacks along its rank, by the men on the
// six inner squares of the rank (the outer two end the lines anyway).
struct rank_attacks_t {
    uint8_t attacks[8][64];
};

constexpr rank_attacks_t make_rank_attacks() {
    rank_attacks_t table{};
    for (int file = 0; file < 8; ++file) {
        for (int inner = 0; inner < 64; ++inner) {
            const int occupied = inner << 1;
            int attacks = 0;
            for (int f = file + 1; f < 8; ++f) {
                attacks |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            for (int f = file - 1; f >= 0; --f) {
                attacks |= 1 << f;
                if (occupied & (1 << f)) break;
            }
            table.attacks[file][inner] = static_cast<uint8_t>(attacks);
        }
    }
    return table;
}

constexpr rank_attacks_t rank_attacks = make_rank_attacks();

// The attacked squares of a line (file or diagonal: one square per rank) from
// the square `bit` through `mask`: the difference of the occupancy and the
// slider's bit runs up to the first man above it, and the same on the board
// turned over (its ranks reversed) up to the first man below.
inline bitboard_t line_attacks(bitboard_t occupied, bitboard_t mask, bitboard_t bit) {
    bitboard_t forward = occupied & mask;
    bitboard_t reverse = __builtin_bswap64(forward);
    forward -= bit;
    reverse -= __builtin_bswap64(bit);
    forward ^= __builtin_bswap64(reverse);
    return forward & mask;
}

inline bitboard_t rook_attacks(bitboard_t occupied, int index) {
    const int shift = index & 56;
    const int inner = static_cast<int>(occupied >> (shift + 1)) & 63;
    const bitboard_t rank = bitboard_t{rank_attacks.attacks[index & 7][inner]} << shift;
    return line_attacks(occupied, line_masks.file[index], bitboard_t{1} << index) | rank;
}

inline bitboard_t bishop_attacks(bitboard_t occupied, int index) {
    const bitboard_t bit = bitboard_t{1} << index;
    return line_attacks(occupied, line_masks.diagonal[index], bit) |
           line_attacks(occupied, line_masks.anti_diagonal[index], bit);
}

// Written out rather than std::popcount, which the baseline processor has no
// instruction for and which some compilers then make a library call.
inline int count_squares(bitboard_t squares) {
    squares -= (squares >> 1) & 0x5555555555555555ULL;
    squares = (squares & 0x3333333333333333ULL) + ((squares >> 2) & 0x3333333333333333ULL);
    squares = (squares + (squares >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<int>((squares * 0x0101010101010101ULL) >> 56);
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
    // The men of each colour, the pawns from the pawn entry.
    bitboard_t men[2] = {pd->pawn_bits[WHITE], pd->pawn_bits[BLACK]};
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* p = pos->pieces[c]; *p != INVALID_SQUARE; ++p)
            men[c] |= bitboard_t{1} << square_to_index(*p);
    const bitboard_t occupied = men[WHITE] | men[BLACK];
    for (color_t u = WHITE; u <= BLACK; ++u) {
        const color_t v = u ^ 1;
        const int* weight = square_weight[u];
        const bitboard_t targets = ~men[u];
        // A rook or queen on the seventh rank matters while the enemy king is
        // shut in on its own back rank behind it: the rank that counts then,
        // or none.
        const bool king_on_far_rank = relative_rank[v][square_rank(pos->pieces[v][0])] == RANK_1;
        const int seventh_rank = !king_on_far_rank ? -1 : u == WHITE ? RANK_7 : RANK_2;
        score_t* score = &side[u];
        for (const square_t* p = pos->pieces[u] + 1; *p != INVALID_SQUARE; ++p) {
            const square_t s = *p;
            // Only knights and bishops use the outposts, rooks and queens the seventh rank.
            const auto outpost = [&] {
                return (pd->outposts[u] & set_mask[square_to_index(s)]) != 0;
            };
            const auto seventh = [&] { return square_rank(s) == seventh_rank; };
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
                    mobility =
                        count_squares(bishop_attacks(occupied, square_to_index(s)) & targets);
                    const int bonus = outpost() ? outpost_bonus(pos, s, u, bishop_outpost) : 0;
                    score->midgame += bishop_mobility[mobility] + bonus;
                    score->endgame += bishop_mobility[mobility] + bonus;
                    break;
                }
                case ROOK: {
                    mobility = count_squares(rook_attacks(occupied, square_to_index(s)) & targets);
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
                    const int index = square_to_index(s);
                    mobility = count_squares(
                        (rook_attacks(occupied, index) | bishop_attacks(occupied, index)) &
                        targets);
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
