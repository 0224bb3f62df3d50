#!/usr/bin/env bash
# Long run: the release program (built into build-soak/) plays many games at a
# fast clock against a mix of Debian's engines (stockfish at several UCI_Elo
# levels, toga2, glaurung) through the match tool, from the openings of
# tests/data/openings.epd, and writes a PGN, a JSON summary and the match's
# own report per opponent. At the end it prints a table of the results and of
# our program's forfeits, and fails if our program lost a game on time, by an
# illegal move or by a crash.
# Usage: soak.sh [OUTPUT_DIR]   (default: build-soak/soak-<date>-<time>)
#   SOAK_GAMES        games per opponent (default 200: 1000 in all)
#   SOAK_CONCURRENCY  games played at once (default 2)
#   SOAK_TC           clock, BASE+INC in seconds (default 1+0.01)
#   SOAK_SEED         seed of the opening order (default soak)
#   SOAK_OPPONENTS    the opponents to play, a subset of
#                     "sf1500 sf2000 sf2500 toga2 glaurung" (default all)
#   SOAK_MARGIN       the match tool's --timeout-margin in ms (default 50)
#   SOAK_LOG          1 to keep every engine's UCI traffic under OUTPUT_DIR/logs
#   SOAK_ENGINE       an already built program to play instead of building one
#   MATCH_TOOL        the match tool's sources (default tools/match)
#   SKELVORINE_JOBS   build jobs (default 2)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source "$repo/scripts/long_run_common.sh"
jobs=${SKELVORINE_JOBS:-2}
games=${SOAK_GAMES:-200}
concurrency=${SOAK_CONCURRENCY:-2}
tc=${SOAK_TC:-1+0.01}
seed=${SOAK_SEED:-soak}
margin=${SOAK_MARGIN:-50}
read -r -a opponents <<< "${SOAK_OPPONENTS:-sf1500 sf2000 sf2500 toga2 glaurung}"
match_source=${MATCH_TOOL:-$repo/tools/match}
out=${1:-$repo/build-soak/soak-$(date +%Y%m%d-%H%M%S)}
openings=$repo/tests/data/openings.epd

source "$repo/scripts/as_root.sh"

# The opponents: name, command and options for the match tool.
opponent_args() {
    case "$1" in
        sf1500 | sf2000 | sf2500)
            echo "/usr/games/stockfish --option2 Threads=1 --option2 UCI_LimitStrength=true" \
                 "--option2 UCI_Elo=${1#sf}" ;;
        toga2) echo "/usr/games/toga2 --option2 OwnBook=false" ;;
        glaurung) echo "/usr/games/glaurung --option2 Threads=1 --option2 OwnBook=false" ;;
        *) echo "soak: unknown opponent '$1'" >&2; exit 2 ;;
    esac
}
for name in "${opponents[@]}"; do opponent_args "$name" > /dev/null; done

# Opponents: stockfish is one of setup.sh's packages, the others are only needed here.
missing=()
for name in "${opponents[@]}"; do
    case "$name" in
        sf*) [ -x /usr/games/stockfish ] || bash scripts/setup.sh ;;
        *) [ -x "/usr/games/$name" ] || missing+=("$name") ;;
    esac
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "soak: installing ${missing[*]}"
    as_root apt-get -qq update < /dev/null
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}" < /dev/null > /dev/null
fi
for tool in node npm; do
    command -v "$tool" > /dev/null || { echo "soak: $tool is needed (Debian packages nodejs, npm)" >&2; exit 1; }
done

if [ -n "${SOAK_ENGINE:-}" ]; then
    engine=$(realpath "$SOAK_ENGINE")
else
    build_soak_program
    engine=$repo/build-soak/skelvorine
fi
install_match_tool "$match_source"
match=$repo/build-soak/match

mkdir -p "$out"
# The engines run in a directory of their own, where our program keeps its warning log.
mkdir -p "$out/work"
echo "soak: $engine against ${opponents[*]}, $games games each at $tc," \
     "$concurrency at once; results in $out"
start_all=$(date +%s)
for name in "${opponents[@]}"; do
    read -r -a args <<< "$(opponent_args "$name")"
    log_args=()
    if [ "${SOAK_LOG:-0}" = 1 ]; then log_args=(--log "$out/logs/$name"); fi
    start=$(date +%s)
    status=0
    (cd "$out/work" && node "$match/match.js" --engine1 "$engine" --name1 Skelvorine \
        --engine2 "${args[@]}" --name2 "$name" \
        --games "$games" --tc "$tc" --concurrency "$concurrency" \
        --openings "$openings" --seed "$seed-$name" --timeout-margin "$margin" \
        --pgn "$out/$name.pgn" --json "$out/$name.json" "${log_args[@]}") \
        > "$out/$name.txt" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 20 "$out/$name.txt" >&2
        echo "soak: the match against $name could not run (status $status)" >&2
        exit 1
    fi
    echo "soak: $name done in $(($(date +%s) - start)) s: $(grep '^Score of' "$out/$name.txt")"
done
echo "soak: all matches in $(($(date +%s) - start_all)) s"

# The table, from the JSON summaries; the status says whether our program forfeited.
node - "$out" "${opponents[@]}" <<'EOF'
const fs = require('fs');
const path = require('path');
const [dir, ...names] = process.argv.slice(2);
const rows = [];
const total = { games: 0, w: 0, d: 0, l: 0, time: 0, illegal: 0, crash: 0, restarts: 0, noReply: 0, their: 0 };
for (const name of names) {
    const summary = JSON.parse(fs.readFileSync(path.join(dir, `${name}.json`), 'utf8'));
    const ours = summary.perEngine[0];
    const theirs = summary.perEngine[1];
    const row = {
        name, games: summary.result.games, w: summary.result.wins, d: summary.result.draws,
        l: summary.result.losses, time: ours.timeLosses, illegal: ours.illegalMoves,
        crash: ours.crashes, restarts: ours.restarts, noReply: ours.noReply,
        their: theirs.timeLosses + theirs.illegalMoves + theirs.crashes,
        theirText: `${theirs.timeLosses}/${theirs.illegalMoves}/${theirs.crashes}`,
    };
    rows.push(row);
    for (const key of Object.keys(total)) total[key] += row[key];
    for (const game of summary.games) {
        if (game.forfeit && game.forfeit.engine === 1)
            console.log(`${name} game ${game.number}: ${game.reason}`);
    }
}
const line = (r, their) => console.log(
    `${r.name.padEnd(10)} ${String(r.games).padStart(6)} ${String(r.w).padStart(5)} ` +
    `${String(r.d).padStart(5)} ${String(r.l).padStart(5)} ${String(r.time).padStart(6)} ` +
    `${String(r.illegal).padStart(8)} ${String(r.crash).padStart(6)} ` +
    `${String(r.restarts).padStart(9)} ${String(r.noReply).padStart(8)}   ${their}`);
console.log(`${'opponent'.padEnd(10)} ${'games'.padStart(6)} ${'W'.padStart(5)} ${'D'.padStart(5)} ` +
            `${'L'.padStart(5)} ${'time'.padStart(6)} ${'illegal'.padStart(8)} ${'crash'.padStart(6)} ` +
            `${'restarts'.padStart(9)} ${'noReply'.padStart(8)}   opponent time/illegal/crash`);
for (const r of rows) line(r, r.theirText);
line({ ...total, name: 'all' }, String(total.their));
console.log('(W/D/L and the forfeit columns are Skelvorine\'s)');
process.exit(total.time + total.illegal + total.crash > 0 ? 1 : 0);
EOF
