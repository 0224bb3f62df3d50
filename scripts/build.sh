#!/usr/bin/env bash
# Configures and builds the release program into build/ (./build/skelvorine).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${SKELVORINE_JOBS:-2}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
    -DSKELVORINE_ASSERTIONS=OFF -DSKELVORINE_TESTS=OFF -DSKELVORINE_BENCH=OFF \
    -DSKELVORINE_WERROR=OFF -DSKELVORINE_SANITIZE= -DSKELVORINE_GTB_PREFIX= > /dev/null
cmake --build build -j "$jobs" --target skelvorine
echo "build: ./build/skelvorine is ready"
