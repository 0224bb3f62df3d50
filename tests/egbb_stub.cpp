// A stand-in bitbase library for the tests: the two entry points of the real
// one, answering a few positions by their exact arguments and 99999 for the
// rest, and recording its calls for the tests to read back.
#include <cstring>

namespace {

struct answer_t {
    int args[9];  // side to move, White king, Black king, three (piece, square) pairs
    int value;
};

// Squares are 0..63 from a1; pieces 1..6 king to pawn for White, 7..12 for Black.
constexpr answer_t ANSWERS[] = {
    {{0, 4, 60, 2, 3, 0, 0, 0, 0}, 37},    // White Qd1: White to move wins
    {{1, 4, 60, 2, 3, 0, 0, 0, 0}, -37},   // the same, Black to move loses
    {{0, 4, 60, 8, 59, 0, 0, 0, 0}, -37},  // Black Qd8, White to move loses
    {{0, 4, 60, 3, 0, 0, 0, 0, 0}, 50},    // White Ra1
    {{1, 4, 60, 3, 0, 11, 6, 0, 0}, 12},   // White Ra1 and Black Ng1, Black to move
    {{0, 4, 60, 3, 0, 6, 9, 12, 49}, 0},   // White Ra1 and Pb2, Black Pb7: a draw
};

char load_path[4096];
int load_cache_size = -1;
int load_option = -1;
int load_count = 0;
int last_probe[9];
int probe_count = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void load_egbb_5men(char* path, int cache_size,
                                                           int load_options) {
    strncpy(load_path, path, sizeof(load_path) - 1);
    load_cache_size = cache_size;
    load_option = load_options;
    load_count++;
}

__attribute__((visibility("default"))) int probe_egbb_5men(int player, int w_king, int b_king,
                                                           int piece1, int square1, int piece2,
                                                           int square2, int piece3, int square3) {
    const int args[9] = {player, w_king, b_king, piece1, square1, piece2, square2, piece3, square3};
    memcpy(last_probe, args, sizeof(args));
    probe_count++;
    for (const answer_t& answer : ANSWERS) {
        if (memcmp(answer.args, args, sizeof(args)) == 0) return answer.value;
    }
    return 99999;
}

// For the tests: what the last load received, and the probes so far.
__attribute__((visibility("default"))) const char* egbb_stub_load_record(int* cache_size,
                                                                         int* load_options,
                                                                         int* loads) {
    *cache_size = load_cache_size;
    *load_options = load_option;
    *loads = load_count;
    return load_path;
}

__attribute__((visibility("default"))) int egbb_stub_last_probe(int* args) {
    memcpy(args, last_probe, sizeof(last_probe));
    return probe_count;
}
}
