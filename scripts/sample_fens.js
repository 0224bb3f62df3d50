#!/usr/bin/env node
// Samples positions from games: every position reached after a move of the
// games in the PGN files, drawn COUNT of them at random (a fixed seed, so the
// same files give the same sample), written one FEN a line in the order of
// the games. Made tests/data/game_fens.txt from the engine's own match games:
//   node scripts/sample_fens.js 2000 1 /work/runs/*.pgn > tests/data/game_fens.txt
// Needs chess.js (npm install chess.js; NODE_PATH may point at its
// node_modules).
'use strict';
const fs = require('fs');
const { Chess } = require('chess.js');

const [count, seed, ...files] = process.argv.slice(2);
if (!count || !seed || files.length === 0) {
    process.stderr.write('usage: sample_fens.js COUNT SEED PGN...\n');
    process.exit(2);
}
const wanted = Number(count);

// A small seeded generator (mulberry32), enough for sampling.
let state = Number(seed) >>> 0;
function random() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}

// Reservoir sampling over all positions, remembering where each came from.
const sample = [];
let seen = 0;
for (const file of [...files].sort()) {
    const games = fs.readFileSync(file, 'utf8').split(/\n(?=\[Event )/);
    for (const text of games) {
        if (!text.trim()) continue;
        const game = new Chess();
        try {
            game.loadPgn(text);
        } catch (e) {
            continue;  // a game the reader refuses is left out
        }
        const header = game.getHeaders();
        const replay = new Chess(header.FEN || undefined);
        for (const move of game.history()) {
            replay.move(move);
            const entry = { order: seen, fen: replay.fen() };
            ++seen;
            if (sample.length < wanted) {
                sample.push(entry);
            } else {
                const slot = Math.floor(random() * seen);
                if (slot < wanted) sample[slot] = entry;
            }
        }
    }
}
sample.sort((a, b) => a.order - b.order);
for (const entry of sample) process.stdout.write(entry.fen + '\n');
process.stderr.write(`${sample.length} of ${seen} positions\n`);
