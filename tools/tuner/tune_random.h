// A small random generator of our own (splitmix64): shuffles, splits and
// synthetic positions come out the same with every compiler and library.
#pragma once

#include <cstdint>

struct tune_random_t {
    uint64_t state;
};

// The splitmix64 finaliser: every input bit stirs every output bit.
constexpr inline uint64_t mix_random_bits(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

inline uint64_t next_random(tune_random_t* random) {
    random->state += 0x9e3779b97f4a7c15ull;
    return mix_random_bits(random->state);
}

// A number in [0, bound), bound > 0 (the slight bias of the modulo does not matter here).
inline uint64_t random_below(tune_random_t* random, uint64_t bound) {
    return next_random(random) % bound;
}

// A number in [low, high].
inline int random_between(tune_random_t* random, int low, int high) {
    return low + static_cast<int>(random_below(random, static_cast<uint64_t>(high - low + 1)));
}

// A double in [0, 1).
inline double random_unit(tune_random_t* random) {
    return static_cast<double>(next_random(random) >> 11) * (1.0 / 9007199254740992.0);
}
