#!/usr/bin/env bash
# How the parallel search scales on the sixteen bench positions, side by side in
# one run: within each round every thread count in turn, several rounds, medians.
#   nodes per second: each position searched for MOVETIME ms (`go movetime`),
#     the nodes of all threads together over the time, from the last report
#     of each search;
#   time to depth: `bench DEPTH`, the time to search all sixteen to DEPTH.
# Each is shown against the first thread count (1), with the machine's load
# before and after: timing is only as good as the machine is quiet.
# Usage: bench_threads.sh [BINARY] [MOVETIME] [DEPTH] [ROUNDS] [THREAD COUNTS...]
#   defaults: build/skelvorine, 1000 ms, depth 11, 3 rounds, threads 1 2 4 8
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$repo/build/skelvorine}
movetime=${2:-1000}
depth=${3:-11}
rounds=${4:-3}
shift $(($# < 4 ? $# : 4))
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(1 2 4 8)
[ -x "$bin" ] || { echo "bench_threads: no program at $bin" >&2; exit 1; }
bin=$(realpath "$bin")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bench positions, read from the program's source so that they never drift.
grep -o '"[^"]*/[^"]*/[^"]*"' "$repo/src/bench.cpp" | tr -d '"' > "$work/positions"
[ "$(wc -l < "$work/positions")" -eq 16 ] || { echo "bench_threads: bench positions not found" >&2; exit 1; }

echo "program: $bin"
echo "movetime $movetime ms per position, bench depth $depth, $rounds rounds, threads: ${counts[*]}"
echo "load before: $(uptime)"

for round in $(seq 1 "$rounds"); do
    for threads in "${counts[@]}"; do
        {
            echo "setoption name Threads value $threads"
            while read -r fen; do
                printf 'position fen %s\ngo movetime %s\n' "$fen" "$movetime"
            done < "$work/positions"
        } | (cd "$work" && "$bin") > "$work/out"
        # The last line of each search that reports both time and nodes.
        read -r nodes ms < <(awk '
            / time [0-9]+ / && / nodes [0-9]+ / {
                for (i = 1; i < NF; ++i) { if ($i == "time") t = $(i + 1); if ($i == "nodes") n = $(i + 1) }
            }
            /^bestmove / { nodes += n; ms += t; n = 0; t = 0 }
            END { print nodes, ms }' "$work/out")
        nps=$((nodes * 1000 / (ms > 0 ? ms : 1)))
        # The bench's last line: aggregate nodes N time MS nps NPS.
        line=$(printf 'setoption name Threads value %s\nbench %s\n' "$threads" "$depth" |
            (cd "$work" && "$bin") | grep '^aggregate nodes ' | tail -1)
        read -r _ _ _ _ depth_ms _ _ <<< "$line"
        echo "$threads $nps $depth_ms" >> "$work/results"
        printf 'round %d threads %2d: %10d nps (movetime), bench %s in %7d ms\n' \
            "$round" "$threads" "$nps" "$depth" "$depth_ms"
    done
done

echo "load after: $(uptime)"
echo
awk -v counts="${counts[*]}" '
    function median(list,    n, i, j, t, a) {
        n = split(list, a, " ")
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { nps[$1] = nps[$1] " " $2; ms[$1] = ms[$1] " " $3 }
    END {
        n = split(counts, c, " ")
        base_nps = median(nps[c[1]]); base_ms = median(ms[c[1]])
        printf "%8s %12s %8s %15s %9s\n", "threads", "median nps", "x nps", "time to depth", "speedup"
        for (i = 1; i <= n; ++i) {
            m = median(nps[c[i]]); t = median(ms[c[i]])
            printf "%8d %12d %7.2fx %12d ms %8.2fx\n", c[i], m, m / base_nps, t, base_ms / t
        }
    }' "$work/results"
