// The piece values and the piece-square tables: the classic values that the
// exchange evaluation and the search's margins read, and the table of the
// evaluation's weights in use that the position's running sums add up.
#include "piece_values.h"

const int material_values[16] = {0, 85, 350, 350, 500, 1000, 20000, 0,
                                 0, 85, 350, 350, 500, 1000, 20000, 0};
const int eg_material_values[16] = {0, 115, 400, 400, 650, 1200, 20000, 0,
                                    0, 115, 400, 400, 650, 1200, 20000, 0};

int piece_square_values[2][16][128];

namespace {

const eval_params_t* piece_square_source = nullptr;

}  // namespace

// Fills both colours' rows (Black reads White's value on the square mirrored
// top to bottom) and adds the piece values, so that the position's running
// sums carry material and placement in one number per phase. A king is worth
// KING_VALUE in both phases: the two kings cancel.
void init_piece_values(const eval_params_t* params) {
    for (auto& phase : piece_square_values)
        for (auto& row : phase)
            for (int& value : row) value = 0;
    for (piece_type_t type = PAWN; type <= KING; ++type) {
        for (int index = 0; index < 64; ++index) {
            square_t sq = index_to_square(index);
            int row = 7 - square_rank(sq);
            int file = square_file(sq);
            for (int phase = 0; phase < 2; ++phase) {
                const int positional = params->piece_square[type - 1][phase][row][file];
                const int value = type == KING ? KING_VALUE : params->piece_value[phase][type - 1];
                piece_square_values[phase][create_piece(WHITE, type)][sq] = positional + value;
                piece_square_values[phase][create_piece(BLACK, type)][flip_square(sq)] =
                    positional + value;
            }
        }
    }
    piece_square_source = params;
}

const eval_params_t* piece_values_params() { return piece_square_source; }
