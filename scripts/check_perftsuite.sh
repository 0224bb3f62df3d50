#!/usr/bin/env bash
# Runs a perft suite file through the program's perftsuite command, keeping only
# the entries up to a given depth, and fails unless every line passes; with
# "chess960" after the depth the suite is run with UCI_Chess960 on.
# Usage: check_perftsuite.sh PROGRAM SUITE.epd [MAX_DEPTH [chess960]]
set -euo pipefail

program=$(realpath "$1")
suite=$(realpath "$2")
max_depth=${3:-6}
rules=${4:-standard}
case "$rules" in
    standard) setup= ;;
    chess960) setup=$'setoption name UCI_Chess960 value true\n' ;;
    *) echo "check_perftsuite: unknown rules '$rules' (standard or chess960)" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Keep the FEN and the ";Dn count" entries with n <= max_depth; drop lines left with none.
awk -F';' -v max="$max_depth" '
    NF > 1 {
        line = $1
        kept = 0
        for (i = 2; i <= NF; i++) {
            entry = $i
            sub(/^[ \t]+/, "", entry)
            if (entry ~ /^D[0-9]+ / && substr(entry, 2) + 0 <= max) {
                sub(/[ \t\r]+$/, "", entry)
                line = line ";" entry " "
                kept++
            }
        }
        if (kept) { sub(/ $/, "", line); print line }
    }' "$suite" > suite.epd
expected=$(grep -c ';' suite.epd)

status=0
printf '%sperftsuite %s\n' "$setup" "$work/suite.epd" | "$program" > output.txt 2>&1 || status=$?
cat output.txt
if [ "$status" -ne 0 ]; then
    echo "check_perftsuite: the program exited with status $status" >&2
    exit 1
fi
if grep -q 'FAIL' output.txt; then
    echo "check_perftsuite: some counts differ" >&2
    exit 1
fi
if ! grep -Eq "^Tests completed\. ${expected}/${expected} tests passed" output.txt; then
    echo "check_perftsuite: expected 'Tests completed. ${expected}/${expected} tests passed'" >&2
    exit 1
fi
