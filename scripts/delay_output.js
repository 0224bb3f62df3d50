#!/usr/bin/env node
// Starts an engine and hands each line of its output on only after a fixed
// delay, as a slow network or interface would: for testing "Move Overhead".
// Usage: node scripts/delay_output.js DELAY_MS ENGINE [ARGS...]
'use strict';
const { spawn } = require('child_process');

const delay = Number(process.argv[2]);
if (!Number.isFinite(delay) || delay < 0 || process.argv.length < 4) {
  process.stderr.write('usage: delay_output.js DELAY_MS ENGINE [ARGS...]\n');
  process.exit(2);
}
const engine = spawn(process.argv[3], process.argv.slice(4), { stdio: ['pipe', 'pipe', 'inherit'] });
process.stdin.pipe(engine.stdin);
engine.stdin.on('error', () => {});

// Every line waits the same time from its arrival, so the order holds.
let partial = '';
engine.stdout.on('data', (chunk) => {
  const lines = (partial + chunk.toString()).split('\n');
  partial = lines.pop();
  for (const line of lines) setTimeout(() => process.stdout.write(line + '\n'), delay);
});
engine.on('exit', (code) => setTimeout(() => process.exit(code === null ? 1 : code), delay + 5));
