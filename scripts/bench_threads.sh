#!/usr/bin/env bash
# How the parallel search scales on the bench positions, side by side in one run:
# `bench DEPTH` with 1, 2, 4 and 8 threads, the thread counts in turn within each
# round, several rounds, medians. Prints the nodes per second of all threads
# together and the time to reach DEPTH on all sixteen positions, each against
# one thread, and the machine's load before and after (timing is only as good
# as the machine is quiet).
# Usage: bench_threads.sh [BINARY] [DEPTH] [ROUNDS] [THREAD COUNTS...]
#   defaults: build/skelvorine, depth 11, 3 rounds, threads 1 2 4 8
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$repo/build/skelvorine}
depth=${2:-11}
rounds=${3:-3}
shift $(($# < 3 ? $# : 3))
counts=("$@")
[ "${#counts[@]}" -gt 0 ] || counts=(1 2 4 8)
[ -x "$bin" ] || { echo "bench_threads: no program at $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "program: $bin"
echo "bench depth $depth, $rounds rounds, threads: ${counts[*]}"
echo "load before: $(uptime)"

for round in $(seq 1 "$rounds"); do
    for threads in "${counts[@]}"; do
        # The bench's last line: aggregate nodes N time MS nps NPS.
        line=$(printf 'setoption name Threads value %s\nbench %s\n' "$threads" "$depth" |
            (cd "$work" && "$bin") | grep '^aggregate nodes ' | tail -1)
        read -r _ _ nodes _ ms _ nps <<< "$line"
        echo "$threads $nodes $ms $nps" >> "$work/results"
        printf 'round %d threads %2d: nodes %12d time %7d ms nps %10d\n' \
            "$round" "$threads" "$nodes" "$ms" "$nps"
    done
done

echo "load after: $(uptime)"
echo
# Medians per thread count, and each against the first count (normally 1).
awk -v counts="${counts[*]}" '
    function median(list, n,    i, j, t, a) {
        n = split(list, a, " ")
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { nps[$1] = nps[$1] " " $4; ms[$1] = ms[$1] " " $3 }
    END {
        n = split(counts, c, " ")
        base_nps = median(nps[c[1]]); base_ms = median(ms[c[1]])
        printf "%8s %12s %9s %14s %9s\n", "threads", "median nps", "x nps", "time to depth", "speedup"
        for (i = 1; i <= n; ++i) {
            m = median(nps[c[i]]); t = median(ms[c[i]])
            printf "%8d %12d %8.2fx %11d ms %8.2fx\n", c[i], m, m / base_nps, t, base_ms / t
        }
    }' "$work/results"
