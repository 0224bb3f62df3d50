// Square masks for the pawn structure evaluation.
#include "bitboard.h"

// Derives per-square tables from constant rank and file masks. Those tables hold zeros until
// init_bitboards has run, so it must come before any lookup in them.
const bitboard_t rank_mask[8] = {
    0xffULL,         0xff00ULL,         0xff0000ULL,         0xff000000ULL,
    0xff00000000ULL, 0xff0000000000ULL, 0xff000000000000ULL, 0xff00000000000000ULL,
};

const bitboard_t file_mask[8] = {
    0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL, 0x0808080808080808ULL,
    0x1010101010101010ULL, 0x2020202020202020ULL, 0x4040404040404040ULL, 0x8080808080808080ULL,
};

// The edge files have one neighbour each, with no wrap round the board: file 0 gives only file 1.
const bitboard_t neighbor_file_mask[8] = {
    0x0202020202020202ULL, 0x0505050505050505ULL, 0x0a0a0a0a0a0a0a0aULL, 0x1414141414141414ULL,
    0x2828282828282828ULL, 0x5050505050505050ULL, 0xa0a0a0a0a0a0a0a0ULL, 0x4040404040404040ULL,
};

bitboard_t set_mask[64];
bitboard_t clear_mask[64];
bitboard_t in_front_mask[2][64];
bitboard_t passed_mask[2][64];
bitboard_t outpost_mask[2][64];

void init_bitboards() {
    for (int i = 0; i < 64; ++i) {
        int rank = i >> 3;
        int file = i & 7;
        set_mask[i] = 1ULL << i;
        clear_mask[i] = ~set_mask[i];
        bitboard_t ahead[2] = {0, 0};
        // The square's own rank is left out: square 28 (rank 3, file 4) gives WHITE ranks 4 to 7
        // and BLACK ranks 0 to 2.
        for (int r = rank + 1; r < 8; ++r) ahead[WHITE] |= rank_mask[r];
        for (int r = 0; r < rank; ++r) ahead[BLACK] |= rank_mask[r];
        for (color_t c = WHITE; c <= BLACK; ++c) {
            in_front_mask[c][i] = ahead[c] & file_mask[file];
            passed_mask[c][i] = ahead[c] & (file_mask[file] | neighbor_file_mask[file]);
            // Leaves out the square's own file, so this and in_front_mask are disjoint and
            // together make passed_mask.
            outpost_mask[c][i] = ahead[c] & neighbor_file_mask[file];
        }
    }
}
