// Attack tables indexed by the difference of two 0x88 squares, and the attack
// queries built on them.
#pragma once

#include "common.h"
#include "position.h"

enum : int {
    WP_FLAG = 1,
    BP_FLAG = 2,
    N_FLAG = 4,
    B_FLAG = 8,
    R_FLAG = 16,
    Q_FLAG = 32,
    K_FLAG = 64,
};

struct attack_data_t {
    int possible_attackers;
    int relative_direction;
};

extern const int piece_slide_type[16];
extern const int piece_flags[16];
extern const int piece_deltas[16][16];

// The steps of the pieces as compile-time lists, in the order of piece_deltas
// (a king steps as a queen does): loops over them unroll with the steps as
// constants. The move lists follow this order.
constexpr int knight_steps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
constexpr int bishop_steps[4] = {-17, -15, 15, 17};
constexpr int rook_steps[4] = {-16, -1, 1, 16};
constexpr int queen_steps[8] = {-17, -16, -15, -1, 1, 15, 16, 17};

// Middle pointers into the 256-entry tables: attack_data[from - to] is entry
// 128 + from - to, so a signed square difference indexes them directly.
extern const attack_data_t* const attack_data;
extern const int* const distance_table;
extern const int* const near_attack_data;
// near_attack_deltas[piece][128 + from - target][slot], 255 ends each list.
extern int near_attack_deltas[16][256][4];

inline int distance(square_t a, square_t b) { return distance_table[a - b]; }

void init_attack_data();
bool is_square_attacked(const position_t* pos, square_t sq, color_t color);
int pin_direction(const position_t* pos, square_t from, square_t king_sq);

// The pieces of one side that shield its king from an enemy slider, with the
// step along each line toward the king (what pin_direction gives): found once
// per node, so that testing a move for a pin looks in a short list instead of
// walking the king's line again. A king has at most eight lines.
struct pin_set_t {
    int count;
    square_t squares[8];
    int directions[8];
};

void find_pins(const position_t* pos, color_t us, pin_set_t* pins);
// The pin_direction of the piece on `from`, looked up in the set.
inline int pinned_direction(const pin_set_t* pins, square_t from) {
    for (int i = 0; i < pins->count; ++i)
        if (pins->squares[i] == from) return pins->directions[i];
    return 0;
}
bool piece_attacks_near(const position_t* pos, square_t from, square_t target);
int find_checks(position_t* pos);
