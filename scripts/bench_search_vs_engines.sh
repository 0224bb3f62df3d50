#!/usr/bin/env bash
# Search speed side by side: our engine, Debian's glaurung and toga2 search the
# sixteen bench positions for the same fixed time each, one thread, no book,
# and the nodes per second of each engine's last report are averaged.
# Usage: bench_search_vs_engines.sh [ENGINE_BINARY] [MILLISECONDS]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ours=${1:-$repo/build/skelvorine}
movetime=${2:-2000}

positions=$(sed -n 's/^    "\(.*\)",$/\1/p' "$repo/src/bench.cpp")

# engine_nps NAME COMMAND OPTIONS...: prints the mean nps over the positions.
engine_nps() {
    local name=$1 command=$2
    shift 2
    local total=0 count=0
    while IFS= read -r fen; do
        local nps
        nps=$( { echo uci; for option in "$@"; do echo "setoption name $option"; done
                 echo isready; echo "position fen $fen"; echo "go movetime $movetime"
                 sleep $((movetime / 1000 + 1)); echo quit; } |
               $command 2>/dev/null | grep -o ' nps [0-9]*' | tail -n 1 | awk '{print $2}')
        total=$((total + ${nps:-0}))
        count=$((count + 1))
    done <<< "$positions"
    echo "$name $((total / count))"
}

ours_nps=$(engine_nps skelvorine "$ours" "OwnBook value false" | awk '{print $2}')
glaurung_nps=$(engine_nps glaurung /usr/games/glaurung "Threads value 1" "OwnBook value false" | awk '{print $2}')
toga_nps=$(engine_nps toga2 /usr/games/toga2 "Threads value 1" "OwnBook value false" | awk '{print $2}')
echo "movetime $movetime ms per position, 16 positions, mean nps:"
echo "  skelvorine $ours_nps"
echo "  glaurung   $glaurung_nps  (ratio $(awk "BEGIN {printf \"%.2f\", $ours_nps / $glaurung_nps}"))"
echo "  toga2      $toga_nps  (ratio $(awk "BEGIN {printf \"%.2f\", $ours_nps / $toga_nps}"))"
