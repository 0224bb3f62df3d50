#!/usr/bin/env bash
# Makes labelled positions for tuning the evaluation on game results: runs the
# engine's `selfplay` command in several engine processes at once, each on
# chunks of game numbers handed out in turn, and appends each finished game's
# lines ("FEN | RESULT | SCORE | GAME", see src/selfplay.cpp) to one output
# file. Progress (games, positions, positions a second, time left) goes to
# standard error every few seconds.
#
# Resuming: a second run with the same output file plays only the games whose
# number no line of the file holds yet (games that wrote no position are
# played again, and write none again). A game's lines are written at once when
# it ends, so a stopped run leaves whole games only; a last write cut short is
# taken back to the last whole game before the run goes on.
#
# Reproducible: game i depends only on the seed, i, the node count and the
# engine (with its Hash size, set here). The same seed and game range give the
# same lines, but games finish in another order across processes: sort the
# file by its GAME field to compare two runs.
#
# Usage: make_tuning_data.sh OUTPUT GAMES [NODES [SEED [PROCESSES]]]
#   NODES      nodes a move (default 5000)
#   SEED       default 2026
#   PROCESSES  engine processes (default: the cores less two, at least one)
# Environment:
#   SKELVORINE_ENGINE    the program (default build/skelvorine of this tree)
#   SKELVORINE_OPENINGS  the openings file, one FEN a line (default
#                        shared/data/balanced-openings.epd beside the tree)
#   SKELVORINE_HASH      the engine's Hash in MB (default 16)
#   SKELVORINE_CHUNK     games an engine is handed at a time (default 20)
#   SKELVORINE_PROGRESS  seconds between progress lines (default 5)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 2 ] || [ $# -gt 5 ]; then
    echo "usage: make_tuning_data.sh OUTPUT GAMES [NODES [SEED [PROCESSES]]]" >&2
    exit 2
fi
openings=${SKELVORINE_OPENINGS:-}
if [ -z "$openings" ]; then
    for candidate in "$repo/../shared/data/balanced-openings.epd" \
        "$repo/../../shared/data/balanced-openings.epd"; do
        if [ -f "$candidate" ]; then
            openings=$candidate
            break
        fi
    done
fi
cores=$(nproc)
default_processes=$((cores > 3 ? cores - 2 : 1))

exec python3 - "$1" "$2" "${3:-5000}" "${4:-2026}" "${5:-$default_processes}" \
    "${SKELVORINE_ENGINE:-$repo/build/skelvorine}" "$openings" "${SKELVORINE_HASH:-16}" \
    "${SKELVORINE_CHUNK:-20}" "${SKELVORINE_PROGRESS:-5}" << 'PYTHON'
import os
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import time

(output, games, nodes, seed, processes, engine, openings, hash_mb, chunk,
 progress_every) = sys.argv[1:]


def fail(message):
    print(f"make_tuning_data: {message}", file=sys.stderr)
    sys.exit(1)


def whole_number(text, name, low):
    if not re.fullmatch(r"-?[0-9]+", text) or int(text) < low:
        fail(f"{name} must be a whole number of at least {low}, not '{text}'")
    return int(text)


games = whole_number(games, "GAMES", 1)
nodes = whole_number(nodes, "NODES", 1)
seed = whole_number(seed, "SEED", 0)
processes = whole_number(processes, "PROCESSES", 1)
hash_mb = whole_number(hash_mb, "SKELVORINE_HASH", 1)
chunk = whole_number(chunk, "SKELVORINE_CHUNK", 1)
progress_every = float(whole_number(progress_every, "SKELVORINE_PROGRESS", 1))
if not os.access(engine, os.X_OK):
    fail(f"no program at {engine} (build it, or set SKELVORINE_ENGINE)")
if not openings or not os.path.isfile(openings):
    fail("no openings file (set SKELVORINE_OPENINGS)")
if any(c.isspace() for c in openings):
    fail(f"the openings file's name must have no blanks: {openings}")
openings = os.path.abspath(openings)
engine = os.path.abspath(engine)

LINE = re.compile(r"^(.+) \| (1\.0|0\.5|0\.0) \| (-?[0-9]+) \| ([0-9]+)$")
GAME_END = re.compile(r"^info string selfplay game ([0-9]+) .* positions ([0-9]+) ")
DONE = re.compile(r"^info string selfplay done ")
ERROR = re.compile(r"^info string selfplay error: |^\S+:[0-9]+: Usage: selfplay ")


def game_of(line):
    m = LINE.match(line)
    return int(m.group(4)) if m else None


def repair_tail(path):
    """Takes a last write that was cut short back to the last whole game."""
    size = os.path.getsize(path)
    if size == 0:
        return
    with open(path, "rb+") as f:
        f.seek(size - 1)
        if f.read(1) == b"\n":
            return
        # The lines of one game fit in far less than the tail read here.
        start = max(0, size - (1 << 20))
        f.seek(start)
        tail = f.read()
        lines = tail.split(b"\n")[:-1]  # the cut line is dropped
        if start > 0:
            lines = lines[1:]
            offset = start + tail.index(b"\n") + 1
        else:
            offset = 0
        last = game_of(lines[-1].decode(errors="replace")) if lines else None
        while lines and game_of(lines[-1].decode(errors="replace")) == last:
            lines.pop()
        keep = offset + sum(len(line) + 1 for line in lines)
        f.truncate(keep)
    print(f"make_tuning_data: {path} ended in a cut line; taken back to byte {keep}",
          file=sys.stderr)


done_games = set()
if os.path.exists(output):
    repair_tail(output)
    with open(output, encoding="utf-8", errors="replace") as f:
        for line in f:
            g = game_of(line.rstrip("\n"))
            if g is not None:
                done_games.add(g)

missing = [g for g in range(games) if g not in done_games]
print(f"make_tuning_data: {len(done_games)} games already in {output}, {len(missing)} to play "
      f"at {nodes} nodes a move, seed {seed}", file=sys.stderr)
if not missing:
    sys.exit(0)

# Runs of consecutive game numbers, cut into chunks.
chunks = []
i = 0
while i < len(missing):
    j = i
    while j + 1 < len(missing) and missing[j + 1] == missing[j] + 1 and j + 1 - i < chunk:
        j += 1
    chunks.append((missing[i], j - i + 1))
    i = j + 1
chunks.reverse()  # popped from the end: the lowest numbers first
processes = min(processes, len(chunks))


class worker_t:
    def __init__(self):
        # In a directory of their own: no start-up script or warning log of
        # the caller's directory is read or written.
        self.proc = subprocess.Popen([engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     cwd=scratch.name)
        self.partial = b""
        self.lines = []  # of the game being played
        self.chunk = None
        self.send(f"setoption name Hash value {hash_mb}")
        self.next_chunk()

    def send(self, text):
        self.proc.stdin.write((text + "\n").encode())
        self.proc.stdin.flush()

    def next_chunk(self):
        if chunks:
            self.chunk = chunks.pop()
            first, count = self.chunk
            self.send(f"selfplay {openings} {count} {nodes} {seed} {first}")
        else:
            self.chunk = None
            self.send("quit")
            self.proc.stdin.close()


scratch = tempfile.TemporaryDirectory(prefix="make_tuning_data_")
out = open(output, "a", encoding="utf-8")
workers = []
start = time.monotonic()
played = positions = 0


def stop_all(signum=None, frame=None):
    for w in workers:
        if w.proc.poll() is None:
            w.proc.kill()
    for w in workers:
        w.proc.wait()
    out.close()
    scratch.cleanup()
    if signum is not None:
        print(f"\nmake_tuning_data: stopped; {played} games written this run. Run again with "
              "the same arguments to go on.", file=sys.stderr)
        sys.exit(130)


signal.signal(signal.SIGINT, stop_all)
signal.signal(signal.SIGTERM, stop_all)


def show_progress(final=False):
    elapsed = time.monotonic() - start
    rate = positions / elapsed if elapsed > 0 else 0.0
    game_rate = played / elapsed if elapsed > 0 else 0.0
    left = len(missing) - played
    eta = left / game_rate if game_rate > 0 else float("inf")
    eta_text = "?" if eta == float("inf") else f"{int(eta // 3600)}h{int(eta % 3600 // 60):02d}m{int(eta % 60):02d}s"
    print(f"make_tuning_data: games {len(done_games) + played}/{games} ({played} this run), "
          f"positions {positions} this run, {rate:.0f} positions/s, {game_rate:.2f} games/s, "
          f"{elapsed:.0f}s{'' if final else ', about ' + eta_text + ' left'}",
          file=sys.stderr, flush=True)


selector = selectors.DefaultSelector()
try:
    for _ in range(processes):
        w = worker_t()
        workers.append(w)
        selector.register(w.proc.stdout, selectors.EVENT_READ, w)
    running = len(workers)
    last_progress = start
    while running > 0:
        for key, _ in selector.select(timeout=1.0):
            w = key.data
            data = os.read(key.fileobj.fileno(), 65536)
            if not data:
                selector.unregister(key.fileobj)
                running -= 1
                if w.chunk is not None:
                    stop_all()
                    fail(f"an engine ended in the middle of games {w.chunk}; run again to go on")
                continue
            w.partial += data
            *complete, w.partial = w.partial.split(b"\n")
            for raw in complete:
                line = raw.decode(errors="replace")
                if LINE.match(line):
                    w.lines.append(line + "\n")
                elif m := GAME_END.match(line):
                    if int(m.group(2)) != len(w.lines) or any(
                            game_of(l.rstrip("\n")) != int(m.group(1)) for l in w.lines):
                        stop_all()
                        fail(f"the lines of game {m.group(1)} do not match its end line")
                    out.write("".join(w.lines))
                    out.flush()
                    played += 1
                    positions += len(w.lines)
                    w.lines = []
                elif DONE.match(line):
                    w.next_chunk()
                elif ERROR.match(line):
                    stop_all()
                    fail(f"the engine said: {line}")
        now = time.monotonic()
        if now - last_progress >= progress_every:
            show_progress()
            last_progress = now
    for w in workers:
        w.proc.wait()
except BrokenPipeError:
    stop_all()
    fail("an engine stopped reading its input")
out.close()
scratch.cleanup()
show_progress(final=True)
PYTHON
