#!/usr/bin/env bash
# Measures, side by side in one run, how soon our program (a release build in
# build-bench/) and Debian's stockfish answer: `uciok` after start, `readyok`
# to `isready` during `go infinite`, and `bestmove` after `stop` (median and
# worst, in milliseconds; scripts/uci_latency.js under node).
# Usage: bench_uci_latency.sh [--starts N] [--readies N] [--stops N]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${SKELVORINE_JOBS:-2}
stockfish=${STOCKFISH:-/usr/games/stockfish}
[ -x "$stockfish" ] || { echo "bench: $stockfish not found (Debian package stockfish)" >&2; exit 1; }
command -v node > /dev/null || { echo "bench: node not found" >&2; exit 1; }

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSKELVORINE_BENCH=ON \
    -DSKELVORINE_TESTS=OFF -DSKELVORINE_ASSERTIONS=OFF -DSKELVORINE_SANITIZE= > /dev/null
cmake --build build-bench -j "$jobs" --target skelvorine > /dev/null

# A scratch working directory: no start-up script, book or log of the repository.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
node "$repo/scripts/uci_latency.js" "$@" \
    "skelvorine=$repo/build-bench/skelvorine" "stockfish=$stockfish"
