// The evaluation driver with its pattern and king-safety terms, the cheap
// evaluation, the draw test, the report and the mirror check.
#include "eval.h"

#include <bit>
#include <cinttypes>

#include "attack.h"
#include "eval_pieces.h"
#include "format.h"
#include "output.h"

namespace {

constexpr int TEMPO_MIDGAME = 9;
constexpr int TEMPO_ENDGAME = 2;
constexpr int PHASE_FULL = 24;
// A bare king, or a king and one minor piece, cannot win.
constexpr int CANNOT_WIN_MATERIAL = 20499;

// Shield values of a king's own men, by piece code; the other colour's men
// and kings count nothing.
constexpr int shield_value[2][17] = {
    {0, 8, 2, 4, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 4, 1, 1, 0, 0, 0},
};

constexpr int king_attack_weight[8] = {0, 0, 16, 16, 32, 64, 0, 0};

// By the number of pieces that take part: a lone attacker does little.
constexpr int king_attack_scale[16] = {0,    0,    640,  800,  1120, 1200, 1280, 1280,
                                       1344, 1344, 1408, 1408, 1472, 1472, 1536, 1536};
constexpr int KING_ATTACK_SCALE_LAST = 15;

// The men in front of a king, weighted by how much each square shelters it.
int shield_at(const position_t* pos, square_t k, color_t u) {
    const piece_t* board = pos->board;
    const int* value = shield_value[u];
    const int d = pawn_push[u];
    return 6 * value[board[k + d]] + 2 * value[board[k - 1]] + 2 * value[board[k + 1]] +
           4 * value[board[k + d - 1]] + 4 * value[board[k + d + 1]] + value[board[k + 2 * d - 1]] +
           2 * value[board[k + 2 * d]] + value[board[k + 2 * d + 1]];
}

// Half of the present shelter and half of the best one the king can still
// reach by castling.
int king_shield(const position_t* pos, color_t u) {
    const int current = shield_at(pos, pos->pieces[u][0], u);
    int best = current > 0 ? current : 0;
    const square_t base = u == WHITE ? A1 : A8;
    if (pos->castle_rights & (WHITE_OO << u)) {
        const int castled = shield_at(pos, base + FILE_G, u);
        if (castled > best) best = castled;
    }
    if (pos->castle_rights & (WHITE_OOO << u)) {
        const int castled = shield_at(pos, base + FILE_C, u);
        if (castled > best) best = castled;
    }
    return (current + best) / 2;
}

// The eight directions of the lines, diagonals first.
constexpr int ray_steps[8] = {-17, -15, 15, 17, -16, -1, 1, 16};
constexpr int DIAGONAL_RAYS = 0x0f;
constexpr int STRAIGHT_RAYS = 0xf0;

// The rays of each slider by piece code; 0 for the men that step.
constexpr int slider_rays[16] = {
    0, 0, 0, DIAGONAL_RAYS, STRAIGHT_RAYS, DIAGONAL_RAYS | STRAIGHT_RAYS, 0, 0,
    0, 0, 0, DIAGONAL_RAYS, STRAIGHT_RAYS, DIAGONAL_RAYS | STRAIGHT_RAYS, 0, 0,
};

// For a slider at square difference `diff` from a king: reach[dir][diff + 119]
// is how many steps along ray_steps[dir] it goes before it first stands next
// to the king, and near[diff + 119] has bit dir set when that line passes
// next to the king at all. Made from the difference alone, as if the board
// had no edge: the square reached is looked at on the board, so a line that
// leaves it first does not count.
struct ray_reach_t {
    int8_t reach[8][240];
    uint8_t near[240];
};

constexpr ray_reach_t make_ray_reach() {
    ray_reach_t table{};
    for (int dir = 0; dir < 8; ++dir) {
        const int step = ray_steps[dir];
        // A 0x88 difference is 16 per rank plus the files, within -7..7.
        const int step_file = ((step + 119) & 15) - 7;
        const int step_rank = ((step + 119) >> 4) - 7;
        for (int diff = -119; diff <= 119; ++diff) {
            const int file = ((diff + 119) & 15) - 7;
            const int rank = ((diff + 119) >> 4) - 7;
            for (int k = 1; k <= 7; ++k) {
                const int f = file + k * step_file;
                const int r = rank + k * step_rank;
                const int far_file = f < 0 ? -f : f;
                const int far_rank = r < 0 ? -r : r;
                if ((far_file > far_rank ? far_file : far_rank) == 1) {
                    table.reach[dir][diff + 119] = static_cast<int8_t>(k);
                    table.near[diff + 119] =
                        static_cast<uint8_t>(table.near[diff + 119] | (1 << dir));
                    break;
                }
            }
        }
    }
    return table;
}

constexpr ray_reach_t ray_reach = make_ray_reach();

// Whether the piece on `from` attacks a square next to `king`. The attack
// module's table is indexed by the square difference alone, so it cannot
// tell whether the square reached lies on the board (a knight on e2 reaches
// no neighbour of a king on e1: the ones its difference promises are below
// the first rank), and it keeps at most three near-attack offsets per
// difference, too few for some pairs near the edge (a queen on h8 reaches g7
// and h7 beside a king on g8, offsets the table drops for that difference).
// So a knight tries its steps on the board; a slider's line reaches the ring
// when the squares before the first one next to the king are empty and that
// one is on the board: a line blocked earlier, or gone off the board, never
// comes near it again. The table's flags still reject at once the pieces
// that cannot be near.
bool attacks_king_ring(const position_t* pos, square_t from, square_t king) {
    const piece_t piece = pos->board[from];
    if (!(near_attack_data[from - king] & piece_flags[piece])) return false;
    const piece_t* board = pos->board;
    const int own_rays = slider_rays[piece];
    if (own_rays == 0) {
        for (const int* step = piece_deltas[piece]; *step != 0; ++step) {
            const square_t sq = from + *step;
            if (board[sq] != OUT_OF_BOUNDS && distance(sq, king) == 1) return true;
        }
        return false;
    }
    const int diff = from - king + 119;
    int rays = ray_reach.near[diff] & own_rays;
    for (; rays != 0; rays &= rays - 1) {
        const int dir = std::countr_zero(static_cast<unsigned>(rays));
        const int step = ray_steps[dir];
        const int reach = ray_reach.reach[dir][diff];
        square_t sq = from + step;
        int k = 1;
        while (k < reach && board[sq] == EMPTY) {
            sq += step;
            ++k;
        }
        if (k == reach && board[sq] != OUT_OF_BOUNDS) return true;
    }
    return false;
}

// The weight of u's pieces that reach the squares around the enemy king,
// scaled up by their number and more so against a poor shield.
int king_attack(const position_t* pos, color_t u, int enemy_shield) {
    const square_t king = pos->pieces[u ^ 1][0];
    int sum = 0;
    int count = 0;
    for (const square_t* p = pos->pieces[u] + 1; *p != INVALID_SQUARE; ++p) {
        if (attacks_king_ring(pos, *p, king)) {
            sum += king_attack_weight[piece_type(pos->board[*p])];
            ++count;
        }
    }
    int index = enemy_shield > 28 ? count : count + 2;
    // More attackers than the scale lists (only from FEN text) count as the most.
    if (index > KING_ATTACK_SCALE_LAST) index = KING_ATTACK_SCALE_LAST;
    return sum * king_attack_scale[index] / 1024;
}

bool has_queen(const position_t* pos, color_t color) {
    return pos->piece_count[create_piece(color, QUEEN)] > 0;
}

// A king on its first rank whose own pawns fill the squares in front of it.
bool king_boxed_in(const position_t* pos, color_t u) {
    const square_t king = pos->pieces[u][0];
    if (square_rank(king) != (u == WHITE ? RANK_1 : RANK_8)) return false;
    const piece_t pawn = create_piece(u, PAWN);
    const square_t front = king + pawn_push[u];
    const int file = square_file(king);
    if (pos->board[front] != pawn) return false;
    if (file > FILE_A && pos->board[front - 1] != pawn) return false;
    if (file < FILE_H && pos->board[front + 1] != pawn) return false;
    return true;
}

score_t signed_for(color_t side, score_t score) {
    return side == WHITE ? score : score_t{-score.midgame, -score.endgame};
}

score_t psq_difference(const position_t* pos) {
    const color_t side = pos->side_to_move;
    const score_t own = pos->piece_square_eval[side];
    const score_t other = pos->piece_square_eval[side ^ 1];
    return {own.midgame - other.midgame, own.endgame - other.endgame};
}

void add_to(score_t* total, score_t term) {
    total->midgame += term.midgame;
    total->endgame += term.endgame;
}

// King, bishop and knight mate a bare king only in a corner of the bishop's
// colour. Pushing the defending king to any edge, then along it towards such
// a corner, with the attacking king close by, gives the search a slope to
// follow that it could not find by depth alone. From the strong side's point
// of view; both halves alike, so that the phase does not matter.
constexpr int KBNK_EDGE = 10;    // per step from the centre
constexpr int KBNK_CORNER = 40;  // per step nearer a corner of the bishop's colour
constexpr int KBNK_KINGS = 20;   // per step the kings are nearer

int kbnk_drive(const position_t* pos, color_t strong) {
    const square_t weak_king = pos->pieces[strong ^ 1][0];
    const square_t strong_king = pos->pieces[strong][0];
    square_t bishop = INVALID_SQUARE;
    for (const square_t* p = pos->pieces[strong] + 1; *p != INVALID_SQUARE; ++p)
        if (piece_type(pos->board[*p]) == BISHOP) bishop = *p;
    SKV_ASSERT(bishop != INVALID_SQUARE);
    const int f = square_file(weak_king);
    const int r = square_rank(weak_king);
    const int from_centre = (f < 4 ? 3 - f : f - 4) + (r < 4 ? 3 - r : r - 4);
    // a1 and h8 are dark, like every square whose file and rank add up even.
    const bool dark = ((square_file(bishop) + square_rank(bishop)) & 1) == 0;
    const int to_a1 = f + r;
    const int to_h1 = 7 - f + r;
    const int to_corner = dark ? (to_a1 < 14 - to_a1 ? to_a1 : 14 - to_a1)
                               : (to_h1 < 14 - to_h1 ? to_h1 : 14 - to_h1);
    return KBNK_EDGE * from_centre + KBNK_CORNER * (7 - to_corner) +
           KBNK_KINGS * (7 - distance(strong_king, weak_king));
}

// The material table's score, signed for the side to move, with what its
// endgame class adds.
score_t material_score(const position_t* pos, const material_data_t* md) {
    score_t score = md->score;
    if (md->eg_type == EG_KBNK) {
        const int drive = kbnk_drive(pos, md->strong_side);
        const int sign = md->strong_side == WHITE ? 1 : -1;
        score.midgame += sign * drive;
        score.endgame += sign * drive;
    }
    return signed_for(pos->side_to_move, score);
}

}  // namespace

int32_t final_score(const position_t* pos, const material_data_t* md, score_t total) {
    const color_t side = pos->side_to_move;
    const color_t opp = side ^ 1;
    const int midgame = total.midgame + TEMPO_MIDGAME;
    const int endgame = total.endgame + TEMPO_ENDGAME;
    // Promotions can push the phase past the opening value; held there, the
    // blend stays between its two halves instead of weighting the endgame
    // negatively. Divisions truncate toward zero.
    const int phase = md->phase < PHASE_FULL ? md->phase : PHASE_FULL;
    const int blended = (midgame * phase + endgame * (PHASE_FULL - phase)) / PHASE_FULL;
    const int factor = blended > 0 ? md->scale[side] : md->scale[opp];
    int score = blended * factor / 1024;
    if (pos->num_pawns[side] == 0 && pos->material_eval[side] <= CANNOT_WIN_MATERIAL && score > 0)
        score = 0;
    if (pos->num_pawns[opp] == 0 && pos->material_eval[opp] <= CANNOT_WIN_MATERIAL && score < 0)
        score = 0;
    return score;
}

int32_t full_eval(eval_caches_t* caches, const position_t* pos, eval_data_t* ed) {
    const material_data_t* md = get_material_data(&caches->material, pos);
    ed->md = md;
    // A dead draw by material needs no other term.
    if (md->scale[WHITE] == 0 && md->scale[BLACK] == 0) return 0;

    score_t total = material_score(pos, md);
    add_to(&total, psq_difference(pos));
    add_to(&total, pawn_score(&caches->pawns, pos, &ed->pd));
    add_to(&total, pattern_score(pos));
    add_to(&total, pieces_score(pos, ed->pd));
    add_to(&total, safety_score(pos));
    return final_score(pos, md, total);
}

int32_t simple_eval(eval_caches_t* caches, const position_t* pos) {
    const material_data_t* md = get_material_data(&caches->material, pos);
    if (md->scale[WHITE] == 0 && md->scale[BLACK] == 0) return 0;
    score_t total = material_score(pos, md);
    add_to(&total, psq_difference(pos));
    return final_score(pos, md, total);
}

bool is_draw(const position_t* pos) {
    if (pos->fifty_move_counter > 100) return true;
    // The hundredth half-move may have given mate: then the game is not drawn.
    if (pos->fifty_move_counter == 100 && !is_check(pos)) return true;
    if (pos->num_pawns[WHITE] == 0 && pos->num_pawns[BLACK] == 0 &&
        pos->material_eval[WHITE] <= CANNOT_WIN_MATERIAL &&
        pos->material_eval[BLACK] <= CANNOT_WIN_MATERIAL)
        return true;
    return is_repetition(pos);
}

score_t pattern_score(const position_t* pos) {
    // A bishop that took a pawn on a2 is shut in there by the pawn on b3;
    // likewise in the other corners, for both colours.
    struct trap_t {
        square_t bishop;
        square_t pawn;
    };
    static constexpr trap_t traps[4] = {{A2, B3}, {B1, C2}, {H2, G3}, {G1, F2}};
    const piece_t* board = pos->board;
    int value = 0;
    for (const trap_t& trap : traps) {
        if (board[trap.bishop] == BB && board[trap.pawn] == WP) value += 150;
        if (board[flip_square(trap.bishop)] == WB && board[flip_square(trap.pawn)] == BP)
            value -= 150;
    }
    score_t score = {value, value};
    if (king_boxed_in(pos, WHITE)) add_to(&score, {-10, -20});
    if (king_boxed_in(pos, BLACK)) add_to(&score, {10, 20});
    return signed_for(pos->side_to_move, score);
}

// Kept out of line: inlined into full_eval, it leaves the piece loops there
// too few registers, and an evaluation takes more instructions.
[[gnu::noinline]] score_t safety_score(const position_t* pos) {
    int shield[2] = {0, 0};
    int attack[2] = {0, 0};
    // A king needs shelter only from a side with a queen, and only a side
    // with a queen can mount an attack worth counting.
    for (color_t u = WHITE; u <= BLACK; ++u)
        if (has_queen(pos, u ^ 1)) shield[u] = king_shield(pos, u);
    for (color_t u = WHITE; u <= BLACK; ++u)
        if (has_queen(pos, u)) attack[u] = king_attack(pos, u, shield[u ^ 1]);
    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {attack[x] + shield[x] - attack[y] - shield[y], 0};
}

int32_t report_eval(eval_caches_t* caches, const position_t* pos, const char* prefix) {
    const material_data_t* md = get_material_data(&caches->material, pos);
    print_out("%sscale\t\t(%5d, %5d)\n", prefix, md->scale[WHITE], md->scale[BLACK]);
    score_t total = material_score(pos, md);
    print_out("%smd_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, psq_difference(pos));
    print_out("%spsq_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    const pawn_data_t* pd = nullptr;
    add_to(&total, pawn_score(&caches->pawns, pos, &pd));
    print_out("%spawn_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, pattern_score(pos));
    print_out("%spattern_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, pieces_score(pos, pd));
    print_out("%spieces_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, safety_score(pos));
    print_out("%ssafety_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    const int32_t score = final_score(pos, md, total);
    print_out("%sfinal_score\t%5d\n", prefix, score);
    return score;
}

void print_board(eval_caches_t* caches, position_t* pos, bool as_info) {
    const char* prefix = as_info ? "info string " : "";
    char fen[128];
    position_to_fen_str(pos, fen);
    print_out("%sfen: %s\n", prefix, fen);
    print_out("%shash: %" PRIx64 "\n", prefix, pos->hash);
    for (int rank = RANK_8; rank >= RANK_1; --rank) {
        char line[8 * 2 + 1];
        for (int file = FILE_A; file <= FILE_H; ++file) {
            const piece_t piece = pos->board[create_square(file, rank)];
            line[file * 2] = (piece >= 0 && piece < 16) ? piece_letters[piece] : '?';
            line[file * 2 + 1] = ' ';
        }
        line[16] = '\0';
        print_out("%s%s\n", prefix, line);
    }
    report_eval(caches, pos, prefix);
}

void flip_position(position_t* dst, const position_t* src) {
    clear_position(dst);
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* sq = src->pawns[c]; *sq != INVALID_SQUARE; ++sq)
            place_piece(dst, create_piece(c ^ 1, PAWN), flip_square(*sq));
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (const square_t* sq = src->pieces[c]; *sq != INVALID_SQUARE; ++sq)
            place_piece(dst, src->board[*sq] ^ 8, flip_square(*sq));
    dst->side_to_move = src->side_to_move ^ 1;
    if (src->ep_square != 0) dst->ep_square = flip_square(src->ep_square);
    // Each colour's two rights sit one bit apart: swap the colour bits.
    const uint8_t rights = src->castle_rights;
    dst->castle_rights = static_cast<uint8_t>(((rights & (WHITE_OO | WHITE_OOO)) << 1) |
                                              ((rights & (BLACK_OO | BLACK_OOO)) >> 1));
    dst->chess960 = src->chess960;
    for (color_t c = WHITE; c <= BLACK; ++c) {
        dst->king_home[c ^ 1] = src->king_home[c];
        dst->rook_home[c ^ 1][KING_SIDE] = src->rook_home[c][KING_SIDE];
        dst->rook_home[c ^ 1][QUEEN_SIDE] = src->rook_home[c][QUEEN_SIDE];
    }
    dst->fifty_move_counter = src->fifty_move_counter;
    dst->ply = src->ply;
    dst->start_move_number = src->start_move_number;
    set_hash(dst);
    // The check state too, so that the mirror is a consistent record for
    // whatever uses it next.
    dst->is_check = static_cast<uint8_t>(find_checks(dst));
}

void _check_eval_symmetry(eval_caches_t* caches, const position_t* pos, int32_t score) {
    static position_t flipped;
    static position_t original;
    flip_position(&flipped, pos);
    eval_data_t ed;
    if (full_eval(caches, &flipped, &ed) == score) return;
    copy_position(&original, pos);
    print_out("Asymmetric eval. Original:\n");
    print_board(caches, &original, false);
    print_out("Asymmetric eval. Flipped:\n");
    print_board(caches, &flipped, false);
    SKV_CHECK_MSG(0, "0");
}
