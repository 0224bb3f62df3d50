// The positions the book fuzz targets probe, and the temporary files they
// write the fuzzer's books to.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"

struct fuzz_book_position_t {
    const char* fen;
    bool chess960;
};

// The start and the first replies, castling both ways, promotions, en passant
// and a Chess960 position with its own castling.
inline constexpr fuzz_book_position_t FUZZ_BOOK_POSITIONS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", false},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
};

// Sets the probe position; the engine's Chess960 setting follows it.
inline void fuzz_set_book_position(position_t* pos, const fuzz_book_position_t& entry) {
    options.chess960 = entry.chess960;
    bool ok = false;
    set_position(pos, entry.fen, &ok);
    FUZZ_CHECK(ok && is_position_playable(pos), entry.fen);
}

// A name of this process's own in the temporary directory, without suffix.
inline std::string fuzz_temporary_base(const char* target) {
    const char* directory = getenv("TMPDIR");
    if (directory == nullptr || *directory == '\0') directory = "/tmp";
    return std::string(directory) + "/" + target + "-" + std::to_string(getpid());
}

inline void fuzz_write_file(const std::string& name, const uint8_t* data, size_t size) {
    FILE* file = fopen(name.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "cannot write " + name);
    FUZZ_CHECK(size == 0 || fwrite(data, 1, size, file) == size, "cannot write " + name);
    fclose(file);
}

// A probe's answer is a legal move of the position (or none), and probing
// leaves the position as it was.
inline void fuzz_probe_book(position_t* pos, move_t (*probe)(position_t*), const char* book) {
    static position_t before;
    copy_position(&before, pos);
    const move_t move = probe(pos);
    const std::string difference = position_difference(pos, &before);
    FUZZ_CHECK(difference.empty(),
               difference + " changed by the " + book + " probe: " + fuzz_fen(pos));
    fuzz_check_offered_move(pos, move, book);
}
