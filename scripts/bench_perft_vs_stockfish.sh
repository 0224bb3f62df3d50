#!/usr/bin/env bash
# Measures perft leaf nodes per second of our program (bench/perft_bench) and
# of Debian's stockfish (one thread) on the same positions in the same run, and
# prints both rates and their ratio. The release program is built first
# (scripts/build.sh, which takes its SKELVORINE_* settings from the environment)
# and perft_bench is then built in build-bench/ as that program was: the same
# compiler, link-time optimisation, profile of the training run and -march.
# Usage: bench_perft_vs_stockfish.sh [extra perft_bench arguments]
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
jobs=${SKELVORINE_JOBS:-2}
stockfish=${STOCKFISH:-/usr/games/stockfish}
[ -x "$stockfish" ] || { echo "bench: $stockfish not found (Debian package stockfish)" >&2; exit 1; }

SKELVORINE_BUILD_DIR=build bash scripts/build.sh
setting() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
cxx=$(setting CMAKE_CXX_COMPILER)
if ! grep -qxE "CMAKE_CXX_COMPILER:[A-Z]+=$cxx" build-bench/CMakeCache.txt 2> /dev/null; then
    rm -rf build-bench/CMakeCache.txt build-bench/CMakeFiles
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSKELVORINE_BENCH=ON \
    -DCMAKE_C_COMPILER="$(setting CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$cxx" \
    -DSKELVORINE_TESTS=OFF -DSKELVORINE_ASSERTIONS=OFF -DSKELVORINE_SANITIZE= \
    -DSKELVORINE_LTO="$(setting SKELVORINE_LTO)" -DSKELVORINE_PGO="$(setting SKELVORINE_PGO)" \
    -DSKELVORINE_PGO_DIR="$(setting SKELVORINE_PGO_DIR)" -DSKELVORINE_MARCH="$(setting SKELVORINE_MARCH)" > /dev/null
# The objects depend on the profile, which the build does not track.
cmake --build build-bench -j "$jobs" --target perft_bench --clean-first > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name, FEN, depth: the same cases as bench/perft_bench.cpp.
names=(startpos_depth_6 kiwipete_depth_5)
fens=("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1")
depths=(6 5)

echo "== Skelvorine (build-bench/bench/perft_bench)"
(cd "$work" && "$repo/build-bench/bench/perft_bench" --benchmark_out="$work/ours.json" \
    --benchmark_out_format=json "$@")

# items_per_second of a benchmark, read from Google Benchmark's JSON output.
our_rate() {
    awk -v name="perft_rate/$1" '
        /"name":/ { current = $0; sub(/.*"name": *"/, "", current); sub(/".*/, "", current) }
        /"items_per_second":/ && current ~ ("^" name "(/|$)") {
            value = $0; sub(/.*"items_per_second": */, "", value); sub(/,.*/, "", value)
            print value; exit
        }' "$work/ours.json"
}

now_ns() { date +%s%N; }

# Wall time of stockfish with no work at all (the least of three runs), to take
# its start-up out of the rates.
startup_ns=
for _ in 1 2 3; do
    start=$(now_ns)
    printf 'quit\n' | "$stockfish" > /dev/null
    elapsed_ns=$(($(now_ns) - start))
    if [ -z "$startup_ns" ] || [ "$elapsed_ns" -lt "$startup_ns" ]; then startup_ns=$elapsed_ns; fi
done

echo
echo "== Stockfish ($stockfish, Threads 1; start-up of $((startup_ns / 1000000)) ms subtracted)"
printf '\n%-20s %16s %16s %8s\n' "position" "ours (nps)" "stockfish (nps)" "ratio"
for i in "${!names[@]}"; do
    start=$(now_ns)
    printf 'setoption name Threads value 1\nposition fen %s\ngo perft %d\n' \
        "${fens[$i]}" "${depths[$i]}" | "$stockfish" > "$work/stockfish.txt"
    elapsed_ns=$(($(now_ns) - start - startup_ns))
    nodes=$(sed -n 's/^Nodes searched: *\([0-9][0-9]*\).*/\1/p' "$work/stockfish.txt")
    [ -n "$nodes" ] || { echo "bench: no node count from stockfish" >&2; exit 1; }
    ours=$(our_rate "${names[$i]}")
    [ -n "$ours" ] || { echo "bench: no rate for ${names[$i]} in our results" >&2; exit 1; }
    awk -v name="${names[$i]}" -v ours="$ours" -v nodes="$nodes" -v ns="$elapsed_ns" 'BEGIN {
        theirs = nodes / (ns / 1e9)
        printf "%-20s %16.0f %16.0f %8.3f\n", name, ours, theirs, ours / theirs
    }'
done
echo "(ratio = ours / stockfish)"
