#!/usr/bin/env bash
# Mate distances across searches: plays KQK and KRK positions out against
# stockfish as the defender, in one engine process whose hash is never cleared,
# and checks that once the engine reports "mate N", every later move of its
# own reports exactly one move less, down to mate 1 and the mate itself.
# Usage: mate_distance_playout.sh [ENGINE_BINARY] [GO_COMMAND] [DEFENDER_MOVETIME_MS]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
engine=${1:-$repo/build/skelvorine}
go_command=${2:-go depth 24}
defender_ms=${3:-200}
stockfish=${STOCKFISH:-/usr/games/stockfish}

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

# true_distance FEN MOVES: the mate in moves that stockfish sees, searching deep.
true_distance() {
    echo "position fen $1${2:+ moves$2}" >&"${DEFENDER[1]}"
    echo "go depth 30" >&"${DEFENDER[1]}"
    read_until "${DEFENDER[0]}" '^bestmove' | grep ' score ' | tail -n 1 |
        sed -n 's/.* score mate \(-\{0,1\}[0-9]*\).*/\1/p'
}

echo "uci" >&"${DEFENDER[1]}"
read_until "${DEFENDER[0]}" '^uciok' >/dev/null
echo "isready" >&"${ENGINE[1]}"
read_until "${ENGINE[0]}" '^readyok' >/dev/null

failures=0
for fen in "${positions[@]}"; do
    moves=""
    previous=""  # the mate distance of the engine's last move, once it has one
    before_moves=""  # the moves before that search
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
            if [[ -n $previous && $distance -ne $((previous - 1)) ]]; then
                result="mate $previous followed by mate $distance"
                # Whether the defence or the engine is to blame: the
                # defender's own view of the two positions.
                truth=$(true_distance "$fen" "$before_moves")/$(true_distance "$fen" "$moves")
                result+=" (stockfish: mate $truth) after moves$before_moves"
                break
            fi
            before_moves=$moves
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
echo "all ${#positions[@]} playouts mate with the distance dropping by one per move"
