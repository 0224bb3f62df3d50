#!/usr/bin/env bash
# Fails unless two builds of the program print the same bench output, line for
# line (every evaluation, search report, best move and node count), times,
# speeds and the build banner aside. For checking that an optimisation of the
# build, such as link-time or profile-guided optimisation or -march, leaves
# every search as it was.
# Usage: compare_bench.sh PROGRAM_A PROGRAM_B [BENCH_DEPTH]
set -euo pipefail

program_a=$(realpath "$1")
program_b=$(realpath "$2")
bench_depth=${3:-8}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The program appends its warnings to skelvorine.log in its working directory.
ln -s /dev/null skelvorine.log

# The banner names the build's date and compiler; the searches' reports carry
# elapsed times and speeds.
normalise() {
    sed -E -e '1,/^Compiled /d' -e '/^time: /d' -e 's/ time [0-9]+//; s/ nps [0-9]+//' "$1" |
        awk 'NR == 1 && !/^fen: / { next } { print }'
}

echo "bench $bench_depth" | "$program_a" > a.raw 2>&1
echo "bench $bench_depth" | "$program_b" > b.raw 2>&1
normalise a.raw > a.txt
normalise b.raw > b.txt
if ! grep -q '^aggregate nodes' a.txt; then
    echo "compare: no bench total in the output of $program_a:" >&2
    tail -n 20 a.raw >&2
    exit 1
fi
if ! diff -u a.txt b.txt > diff.txt; then
    echo "compare: $program_a and $program_b search differently (bench $bench_depth):" >&2
    head -n 100 diff.txt >&2
    exit 1
fi
echo "compare: bench $bench_depth output identical, $(wc -l < a.txt) lines: $(grep '^aggregate' a.txt)"
