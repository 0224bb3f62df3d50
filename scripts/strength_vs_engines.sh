#!/usr/bin/env bash
# Our engine against the three reference opponents at 10+0.1, one thread,
# 16 MB hash, balanced openings: toga2 (its own book off), stockfish at
# UCI_Elo 2400, Ethereal. Prints each match's summary and writes its JSON.
# Usage: strength_vs_engines.sh ENGINE OUT_DIR [GAMES] [CONCURRENCY] [OPTION...]
#   OPTION: an option of our engine, as 'Name=Value' (for example Classic=true)
#   defaults: 200 games, concurrency 7
# Needs the match tool installed (tools/match/README.md) in $MATCH_DIR
# (default /tmp/match) and the openings in $OPENINGS.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
engine=$(realpath "$1")
out=$2
games=${3:-200}
concurrency=${4:-7}
shift 2; [ $# -gt 0 ] && shift; [ $# -gt 0 ] && shift
match_dir=${MATCH_DIR:-/tmp/match}
openings=${OPENINGS:-$repo/../shared/data/balanced-openings.epd}
only=${OPPONENTS:-toga2 stockfish ethereal}
mkdir -p "$out"
ours=()
for option in "$@"; do ours+=(--option1 "$option"); done
for name in $only; do
    case $name in
        toga2) opponent=(--engine2 /usr/games/toga2 --option2 OwnBook=false --option2 Hash=16) ;;
        stockfish) opponent=(--engine2 /usr/games/stockfish --option2 Threads=1 --option2 Hash=16
                             --option2 UCI_LimitStrength=true --option2 UCI_Elo=2400) ;;
        ethereal) opponent=(--engine2 /usr/games/ethereal-chess --option2 Threads=1 --option2 Hash=16) ;;
        *) echo "strength: unknown opponent $name" >&2; exit 2 ;;
    esac
    node "$match_dir/match.js" --engine1 "$engine" --name1 skelvorine --option1 Hash=16 \
        "${ours[@]}" "${opponent[@]}" --name2 "$name" --games "$games" --tc 10+0.1 \
        --openings "$openings" --seed 2026 --concurrency "$concurrency" --quiet \
        --json "$out/$name.json" --pgn "$out/$name.pgn" | tee "$out/$name.txt"
done
