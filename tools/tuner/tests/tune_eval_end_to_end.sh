#!/usr/bin/env bash
# scripts/tune_eval.sh end to end on the positions of tests/data/game_fens.txt
# made into data lines (a game of 40 positions each, won by the side ahead in
# material, drawn when it is even, so that the fit has a slope to follow),
# with a bad line among them: no epoch writes the starting weights back, the engine's
# default file byte for byte; a few epochs fit and log; a weight list that
# does not belong to the traces fails the exact check.
# Usage: tune_eval_end_to_end.sh TOOLS_DIR REPO WORK_DIR
set -euo pipefail
tools=$1
repo=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "tune_eval_end_to_end: $*" >&2; exit 1; }

awk 'BEGIN { split("P N B R Q p n b r q", man); split("1 3 3 5 9 -1 -3 -3 -5 -9", worth)
             for (i = 1; i <= 10; i++) value[man[i]] = worth[i] }
     { game = int((NR - 1) / 40); material = 0
       for (i = 1; i <= length($1); i++) material += value[substr($1, i, 1)]
       r = material > 0 ? "1.0" : material < 0 ? "0.0" : "0.5"
       print $0 " | " r " | 0 | " game
       if (NR == 7) print "this is no data line" }' "$repo/tests/data/game_fens.txt" > data.txt

export SKELVORINE_TUNER_DIR=$tools
# No epoch: the default set traced and written back unchanged.
SKELVORINE_TUNE_PARAMS=default SKELVORINE_TUNE_EPOCHS=0 SKELVORINE_TUNE_TRACES=$work/traces.txt \
    bash "$repo/scripts/tune_eval.sh" data.txt none 2 > none.out 2>&1 ||
    fail "the run without epochs failed: $(cat none.out)"
cmp none/eval_params_default.cpp "$repo/src/eval_params_default.cpp" ||
    fail "no epoch did not give src/eval_params_default.cpp back"
for pattern in '^data.txt:8: skipped: expected four fields' \
    '^traced 2000 positions of 2001 lines \(1 bad, skipped\)' \
    '^trace check: every trace gives the engine.s evaluation exactly$' \
    '^tuned: [0-9]+ weights$' '^K: [0-9.]+ ' '^start: training error [0-9.]+, held-out error [0-9.]+$' \
    '^trace check \(held out\): .* exactly \(in integers\) in ([0-9]+) of \1$'; do
    grep -Eq "$pattern" none/tune.log || fail "no line like '$pattern' in: $(cat none/tune.log)"
done
[ -f traces.txt ] || fail "the trace file asked for was not kept"

# A few epochs: the weights move, the file keeps its frame.
SKELVORINE_TUNE_EPOCHS=3 SKELVORINE_TUNE_MIN_POSITIONS=20 bash "$repo/scripts/tune_eval.sh" \
    data.txt some 2 > some.out 2>&1 || fail "the run of 3 epochs failed: $(cat some.out)"
grep -Eq '^end: training error [0-9.]+ -> [0-9.]+, held-out error [0-9.]+ -> [0-9.]+$' some/tune.log ||
    fail "no end line in: $(cat some/tune.log)"
grep -Eq '^changed: [1-9][0-9]* weights' some/tune.log || fail "no weight changed: $(cat some/tune.log)"
[ ! -e some/traces.txt ] || fail "the trace file was not deleted"
cmp -s some/eval_params_default.cpp "$repo/src/eval_params_default.cpp" && fail "3 epochs changed nothing"
diff <(head -n 7 some/eval_params_default.cpp) <(head -n 7 "$repo/src/eval_params_default.cpp") > /dev/null ||
    fail "the head of the written file differs"
[ "$(tail -n 2 some/eval_params_default.cpp)" = "$(printf '};\n// clang-format on')" ] ||
    fail "the tail of the written file differs"
grep -q '^    \.piece_value = {{85, ' some/eval_params_default.cpp || fail "the anchor moved"

# Traces and weights that do not belong together: the tempo 100 more, whatever
# its sign.
awk '$1 == "tempo[0]" { $2 = $2 + 100 } { print }' none/weights.txt > other_weights.txt
cmp -s other_weights.txt none/weights.txt && fail "the weight list was not changed"
if "$tools/skelvorine_tuner" --traces traces.txt --weights other_weights.txt --exact-check \
    --epochs 1 --output /dev/null > other.out 2> other.err; then
    fail "the exact check passed with other weights"
fi
grep -q "the traces do not give the engine's evaluation with the listed weights" other.err ||
    fail "no message of the exact check: $(cat other.err)"
# A file that is no data at all.
printf 'nothing\n' > nothing.txt
if bash "$repo/scripts/tune_eval.sh" nothing.txt nothing 1 > nothing.out 2>&1; then
    fail "a file without positions was tuned"
fi
grep -q "holds no position" nothing.out || fail "no message for an empty data file: $(cat nothing.out)"
echo "tune_eval_end_to_end: passed"
