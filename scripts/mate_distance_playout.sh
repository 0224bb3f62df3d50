#!/usr/bin/env bash
# Mate distances across searches: plays KQK and KRK positions out against
# stockfish as the defender, in one engine process whose hash is never cleared,
# and checks that every "mate N" it reports is the true distance, read from the
# three-man Gaviota tablebases: once it has a mate, each of its moves reports
# one move less (more when the defence errs), down to mate 1 and the mate.
# Usage: mate_distance_playout.sh [ENGINE_BINARY] [GO_COMMAND] [DEFENDER_MOVETIME_MS]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
engine=${1:-$repo/build/skelvorine}
go_command=${2:-go depth 32}
defender_ms=${3:-200}
stockfish=${STOCKFISH:-/usr/games/stockfish}
# Three-man tablebases (Debian package gaviotatb) give the true distances.
gtb_path=${GTB_PATH:-/usr/share/gaviotatb/gtb4}

positions=(
    "6k1/3Q4/8/8/3K4/8/8/8 w - - 16 9"
    "8/8/8/2k5/8/8/8/3QK3 w - - 0 1"
    "8/8/2k5/8/8/4Q3/8/4K3 w - - 0 1"
    "6k1/8/8/8/8/8/8/Q3K3 w - - 0 1"
    "8/8/8/8/4k3/8/8/R3K3 w - - 0 1"
    "4k3/8/8/8/8/8/8/4K2R w - - 0 1"
    "8/8/8/8/8/5k2/8/R3K3 w - - 0 1"
    "k7/8/2K5/8/8/8/8/7R w - - 0 1"
)

# Each program talks through a pair of named pipes (bash runs only one coproc).
pipes=$(mktemp -d)
trap 'rm -rf "$pipes"' EXIT
mkfifo "$pipes/engine_in" "$pipes/engine_out" "$pipes/defender_in" "$pipes/defender_out"
"$engine" < "$pipes/engine_in" > "$pipes/engine_out" 2>&1 &
"$stockfish" < "$pipes/defender_in" > "$pipes/defender_out" 2>&1 &
exec {engine_to}>"$pipes/engine_in" {engine_from}<"$pipes/engine_out"
exec {defender_to}>"$pipes/defender_in" {defender_from}<"$pipes/defender_out"
ENGINE=("$engine_from" "$engine_to")
DEFENDER=("$defender_from" "$defender_to")

# read_until FD PATTERN: reads lines until one matches; prints the lines read.
read_until() {
    local fd=$1 pattern=$2 line
    while IFS= read -r -t 120 line <&"$fd"; do
        printf '%s\n' "$line"
        [[ $line =~ $pattern ]] && return 0
    done
    echo "no line matching '$pattern'" >&2
    return 1
}

# true_distance FEN MOVES: the side to move's mate in moves, from the Gaviota
# tablebases (a fresh engine process, so the engine under test keeps its hash).
true_distance() {
    local plies
    plies=$(printf 'setoption name Gaviota tablebase path value %s\nsetoption name Use Gaviota tablebases value true\nposition fen %s\ngtb\n' \
        "$gtb_path" "$1${2:+ moves$2}" | "$engine" 2>/dev/null | sed -n 's/^score: \(-\{0,1\}[0-9]*\)$/\1/p')
    [[ -n $plies && $plies -gt 0 ]] && echo $(((plies + 1) / 2))
}

echo "uci" >&"${DEFENDER[1]}"
read_until "${DEFENDER[0]}" '^uciok' >/dev/null
echo "isready" >&"${ENGINE[1]}"
read_until "${ENGINE[0]}" '^readyok' >/dev/null

failures=0
defence_errors=0
for fen in "${positions[@]}"; do
    moves=""
    previous=""  # the mate distance of the engine's last move, once it has one
    trail=""
    result=""
    for _ in $(seq 1 120); do
        echo "position fen $fen${moves:+ moves$moves}" >&"${ENGINE[1]}"
        echo "$go_command" >&"${ENGINE[1]}"
        output=$(read_until "${ENGINE[0]}" '^bestmove')
        best=$(sed -n 's/^bestmove \([a-h][1-8][a-h][1-8][nbrq]\{0,1\}\).*/\1/p' <<< "$output")
        score=$(grep '^info multipv 1 ' <<< "$output" | tail -n 1 |
                sed -n 's/.* score \(cp\|mate\) \(-\{0,1\}[0-9]*\).*/\1 \2/p')
        if [[ -z $best ]]; then
            result="engine gave no move"
            break
        fi
        if [[ $score == mate* ]]; then
            distance=${score#mate }
            trail+=" $distance"
            truth=$(true_distance "$fen" "$moves")
            if [[ $distance != "$truth" ]]; then
                result="mate $distance reported, the tablebase says mate ${truth:-none} after moves$moves"
                break
            fi
            # With the true distance reported every time, a drop of more than
            # one is the defence's fault, and is counted.
            if [[ -n $previous && $distance -ne $((previous - 1)) ]]; then
                defence_errors=$((defence_errors + 1))
            fi
            previous=$distance
        elif [[ -n $previous ]]; then
            result="mate $previous followed by $score"
            break
        else
            trail+=" ."
        fi
        moves+=" $best"

        echo "position fen $fen moves$moves" >&"${DEFENDER[1]}"
        echo "go movetime $defender_ms" >&"${DEFENDER[1]}"
        reply=$(read_until "${DEFENDER[0]}" '^bestmove' | tail -n 1)
        defence=$(awk '{print $2}' <<< "$reply")
        if [[ $defence == "(none)" ]]; then
            if [[ $previous == 1 ]]; then
                result="ok"
            else
                result="game ended after mate ${previous:-none}"
            fi
            break
        fi
        moves+=" $defence"
    done
    [[ -n $result ]] || result="no mate within 120 moves"
    [[ $result == ok ]] || failures=$((failures + 1))
    printf '%-40s %s; reported:%s\n' "$fen" "$result" "$trail"
done

echo quit >&"${ENGINE[1]}"
echo quit >&"${DEFENDER[1]}"
wait
if [[ $failures -ne 0 ]]; then
    echo "$failures of ${#positions[@]} playouts failed"
    exit 1
fi
echo "all ${#positions[@]} playouts report the true mate distance on every move" \
    "(the defence shortened its mate $defence_errors times)"
