#!/usr/bin/env node
// UCI stress: drives the program through a pipe with thousands of rapid
// commands (searches stopped, polled with isready and answered, positions,
// options and new games between them, stray stop and ponderhit lines) and
// checks every reply against the protocol; run by scripts/stress_uci.sh.
// Usage: stress_uci.js PROGRAM [--sessions N] [--cycles N] [--seed S]
//                      [--timeout MS] [--positions FILE.epd]...
// Needs chess.js (NODE_PATH pointing at a node_modules that holds it).
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Chess } = require('chess.js');

const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
// Positions with few or no moves: mate, stalemate, lone kings, promotions.
const EDGE_FENS = [
    'rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3',
    '7k/5Q2/6K1/8/8/8/8/8 b - - 0 1',
    '8/8/8/8/8/3k4/8/3KQ3 w - - 0 1',
    '8/8/8/8/8/4k3/4p3/4K3 w - - 0 1',
    '4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1',
    '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
];
const BOOK = '/usr/share/games/gnuchess/book.bin';

function parse_args(argv) {
    const args = { program: null, sessions: 40, cycles: 60, seed: 'stress', timeout: 30000, positions: [] };
    for (let i = 0; i < argv.length; ++i) {
        const value = () => {
            if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
            return argv[++i];
        };
        switch (argv[i]) {
            case '--sessions': args.sessions = Number(value()); break;
            case '--cycles': args.cycles = Number(value()); break;
            case '--seed': args.seed = value(); break;
            case '--timeout': args.timeout = Number(value()); break;
            case '--positions': args.positions.push(value()); break;
            default:
                if (args.program !== null || argv[i].startsWith('--')) throw new Error(`unknown argument ${argv[i]}`);
                args.program = path.resolve(argv[i]);
        }
    }
    if (args.program === null) throw new Error('no program given');
    return args;
}

// A small seeded generator, so that a failing run can be repeated.
function make_random(seed) {
    let state = 1779033703 ^ seed.length;
    for (let i = 0; i < seed.length; ++i) {
        state = Math.imul(state ^ seed.charCodeAt(i), 3432918353);
        state = (state << 13) | (state >>> 19);
    }
    state >>>= 0;
    const next = () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
        below: (n) => Math.floor(next() * n),
        chance: (p) => next() < p,
        pick: (list) => list[Math.floor(next() * list.length)],
    };
}

// The FENs of EPD or FEN files (the first four or six fields of each line).
function read_positions(files) {
    const fens = [];
    for (const file of files) {
        for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
            const text = line.trim();
            if (text === '' || /^[#%;]/.test(text)) continue;
            const fields = text.split(/\s+/);
            const counters = /^\d+$/.test(fields[4] || '') && /^\d+$/.test(fields[5] || '');
            const fen = fields.slice(0, 4).join(' ') + (counters ? ` ${fields[4]} ${fields[5]}` : ' 0 1');
            try {
                new Chess(fen);
                fens.push(fen);
            } catch (e) {
                // Positions chess.js cannot hold (Chess960 castling and the like) are left out.
            }
        }
    }
    return fens;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A wait that does not keep the process alive once nothing else is left.
const idle_wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

class Violation extends Error {}

// One run of the program: what was sent, what came back, and the checks on
// each line as it arrives.
class Session {
    constructor(program, work, stats, label) {
        this.stats = stats;
        this.label = label;
        this.lines = [];
        this.partial = '';
        this.problems = [];
        this.isready_sent = 0;
        this.readyok_seen = 0;
        this.pending_go = [];  // the positions of searches not yet answered, in order
        this.bestmoves = [];   // the answers, in order
        this.quit_sent = false;
        this.quit_while_searching = false;
        this.input_ended = false;
        this.waiters = [];
        this.stderr = '';
        this.exit = null;
        this.child = spawn(program, [], { cwd: work, stdio: ['pipe', 'pipe', 'pipe'] });
        this.child.stdin.on('error', () => {});
        this.child.stdout.on('data', (chunk) => this.on_output(chunk.toString('latin1')));
        this.child.stderr.on('data', (chunk) => { this.stderr += chunk.toString('latin1'); });
        this.exited = new Promise((resolve) => {
            this.child.on('exit', (code, signal) => {
                this.exit = { code, signal };
                this.wake();
                resolve();
            });
        });
        this.closed = new Promise((resolve) => this.child.stdout.on('close', resolve));
    }

    fail(text) {
        this.problems.push(`${this.label}: ${text}`);
    }

    on_output(text) {
        this.partial += text;
        let end;
        while ((end = this.partial.indexOf('\n')) >= 0) {
            const line = this.partial.slice(0, end);
            this.partial = this.partial.slice(end + 1);
            this.on_line(line);
        }
        this.wake();
    }

    on_line(line) {
        this.lines.push(line);
        // A search that quit interrupts may still print what it prints before
        // it reads input (its lines, and at verbosity high the board with its
        // evaluation report); it must not answer.
        if (this.quit_sent && !(this.quit_while_searching && !/^(bestmove|readyok)\b/.test(line))) {
            this.fail(`output after quit: "${line}"`);
        }
        if (/^\w+\.cpp:\d+: /.test(line) || line.startsWith('Warning')) this.fail(`warning: "${line}"`);
        if (line === 'readyok') {
            this.readyok_seen++;
            this.stats.readyok++;
            if (this.readyok_seen > this.isready_sent) this.fail('readyok without an isready');
        } else if (line.startsWith('bestmove')) {
            this.stats.bestmove++;
            const search = this.pending_go.shift();
            if (search === undefined) {
                this.fail(`"${line}" without a go`);
                return;
            }
            const answer = this.check_bestmove(search, line);
            this.bestmoves.push(answer);
        }
    }

    // The move when it is legal in the searched position (and one of the
    // search moves when they were given), else null after a complaint.
    check_bestmove(search, line) {
        const fields = line.split(/\s+/);
        const text = fields[1] || '';
        const board = new Chess(search.fen);
        for (const move of search.moves) board.move(move);
        const legal = board.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
        if (legal.length === 0) {
            if (text !== '(none)') this.fail(`"${line}" in ${board.fen()}, which has no legal move`);
            return null;
        }
        if (!legal.includes(text)) {
            this.fail(`illegal "${line}" in ${board.fen()} after ${search.command}`);
            return null;
        }
        if (search.searchmoves && !search.searchmoves.includes(text)) {
            this.fail(`"${line}" is none of the search moves of ${search.command} in ${board.fen()}`);
        }
        if (fields.length > 2 && (fields[2] !== 'ponder' || fields.length !== 4)) this.fail(`malformed "${line}"`);
        return text;
    }

    wake() {
        const waiting = this.waiters;
        this.waiters = [];
        for (const resolve of waiting) resolve();
    }

    // Sends the lines in one write, as an interface that is quick about it would.
    send(...lines) {
        if (this.input_ended || this.exit !== null) throw new Violation(`${this.label}: the program ended early`);
        for (const line of lines) {
            this.stats.commands++;
            const word = line.split(' ')[0];
            if (word === 'isready') {
                this.isready_sent++;
                this.stats.isready++;
            } else if (word === 'quit') {
                this.quit_sent = true;
                this.quit_while_searching = this.pending_go.length > 0;
            }
        }
        this.child.stdin.write(lines.map((line) => line + '\n').join(''));
    }

    // A search command on the given position; its answer is checked on arrival.
    go(search, command, extra = {}) {
        this.stats.go++;
        this.pending_go.push({ ...search, ...extra, command });
        this.send(command);
    }

    end_input() {
        this.input_ended = true;
        this.child.stdin.end();
    }

    // Waits until the condition holds; the watchdog makes a hang a violation.
    async until(condition, what, timeout) {
        const deadline = Date.now() + timeout;
        while (!condition()) {
            if (this.exit !== null && !condition()) {
                throw new Violation(`${this.label}: the program ended (${JSON.stringify(this.exit)}) while waiting for ${what}`);
            }
            const left = deadline - Date.now();
            if (left <= 0) throw new Violation(`${this.label}: no ${what} within ${timeout} ms (hang)`);
            let timer;
            await Promise.race([new Promise((resolve) => this.waiters.push(resolve)),
                                new Promise((resolve) => { timer = setTimeout(resolve, left); })]);
            clearTimeout(timer);
        }
    }

    async settle(timeout) {
        await this.until(() => this.pending_go.length === 0 && this.readyok_seen === this.isready_sent,
            'answer to every go and isready', timeout);
    }

    kill() {
        if (this.exit === null) this.child.kill('SIGKILL');
    }
}

// A position the driver holds as the program does: a start and the moves played from it.
class Game {
    constructor(random, fens) {
        this.random = random;
        this.fens = fens;
        this.reset();
    }

    reset() {
        const roll = this.random.below(10);
        this.fen = roll < 3 ? START_FEN : roll < 4 ? this.random.pick(EDGE_FENS) : this.random.pick(this.fens);
        this.moves = [];
        this.board = new Chess(this.fen);
    }

    command() {
        const start = this.fen === START_FEN && this.random.chance(0.8) ? 'startpos' : `fen ${this.fen}`;
        return this.moves.length ? `position ${start} moves ${this.moves.join(' ')}` : `position ${start}`;
    }

    legal() {
        return this.board.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion || ''));
    }

    play(move) {
        const legal = this.legal();
        if (!legal.includes(move)) return;
        this.board.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
        this.moves.push(move);
    }

    // Moves on: the answer, a random move, or a new game; games end well
    // before the root's key history fills.
    advance(answer) {
        const legal = this.legal();
        if (legal.length === 0 || this.moves.length > 80 || this.board.isDraw() || this.random.chance(0.03)) {
            this.reset();
            return;
        }
        if (answer && this.random.chance(0.7)) this.play(answer);
        else this.play(this.random.pick(legal));
        if (this.random.chance(0.3) && this.legal().length) this.play(this.random.pick(this.legal()));
    }

    snapshot() {
        return { fen: this.fen, moves: this.moves.slice() };
    }
}

// The options set between searches: sizes, lines, verbosity and the book.
function option_commands(random) {
    const options = [
        () => `setoption name Hash value ${random.pick([1, 2, 4, 16, 64])}`,
        () => 'setoption name Clear Hash',
        () => `setoption name MultiPV value ${random.pick([1, 1, 2, 3, 5])}`,
        () => `setoption name Ponder value ${random.pick(['true', 'false'])}`,
        () => `setoption name Output Delay value ${random.pick([0, 0, 5, 2000])}`,
        () => `setoption name Verbosity value ${random.pick(['low', 'low', 'medium', 'high'])}`,
        () => `setoption name Pawn cache size value ${random.pick([1, 2, 8])}`,
        () => `setoption name PV cache size value ${random.pick([1, 4, 32])}`,
        () => `debug ${random.pick(['on', 'off', 'off'])}`,
    ];
    if (fs.existsSync(BOOK)) {
        options.push(() => `setoption name Book file value ${BOOK}`);
        options.push(() => `setoption name OwnBook value ${random.pick(['true', 'false', 'false'])}`);
    }
    return options;
}

function clock_go(random, ponder) {
    const time = () => random.pick([50, 200, 1000, 3000]);
    const inc = random.pick([0, 10, 100]);
    return `go ${ponder ? 'ponder ' : ''}wtime ${time()} btime ${time()} winc ${inc} binc ${inc}`;
}

// Searches that end by themselves, for the cycles and for input that ends mid-search.
function limited_go(random) {
    return random.pick([
        () => `go depth ${1 + random.below(6)}`,
        () => `go nodes ${random.pick([1, 100, 5000, 50000])}`,
        () => `go movetime ${random.pick([1, 5, 20, 60])}`,
        () => clock_go(random, false),
    ])();
}

// Waits a little, or not at all, so that lines arrive at every point of a search.
async function jitter(random) {
    const roll = random.below(4);
    if (roll === 1) await new Promise((resolve) => setImmediate(resolve));
    else if (roll >= 2) await sleep(random.below(roll === 2 ? 3 : 25));
}

// The cycles: each sends a few commands and leaves every search answered.
function make_cycles(random, game, options, timeout) {
    const search = () => game.snapshot();
    return [
        {
            name: 'go infinite, stop', weight: 3, run: async (s) => {
                s.go(search(), 'go infinite');
                await jitter(random);
                s.send('stop');
            },
        },
        {
            name: 'go infinite, isready answered mid-search, stop', weight: 3, run: async (s) => {
                s.go(search(), random.pick(['go infinite', 'go']));
                await jitter(random);
                s.send('isready');
                await s.until(() => s.readyok_seen === s.isready_sent, 'readyok during an infinite search', timeout);
                s.send('stop');
            },
        },
        {
            name: 'limited go with isready and stop mid-search', weight: 5, run: async (s) => {
                s.go(search(), limited_go(random));
                await jitter(random);
                s.send('isready');
                await jitter(random);
                if (random.chance(0.7)) s.send('stop');
            },
        },
        {
            name: 'limited go answered alone', weight: 3, run: async (s) => {
                s.go(search(), limited_go(random));
            },
        },
        {
            name: 'go searchmoves', weight: 1, run: async (s) => {
                const legal = game.legal();
                const chosen = legal.filter(() => random.chance(0.3));
                if (chosen.length === 0) return;
                s.go(search(), `go searchmoves ${chosen.join(' ')} ${random.pick(['depth 3', 'nodes 2000', 'movetime 10'])}`,
                    { searchmoves: chosen });
            },
        },
        {
            name: 'go ponder, ponderhit', weight: 2, run: async (s) => {
                s.go(search(), clock_go(random, true));
                await jitter(random);
                s.send('ponderhit');
            },
        },
        {
            name: 'go ponder, stop', weight: 1, run: async (s) => {
                s.go(search(), random.pick(['go ponder', clock_go(random, true)]));
                await jitter(random);
                if (random.chance(0.5)) s.send('isready');
                s.send('stop');
            },
        },
        {
            name: 'stop and ponderhit without a search', weight: 2, run: async (s) => {
                const lines = [];
                for (let n = 1 + random.below(4); n > 0; --n) lines.push(random.pick(['stop', 'stop', 'ponderhit']));
                s.send(...lines, 'isready');
            },
        },
        {
            name: 'new game, options, isready', weight: 2, run: async (s) => {
                const lines = [];
                if (random.chance(0.5)) {
                    lines.push('ucinewgame');
                    game.reset();
                }
                for (let n = random.below(3); n > 0; --n) lines.push(random.pick(options)());
                lines.push('isready');
                s.send(...lines);
            },
        },
    ];
}

// The ways a run ends, each with what the program must do.
const ENDINGS = [
    {
        name: 'quit', run: async (s) => {
            s.send('quit');
            return { bestmove: false };
        },
    },
    {
        name: 'quit mid-search', run: async (s, random, game) => {
            s.go(game.snapshot(), random.pick(['go infinite', 'go ponder']));
            await jitter(random);
            s.send('quit');
            return { bestmove: false };
        },
    },
    {
        name: 'end of input', eof: true, run: async (s) => {
            s.end_input();
            return { bestmove: false };
        },
    },
    {
        name: 'end of input during a limited search', eof: true, run: async (s, random, game) => {
            s.go(game.snapshot(), random.pick([
                () => `go depth ${1 + random.below(5)}`,
                () => `go nodes ${random.pick([1, 1000, 30000])}`,
                () => `go movetime ${random.pick([1, 10, 50])}`,
                () => clock_go(random, false),
            ])());
            if (random.chance(0.5)) s.send('isready');
            await jitter(random);
            s.end_input();
            return { bestmove: true };
        },
    },
    {
        name: 'end of input after ponderhit', eof: true, run: async (s, random, game) => {
            s.go(game.snapshot(), clock_go(random, true));
            await jitter(random);
            s.send('ponderhit');
            s.end_input();
            return { bestmove: true };
        },
    },
    {
        name: 'end of input during a search without a limit', eof: true, run: async (s, random, game) => {
            // Not a bare go: it may end by itself (a mate, an obvious move, no
            // moves at the root) before it reads the end of the input.
            s.go(game.snapshot(), random.pick(['go infinite', 'go ponder', clock_go(random, true)]));
            if (random.chance(0.5)) s.send('isready');
            await jitter(random);
            s.end_input();
            return { bestmove: false };
        },
    },
];

async function run_session(args, fens, random, stats, number, work) {
    const label = `run ${number}`;
    const s = new Session(args.program, work, stats, label);
    const game = new Game(random, fens);
    const options = option_commands(random);
    const cycles = make_cycles(random, game, options, args.timeout);
    const weighted = cycles.flatMap((cycle) => Array(cycle.weight).fill(cycle));
    try {
        s.send('uci');
        await s.until(() => s.lines.includes('uciok'), 'uciok', args.timeout);
        for (let n = random.below(3); n > 0; --n) s.send(random.pick(options)());
        s.send('isready');
        await s.settle(args.timeout);
        for (let i = 0; i < args.cycles; ++i) {
            if (random.chance(0.6)) s.send(game.command());
            else s.send('position startpos', game.command());
            const cycle = random.pick(weighted);
            const before = s.bestmoves.length;
            await cycle.run(s);
            await s.settle(args.timeout);
            game.advance(s.bestmoves.length > before ? s.bestmoves[s.bestmoves.length - 1] : null);
        }
        s.send(game.command());
        const ending = ENDINGS[number % ENDINGS.length];
        const answered = s.bestmoves.length;
        const expect = await ending.run(s, random, game);
        if (ending.eof) stats.eof_runs[ending.name] = (stats.eof_runs[ending.name] || 0) + 1;
        else stats.quit_runs[ending.name] = (stats.quit_runs[ending.name] || 0) + 1;
        await Promise.race([s.exited, idle_wait(args.timeout)]);
        if (s.exit === null) throw new Violation(`${label}: still running ${args.timeout} ms after "${ending.name}" (hang)`);
        await Promise.race([s.closed, idle_wait(1000)]);
        if (s.exit.code !== 0) s.fail(`ended with ${JSON.stringify(s.exit)} after "${ending.name}"`);
        const last_answered = s.bestmoves.length > answered;
        if (expect.bestmove && !last_answered) s.fail(`no bestmove for the search cut off by "${ending.name}"`);
        if (!expect.bestmove && last_answered) s.fail(`a bestmove after "${ending.name}"`);
        stats.cut_off += s.pending_go.length;
        if (s.pending_go.length > (expect.bestmove ? 0 : 1)) s.fail(`${s.pending_go.length} searches left unanswered`);
        if (s.readyok_seen !== s.isready_sent) s.fail(`${s.isready_sent} isready, ${s.readyok_seen} readyok`);
    } catch (error) {
        if (!(error instanceof Violation)) throw error;
        s.fail(error.message.replace(`${label}: `, ''));
        s.kill();
        await s.exited;
    }
    if (s.stderr !== '') s.fail(`standard error: ${s.stderr.slice(0, 2000)}`);
    if (s.problems.length) {
        const tail = s.lines.slice(-15).map((line) => `    < ${line}`).join('\n');
        s.problems.push(`${label}: last output:\n${tail}`);
    }
    return s.problems;
}

async function main() {
    const args = parse_args(process.argv.slice(2));
    const fens = read_positions(args.positions);
    if (fens.length === 0) fens.push(START_FEN);
    const random = make_random(String(args.seed));
    const stats = { commands: 0, isready: 0, readyok: 0, go: 0, bestmove: 0, cut_off: 0, eof_runs: {}, quit_runs: {} };
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'skelvorine-stress-'));
    const problems = [];
    const started = Date.now();
    try {
        for (let n = 0; n < args.sessions; ++n) {
            problems.push(...await run_session(args, fens, random, stats, n, work));
        }
    } finally {
        fs.rmSync(work, { recursive: true, force: true });
    }
    const sum = (counts) => Object.values(counts).reduce((a, b) => a + b, 0);
    console.log(`stress: ${args.sessions} runs of ${args.cycles} cycles, seed ${args.seed}, ` +
                `${((Date.now() - started) / 1000).toFixed(1)} s, ${fens.length} positions`);
    console.log(`commands sent  ${stats.commands}`);
    console.log(`isready        ${stats.isready}, readyok ${stats.readyok}`);
    console.log(`go             ${stats.go}, bestmove ${stats.bestmove}, ` +
                `searches ended without an answer by quit or end of input ${stats.cut_off}`);
    console.log(`end-of-input runs ${sum(stats.eof_runs)}: ` +
                Object.entries(stats.eof_runs).map(([k, v]) => `${k} ${v}`).join(', '));
    console.log(`quit runs      ${sum(stats.quit_runs)}: ` +
                Object.entries(stats.quit_runs).map(([k, v]) => `${k} ${v}`).join(', '));
    if (problems.length) {
        for (const problem of problems.slice(0, 40)) console.log(`FAIL ${problem}`);
        console.log(`stress: ${problems.length} violations`);
        process.exit(1);
    }
    console.log('stress: no violations');
}

main().catch((error) => {
    console.error(`stress: ${error.stack || error}`);
    process.exit(2);
});
