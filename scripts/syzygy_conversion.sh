#!/usr/bin/env bash
# By hand, not in CI: with Syzygy tables on and no book, the engine converts
# won 3- and 4-man endings (KBNvK, KRvK, KQvKR, KRvKP, some with a fifty-move
# counter already high) against Stockfish defending at 100 ms a move, and
# never loses from 4-man draws. Every game must be won within the fifty-move
# rule (the match tool ends a game drawn by that rule); a draw must not be lost.
# Usage: syzygy_conversion.sh [ENGINE] [SYZYGY_DIR] [MATCH_DIR]
#   ENGINE      default build/skelvorine
#   SYZYGY_DIR  default ../shared/data/syzygy (beside the source tree)
#   MATCH_DIR   the match tool, copied to a temporary directory (default tools/match)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
engine=$(realpath "${1:-$repo/build/skelvorine}")
tables=$(realpath "${2:-$repo/../shared/data/syzygy}")
match_source=$(realpath "${3:-$repo/tools/match}")
stockfish=/usr/games/stockfish

for f in "$engine" "$stockfish"; do
    [ -x "$f" ] || { echo "syzygy_conversion: $f is missing" >&2; exit 1; }
done
[ -f "$tables/KQvK.rtbw" ] || { echo "syzygy_conversion: no tables in $tables" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$match_source" "$work/match"
(cd "$work/match" && npm ci --silent > /dev/null)

# Won positions, the engine to move (its side is the winning one). The last
# fields are the fifty-move counter and move number: those above 0 leave
# fewer moves for the conversion than the table's own distance.
cat > "$work/wins.epd" <<'EOF'
8/8/8/4k3/8/8/8/KBN5 w - - 0 1
8/8/3k4/8/8/8/8/4K1NB w - - 40 60
8/8/8/8/3k4/8/8/R3K3 w - - 0 1
k7/8/8/8/8/8/8/4K2R w - - 70 90
8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1
3k4/8/3r4/8/8/8/8/3QK3 w - - 20 50
8/8/8/8/8/1k6/p7/K3R3 w - - 0 1
8/1k6/8/8/3p4/8/8/R3K3 w - - 0 1
8/8/8/8/3kp3/8/8/1R2K3 w - - 30 40
EOF
# 4-man draws, the engine to move.
cat > "$work/draws.epd" <<'EOF'
6r1/8/3k4/8/8/8/2R5/K7 w - - 0 1
8/8/8/8/3k4/8/3B4/K2b4 w - - 0 1
8/8/8/4k3/8/8/3N4/K2b4 w - - 0 1
EOF

# play OPENINGS OUT: the engine takes the side to move of every opening (each
# opening is played twice with colours swapped by the tool, so the games where
# Stockfish has the winning side are left out of the count below).
play() {
    node "$work/match/match.js" --engine1 "$engine" --name1 skelvorine \
        --option1 "SyzygyPath=$tables" --option1 "OwnBook=false" \
        --engine2 "$stockfish" --name2 stockfish \
        --games "$(( $(wc -l < "$1") * 2 ))" --movetime 100 --openings "$1" \
        --pgn "$2.pgn" --json "$2.json" --quiet > "$2.txt"
}

play "$work/wins.epd" "$work/wins"
play "$work/draws.epd" "$work/draws"

# The games where the engine had the side to move of the opening: the odd games.
node - "$work/wins.json" "$work/draws.json" <<'EOF'
const fs = require('fs');
const [wins, draws] = process.argv.slice(2).map((f) => JSON.parse(fs.readFileSync(f, 'utf8')));
let failed = 0;
function report(summary, want) {
    for (const game of summary.games) {
        const ours = game.white === 'skelvorine' ? 'white' : 'black';
        const fenSide = game.fen.split(' ')[1] === 'w' ? 'white' : 'black';
        if (ours !== fenSide) continue;
        const result = game.result === '1-0' ? 'white' : game.result === '0-1' ? 'black' : 'draw';
        const outcome = result === ours ? 'won' : result === 'draw' ? 'drawn' : 'lost';
        const ok = want === 'win' ? outcome === 'won' : outcome !== 'lost';
        if (!ok) failed++;
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${outcome.padEnd(5)} ${game.fen}  (${game.reason || ''}, ${game.plies} plies)`);
    }
}
console.log('From won positions (must win within the fifty-move rule):');
report(wins, 'win');
console.log('From drawn positions (must not lose):');
report(draws, 'draw');
process.exit(failed ? 1 : 0);
EOF
