// Piece activity: each piece's reachable squares (a knight's counted on the
// 0x88 board, a slider's on square masks), and its square against the pawn
// structure of the pawn entry; from what every man attacks, the threats, the
// safe checks and the passed pawns' ways to promotion.
#include "eval_pieces.h"

#include <bit>

#include "attack.h"
#include "bitboard.h"
#include "eval_derived.h"

namespace {

// What a knight's target square adds to its mobility, by the piece code on
// it (OUT_OF_BOUNDS included): empty squares and enemy men count, own men and
// off-board squares do not. One row per moving colour.
constexpr int square_weight[2][17] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0},
    {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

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

// The men of a set that holds few, one step per man: cheaper than
// count_squares for the threats, mostly none or one.
inline int count_few(bitboard_t squares) {
    int count = 0;
    for (; squares != 0; squares &= squares - 1) ++count;
    return count;
}

// The squares a knight and a king reach from each square index.
struct step_masks_t {
    bitboard_t knight[64];
    bitboard_t king[64];
};

constexpr step_masks_t make_step_masks() {
    constexpr int knight_files[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    constexpr int knight_ranks[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    step_masks_t masks{};
    for (int index = 0; index < 64; ++index) {
        const int rank = index >> 3;
        const int file = index & 7;
        for (int k = 0; k < 8; ++k) {
            const int f = file + knight_files[k];
            const int r = rank + knight_ranks[k];
            if (f >= 0 && f < 8 && r >= 0 && r < 8)
                masks.knight[index] |= bitboard_t{1} << (r * 8 + f);
        }
        for (int r = rank - 1; r <= rank + 1; ++r)
            for (int f = file - 1; f <= file + 1; ++f)
                if (f >= 0 && f < 8 && r >= 0 && r < 8 && (r != rank || f != file))
                    masks.king[index] |= bitboard_t{1} << (r * 8 + f);
    }
    return masks;
}

constexpr step_masks_t step_masks = make_step_masks();

constexpr bitboard_t FILE_A_SQUARES = 0x0101010101010101ULL;
constexpr bitboard_t FILE_H_SQUARES = FILE_A_SQUARES << 7;

// The squares the pawns of `color` attack.
inline bitboard_t pawn_attacks(bitboard_t pawns, color_t color) {
    return color == WHITE ? ((pawns & ~FILE_A_SQUARES) << 7) | ((pawns & ~FILE_H_SQUARES) << 9)
                          : ((pawns & ~FILE_A_SQUARES) >> 9) | ((pawns & ~FILE_H_SQUARES) >> 7);
}

// A weight pair counted `count` times for `color`: [0] midgame, [1] endgame.
template <bool TRACE>
inline void add_weights(score_t* score, eval_tracer_t* tracer, color_t color, const int& midgame,
                        const int& endgame, int count) {
    score->midgame += midgame * count;
    score->endgame += endgame * count;
    trace_weight<TRACE>(tracer, color, midgame, count, 0);
    trace_weight<TRACE>(tracer, color, endgame, 0, count);
}

// What each colour's men attack and where they stand, by piece type.
struct attack_maps_t {
    bitboard_t men[2][KING + 1];      // [color][type]
    bitboard_t attacks[2][KING + 1];  // [color][type], the union of the pieces of the type
    bitboard_t all_attacks[2];
};

// The threats, safe checks and passed pawns' paths of u against v, from
// the maps of both sides (terms the classic weights leave at 0).
template <bool TRACE>
void threat_score(const pawn_data_t* pd, const attack_maps_t& maps, bitboard_t occupied, color_t u,
                  const eval_params_t& p, score_t* score, eval_tracer_t* tracer) {
    const color_t v = u ^ 1;
    const bitboard_t* enemy = maps.men[v];
    const bitboard_t* attacks = maps.attacks[u];
    const bitboard_t enemy_men =
        enemy[PAWN] | enemy[KNIGHT] | enemy[BISHOP] | enemy[ROOK] | enemy[QUEEN];
    const bitboard_t undefended = enemy_men & ~maps.all_attacks[v];
    for (int type = KNIGHT; type <= QUEEN; ++type) {
        const int count = count_few(enemy[type] & attacks[PAWN]);
        if (count)
            add_weights<TRACE>(score, tracer, u, p.threat_by_pawn[0][type - KNIGHT],
                               p.threat_by_pawn[1][type - KNIGHT], count);
    }
    const bitboard_t by_minor =
        (attacks[KNIGHT] | attacks[BISHOP]) & (enemy[ROOK] | enemy[QUEEN] | undefended);
    const bitboard_t by_rook = attacks[ROOK] & (enemy[QUEEN] | undefended);
    if (by_minor | by_rook) {
        for (int type = PAWN; type <= QUEEN; ++type) {
            const int minor = count_few(by_minor & enemy[type]);
            if (minor)
                add_weights<TRACE>(score, tracer, u, p.threat_by_minor[0][type - PAWN],
                                   p.threat_by_minor[1][type - PAWN], minor);
            const int rook = count_few(by_rook & enemy[type]);
            if (rook)
                add_weights<TRACE>(score, tracer, u, p.threat_by_rook[0][type - PAWN],
                                   p.threat_by_rook[1][type - PAWN], rook);
        }
    }
    const int by_king = count_few(undefended & attacks[KING]);
    if (by_king)
        add_weights<TRACE>(score, tracer, u, p.threat_by_king[0], p.threat_by_king[1], by_king);
    const int hanging = count_few(undefended & ~enemy[PAWN] & maps.all_attacks[u]);
    if (hanging) add_weights<TRACE>(score, tracer, u, p.hanging[0], p.hanging[1], hanging);

    // Checks from squares the enemy does not attack and no own man holds.
    const int king = std::countr_zero(enemy[KING]);
    const bitboard_t safe = ~maps.all_attacks[v] & ~maps.men[u][0];
    if (step_masks.knight[king] & attacks[KNIGHT] & safe)
        add_weights<TRACE>(score, tracer, u, p.safe_check[0][0], p.safe_check[1][0], 1);
    if ((attacks[BISHOP] | attacks[ROOK] | attacks[QUEEN]) & safe) {
        const bitboard_t diagonals = bishop_attacks(occupied, king);
        const bitboard_t lines = rook_attacks(occupied, king);
        const bitboard_t checks[3] = {diagonals, lines, diagonals | lines};
        for (int type = BISHOP; type <= QUEEN; ++type)
            if (checks[type - BISHOP] & attacks[type] & safe)
                add_weights<TRACE>(score, tracer, u, p.safe_check[0][type - KNIGHT],
                                   p.safe_check[1][type - KNIGHT], 1);
    }

    for (bitboard_t passers = pd->passed_bits[u]; passers != 0; passers &= passers - 1) {
        const int n = std::countr_zero(passers);
        const int r = relative_rank[u][n >> 3];
        const bitboard_t path = in_front_mask[u][n];
        if (!(path & occupied))
            add_weights<TRACE>(score, tracer, u, p.passer_unblocked[0][r], p.passer_unblocked[1][r],
                               1);
        if (!(path & maps.all_attacks[v]))
            add_weights<TRACE>(score, tracer, u, p.passer_safe_path[0][r], p.passer_safe_path[1][r],
                               1);
    }
}

// A knight or bishop that no enemy pawn can drive away; worth more with an
// own pawn protecting it, and most when the enemy has no minor piece left to
// trade it off.
// Traced only while unguarded: the other values are rounded multiples of the
// weight, held fixed.
template <bool TRACE>
int outpost_bonus(const position_t* pos, square_t s, color_t u, const int (*table)[8],
                  eval_tracer_t* tracer) {
    const int r = relative_rank[u][square_rank(s)];
    const int& weight = table[r][square_file(s)];
    const int m = weight;
    if (m == 0) return 0;
    const int d = pawn_push[u];
    const piece_t own_pawn = create_piece(u, PAWN);
    if (pos->board[s - d - 1] != own_pawn && pos->board[s - d + 1] != own_pawn) {
        trace_weight<TRACE>(tracer, u, weight, 1, 1);
        return m;
    }
    const color_t v = u ^ 1;
    const int bonus = pos->piece_count[create_piece(v, KNIGHT)] > 0 ||
                              pos->piece_count[create_piece(v, BISHOP)] > 0
                          ? m + m / 2
                          : m / 2 + 2 * m;
    trace_fixed<TRACE>(tracer, u, bonus, bonus);
    return bonus;
}

template <bool TRACE>
score_t pieces_score_of(const position_t* pos, const pawn_data_t* pd, const eval_params_t& p,
                        eval_tracer_t* tracer) {
    score_t side[2] = {{0, 0}, {0, 0}};
    const piece_t* board = pos->board;
    const eval_derived_t& derived = derived_tables<TRACE>(tracer);
    // The men of each colour, the pawns from the pawn entry; in the maps
    // [color][0] is all of them.
    attack_maps_t maps{};
    for (color_t c = WHITE; c <= BLACK; ++c) {
        maps.men[c][PAWN] = pd->pawn_bits[c];
        maps.attacks[c][PAWN] = pawn_attacks(pd->pawn_bits[c], c);
        for (const square_t* at = pos->pieces[c]; *at != INVALID_SQUARE; ++at)
            maps.men[c][piece_type(board[*at])] |= bitboard_t{1} << square_to_index(*at);
        maps.attacks[c][KING] = step_masks.king[square_to_index(pos->pieces[c][0])];
        for (int type = PAWN; type <= KING; ++type) maps.men[c][0] |= maps.men[c][type];
    }
    const bitboard_t men[2] = {maps.men[WHITE][0], maps.men[BLACK][0]};
    const bitboard_t occupied = men[WHITE] | men[BLACK];
    for (color_t u = WHITE; u <= BLACK; ++u) {
        const color_t v = u ^ 1;
        const int* weight = square_weight[u];
        const bitboard_t targets = ~men[u];
        const bitboard_t pawn_attacked = maps.attacks[v][PAWN];
        const bitboard_t enemy_ring = maps.attacks[v][KING];
        // A rook or queen on the seventh rank matters while the enemy king is
        // shut in on its own back rank behind it: the rank that counts then,
        // or none.
        const bool king_on_far_rank = relative_rank[v][square_rank(pos->pieces[v][0])] == RANK_1;
        const int seventh_rank = !king_on_far_rank ? -1 : u == WHITE ? RANK_7 : RANK_2;
        score_t* score = &side[u];
        for (const square_t* at = pos->pieces[u] + 1; *at != INVALID_SQUARE; ++at) {
            const square_t s = *at;
            // Only knights and bishops use the outposts, rooks and queens the seventh rank.
            const auto outpost = [&] {
                return (pd->outposts[u] & set_mask[square_to_index(s)]) != 0;
            };
            const auto seventh = [&] { return square_rank(s) == seventh_rank; };
            int mobility = 0;
            bitboard_t reach = 0;
            const piece_type_t type = piece_type(board[s]);
            switch (type) {
                case KNIGHT: {
                    reach = step_masks.knight[square_to_index(s)];
                    for (int step : knight_steps) mobility += weight[board[s + step]];
                    const int bonus =
                        outpost() ? outpost_bonus<TRACE>(pos, s, u, p.knight_outpost, tracer) : 0;
                    score->midgame += p.knight_mobility[mobility] + bonus;
                    score->endgame += p.knight_mobility[mobility] + bonus;
                    trace_weight<TRACE>(tracer, u, p.knight_mobility[mobility], 1, 1);
                    break;
                }
                case BISHOP: {
                    reach = bishop_attacks(occupied, square_to_index(s));
                    mobility = count_squares(reach & targets);
                    const int bonus =
                        outpost() ? outpost_bonus<TRACE>(pos, s, u, p.bishop_outpost, tracer) : 0;
                    score->midgame += p.bishop_mobility[mobility] + bonus;
                    score->endgame += p.bishop_mobility[mobility] + bonus;
                    trace_weight<TRACE>(tracer, u, p.bishop_mobility[mobility], 1, 1);
                    break;
                }
                case ROOK: {
                    reach = rook_attacks(occupied, square_to_index(s));
                    mobility = count_squares(reach & targets);
                    score->midgame += p.rook_mobility[0][mobility];
                    score->endgame += p.rook_mobility[1][mobility];
                    trace_weight<TRACE>(tracer, u, p.rook_mobility[0][mobility], 1, 0);
                    trace_weight<TRACE>(tracer, u, p.rook_mobility[1][mobility], 0, 1);
                    if (seventh()) {
                        score->midgame += p.rook_seventh[0];
                        score->endgame += p.rook_seventh[1];
                        trace_weight<TRACE>(tracer, u, p.rook_seventh[0], 1, 0);
                        trace_weight<TRACE>(tracer, u, p.rook_seventh[1], 0, 1);
                    }
                    const bitboard_t file = file_mask[square_file(s)];
                    if (!(pd->pawn_bits[u] & file)) {
                        score->midgame += p.rook_half_open[0];
                        score->endgame += p.rook_half_open[1];
                        trace_weight<TRACE>(tracer, u, p.rook_half_open[0], 1, 0);
                        trace_weight<TRACE>(tracer, u, p.rook_half_open[1], 0, 1);
                        if (!(pd->pawn_bits[v] & file)) {
                            score->midgame += p.rook_open[0];
                            score->endgame += p.rook_open[1];
                            trace_weight<TRACE>(tracer, u, p.rook_open[0], 1, 0);
                            trace_weight<TRACE>(tracer, u, p.rook_open[1], 0, 1);
                        }
                    }
                    break;
                }
                case QUEEN: {
                    const int index = square_to_index(s);
                    reach = rook_attacks(occupied, index) | bishop_attacks(occupied, index);
                    mobility = count_squares(reach & targets);
                    SKV_ASSERT(mobility < QUEEN_MOBILITY_COUNTS);
                    score->midgame += derived.queen_mobility[0][mobility];
                    score->endgame += derived.queen_mobility[1][mobility];
                    trace_weight<TRACE>(tracer, u, p.queen_mobility_base[0], 1, 0);
                    trace_weight<TRACE>(tracer, u, p.queen_mobility_base[1], 0, 1);
                    trace_weight<TRACE>(tracer, u, p.queen_mobility[0], mobility, 0);
                    trace_weight<TRACE>(tracer, u, p.queen_mobility[1], 0, mobility);
                    if (seventh()) {
                        score->midgame += p.queen_seventh[0];
                        score->endgame += p.queen_seventh[1];
                        trace_weight<TRACE>(tracer, u, p.queen_seventh[0], 1, 0);
                        trace_weight<TRACE>(tracer, u, p.queen_seventh[1], 0, 1);
                    }
                    break;
                }
                default:
                    SKV_ASSERT_MSG(0, "0");
                    break;
            }
            maps.attacks[u][type] |= reach;
            const int unsafe = count_squares(reach & targets & pawn_attacked);
            if (unsafe)
                add_weights<TRACE>(score, tracer, u, p.mobility_pawn_attacked[0][type - KNIGHT],
                                   p.mobility_pawn_attacked[1][type - KNIGHT], unsafe);
            const int ring = count_few(reach & enemy_ring);
            if (ring)
                add_weights<TRACE>(score, tracer, u, p.king_ring_attack[0][type - KNIGHT],
                                   p.king_ring_attack[1][type - KNIGHT], ring);
        }
    }
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (int type = PAWN; type <= KING; ++type) maps.all_attacks[c] |= maps.attacks[c][type];
    for (color_t u = WHITE; u <= BLACK; ++u)
        threat_score<TRACE>(pd, maps, occupied, u, p, &side[u], tracer);
    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {side[x].midgame - side[y].midgame, side[x].endgame - side[y].endgame};
}

}  // namespace

score_t pieces_score(const position_t* pos, const pawn_data_t* pd, const eval_params_t* params) {
    SKV_ASSERT(eval_derived_matches(params));
    return pieces_score_of<false>(pos, pd, *params, nullptr);
}

score_t trace_pieces_score(const position_t* pos, const pawn_data_t* pd, eval_tracer_t* tracer) {
    return pieces_score_of<true>(pos, pd, *tracer->params, tracer);
}
