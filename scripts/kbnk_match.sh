#!/usr/bin/env bash
# By hand, not in CI: king, bishop and knight against a bare king, won without
# tablebases. From each position of tests/data/kbnk.epd (the side with the
# bishop and knight to move) our release program plays that side against
# stockfish at full strength, both at a fixed time per move, one game per
# position through the match tool. Every game must end in our mate before the
# fifty-move rule can draw it (the positions start with the counter at 0).
# Prints a line per game and fails if any game was not won.
# Usage: kbnk_match.sh [OUTPUT_DIR]   (default: a new temporary directory)
#   KBNK_MOVETIME     milliseconds per move for both engines (default 100)
#   KBNK_ENGINE       an already built program to play instead of building one
#   MATCH_TOOL        the match tool's sources (default tools/match)
#   SKELVORINE_JOBS   build jobs (default 2)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
source "$repo/scripts/long_run_common.sh"
jobs=${SKELVORINE_JOBS:-2}
movetime=${KBNK_MOVETIME:-100}
match_source=${MATCH_TOOL:-$repo/tools/match}
positions=$repo/tests/data/kbnk.epd
stockfish=/usr/games/stockfish
out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/kbnk.XXXXXX")}

for tool in node npm; do
    command -v "$tool" > /dev/null || { echo "kbnk: $tool is needed (Debian packages nodejs, npm)" >&2; exit 1; }
done
[ -x "$stockfish" ] || { echo "kbnk: $stockfish is needed (bash scripts/setup.sh)" >&2; exit 1; }

if [ -n "${KBNK_ENGINE:-}" ]; then
    engine=$(realpath "$KBNK_ENGINE")
else
    build_soak_program
    engine=$repo/build-soak/skelvorine
fi

# The match tool's own folder may be read-only: a copy of it, with chess.js.
match=$(mktemp -d "${TMPDIR:-/tmp}/kbnk-match.XXXXXX")
trap 'rm -rf "$match"' EXIT
cp -r "$match_source/." "$match"
chmod -R u+w "$match"
(cd "$match" && npm ci --no-audit --no-fund --loglevel=error > /dev/null)

mkdir -p "$out/work"
echo "kbnk: $engine against $stockfish, $movetime ms a move; results in $out"
n=0
while IFS= read -r fen; do
    case "$fen" in '' | '#'*) continue ;; esac
    n=$((n + 1))
    printf '%s\n' "$fen" > "$out/game$n.epd"
    # The first game of an opening gives engine1 White: ours is engine1 when
    # White has the pieces, engine2 when Black has them.
    side=$(echo "$fen" | cut -d' ' -f2)
    us=1 them=2
    if [ "$side" = b ]; then us=2 them=1; fi
    # The tablebase options are spelled out although off by default: none may help.
    ours=(--engine$us "$engine" --name$us Skelvorine
          --option$us 'Use Gaviota tablebases=false' --option$us 'Use Scorpio bitbases=false')
    theirs=(--engine$them "$stockfish" --name$them Stockfish --option$them Threads=1)
    (cd "$out/work" && node "$match/match.js" "${ours[@]}" "${theirs[@]}" --games 1 \
        --movetime "$movetime" --openings "$out/game$n.epd" \
        --pgn "$out/game$n.pgn" --json "$out/game$n.json") > "$out/game$n.txt" 2>&1 || {
        tail -n 20 "$out/game$n.txt" >&2
        echo "kbnk: game $n could not run" >&2
        exit 1
    }
done < "$positions"

# One line per game from the JSON summaries: won by our mate, and in how many
# of our moves.
node - "$out" "$n" <<'EOF'
const fs = require('fs');
const path = require('path');
const [dir, count] = process.argv.slice(2);
let won = 0;
for (let i = 1; i <= Number(count); i++) {
    const game = JSON.parse(fs.readFileSync(path.join(dir, `game${i}.json`), 'utf8')).games[0];
    const oursWhite = game.white === 'Skelvorine';
    const mated = game.result === (oursWhite ? '1-0' : '0-1') && / mates$/.test(game.reason);
    if (mated) ++won;
    console.log(`game ${String(i).padStart(2)}: ${game.fen.padEnd(36)} ${game.result} ` +
                `${game.reason}, ${Math.ceil(game.plies / 2)} moves of ours` +
                (mated ? '' : '   NOT WON'));
}
console.log(`kbnk: ${won} of ${count} games mated`);
process.exit(won === Number(count) ? 0 : 1);
EOF
