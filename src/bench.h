// The `bench` command: a fixed set of positions searched to a fixed depth.
#pragma once

#include <cstdint>

// Searches the built-in positions to `depth` from a cleared table and returns
// the node total; the root position is the caller's again afterwards.
uint64_t benchmark(int depth);
