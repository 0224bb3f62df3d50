// The classic evaluation weights, and the flat view of the record by index
// that the tuner reads and writes.
#include "eval_params.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

// clang-format off
const eval_params_t CLASSIC_EVAL_PARAMS = {
    .piece_value = {{85, 350, 350, 500, 1000}, {115, 400, 400, 650, 1200}},
    .piece_square = {
        {
            {{0, 0, 0, 0, 0, 0, 0, 0},
             {-10, 2, 8, 15, 15, 8, 2, -10},
             {-11, 1, 7, 13, 13, 7, 1, -11},
             {-12, 0, 5, 12, 12, 5, 0, -12},
             {-14, -2, 3, 10, 10, 3, -2, -14},
             {-15, -4, 2, 9, 9, 2, -4, -15},
             {-16, -5, 1, 8, 8, 1, -5, -16},
             {0, 0, 0, 0, 0, 0, 0, 0}},
            {{0, 0, 0, 0, 0, 0, 0, 0},
             {6, 4, 2, 0, 0, 2, 4, 6},
             {4, 2, 0, -2, -2, 0, 2, 4},
             {3, 1, -1, -3, -3, -1, 1, 3},
             {2, 0, -2, -4, -4, -2, 0, 2},
             {1, -1, -3, -5, -5, -3, -1, 1},
             {1, -1, -3, -5, -5, -3, -1, 1},
             {0, 0, 0, 0, 0, 0, 0, 0}},
        },
        {
            {{-32, -16, -5, 0, 0, -5, -16, -32},
             {-11, 6, 17, 21, 21, 17, 6, -11},
             {-1, 15, 26, 30, 30, 26, 15, -1},
             {0, 17, 28, 32, 32, 28, 17, 0},
             {-6, 11, 22, 26, 26, 22, 11, -6},
             {-15, 1, 13, 17, 17, 13, 1, -15},
             {-31, -15, -4, 1, 1, -4, -15, -31},
             {-83, -37, -26, -22, -22, -26, -37, -83}},
            {{-12, -7, -2, 1, 1, -2, -7, -12},
             {-5, 2, 6, 8, 8, 6, 2, -5},
             {0, 6, 11, 13, 13, 11, 6, 0},
             {-1, 4, 9, 13, 13, 9, 4, -1},
             {-3, 2, 7, 11, 11, 7, 2, -3},
             {-7, -1, 4, 6, 6, 4, -1, -7},
             {-12, -5, -1, 1, 1, -1, -5, -12},
             {-19, -14, -9, -6, -6, -9, -14, -19}},
        },
        {
            {{-1, -3, -6, -8, -8, -6, -3, -1},
             {-3, 4, 1, -1, -1, 1, 4, -3},
             {-6, 1, 8, 7, 7, 8, 1, -6},
             {-8, -1, 7, 16, 16, 7, -1, -8},
             {-8, -1, 7, 16, 16, 7, -1, -8},
             {-6, 1, 8, 7, 7, 8, 1, -6},
             {-3, 4, 1, -1, -1, 1, 4, -3},
             {-6, -8, -11, -13, -13, -11, -8, -6}},
            {{0, -1, -2, -2, -2, -2, -1, 0},
             {-1, 1, 0, 0, 0, 0, 1, -1},
             {-2, 0, 3, 2, 2, 3, 0, -2},
             {-2, 0, 2, 5, 5, 2, 0, -2},
             {-2, 0, 2, 5, 5, 2, 0, -2},
             {-2, 0, 3, 2, 2, 3, 0, -2},
             {-1, 1, 0, 0, 0, 0, 1, -1},
             {0, -1, -2, -2, -2, -2, -1, 0}},
        },
        {
            {{-7, -3, 1, 5, 5, 1, -3, -7},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6},
             {-6, -2, 2, 6, 6, 2, -2, -6}},
            {{-2, -2, -2, -2, -2, -2, -2, -2},
             {1, 1, 1, 1, 1, 1, 1, 1},
             {1, 1, 1, 1, 1, 1, 1, 1},
             {1, 1, 1, 1, 1, 1, 1, 1},
             {0, 0, 0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0, 0}},
        },
        {
            {{-11, -7, -4, -2, -2, -4, -7, -11},
             {-7, -1, 2, 4, 4, 2, -1, -7},
             {-4, 2, 6, 7, 7, 6, 2, -4},
             {-2, 4, 7, 10, 10, 7, 4, -2},
             {-2, 4, 7, 10, 10, 7, 4, -2},
             {-4, 2, 6, 7, 7, 6, 2, -4},
             {-7, -1, 2, 4, 4, 2, -1, -7},
             {-16, -12, -9, -7, -7, -9, -12, -16}},
            {{-11, -6, -4, -3, -3, -4, -6, -11},
             {-6, -1, 1, 2, 2, 1, -1, -6},
             {-4, 1, 4, 6, 6, 4, 1, -4},
             {-3, 2, 6, 9, 9, 6, 2, -3},
             {-3, 2, 6, 9, 9, 6, 2, -3},
             {-4, 1, 4, 6, 6, 4, 1, -4},
             {-6, -1, 1, 2, 2, 1, -1, -6},
             {-11, -6, -4, -3, -3, -4, -6, -11}},
        },
        {
            {{-8, -3, -33, -52, -52, -33, -3, -8},
             {2, 8, -22, -42, -42, -22, 8, 2},
             {12, 18, -12, -32, -32, -12, 18, 12},
             {17, 23, -7, -27, -27, -7, 23, 17},
             {22, 28, -2, -22, -22, -2, 28, 22},
             {25, 31, 1, -19, -19, 1, 31, 25},
             {28, 33, 4, -16, -16, 4, 33, 28},
             {31, 36, 6, -14, -14, 6, 36, 31}},
            {{-42, -19, -3, 3, 3, -3, -19, -42},
             {-24, 1, 13, 19, 19, 13, 1, -24},
             {-13, 8, 23, 29, 29, 23, 8, -13},
             {-7, 14, 29, 38, 38, 29, 14, -7},
             {-12, 9, 24, 33, 33, 24, 9, -12},
             {-18, 3, 18, 24, 24, 18, 3, -18},
             {-29, -4, 8, 14, 14, 8, -4, -29},
             {-62, -39, -23, -17, -17, -23, -39, -62}},
        },
    },
    .tempo = {9, 2},
    .bishop_pair = {30, 45},
    .rook_pair = {-12, -17},
    .queen_pair = {-8, -12},
    .imbalance_pawn_pivot = 4,
    .imbalance_knight = 3,
    .imbalance_bishop = 2,
    .imbalance_rook = -3,
    .imbalance_minor = -10,
    .imbalance_heavy = -10,
    .scale_lone_minor = 0,
    .scale_two_knights = 32,
    .scale_small_lead = 128,
    .scale_bishop_pair = 768,
    .scale_no_heavy = 512,
    .scale_pawn_minor = 256,
    .scale_pawn_no_lead = 512,
    .passed = {{0, 5, 10, 20, 60, 120, 200, 0}, {0, 10, 20, 25, 75, 135, 225, 0}},
    .candidate = {{0, 5, 5, 10, 20, 30, 0, 0}, {0, 5, 10, 15, 30, 45, 0, 0}},
    .isolated_open = {{14, 14, 15, 16, 16, 15, 14, 14}, {16, 17, 18, 20, 20, 18, 17, 16}},
    .isolated_closed = {{6, 6, 6, 8, 8, 6, 6, 6}, {8, 8, 8, 8, 8, 8, 8, 8}},
    .doubled = {{5, 5, 5, 6, 6, 5, 5, 5}, {6, 7, 8, 8, 8, 8, 7, 6}},
    .backward = {{6, 6, 6, 8, 8, 6, 6, 6}, {8, 9, 9, 10, 10, 9, 9, 8}},
    .connected_base = {5, 5},
    .connected_centre = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 1, 1, 1, 0, 0},
        {0, 0, 2, 4, 4, 2, 0, 0},
        {0, 0, 2, 4, 4, 2, 0, 0},
        {0, 0, 1, 2, 2, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    .pawn_island = {2, 4},
    .kingside_storm = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, -10, -10, -10},
        {0, 0, 0, 0, 0, -8, -8, -8},
        {0, 0, 0, 0, 0, 4, 4, 4},
        {0, 0, 0, 0, 0, 8, 8, 8},
        {0, 0, 0, 0, 0, 12, 12, 12},
        {0, 0, 0, 0, 0, 14, 16, 14},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    .queenside_storm = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {-10, -10, -10, -5, 0, 0, 0, 0},
        {-8, -8, -8, -4, 0, 0, 0, 0},
        {4, 4, 4, 2, 0, 0, 0, 0},
        {8, 8, 8, 4, 0, 0, 0, 0},
        {12, 12, 12, 6, 0, 0, 0, 0},
        {14, 16, 14, 8, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    .unstoppable = {0, 500, 525, 550, 575, 600, 650, 0},
    .king_distance = {0, 0, 5, 10, 15, 20, 25, 0},
    .connected_passer = {0, 0, 1, 2, 5, 15, 20, 0},
    .connected_passer_endgame = {0, 0, 2, 5, 15, 40, 60, 0},
    .rook_behind_passer = 5,
    .rook_behind_passer_endgame = 15,
    .free_path = {0, 20, 25, 30, 35, 40, 80, 0},
    .knight_mobility = {-8, -4, 0, 4, 8, 12, 16, 18, 20},
    .bishop_mobility = {-15, -10, -5, 0, 5, 10, 15, 20, 25, 30, 35, 40, 40, 40, 40, 40},
    .rook_mobility = {{-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
                      {-10, -6, -2, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50}},
    .queen_mobility_base = {-20, -20},
    .queen_mobility = {1, 2},
    .knight_outpost = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 1, 4, 4, 1, 0, 0},
        {0, 2, 4, 5, 5, 4, 2, 0},
        {0, 3, 6, 9, 9, 6, 3, 0},
        {0, 1, 3, 4, 4, 3, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    .bishop_outpost = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {1, 2, 2, 2, 2, 2, 1, 0},
        {3, 5, 6, 6, 6, 5, 3, 0},
        {3, 5, 6, 6, 6, 5, 3, 0},
        {1, 2, 2, 2, 2, 2, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    .rook_half_open = {10, 10},
    .rook_open = {20, 10},
    .rook_seventh = {20, 40},
    .queen_seventh = {10, 20},
    .trapped_bishop = 150,
    .boxed_king = {-10, -20},
    .shield_piece = {8, 2, 4, 1, 1},
    .shield_square = {6, 2, 2, 4, 4, 1, 2, 1},
    .shield_strong = 28,
    .king_attack_weight = {16, 16, 32, 64},
    .king_attack_scale = {0, 0, 640, 800, 1120, 1200, 1280, 1280, 1344, 1344, 1408, 1408, 1472,
                          1472, 1536, 1536},
    .kbnk_edge = 10,
    .kbnk_corner = 40,
    .kbnk_kings = 20,
    .threat_by_pawn = {{0, 0, 0, 0}, {0, 0, 0, 0}},
    .threat_by_minor = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    .threat_by_rook = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    .threat_by_king = {0, 0},
    .hanging = {0, 0},
    .mobility_pawn_attacked = {{0, 0, 0, 0}, {0, 0, 0, 0}},
    .king_ring_attack = {{0, 0, 0, 0}, {0, 0, 0, 0}},
    .safe_check = {{0, 0, 0, 0}, {0, 0, 0, 0}},
    .passer_own_king = {0, 0, 0, 0, 0, 0, 0, 0},
    .passer_unblocked = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    .passer_safe_path = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

namespace {

// One field of the record: its name, where it starts and the lengths of its
// dimensions (1 for the dimensions it lacks).
struct eval_param_field_t {
    const char* name;
    // Counted in ints, not bytes, and the same numbering get_eval_param and set_eval_param use.
    // With piece_value holding 2 * 5 weights from index 0, piece_square starts at 10.
    int first;  // flat index of its first weight
    // Says how many entries of extent carry a length; loops over the dimensions stop here.
    int rank;   // number of dimensions, 0 for a plain int
    // Outermost dimension first, as in the declaration. The deepest field is piece_square with
    // four dimensions; a field with a fifth would need a longer array here and another extent in
    // describe_field, because the loops over rank would otherwise run past the end.
    int extent[4];
};

// T is the member's declared type with its array dimensions, so the shape is taken from the record
// at compile time and follows a changed array length without an edit here. The name and the offset
// are passed in because the type does not carry them.
template <typename T>
constexpr eval_param_field_t describe_field(const char* name, std::size_t offset) {
    // offsetof counts bytes and the flat index counts ints, so with 4-byte ints an offset of 40
    // becomes index 10. std::extent_v gives 0 for a dimension the type lacks: an int[2][8] has
    // rank 2 and extents {2, 8, 0, 0}, a plain int rank 0 and four zeros.
    return {name,
            static_cast<int>(offset / sizeof(int)),
            static_cast<int>(std::rank_v<T>),
            {static_cast<int>(std::extent_v<T, 0>), static_cast<int>(std::extent_v<T, 1>),
             static_cast<int>(std::extent_v<T, 2>), static_cast<int>(std::extent_v<T, 3>)}};
}

// Name, shape and offset all come from the one token, so they cannot disagree with each other.
// decltype keeps the array type, which an ordinary by-value argument would lose by decaying to a
// pointer. A member added to the record needs its own line in the table below, at the same place
// in the order.
#define SKV_EVAL_FIELD(name) \
    describe_field<decltype(eval_params_t::name)>(#name, offsetof(eval_params_t, name))

// Every field, in the order of the record.
const eval_param_field_t eval_param_fields[] = {
    SKV_EVAL_FIELD(piece_value),
    SKV_EVAL_FIELD(piece_square),
    SKV_EVAL_FIELD(tempo),
    SKV_EVAL_FIELD(bishop_pair),
    SKV_EVAL_FIELD(rook_pair),
    SKV_EVAL_FIELD(queen_pair),
    SKV_EVAL_FIELD(imbalance_pawn_pivot),
    SKV_EVAL_FIELD(imbalance_knight),
    SKV_EVAL_FIELD(imbalance_bishop),
    SKV_EVAL_FIELD(imbalance_rook),
    SKV_EVAL_FIELD(imbalance_minor),
    SKV_EVAL_FIELD(imbalance_heavy),
    SKV_EVAL_FIELD(scale_lone_minor),
    SKV_EVAL_FIELD(scale_two_knights),
    SKV_EVAL_FIELD(scale_small_lead),
    SKV_EVAL_FIELD(scale_bishop_pair),
    SKV_EVAL_FIELD(scale_no_heavy),
    SKV_EVAL_FIELD(scale_pawn_minor),
    SKV_EVAL_FIELD(scale_pawn_no_lead),
    SKV_EVAL_FIELD(passed),
    SKV_EVAL_FIELD(candidate),
    SKV_EVAL_FIELD(isolated_open),
    SKV_EVAL_FIELD(isolated_closed),
    SKV_EVAL_FIELD(doubled),
    SKV_EVAL_FIELD(backward),
    SKV_EVAL_FIELD(connected_base),
    SKV_EVAL_FIELD(connected_centre),
    SKV_EVAL_FIELD(pawn_island),
    SKV_EVAL_FIELD(kingside_storm),
    SKV_EVAL_FIELD(queenside_storm),
    SKV_EVAL_FIELD(unstoppable),
    SKV_EVAL_FIELD(king_distance),
    SKV_EVAL_FIELD(connected_passer),
    SKV_EVAL_FIELD(connected_passer_endgame),
    SKV_EVAL_FIELD(rook_behind_passer),
    SKV_EVAL_FIELD(rook_behind_passer_endgame),
    SKV_EVAL_FIELD(free_path),
    SKV_EVAL_FIELD(knight_mobility),
    SKV_EVAL_FIELD(bishop_mobility),
    SKV_EVAL_FIELD(rook_mobility),
    SKV_EVAL_FIELD(queen_mobility_base),
    SKV_EVAL_FIELD(queen_mobility),
    SKV_EVAL_FIELD(knight_outpost),
    SKV_EVAL_FIELD(bishop_outpost),
    SKV_EVAL_FIELD(rook_half_open),
    SKV_EVAL_FIELD(rook_open),
    SKV_EVAL_FIELD(rook_seventh),
    SKV_EVAL_FIELD(queen_seventh),
    SKV_EVAL_FIELD(trapped_bishop),
    SKV_EVAL_FIELD(boxed_king),
    SKV_EVAL_FIELD(shield_piece),
    SKV_EVAL_FIELD(shield_square),
    SKV_EVAL_FIELD(shield_strong),
    SKV_EVAL_FIELD(king_attack_weight),
    SKV_EVAL_FIELD(king_attack_scale),
    SKV_EVAL_FIELD(kbnk_edge),
    SKV_EVAL_FIELD(kbnk_corner),
    SKV_EVAL_FIELD(kbnk_kings),
    SKV_EVAL_FIELD(threat_by_pawn),
    SKV_EVAL_FIELD(threat_by_minor),
    SKV_EVAL_FIELD(threat_by_rook),
    SKV_EVAL_FIELD(threat_by_king),
    SKV_EVAL_FIELD(hanging),
    SKV_EVAL_FIELD(mobility_pawn_attacked),
    SKV_EVAL_FIELD(king_ring_attack),
    SKV_EVAL_FIELD(safe_check),
    SKV_EVAL_FIELD(passer_own_king),
    SKV_EVAL_FIELD(passer_unblocked),
    SKV_EVAL_FIELD(passer_safe_path),
};

#undef SKV_EVAL_FIELD

// Taken from the table itself, so the backward scan in eval_param_name starts at the true last
// field after one is added.
constexpr int FIELD_COUNT =
    static_cast<int>(sizeof(eval_param_fields) / sizeof(eval_param_fields[0]));

// The number of weights in a field, the product of its extents: 16 for a [2][8] field. Both the
// naming of an index and the check of the table depend on it.
int field_size(const eval_param_field_t& field) {
    // Starting from 1 makes a plain int, for which the loop does not run, count as one weight.
    int size = 1;
    // Bounded by rank rather than by the four places of extent: an unused place holds 0 and would
    // turn the whole product into 0.
    for (int d = 0; d < field.rank; ++d) size *= field.extent[d];
    return size;
}

}  // namespace

// Sees the record as one run of ints, whatever field the index falls in, so a loop from 0 to
// EVAL_PARAM_COUNT - 1 visits each weight once. eval_param_name gives the field and subscripts for
// the same index.
int get_eval_param(const eval_params_t* params, int index) {
    // The copy below has no bounds of its own; an index outside this range would read memory
    // beyond the record.
    SKV_ASSERT(index >= 0 && index < EVAL_PARAM_COUNT);
    int value;
    // Copying bytes avoids walking an int pointer from one member array into the next, which the
    // language leaves undefined even when the members are adjacent. Because the pointer is to
    // char, the index must be scaled by hand: with 4-byte ints, index 10 lies 40 bytes in.
    std::memcpy(&value, reinterpret_cast<const char*>(params) + index * sizeof(int), sizeof(int));
    return value;
}

// Changes the record and nothing else: tables and cached scores already worked out from it keep
// their old values. eval_derived_matches accepts the same address without comparing weights, so a
// record that eval_derived was filled from is not to be altered in place; write to another copy
// and make that one current.
void set_eval_param(eval_params_t* params, int index, int value) {
    // An index outside this range would overwrite whatever lies beside the record.
    SKV_ASSERT(index >= 0 && index < EVAL_PARAM_COUNT);
    // The same scaling as in get_eval_param, so that reading the index back gives the value just
    // written.
    std::memcpy(reinterpret_cast<char*>(params) + index * sizeof(int), &value, sizeof(int));
}

// Turns a flat index into the field's name with its subscripts. With piece_value as [2][5] at
// index 0, index 7 becomes piece_value[1][2]; a plain int gets its bare name. The index must be
// below EVAL_PARAM_COUNT, as the upper end is not tested here.
std::string eval_param_name(int index) {
    // Going backwards, the first field that does not start beyond the index is the one that holds
    // it; going forwards, the same test would stop at the first field for every valid index. This
    // needs the table sorted by first and without gaps, which _check_eval_param_fields verifies.
    for (int f = FIELD_COUNT - 1; f >= 0; --f) {
        const eval_param_field_t& field = eval_param_fields[f];
        // Testing the start is enough: the fields after this one have already been ruled out, so
        // the index cannot lie past this field's end unless it lies past the record.
        if (index < field.first) continue;
        std::string name = field.name;
        // The position inside the field, in the row order of C arrays: the last subscript moves
        // fastest.
        int rest = index - field.first;
        // The number of weights that one step of the current subscript skips. It begins as the
        // whole field and shrinks by one extent per dimension.
        int stride = field_size(field);
        // For extents {6, 2, 8, 8} and rest 200: stride 768 / 6 = 128 gives [1] and leaves 72;
        // stride 64 gives [1] and leaves 8; stride 8 gives [1] and leaves 0; stride 1 gives [0].
        // The suffix is [1][1][1][0].
        for (int d = 0; d < field.rank; ++d) {
            // Must come before the subscript is worked out, since the stride still covers the
            // whole enclosing row. The division is exact because the extent is a factor of the
            // field's size, and the last dimension ends at stride 1.
            stride /= field.extent[d];
            // Leaves 13 characters for the number besides the brackets and the terminator; a
            // 32-bit int needs at most 11, sign included.
            char place[16];
            std::snprintf(place, sizeof place, "[%d]", rest / stride);
            name += place;
            // Drops the rows already counted by this subscript, so the next dimension sees only
            // the position within its own row.
            rest %= stride;
        }
        return name;
    }
    // With the first field starting at index 0, only a negative index gets here.
    return "?";
}

// Equality by content, so two separate copies of the same weights count as the same.
// eval_derived_matches relies on this to accept another record without a refill. Neither pointer
// may be null.
bool same_eval_params(const eval_params_t* a, const eval_params_t* b) {
    // Comparing bytes equals comparing weights only while the record is plain ints without
    // padding. Padding bytes could differ between records whose weights agree, and a pointer
    // member would be compared by address.
    return std::memcmp(a, b, sizeof(eval_params_t)) == 0;
}

// The fields follow one another without a gap and cover the record.
bool _check_eval_param_fields() {
    // The flat index at which the next field has to start, which is the sum of the sizes so far.
    int next = 0;
    for (const eval_param_field_t& field : eval_param_fields) {
        // Catches a field left out, listed twice or out of order. If tempo were missing, 778 would
        // be expected after piece_square (10 + 768), but bishop_pair starts at 780.
        if (field.first != next) return false;
        next += field_size(field);
    }
    // A field missing from the end of the table has no successor to expose it in the loop; it
    // shows only as a total short of the record.
    return next == EVAL_PARAM_COUNT;
}
