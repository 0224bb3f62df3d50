#!/usr/bin/env bash
# The match tool's own tests (tools/match/test/run-tests.sh), on a copy of
# the tool with chess.js installed by `npm ci`. Skipped (status 77) when node
# or npm is missing or when npm ci cannot install chess.js, as on a machine
# that cannot reach the npm registry and has no cached copy: nothing else of
# the project needs the tool.
# Usage: match_tool_test.sh [MATCH_DIR]   (default tools/match)
#   MATCH_TEST_ENGINES  1 to let the tool's tests also play matches between
#                       Debian's engines found on PATH (about a minute more;
#                       by default they are left out)
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(realpath "${1:-$here/../tools/match}")
skip=77

for tool in node npm; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (Debian packages nodejs, npm)"
        exit $skip
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so that node_modules/ never lands in the source tree (whose tool
# folder may also be read-only); a node_modules/ already there is left out.
mkdir "$work/match"
(cd "$source_dir" && tar --exclude=./node_modules -cf - .) | (cd "$work/match" && tar -xf -)
chmod -R u+w "$work/match"
cd "$work/match" || exit 1
# The local npm cache serves chess.js when it has it; a registry that does not
# answer ends the try instead of holding the test to its time-out.
if ! timeout -k 10 240 npm ci --prefer-offline --no-audit --no-fund --loglevel=error \
        --fetch-retries=1 --fetch-timeout=30000 > "$work/npm.txt" 2>&1 ||
    [ ! -d node_modules/chess.js ]; then
    sed 's/^/    /' "$work/npm.txt" | tail -n 20
    echo "SKIP: npm ci could not install chess.js"
    exit $skip
fi

if [ "${MATCH_TEST_ENGINES:-0}" != 1 ]; then
    # The tool looks its real opponents up on PATH (Debian has them in
    # /usr/games): without it the games against them are reported as skipped.
    PATH=$(tr ':' '\n' <<< "$PATH" | grep -vx '/usr/games\|/usr/local/games' | paste -sd: -)
    export PATH
    unset STOCKFISH TOGA2 GLAURUNG
fi
bash test/run-tests.sh
