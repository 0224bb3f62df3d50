// The tables worked out from the evaluation's weights.
#include "eval_derived.h"

// A record of weights is expanded here into lookup tables, so that an evaluation reads a finished
// product or sum. init_eval_derived fills this process-wide copy and remembers which record it
// came from; eval_derived_matches uses that to tell whether a refill is needed. make_eval_derived
// writes only the tables it is handed.
eval_derived_t eval_derived;

namespace {

// A pointer, not a copy: the record must stay alive and unchanged, since a match by address
// compares no weights.
const eval_params_t* derived_source = nullptr;

// One pawn's share of a storm: more when enemy pawns ahead beside it give
// it a lever, and more again when its own file ahead is free of them.
int storm_value(int entry, bool lever, bool open_file) {
    // Each step truncates and the increases compound: an entry of 4 gives 6, then 9 with a lever,
    // then 13 with an open file too; -10 gives -15, -22, -33.
    int value = entry * 3 / 2;
    if (value != 0) {
        if (lever) value += value / 2;
        if (open_file) value += value / 2;
    }
    return value;
}

}  // namespace

void make_eval_derived(const eval_params_t* params, eval_derived_t* derived) {
    for (int kind = 0; kind < 4; ++kind)
        for (int r = 0; r < 8; ++r)
            for (int file = 0; file < 8; ++file) {
                const bool lever = (kind & 2) != 0;
                const bool open_file = (kind & 1) != 0;
                derived->storm_share[kind][r][file][0] =
                    storm_value(params->kingside_storm[r][file], lever, open_file);
                derived->storm_share[kind][r][file][1] =
                    storm_value(params->queenside_storm[r][file], lever, open_file);
            }
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (int slot = 0; slot < 8; ++slot) {
            int* value = derived->shield_value[c][slot];
            // The loop below writes only c's own pawns to queens, so the other codes must be
            // zeroed first.
            for (int piece = 0; piece < 17; ++piece) value[piece] = 0;
            for (piece_type_t type = PAWN; type <= QUEEN; ++type)
                value[create_piece(c, type)] =
                    params->shield_square[slot] * params->shield_piece[type - 1];
        }
    for (int& weight : derived->king_attack_weight) weight = 0;
    for (color_t c = WHITE; c <= BLACK; ++c)
        for (piece_type_t type = KNIGHT; type <= QUEEN; ++type)
            derived->king_attack_weight[create_piece(c, type)] =
                params->king_attack_weight[type - KNIGHT];
    for (int phase = 0; phase < 2; ++phase)
        for (int count = 0; count < QUEEN_MOBILITY_COUNTS; ++count)
            derived->queen_mobility[phase][count] =
                params->queen_mobility_base[phase] + params->queen_mobility[phase] * count;
}

void init_eval_derived(const eval_params_t* params) {
    make_eval_derived(params, &eval_derived);
    derived_source = params;
}

const eval_params_t* eval_derived_params() { return derived_source; }

bool eval_derived_matches(const eval_params_t* params) {
    // The null test keeps same_eval_params from reading through a null pointer before the first
    // fill.
    return params == derived_source ||
           (derived_source != nullptr && same_eval_params(params, derived_source));
}
