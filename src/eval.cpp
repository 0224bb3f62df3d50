// The evaluation driver with its pattern and king-safety terms, the cheap
// evaluation, the draw test, the report and the mirror check.
#include "eval.h"

#include <bit>
#include <cinttypes>

#include "attack.h"
#include "eval_derived.h"
#include "eval_pieces.h"
#include "format.h"
#include "output.h"

namespace {

constexpr int PHASE_FULL = 24;
// A bare king, or a king and one minor piece, cannot win.
constexpr int CANNOT_WIN_MATERIAL = 20499;

constexpr int KING_ATTACK_SCALE_LAST = 15;

// The men in front of a king, weighted by how much each square shelters it;
// `value` holds the shield values of the king's colour by square and piece
// code (eval_derived_t::shield_value).
int shield_at(const position_t* pos, square_t k, color_t u, const int (*value)[17]) {
    const piece_t* board = pos->board;
    const int d = pawn_push[u];
    return value[0][board[k + d]] + value[1][board[k - 1]] + value[2][board[k + 1]] +
           value[3][board[k + d - 1]] + value[4][board[k + d + 1]] +
           value[5][board[k + 2 * d - 1]] + value[6][board[k + 2 * d]] +
           value[7][board[k + 2 * d + 1]];
}

// Half of the present shelter and half of the best one the king can still
// reach by castling. Always inlined, as king_attack and attacks_king_ring:
// with two callers (safety_score_of traced and not) the compiler leaves
// them out of line, a call and saved registers on most evaluations.
[[gnu::always_inline]] inline int king_shield(const position_t* pos, color_t u,
                                              const eval_derived_t& derived) {
    const int(*value)[17] = derived.shield_value[u];
    const int current = shield_at(pos, pos->pieces[u][0], u, value);
    int best = current > 0 ? current : 0;
    const square_t base = u == WHITE ? A1 : A8;
    if (pos->castle_rights & (WHITE_OO << u)) {
        const int castled = shield_at(pos, base + FILE_G, u, value);
        if (castled > best) best = castled;
    }
    if (pos->castle_rights & (WHITE_OOO << u)) {
        const int castled = shield_at(pos, base + FILE_C, u, value);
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
[[gnu::always_inline]] inline bool attacks_king_ring(const position_t* pos, square_t from,
                                                     square_t king) {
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
[[gnu::always_inline]] inline int king_attack(const position_t* pos, color_t u, int enemy_shield,
                                              const eval_params_t& p,
                                              const eval_derived_t& derived) {
    const square_t king = pos->pieces[u ^ 1][0];
    int sum = 0;
    int count = 0;
    for (const square_t* sq = pos->pieces[u] + 1; *sq != INVALID_SQUARE; ++sq) {
        if (attacks_king_ring(pos, *sq, king)) {
            sum += derived.king_attack_weight[pos->board[*sq]];
            ++count;
        }
    }
    int index = enemy_shield > p.shield_strong ? count : count + 2;
    // More attackers than the scale lists (only from FEN text) count as the most.
    if (index > KING_ATTACK_SCALE_LAST) index = KING_ATTACK_SCALE_LAST;
    return sum * p.king_attack_scale[index] / 1024;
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
template <bool TRACE>
int kbnk_drive(const position_t* pos, color_t strong, const eval_params_t& p,
               eval_tracer_t* tracer) {
    const square_t weak_king = pos->pieces[strong ^ 1][0];
    const square_t strong_king = pos->pieces[strong][0];
    square_t bishop = INVALID_SQUARE;
    for (const square_t* at = pos->pieces[strong] + 1; *at != INVALID_SQUARE; ++at)
        if (piece_type(pos->board[*at]) == BISHOP) bishop = *at;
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
    const int kings = 7 - distance(strong_king, weak_king);
    trace_weight<TRACE>(tracer, strong, p.kbnk_edge, from_centre, from_centre);
    trace_weight<TRACE>(tracer, strong, p.kbnk_corner, 7 - to_corner, 7 - to_corner);
    trace_weight<TRACE>(tracer, strong, p.kbnk_kings, kings, kings);
    return p.kbnk_edge * from_centre + p.kbnk_corner * (7 - to_corner) + p.kbnk_kings * kings;
}

// The material table's score, signed for the side to move, with what its
// endgame class adds.
template <bool TRACE>
score_t material_score(const position_t* pos, const material_data_t* md, const eval_params_t& p,
                       eval_tracer_t* tracer) {
    score_t score = md->score;
    if (md->eg_type == EG_KBNK) {
        const int drive = kbnk_drive<TRACE>(pos, md->strong_side, p, tracer);
        const int sign = md->strong_side == WHITE ? 1 : -1;
        score.midgame += sign * drive;
        score.endgame += sign * drive;
    }
    return signed_for(pos->side_to_move, score);
}

// Whether the position's piece-square sums, made from the process's table,
// and the process's derived tables belong to the weights `params`.
[[maybe_unused]] bool weights_match_table(const eval_params_t* params) {
    const eval_params_t* table = piece_values_params();
    return (params == table || same_eval_params(params, table)) && eval_derived_matches(params);
}

// A colour without pawns and with at most a minor piece beside its king.
bool cannot_win(const position_t* pos, color_t color) {
    return pos->num_pawns[color] == 0 && pos->material_eval[color] <= CANNOT_WIN_MATERIAL;
}

// The blend of the sums with the tempo by `phase` and the scale of the side
// ahead (scale_side for the side to move, scale_other for the opponent): the
// last steps of final_score but the cannot-win rule.
int blend_and_scale(int midgame, int endgame, int phase, int scale_side, int scale_other) {
    // Promotions can push the phase past the opening value; held there, the
    // blend stays between its two halves instead of weighting the endgame
    // negatively. Divisions truncate toward zero.
    if (phase > PHASE_FULL) phase = PHASE_FULL;
    const int blended = (midgame * phase + endgame * (PHASE_FULL - phase)) / PHASE_FULL;
    const int factor = blended > 0 ? scale_side : scale_other;
    return blended * factor / 1024;
}

// The cannot-win rule: a side that cannot win is not ahead.
int apply_cannot_win(int score, bool cannot_win_side, bool cannot_win_other) {
    if (cannot_win_side && score > 0) return 0;
    if (cannot_win_other && score < 0) return 0;
    return score;
}

// final_score, inlined into the evaluations; the material of a side is
// looked at only when the score favours it.
[[gnu::always_inline]] inline int32_t finish_score(const position_t* pos, const material_data_t* md,
                                                   score_t total, const eval_params_t* params) {
    const color_t side = pos->side_to_move;
    const color_t opp = side ^ 1;
    const int score =
        blend_and_scale(total.midgame + params->tempo[0], total.endgame + params->tempo[1],
                        md->phase, md->scale[side], md->scale[opp]);
    if (score > 0 && cannot_win(pos, side)) return 0;
    if (score < 0 && cannot_win(pos, opp)) return 0;
    return score;
}

}  // namespace

int32_t final_score(const position_t* pos, const material_data_t* md, score_t total,
                    const eval_params_t* params) {
    return finish_score(pos, md, total, params);
}

int32_t full_eval(eval_caches_t* caches, const position_t* pos, eval_data_t* ed) {
    const eval_params_t* params = caches->params;
    SKV_ASSERT(weights_match_table(params));
    const material_data_t* md = get_material_data(&caches->material, pos, params);
    ed->md = md;
    // A dead draw by material needs no other term.
    if (md->scale[WHITE] == 0 && md->scale[BLACK] == 0) return 0;

    score_t total = material_score<false>(pos, md, *params, nullptr);
    add_to(&total, psq_difference(pos));
    add_to(&total, pawn_score(&caches->pawns, pos, &ed->pd, params));
    add_to(&total, pattern_score(pos, params));
    add_to(&total, pieces_score(pos, ed->pd, params));
    add_to(&total, safety_score(pos, params));
    return finish_score(pos, md, total, params);
}

int32_t simple_eval(eval_caches_t* caches, const position_t* pos) {
    const eval_params_t* params = caches->params;
    SKV_ASSERT(weights_match_table(params));
    const material_data_t* md = get_material_data(&caches->material, pos, params);
    if (md->scale[WHITE] == 0 && md->scale[BLACK] == 0) return 0;
    score_t total = material_score<false>(pos, md, *params, nullptr);
    add_to(&total, psq_difference(pos));
    return finish_score(pos, md, total, params);
}

bool is_draw(const position_t* pos) {
    if (pos->fifty_move_counter > 100) return true;
    // The hundredth half-move may have given mate: then the game is not drawn.
    if (pos->fifty_move_counter == 100 && !is_check(pos)) return true;
    if (cannot_win(pos, WHITE) && cannot_win(pos, BLACK)) return true;
    return is_repetition(pos);
}

namespace {

template <bool TRACE>
score_t pattern_score_of(const position_t* pos, const eval_params_t& p, eval_tracer_t* tracer) {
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
        if (board[trap.bishop] == BB && board[trap.pawn] == WP) {
            value += p.trapped_bishop;
            trace_weight<TRACE>(tracer, BLACK, p.trapped_bishop, -1, -1);
        }
        if (board[flip_square(trap.bishop)] == WB && board[flip_square(trap.pawn)] == BP) {
            value -= p.trapped_bishop;
            trace_weight<TRACE>(tracer, WHITE, p.trapped_bishop, -1, -1);
        }
    }
    score_t score = {value, value};
    if (king_boxed_in(pos, WHITE)) {
        add_to(&score, {p.boxed_king[0], p.boxed_king[1]});
        trace_weight<TRACE>(tracer, WHITE, p.boxed_king[0], 1, 0);
        trace_weight<TRACE>(tracer, WHITE, p.boxed_king[1], 0, 1);
    }
    if (king_boxed_in(pos, BLACK)) {
        add_to(&score, {-p.boxed_king[0], -p.boxed_king[1]});
        trace_weight<TRACE>(tracer, BLACK, p.boxed_king[0], 1, 0);
        trace_weight<TRACE>(tracer, BLACK, p.boxed_king[1], 0, 1);
    }
    return signed_for(pos->side_to_move, score);
}

// Held fixed in a trace: the shield is half a maximum of weighted sums, the
// attack a product of weights.
template <bool TRACE>
score_t safety_score_of(const position_t* pos, const eval_params_t& p, eval_tracer_t* tracer) {
    const eval_derived_t& derived = derived_tables<TRACE>(tracer);
    int shield[2] = {0, 0};
    int attack[2] = {0, 0};
    // A king needs shelter only from a side with a queen, and only a side
    // with a queen can mount an attack worth counting.
    for (color_t u = WHITE; u <= BLACK; ++u)
        if (has_queen(pos, u ^ 1)) shield[u] = king_shield(pos, u, derived);
    for (color_t u = WHITE; u <= BLACK; ++u)
        if (has_queen(pos, u)) attack[u] = king_attack(pos, u, shield[u ^ 1], p, derived);
    for (color_t u = WHITE; u <= BLACK; ++u)
        trace_fixed<TRACE>(tracer, u, attack[u] + shield[u], 0);
    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    return {attack[x] + shield[x] - attack[y] - shield[y], 0};
}

}  // namespace

score_t pattern_score(const position_t* pos, const eval_params_t* params) {
    return pattern_score_of<false>(pos, *params, nullptr);
}

// Kept out of line: inlined into full_eval, it leaves the piece loops there
// too few registers, and an evaluation takes more instructions.
[[gnu::noinline]] score_t safety_score(const position_t* pos, const eval_params_t* params) {
    SKV_ASSERT(eval_derived_matches(params));
    return safety_score_of<false>(pos, *params, nullptr);
}

namespace {

// Material and placement counted man by man, as the position's sums add
// them, and their score with the tracer's weights (the position's sums may
// be of other ones).
score_t trace_piece_squares(const position_t* pos, eval_tracer_t* tracer) {
    const eval_params_t& p = *tracer->params;
    score_t sums[2] = {{0, 0}, {0, 0}};
    for (color_t c = WHITE; c <= BLACK; ++c) {
        for (const square_t* list : {pos->pieces[c], pos->pawns[c]}) {
            for (const square_t* sq = list; *sq != INVALID_SQUARE; ++sq) {
                const piece_type_t type = piece_type(pos->board[*sq]);
                const square_t white_sq = c == WHITE ? *sq : flip_square(*sq);
                const int row = 7 - square_rank(white_sq);
                const int file = square_file(white_sq);
                tracer->add(c, p.piece_square[type - 1][0][row][file], 1, 0);
                tracer->add(c, p.piece_square[type - 1][1][row][file], 0, 1);
                sums[c].midgame += p.piece_square[type - 1][0][row][file];
                sums[c].endgame += p.piece_square[type - 1][1][row][file];
                if (type == KING) {
                    tracer->add_fixed(c, KING_VALUE, KING_VALUE);
                    sums[c].midgame += KING_VALUE;
                    sums[c].endgame += KING_VALUE;
                } else {
                    tracer->add(c, p.piece_value[0][type - 1], 1, 0);
                    tracer->add(c, p.piece_value[1][type - 1], 0, 1);
                    sums[c].midgame += p.piece_value[0][type - 1];
                    sums[c].endgame += p.piece_value[1][type - 1];
                }
            }
        }
    }
    const color_t x = pos->side_to_move;
    return {sums[x].midgame - sums[x ^ 1].midgame, sums[x].endgame - sums[x ^ 1].endgame};
}

}  // namespace

bool trace_eval(const position_t* pos, const eval_params_t* params, eval_trace_t* trace) {
    eval_tracer_t tracer(params);
    material_data_t md;
    compute_material_data<true>(&md, pos, *params, &tracer);
    pawn_data_t pd;
    const color_t x = pos->side_to_move;
    const color_t y = x ^ 1;
    score_t total = material_score<true>(pos, &md, *params, &tracer);
    add_to(&total, trace_piece_squares(pos, &tracer));
    add_to(&total, trace_pawn_score(&pd, pos, &tracer));
    add_to(&total, pattern_score_of<true>(pos, *params, &tracer));
    add_to(&total, trace_pieces_score(pos, &pd, &tracer));
    add_to(&total, safety_score_of<true>(pos, *params, &tracer));
    tracer.add(x, params->tempo[0], 1, 0);
    tracer.add(x, params->tempo[1], 0, 1);

    trace->terms.clear();
    for (int index = 0; index < EVAL_PARAM_COUNT; ++index) {
        const size_t own = static_cast<size_t>((x * EVAL_PARAM_COUNT + index) * 2);
        const size_t other = static_cast<size_t>((y * EVAL_PARAM_COUNT + index) * 2);
        const int midgame = tracer.counts[own] - tracer.counts[other];
        const int endgame = tracer.counts[own + 1] - tracer.counts[other + 1];
        if (midgame != 0 || endgame != 0) trace->terms.push_back({index, midgame, endgame});
    }
    trace->midgame_offset = tracer.fixed[x].midgame - tracer.fixed[y].midgame;
    trace->endgame_offset = tracer.fixed[x].endgame - tracer.fixed[y].endgame;
    trace->phase = md.phase < PHASE_FULL ? md.phase : PHASE_FULL;
    trace->scale[0] = md.scale[x];
    trace->scale[1] = md.scale[y];
    trace->cannot_win_own = cannot_win(pos, x);
    trace->cannot_win_other = cannot_win(pos, y);
    // As full_eval: a dead draw is 0 whatever the terms (the scales are 0).
    trace->eval = md.scale[WHITE] == 0 && md.scale[BLACK] == 0
                      ? 0
                      : apply_cannot_win(blend_and_scale(total.midgame + params->tempo[0],
                                                         total.endgame + params->tempo[1], md.phase,
                                                         md.scale[x], md.scale[y]),
                                         trace->cannot_win_own, trace->cannot_win_other);
    return true;
}

int score_from_trace(const eval_trace_t* trace, const eval_params_t* params) {
    int midgame = trace->midgame_offset;
    int endgame = trace->endgame_offset;
    for (const eval_trace_term_t& term : trace->terms) {
        const int weight = get_eval_param(params, term.index);
        midgame += weight * term.midgame;
        endgame += weight * term.endgame;
    }
    return apply_cannot_win(
        blend_and_scale(midgame, endgame, trace->phase, trace->scale[0], trace->scale[1]),
        trace->cannot_win_own, trace->cannot_win_other);
}

int32_t report_eval(eval_caches_t* caches, const position_t* pos, const char* prefix) {
    const eval_params_t* params = caches->params;
    const material_data_t* md = get_material_data(&caches->material, pos, params);
    print_out("%sscale\t\t(%5d, %5d)\n", prefix, md->scale[WHITE], md->scale[BLACK]);
    score_t total = material_score<false>(pos, md, *params, nullptr);
    print_out("%smd_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, psq_difference(pos));
    print_out("%spsq_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    const pawn_data_t* pd = nullptr;
    add_to(&total, pawn_score(&caches->pawns, pos, &pd, params));
    print_out("%spawn_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, pattern_score(pos, params));
    print_out("%spattern_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, pieces_score(pos, pd, params));
    print_out("%spieces_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    add_to(&total, safety_score(pos, params));
    print_out("%ssafety_score\t(%5d, %5d)\n", prefix, total.midgame, total.endgame);
    const int32_t score = final_score(pos, md, total, params);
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
