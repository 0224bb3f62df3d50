// The evaluation's weights in one record: every number the evaluation adds or
// multiplies. The classic set is the evaluation as it was first designed; the
// default set (eval_params_default.cpp, a file the tuner writes) is the one
// the engine plays. Pairs indexed [2] are [0] midgame, [1] endgame; tables by
// relative rank count ranks from the own side; centipawns throughout.
#pragma once

#include <cstddef>
#include <string>

#include "common.h"
#include "settings.h"

// Every field is int or an array of int, so that the record reads as a flat
// list of weights (EVAL_PARAM_COUNT of them, in field order).
struct eval_params_t {
    // Material and placement, the running sums of the position.
    int piece_value[2][5];         // [phase][type - 1], pawn to queen (a king counts 20000)
    int piece_square[6][2][8][8];  // [type - 1][phase][row from rank 8 down][file], White's view
    int tempo[2];                  // for the side to move
    // The material table: pairs, imbalance and the scale of drawish material.
    int bishop_pair[2];        // two bishops or more
    int rook_pair[2];          // two rooks or more: the second is redundant
    int queen_pair[2];         // two queens or more
    int imbalance_pawn_pivot;  // own pawns above this count make minors gain, rooks lose
    int imbalance_knight;      // per knight and own pawn above the pivot (both phases)
    int imbalance_bishop;      // per bishop and own pawn above the pivot (both phases)
    int imbalance_rook;        // per rook and own pawn above the pivot (both phases)
    int imbalance_minor;       // per knight or bishop (both phases)
    int imbalance_heavy;       // per rook, twice per queen (both phases)
    int scale_lone_minor;      // no pawns and one minor piece
    int scale_two_knights;     // no pawns and two knights alone
    int scale_small_lead;      // no pawns, at most a minor piece ahead, at most two rooks
    int scale_bishop_pair;     // no pawns and two bishops alone
    int scale_no_heavy;        // no pawns and no rook or queen
    int scale_pawn_minor;      // one pawn and one minor (or two knights) against a piece
    int scale_pawn_no_lead;    // one pawn and no more pieces than the other side
    // Pawn structure, per pawn; the penalties are subtracted.
    int passed[2][8];            // [phase][relative rank]
    int candidate[2][8];         // [phase][relative rank]
    int isolated_open[2][8];     // [phase][file], no enemy pawn ahead on the file
    int isolated_closed[2][8];   // [phase][file], an enemy pawn ahead on the file
    int doubled[2][8];           // [phase][file], an own pawn behind it
    int backward[2][8];          // [phase][file]
    int connected_base[2];       // a pawn beside or diagonally behind another
    int connected_centre[8][8];  // midgame, added to the base, [relative rank][file]
    int pawn_island[2];          // per island of pawns beyond the first
    int kingside_storm[8][8];    // [relative rank][file], king castled on the other wing
    int queenside_storm[8][8];   // [relative rank][file], king castled on the other wing
    // Passed pawns with the kings and pieces, by relative rank.
    int unstoppable[8];               // the lone enemy king is too far (both phases)
    int king_distance[8];             // endgame, per step the enemy king is farther from the
                                      // square ahead than the own king
    int connected_passer[8];          // an own pawn beside or behind beside it (both phases)
    int connected_passer_endgame[8];  // endgame, on top of connected_passer
    int rook_behind_passer;           // own rook behind (enemy rook: the same subtracted), both
    int rook_behind_passer_endgame;   // endgame, on top of rook_behind_passer
    int free_path[8];                 // the push ahead loses nothing (both phases)
    // Piece activity.
    int knight_mobility[9];      // by squares reached (both phases)
    int bishop_mobility[16];     // by squares reached (both phases)
    int rook_mobility[2][16];    // [phase][squares reached]
    int queen_mobility_base[2];  // every queen
    int queen_mobility[2];       // per square a queen reaches
    int knight_outpost[8][8];    // [relative rank][file] (both phases)
    int bishop_outpost[8][8];    // [relative rank][file] (both phases)
    int rook_half_open[2];       // no own pawn on the rook's file
    int rook_open[2];            // and no enemy pawn either, on top
    int rook_seventh[2];         // on the seventh rank, the enemy king on its last
    int queen_seventh[2];        // on the seventh rank, the enemy king on its last
    // Patterns.
    int trapped_bishop;  // penalty, a bishop on a2 shut in by the pawn on b3 (both)
    int boxed_king[2];   // a king on its first rank walled in by its own pawns
    // King safety: shelter and attack (midgame only).
    int shield_piece[5];        // an own man in front of the king, pawn to queen
    int shield_square[8];       // by square: ahead, left, right, ahead left, ahead right,
                                // two ahead left, two ahead, two ahead right
    int shield_strong;          // a shield above this lets no extra attack count
    int king_attack_weight[4];  // a piece reaching the king's ring, knight to queen
    int king_attack_scale[16];  // x/1024, by attackers (two more behind a weak shield)
    // King, bishop and knight against a bare king (both phases).
    int kbnk_edge;    // per step of the weak king from the centre
    int kbnk_corner;  // per step nearer a corner of the bishop's colour
    int kbnk_kings;   // per step the kings are nearer
    // Terms the classic evaluation lacks, all 0 in the classic set. Threats,
    // from the attacking side's view; "defended" means attacked by a man of
    // its own colour, the attacks of every man counted through no other.
    int threat_by_pawn[2][4];   // [phase][type - 2]: an enemy knight..queen a pawn attacks
    int threat_by_minor[2][5];  // [phase][type - 1]: an enemy pawn..queen a knight or bishop
                                // attacks, when it is a rook or queen or undefended
    int threat_by_rook[2][5];   // [phase][type - 1]: the same for a rook, a queen or undefended
    int threat_by_king[2];      // an undefended enemy pawn..queen next to the king
    int hanging[2];             // an undefended enemy knight..queen under attack
    // Mobility, per square reached that an enemy pawn attacks: [phase][type - 2].
    int mobility_pawn_attacked[2][4];
    // King danger (both phases, from the attacking side's view): [phase][type - 2].
    int king_ring_attack[2][4];  // per square next to the enemy king a piece attacks
    int safe_check[2][4];        // a piece of the type can check from a square the enemy
                                 // does not attack and no own man holds
    // Passed pawns, by relative rank.
    int passer_own_king[8];      // endgame, per step from the own king to the square ahead
    int passer_unblocked[2][8];  // [phase]: no man on the way to promotion
    int passer_safe_path[2][8];  // [phase]: no enemy attack on the way to promotion
};

constexpr int EVAL_PARAM_COUNT = static_cast<int>(sizeof(eval_params_t) / sizeof(int));
static_assert(sizeof(eval_params_t) % sizeof(int) == 0, "the record holds ints only");

extern const eval_params_t CLASSIC_EVAL_PARAMS;
extern const eval_params_t DEFAULT_EVAL_PARAMS;

// The set an evaluation with these settings uses: the classic one with
// "Classic" on (the classic program, exactly), with a limited strength (whose
// levels were measured on it) and with "Classic Evaluation" on.
inline const eval_params_t* eval_params_for(const options_t& settings) {
    return settings.classic || settings.limit_strength || settings.classic_eval
               ? &CLASSIC_EVAL_PARAMS
               : &DEFAULT_EVAL_PARAMS;
}

// The flat view: weight `index` (0 <= index < EVAL_PARAM_COUNT) of the record.
int get_eval_param(const eval_params_t* params, int index);
void set_eval_param(eval_params_t* params, int index, int value);
// The weight's field and place, as "passed[0][4]".
std::string eval_param_name(int index);
// The flat index of a weight of `params`, from a reference to it.
inline int eval_param_index(const eval_params_t* params, const int& weight) {
    const std::ptrdiff_t bytes =
        reinterpret_cast<const char*>(&weight) - reinterpret_cast<const char*>(params);
    return static_cast<int>(bytes / static_cast<std::ptrdiff_t>(sizeof(int)));
}
// Whether two sets hold the same weights.
bool same_eval_params(const eval_params_t* a, const eval_params_t* b);
// Whether the list of fields behind the names covers the record in order.
bool _check_eval_param_fields();
