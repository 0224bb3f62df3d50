// Shared codes, small accessors and the fatal assertion used by every module.
#pragma once

#include <cstdint>

using square_t = int;
using piece_t = int;
using color_t = int;
using piece_type_t = int;
using move_t = uint32_t;
using hashkey_t = uint64_t;
using bitboard_t = uint64_t;

// A midgame and an endgame value, kept side by side through the evaluation.
struct score_t {
    int32_t midgame;
    int32_t endgame;
};

enum : color_t { WHITE = 0, BLACK = 1 };

enum : piece_t {
    EMPTY = 0,
    PAWN = 1,
    KNIGHT = 2,
    BISHOP = 3,
    ROOK = 4,
    QUEEN = 5,
    KING = 6,
    WP = 1,
    WN = 2,
    WB = 3,
    WR = 4,
    WQ = 5,
    WK = 6,
    BP = 9,
    BN = 10,
    BB = 11,
    BR = 12,
    BQ = 13,
    BK = 14,
    OUT_OF_BOUNDS = 16,
};

enum : square_t {
    A1 = 0x00,
    B1,
    C1,
    D1,
    E1,
    F1,
    G1,
    H1,
    A2 = 0x10,
    B2,
    C2,
    D2,
    E2,
    F2,
    G2,
    H2,
    A3 = 0x20,
    B3,
    C3,
    D3,
    E3,
    F3,
    G3,
    H3,
    A4 = 0x30,
    B4,
    C4,
    D4,
    E4,
    F4,
    G4,
    H4,
    A5 = 0x40,
    B5,
    C5,
    D5,
    E5,
    F5,
    G5,
    H5,
    A6 = 0x50,
    B6,
    C6,
    D6,
    E6,
    F6,
    G6,
    H6,
    A7 = 0x60,
    B7,
    C7,
    D7,
    E7,
    F7,
    G7,
    H7,
    A8 = 0x70,
    B8,
    C8,
    D8,
    E8,
    F8,
    G8,
    H8,
    INVALID_SQUARE = 0x4b,
};

enum : int { FILE_A, FILE_B, FILE_C, FILE_D, FILE_E, FILE_F, FILE_G, FILE_H };
enum : int { RANK_1, RANK_2, RANK_3, RANK_4, RANK_5, RANK_6, RANK_7, RANK_8 };

constexpr inline piece_t create_piece(color_t color, piece_type_t type) {
    return (color << 3) | type;
}
constexpr inline color_t piece_color(piece_t piece) { return piece >> 3; }
constexpr inline piece_type_t piece_type(piece_t piece) { return piece & 7; }
constexpr inline square_t create_square(int file, int rank) { return rank * 16 + file; }
constexpr inline int square_file(square_t sq) { return sq & 0x0f; }
constexpr inline int square_rank(square_t sq) { return sq >> 4; }
constexpr inline bool valid_board_index(int sq) { return (sq & ~0x77) == 0; }
constexpr inline int square_to_index(square_t sq) { return (sq + (sq & 7)) >> 1; }
constexpr inline square_t index_to_square(int index) { return index + (index & ~7); }
constexpr inline square_t flip_square(square_t sq) { return sq ^ 0x70; }
constexpr inline int abs_int(int x) { return x < 0 ? -x : x; }

// One step forward for each colour, and ranks seen from each colour's side.
constexpr int pawn_push[2] = {16, -16};
constexpr int relative_rank[2][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Letters of the piece codes, indexed by code.
constexpr const char piece_letters[] = ".PNBRQK  pnbrqk";

// Fatal assertion: names the expression, the module, the line and the function.
[[noreturn]] void assertion_failed(const char* expression, const char* file, unsigned line,
                                   const char* function);

#define SKV_CHECK(expr) ((expr) ? (void)0 : assertion_failed(#expr, __FILE__, __LINE__, __func__))
#define SKV_CHECK_MSG(expr, text) \
    ((expr) ? (void)0 : assertion_failed(text, __FILE__, __LINE__, __func__))

#ifdef SKELVORINE_ASSERTIONS
#define SKV_ASSERT(expr) SKV_CHECK(expr)
#define SKV_ASSERT_MSG(expr, text) SKV_CHECK_MSG(expr, text)
#else
#define SKV_ASSERT(expr) ((void)0)
#define SKV_ASSERT_MSG(expr, text) ((void)0)
#endif

// The warning channel for bad input from outside: "module:line: message" on the
// output and appended to the warning log.
void warn_at(const char* file, unsigned line, const char* message);
#define warn(message) warn_at(__FILE__, __LINE__, (message))

// The file name of a source path without its directories ("src/position.cpp"
// gives "position.cpp"), as printed in assertion and warning lines.
const char* source_basename(const char* path);
