#!/usr/bin/env bash
# Feeds the same console commands to two builds of the program (64-bit and
# 32-bit) and fails unless they print the same thing, elapsed times aside:
# print, divide, perft and see output in full, and the search's signature (the
# nodes, depth and best move of every bench position, and the node total).
# Usage: compare_32_64.sh PROGRAM_A PROGRAM_B [BENCH_DEPTH]
set -euo pipefail

program_a=$(realpath "$1")
program_b=$(realpath "$2")
bench_depth=${3:-7}

positions=(
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1"
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

{
    for fen in "${positions[@]}"; do
        printf 'position fen %s\nprint\ndivide 3\nperft 4\n' "$fen"
    done
    printf 'position startpos moves e2e4 d7d5 e4d5 g8f6\nprint\nsee f6d5\ndivide 2\n'
} > commands.txt

# The banner carries the build's date and time and, on the line after, the
# compiler (the two programs may come from different ones); perft lines carry
# elapsed times.
normalise() {
    sed -e '/^Compiled /{N;d}' -e 's/elapsed time [0-9]* ms/elapsed time N ms/'
}

"$program_a" < commands.txt > a.raw 2>&1
"$program_b" < commands.txt > b.raw 2>&1
normalise < a.raw > a.txt
normalise < b.raw > b.txt

# A search polls standard input and ends the program at end of input, so bench
# runs from a start-up script while standard input stays open and silent.
printf 'bench %d\nquit\n' "$bench_depth" > bench.rc
mkfifo silent
run_bench() {
    local pid status=0 writer
    "$1" bench.rc < silent > "$2" 2>&1 &
    pid=$!
    exec {writer}> silent
    wait "$pid" || status=$?
    exec {writer}>&-
    return "$status"
}
bench_signature() {
    sed -n -e '/^\(depth\|nodes\): /p' -e '/^bestmove /p' \
        -e 's/^\(aggregate nodes [0-9]*\) .*/\1/p' "$1"
}
run_bench "$program_a" a-bench.raw
run_bench "$program_b" b-bench.raw
bench_signature a-bench.raw > a-bench.txt
bench_signature b-bench.raw > b-bench.txt

if ! grep -q 'nodes, elapsed time' a.txt; then
    echo "compare: no perft result in the output of $program_a:" >&2
    cat a.raw >&2
    exit 1
fi
if ! grep -q '^aggregate nodes' a-bench.txt; then
    echo "compare: no bench total in the output of $program_a:" >&2
    tail -n 20 a-bench.raw >&2
    exit 1
fi
if ! diff -u a.txt b.txt > diff.txt; then
    echo "compare: $program_a and $program_b print different results:" >&2
    head -n 100 diff.txt >&2
    exit 1
fi
if ! diff -u a-bench.txt b-bench.txt > diff.txt; then
    echo "compare: $program_a and $program_b search differently (bench $bench_depth):" >&2
    head -n 100 diff.txt >&2
    exit 1
fi
echo "compare: $(wc -l < a.txt) lines of print, divide, perft and see output identical" \
     "for ${#positions[@]} positions"
echo "compare: bench $bench_depth identical: $(grep '^aggregate' a-bench.txt)"
