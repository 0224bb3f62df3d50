#!/usr/bin/env bash
# The resumption of scripts/make_tuning_data.sh: a run of 2 games, then one of
# 4 with the same file, must leave the lines of 4 games, none twice, and the
# same lines (in any order) as one run of 4 games; a last line cut short by a
# stopped run is taken back to the last whole game and that game played again.
# Usage: make_tuning_data_test.sh SCRIPT ENGINE
set -euo pipefail

script=$1
engine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/openings.epd" << 'EOF'
r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4
rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5
rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2
EOF
export SKELVORINE_ENGINE=$engine SKELVORINE_OPENINGS=$work/openings.epd SKELVORINE_HASH=1
export SKELVORINE_CHUNK=1
nodes=1000
failures=0

check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

games_in() { awk -F' [|] ' '{print $4}' "$1" | sort -un | tr '\n' ' '; }

bash "$script" "$work/whole.txt" 4 $nodes 5 2 2> "$work/whole.log"
bash "$script" "$work/resumed.txt" 2 $nodes 5 2 2> "$work/first.log"
check "the first run wrote games 0 and 1" test "$(games_in "$work/resumed.txt")" = "0 1 "
bash "$script" "$work/resumed.txt" 4 $nodes 5 2 2> "$work/second.log"
check "the second run found 2 games" grep -q "2 games already in .*, 2 to play" "$work/second.log"
check "4 games after the second run" test "$(games_in "$work/resumed.txt")" = "0 1 2 3 "
check "no line twice" test -z "$(sort "$work/resumed.txt" | uniq -d)"
check "the same lines as one run" cmp -s <(sort "$work/whole.txt") <(sort "$work/resumed.txt")

# A write cut short: the last game's lines, the last of them cut in two.
head -c -20 "$work/resumed.txt" > "$work/cut.txt"
bash "$script" "$work/cut.txt" 4 $nodes 5 2 2> "$work/cut.log"
check "the cut line is reported" grep -q "ended in a cut line" "$work/cut.log"
check "one game is played again" grep -q "3 games already in .*, 1 to play" "$work/cut.log"
check "the same lines as one run after the cut" \
    cmp -s <(sort "$work/whole.txt") <(sort "$work/cut.txt")

# Nothing left to play: the file stays as it is.
cp "$work/cut.txt" "$work/again.txt"
bash "$script" "$work/again.txt" 4 $nodes 5 2 2> "$work/again.log"
check "a finished file is left alone" cmp -s "$work/cut.txt" "$work/again.txt"

if [ "$failures" -ne 0 ]; then
    for log in "$work"/*.log; do
        echo "---- $log"
        cat "$log"
    done
    exit 1
fi
