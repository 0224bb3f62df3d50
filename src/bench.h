// The `bench` command: a fixed set of positions searched to a fixed depth.
#pragma once

#include <cstdint>

// Searches the built-in positions to `depth` and returns the node total.
uint64_t benchmark(int depth);
