#!/usr/bin/env bash
# Search speed side by side: our engine, Debian's glaurung and toga2 search the
# sixteen bench positions for the same fixed time each, one thread, no book,
# the same hash size, a new game before each position. A round runs every
# engine once over all positions, the engines taking turns, so that a change
# in the machine's load falls on all of them alike; an engine's speed in a
# round is the mean over the positions of the nodes per second of its last
# report (nodes over time), and its result the median over the rounds.
# Usage: bench_search_vs_engines.sh [ENGINE_BINARY] [MILLISECONDS] [ROUNDS]
#   defaults: build/skelvorine (scripts/build.sh), 1000 ms, 5 rounds
#   (16 positions x 3 engines x 5 rounds at 1000 ms: about 4 minutes)
# With AGAINST=classic the same program is measured twice instead, with the
# default search and with "Classic" on: what the default search costs a node.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ours=$(realpath "${1:-$repo/build/skelvorine}")
movetime=${2:-1000}
rounds=${3:-5}
hash_mb=64

glaurung=${GLAURUNG:-/usr/games/glaurung}
toga=${TOGA2:-/usr/games/toga2}
[ -x "$ours" ] || { echo "bench: $ours not found (build it with scripts/build.sh)" >&2; exit 1; }
for engine in "$glaurung" "$toga"; do
    [ -x "$engine" ] || { echo "bench: $engine not found (Debian: apt-get install glaurung toga2," \
                               "or scripts/setup.sh)" >&2; exit 1; }
done

mapfile -t positions < <(sed -n 's/^    "\(.*\)",$/\1/p' "$repo/src/bench.cpp")
[ "${#positions[@]}" -eq 16 ] || { echo "bench: expected 16 positions in src/bench.cpp, found ${#positions[@]}" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Our engine appends its warnings to skelvorine.log in its working directory.
ln -s /dev/null "$work/skelvorine.log"
cd "$work"

# Waits up to this long past the move time for an answer before giving up.
timeout_s=$((movetime / 1000 + 10))

# wait_for WORD: reads the engine's output up to a line starting with WORD,
# keeping in $last_nps the nodes per second of its last report of both time
# and nodes. Worked out from those two rather than read: toga2 reports nps 0
# in its first second.
wait_for() {
    local line
    while IFS= read -r -t "$timeout_s" line <&"${ENGINE[0]}"; do
        if [[ "$line" =~ \ time\ ([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -gt 0 ]; then
            local ms=${BASH_REMATCH[1]}
            if [[ "$line" =~ \ nodes\ ([0-9]+) ]]; then last_nps=$((BASH_REMATCH[1] * 1000 / ms)); fi
        fi
        [[ "$line" == "$1"* ]] && return 0
    done
    echo "bench: no '$1' from $engine_name" >&2
    exit 1
}

# round_nps NAME COMMAND OPTION...: one engine over all positions; prints the
# mean nps.
round_nps() {
    engine_name=$1
    local command=$2 total=0 fen option
    shift 2
    coproc ENGINE { exec "$command" 2> /dev/null; }
    {
        echo uci
        for option in "$@"; do echo "setoption name $option"; done
    } >&"${ENGINE[1]}"
    wait_for uciok
    for fen in "${positions[@]}"; do
        last_nps=0
        printf 'ucinewgame\nposition fen %s\nisready\n' "$fen" >&"${ENGINE[1]}"
        wait_for readyok
        printf 'go movetime %d\n' "$movetime" >&"${ENGINE[1]}"
        wait_for bestmove
        total=$((total + last_nps))
    done
    echo quit >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2> /dev/null || true
    echo $((total / ${#positions[@]}))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A results
if [ "${AGAINST:-}" = classic ]; then
    for round in $(seq "$rounds"); do
        results[default]+=" $(round_nps default "$ours" "Hash value $hash_mb" "OwnBook value false")"
        results[classic]+=" $(round_nps classic "$ours" "Hash value $hash_mb" "OwnBook value false" \
                              "Classic value true")"
        echo "round $round: default ${results[default]##* } classic ${results[classic]##* }"
    done
    # shellcheck disable=SC2086  # the lists of rounds split into words on purpose
    default_nps=$(median ${results[default]})
    # shellcheck disable=SC2086
    classic_nps=$(median ${results[classic]})
    echo "movetime $movetime ms per position, 16 positions, one thread, median of $rounds rounds of mean nps:"
    printf '  %-10s %9d\n' classic "$classic_nps"
    printf '  %-10s %9d  default/classic %s\n' default "$default_nps" \
        "$(awk "BEGIN { printf \"%.3f\", $default_nps / $classic_nps }")"
    exit 0
fi
names=(skelvorine glaurung toga2)
for round in $(seq "$rounds"); do
    results[skelvorine]+=" $(round_nps skelvorine "$ours" "Hash value $hash_mb" "OwnBook value false")"
    results[glaurung]+=" $(round_nps glaurung "$glaurung" "Hash value $hash_mb" "Threads value 1" \
                           "OwnBook value false")"
    results[toga2]+=" $(round_nps toga2 "$toga" "Hash value $hash_mb" "Number of Threads value 1" \
                        "OwnBook value false")"
    echo "round $round:$(for name in "${names[@]}"; do printf ' %s %s' "$name" "${results[$name]##* }"; done)"
done

# shellcheck disable=SC2086  # the lists of rounds split into words on purpose
ours_nps=$(median ${results[skelvorine]})
glaurung_nps=$(median ${results[glaurung]})
toga_nps=$(median ${results[toga2]})
echo "movetime $movetime ms per position, 16 positions, one thread, median of $rounds rounds of mean nps:"
printf '  %-10s %9d\n' skelvorine "$ours_nps"
printf '  %-10s %9d  ours/glaurung %s\n' glaurung "$glaurung_nps" \
    "$(awk "BEGIN { printf \"%.3f\", $ours_nps / $glaurung_nps }")"
printf '  %-10s %9d  ours/toga2    %s\n' toga2 "$toga_nps" \
    "$(awk "BEGIN { printf \"%.3f\", $ours_nps / $toga_nps }")"
