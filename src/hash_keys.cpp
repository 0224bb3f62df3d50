// Zobrist key tables. The keys come from the platform's random() after
// srandom(1), so every build of the program draws the same keys.
#include "hash_keys.h"

#include <cstdlib>

hashkey_t piece_random[2][7][64];
hashkey_t enpassant_random[64];
hashkey_t castle_random[2][4];

// Four 31-bit draws combined with OR: the fields overlap, as the book keys of
// earlier versions expect.
hashkey_t random_64() {
    hashkey_t r1 = static_cast<hashkey_t>(random());
    hashkey_t r2 = static_cast<hashkey_t>(random());
    hashkey_t r3 = static_cast<hashkey_t>(random());
    hashkey_t r4 = static_cast<hashkey_t>(random());
    return r1 << 48 | r2 << 32 | r3 << 16 | r4;
}

void init_hash() {
    srandom(1);
    for (auto& color : piece_random)
        for (auto& type : color)
            for (auto& key : type) key = random_64();
    for (auto& key : enpassant_random) key = random_64();
    for (auto& present : castle_random)
        for (auto& key : present) key = random_64();
}
