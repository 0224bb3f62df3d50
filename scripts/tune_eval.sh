#!/usr/bin/env bash
# Fits the evaluation's weights to game results end to end: traces every
# position of the self-play data with the engine's own evaluation
# (skelvorine_trace: the trace file and the weight list, the trace checked
# against the engine position by position), then fits the weights
# (skelvorine_tuner) and writes the engine's weights file. Bring the result in
# by copying OUTPUT_DIR/eval_params_default.cpp to src/ and rebuilding.
#
# Usage: tune_eval.sh DATA OUTPUT_DIR [THREADS]
#   DATA        lines FEN | RESULT | SCORE | GAME (scripts/make_tuning_data.sh)
#   OUTPUT_DIR  gets eval_params_default.cpp, tune.log (both programs' output:
#               K, the errors before and after on the training and held-out
#               positions, the weights tuned, the largest changes),
#               weights.txt (the weight list) and fitted.inc (NAME = VALUE lines)
#   THREADS     default 6
# Environment (defaults for about 3.5 million positions):
#   SKELVORINE_TUNER_DIR        where skelvorine_trace and skelvorine_tuner are
#                               (default build/tools/tuner of this tree)
#   SKELVORINE_TUNE_PARAMS      the weights traced and started from: classic
#                               (default) or default (the engine's current set)
#   SKELVORINE_TUNE_EPOCHS      passes over the training positions (200)
#   SKELVORINE_TUNE_RATE        Adam's learning rate (1.0), times
#   SKELVORINE_TUNE_DECAY       after each epoch (0.99)
#   SKELVORINE_TUNE_BATCH       positions per step (16384)
#   SKELVORINE_TUNE_MIN_POSITIONS  a weight counted in fewer positions is
#                               fixed (1000)
#   SKELVORINE_TUNE_SEED        the held-out split's and the order's seed (0)
#   SKELVORINE_TUNE_L2          the pull of each weight toward its start (0):
#                               adds L2 * (w - start)^2 a weight to the error
#   SKELVORINE_TUNE_TRACES      where the trace file goes (default
#                               OUTPUT_DIR/traces.txt, deleted at the end;
#                               given, it is kept)
#   SKELVORINE_TUNE_EXTRA       more tuner options, e.g. "--fix tempo*"
# The run ends with the weights of the epoch with the least held-out error
# (--keep-best), and fails when a trace does not give the engine's evaluation.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: tune_eval.sh DATA OUTPUT_DIR [THREADS]" >&2
    exit 2
fi
data=$1
out=$2
threads=${3:-6}
tools=${SKELVORINE_TUNER_DIR:-$repo/build/tools/tuner}
params=${SKELVORINE_TUNE_PARAMS:-classic}
epochs=${SKELVORINE_TUNE_EPOCHS:-200}
rate=${SKELVORINE_TUNE_RATE:-1.0}
decay=${SKELVORINE_TUNE_DECAY:-0.99}
batch=${SKELVORINE_TUNE_BATCH:-16384}
min_positions=${SKELVORINE_TUNE_MIN_POSITIONS:-1000}
seed=${SKELVORINE_TUNE_SEED:-0}
l2=${SKELVORINE_TUNE_L2:-0}
traces=${SKELVORINE_TUNE_TRACES:-}
keep_traces=1
[ -n "$traces" ] || { traces=$out/traces.txt; keep_traces=0; }

fail() { echo "tune_eval: $*" >&2; exit 1; }
[ -r "$data" ] || fail "$data cannot be read"
case "$threads" in '' | *[!0-9]* | 0) fail "THREADS must be a whole number above 0, not '$threads'" ;; esac
for program in skelvorine_trace skelvorine_tuner; do
    [ -x "$tools/$program" ] || fail "no $tools/$program: build it (cmake --build build --target $program) or set SKELVORINE_TUNER_DIR"
done
mkdir -p "$out"
log=$out/tune.log
: > "$log"
say() { echo "$*" | tee -a "$log"; }
clean() { [ "$keep_traces" = 1 ] || rm -f "$traces"; }
trap clean EXIT

say "tune_eval: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), data $data ($(wc -l < "$data") lines), $threads threads"
say "settings: --params $params --min-positions $min_positions; adam, --epochs $epochs --rate $rate --decay $decay --batch $batch --seed $seed --l2 $l2 --keep-best ${SKELVORINE_TUNE_EXTRA:-}"
start=$(date +%s)
# Bad lines are reported on standard error with their numbers: into the log too.
"$tools/skelvorine_trace" --data "$data" --traces "$traces" --weights "$out/weights.txt" \
    --params "$params" --threads "$threads" --min-positions "$min_positions" 2>&1 | tee -a "$log" ||
    fail "the trace step failed (see $log)"
traced=$(date +%s)
say "trace step: $((traced - start)) s, $(du -h "$traces" | cut -f1) of traces"

# shellcheck disable=SC2086  # the extra options are words
"$tools/skelvorine_tuner" --traces "$traces" --weights "$out/weights.txt" --exact-check \
    --threads "$threads" --epochs "$epochs" --rate "$rate" --decay "$decay" --batch "$batch" \
    --seed "$seed" --l2 "$l2" --keep-best --report-every 10 --changes 30 ${SKELVORINE_TUNE_EXTRA:-} \
    --params-file "$out/eval_params_default.cpp" --output "$out/fitted.inc" 2>&1 | tee -a "$log" ||
    fail "the tuner failed (see $log)"
done_at=$(date +%s)
say "tuner: $((done_at - traced)) s; whole run $((done_at - start)) s"
say "the new weights: $out/eval_params_default.cpp (copy it to src/eval_params_default.cpp and rebuild)"
