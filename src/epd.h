// The `epd` command: a test suite of positions with known best moves.
#pragma once

void epd_test(const char* filename, int milliseconds);
