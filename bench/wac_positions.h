// The test positions of wac.epd, read once for the benchmarks that walk them.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "position.h"

// Reads the file's positions into `positions` unless `count` says they are
// read already; with `playable_only` only those a search may start from are
// kept. The records are large (their key histories) and point into themselves,
// so they are read in place and never copied. False when none could be read.
inline bool load_wac_positions(std::unique_ptr<position_t[]>* positions, int* count,
                               bool playable_only) {
    if (*count > 0) return true;
    std::ifstream in(std::string(SKELVORINE_TEST_DATA) + "/wac.epd");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (!line.empty()) ++lines;
    }
    if (lines == 0) return false;
    positions->reset(new position_t[lines]);
    in.clear();
    in.seekg(0);
    while (std::getline(in, line) && *count < lines) {
        if (line.empty()) continue;
        position_t* pos = &(*positions)[*count];
        bool ok = false;
        set_position(pos, line.c_str(), &ok);
        if (ok && (!playable_only || is_position_playable(pos))) ++*count;
    }
    return *count > 0;
}
