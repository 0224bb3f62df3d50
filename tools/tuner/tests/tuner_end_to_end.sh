#!/usr/bin/env bash
# The tuner program end to end: it writes a synthetic trace file, reads it back
# with a weight list (one weight fixed by name), fits and writes the fragment;
# bad options and bad files end with a message and a failing status.
# Usage: tuner_end_to_end.sh TUNER WORK_DIR
set -euo pipefail
tuner=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "tuner_end_to_end: $*" >&2; exit 1; }

"$tuner" --synthetic 3000 --synthetic-weights 20 --synthetic-terms 6 --write-traces traces.txt > write.txt
grep -q '^wrote 3000 positions to traces.txt$' write.txt || fail "no trace file written: $(cat write.txt)"
[ "$(grep -vc '^#' traces.txt)" -eq 3000 ] || fail "traces.txt does not hold 3000 positions"

{
    echo "# the anchor first"
    echo "anchor 0 fixed"
    for i in $(seq 1 19); do echo "term_$i 0"; done
} > weights.txt
"$tuner" --traces traces.txt --weights weights.txt --fix term_19 --threads 2 --epochs 30 \
    --batch 512 --rate 4 --output fitted.txt > run.txt
for pattern in '^positions: [0-9]+ training, [0-9]+ held out; 20 weights, 2 fixed$' \
    '^trace check: ' '^K: [0-9.]+ \(fitted to the engine' '^start: training error ' \
    '^epoch 1: training error [0-9.]+ \(during the epoch\), held-out error ' '^epoch 30: ' \
    '^end: training error '; do
    grep -Eq "$pattern" run.txt || fail "no line like '$pattern' in: $(cat run.txt)"
done
# The held-out error falls.
read -r before after < <(sed -n 's/^end: .*held-out error \([0-9.]*\) -> \([0-9.]*\)$/\1 \2/p' run.txt)
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a < b) }' || fail "held-out error $before -> $after"
[ "$(wc -l < fitted.txt)" -eq 21 ] || fail "fitted.txt is not a comment and 20 weights: $(cat fitted.txt)"
grep -q '^    \.anchor = 0,$' fitted.txt || fail "the fixed anchor moved: $(cat fitted.txt)"
grep -q '^    \.term_19 = 0,$' fitted.txt || fail "term_19 (fixed by --fix) moved"
grep -Eq '^    \.term_1 = -?[0-9]+,$' fitted.txt || fail "no line for term_1"

# Faults: a message on standard error and a failing status.
check_fault() {
    local want=$1
    shift
    if "$tuner" "$@" > out.txt 2> err.txt; then fail "'$*' succeeded"; fi
    grep -qF -- "$want" err.txt || fail "'$*' did not say '$want': $(cat err.txt)"
}
check_fault "give one of --traces and --synthetic"
check_fault "unknown option --frobnicate" --traces traces.txt --frobnicate 1
check_fault "--threads wants a number from 1 to 256, not 'zero'" --traces traces.txt --threads zero
check_fault "missing.txt: cannot be opened" --traces missing.txt
printf 'g 1 w 30 1024 1024 0 0 0 0\n' > bad.txt
check_fault "bad.txt:1: the phase is not 0..24" --traces bad.txt
head -n 3 weights.txt > short.txt
check_fault "lists 2 weights" --traces traces.txt --weights short.txt
check_fault "no weight is called nothing" --traces traces.txt --weights weights.txt --fix nothing
echo "tuner_end_to_end: passed"
