#!/usr/bin/env bash
# UCI stress: runs the program many times through a pipe with thousands of
# rapid commands (scripts/stress_uci.js): infinite searches stopped, searches
# polled with isready, stop and ponderhit mid-search, go ponder and ponderhit,
# positions, new games and options between searches, stray stop and ponderhit
# lines, and runs that end with quit or with the end of the input mid-search.
# It checks that every isready gets one readyok and every go one bestmove with
# a legal move (chess.js judges), that nothing comes after quit, that the
# program never crashes, hangs or writes to standard error, and that end of
# input ends it as the README's "Console commands" section says. Prints the
# counts; fails on any violation.
# Usage: stress_uci.sh [PROGRAM]   (default: a release build in build-soak/)
#   STRESS_SESSIONS  runs of the program (default 60)
#   STRESS_CYCLES    search cycles per run (default 60)
#   STRESS_SEED      seed of the command choice (default stress)
#   STRESS_TIMEOUT   ms the program may take for any awaited answer (default 30000)
#   MATCH_TOOL       the match tool's sources, for chess.js (default tools/match)
#   SKELVORINE_JOBS  build jobs (default 2)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source "$repo/scripts/long_run_common.sh"
jobs=${SKELVORINE_JOBS:-2}
sessions=${STRESS_SESSIONS:-60}
cycles=${STRESS_CYCLES:-60}
seed=${STRESS_SEED:-stress}
timeout_ms=${STRESS_TIMEOUT:-30000}
match_source=${MATCH_TOOL:-$repo/tools/match}

command -v node > /dev/null || { echo "stress: node is needed (Debian package nodejs)" >&2; exit 1; }

if [ $# -gt 0 ]; then
    program=$(realpath "$1")
else
    build_soak_program
    program=$repo/build-soak/skelvorine
fi
# chess.js comes with the match tool.
install_match_tool "$match_source"
match=$repo/build-soak/match

# The helper has a watchdog of its own for every answer; this one is for the helper.
NODE_PATH=$match/node_modules timeout --kill-after=10 $((sessions * cycles + 600)) \
    node "$repo/scripts/stress_uci.js" "$program" --sessions "$sessions" --cycles "$cycles" \
    --seed "$seed" --timeout "$timeout_ms" \
    --positions "$repo/tests/data/perftsuite.epd" --positions "$repo/tests/data/openings.epd"
