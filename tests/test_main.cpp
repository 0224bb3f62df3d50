// Test driver: builds the engine's tables once before any test runs.
#include <gtest/gtest.h>

#include "engine.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    init_engine();
    return RUN_ALL_TESTS();
}
