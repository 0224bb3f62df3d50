// Measures how soon UCI engines answer: `uciok` after start, `readyok` to an
// `isready` sent during `go infinite`, and `bestmove` after `stop`. Each
// engine is run in turn in the same run, and the median and worst latency of
// each measurement are printed side by side.
// Usage: node uci_latency.js [--starts N] [--readies N] [--stops N] NAME=PROGRAM...
'use strict';

const { spawn } = require('child_process');

function parse_arguments(argv) {
    const settings = { starts: 20, readies: 200, stops: 40, engines: [] };
    for (let i = 0; i < argv.length; ++i) {
        const arg = argv[i];
        if (arg === '--starts' || arg === '--readies' || arg === '--stops') {
            settings[arg.slice(2)] = Number(argv[++i]);
        } else if (arg.includes('=')) {
            const at = arg.indexOf('=');
            settings.engines.push({ name: arg.slice(0, at), program: arg.slice(at + 1) });
        } else {
            throw new Error(`unknown argument ${arg}`);
        }
    }
    if (settings.engines.length === 0) throw new Error('no engine given (NAME=PROGRAM)');
    return settings;
}

const now_ms = () => Number(process.hrtime.bigint()) / 1e6;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One running engine: lines are matched against waiters as they arrive.
class engine_t {
    constructor(program) {
        this.child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
        this.partial = '';
        this.waiter = null;
        this.child.stdout.on('data', (chunk) => {
            const at = now_ms();
            this.partial += chunk.toString('latin1');
            let end;
            while ((end = this.partial.indexOf('\n')) >= 0) {
                const line = this.partial.slice(0, end).replace(/\r$/, '');
                this.partial = this.partial.slice(end + 1);
                if (this.waiter && this.waiter.pattern.test(line)) {
                    const waiter = this.waiter;
                    this.waiter = null;
                    waiter.resolve(at);
                }
            }
        });
    }

    send(text) { this.child.stdin.write(text + '\n'); }

    // The time the next line matching the pattern arrived.
    wait_for(pattern, timeout_ms = 30000) {
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no ${pattern} in ${timeout_ms} ms`)),
                                     timeout_ms);
            this.waiter = { pattern, resolve: (at) => { clearTimeout(timer); resolve(at); } };
        });
    }

    // Sends the line and returns how long the answer took, in milliseconds.
    async ask(line, pattern) {
        const answered = this.wait_for(pattern);
        const sent = now_ms();
        this.send(line);
        return (await answered) - sent;
    }

    async quit() {
        const ended = new Promise((resolve) => this.child.on('exit', resolve));
        this.send('quit');
        this.child.stdin.end();
        await ended;
    }
}

async function measure_start(program) {
    const engine = new engine_t(program);
    const answered = engine.wait_for(/^uciok$/);
    const started = now_ms();
    engine.send('uci');
    const latency = (await answered) - started;
    await engine.quit();
    return latency;
}

async function measure_engine(settings, program) {
    const result = { uciok: [], readyok: [], bestmove: [] };
    for (let i = 0; i < settings.starts; ++i) result.uciok.push(await measure_start(program));

    const engine = new engine_t(program);
    await engine.ask('uci', /^uciok$/);
    await engine.ask('isready', /^readyok$/);
    engine.send('position startpos');
    engine.send('go infinite');
    await sleep(300);
    for (let i = 0; i < settings.readies; ++i) {
        result.readyok.push(await engine.ask('isready', /^readyok$/));
        await sleep(5 + Math.random() * 15);
    }
    await engine.ask('stop', /^bestmove /);

    const fens = [
        'startpos',
        'fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
        'fen r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16',
    ];
    for (let i = 0; i < settings.stops; ++i) {
        engine.send(`position ${fens[i % fens.length]}`);
        engine.send('go infinite');
        await sleep(100 + Math.random() * 200);
        result.bestmove.push(await engine.ask('stop', /^bestmove /));
        await engine.ask('isready', /^readyok$/);
    }
    await engine.quit();
    return result;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function main() {
    const settings = parse_arguments(process.argv.slice(2));
    const rows = [];
    for (const { name, program } of settings.engines) {
        const result = await measure_engine(settings, program);
        for (const [what, label] of [['uciok', 'uciok after start'],
                                     ['readyok', 'readyok during go infinite'],
                                     ['bestmove', 'bestmove after stop']]) {
            const values = result[what];
            rows.push([name, label, String(values.length), median(values).toFixed(3),
                       Math.max(...values).toFixed(3)]);
        }
    }
    const header = ['engine', 'measurement', 'samples', 'median ms', 'worst ms'];
    const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
    const format = (row) => row.map((cell, i) => cell.padEnd(widths[i])).join('  ');
    console.log(format(header));
    for (const row of rows) console.log(format(row));
}

main().catch((error) => {
    console.error(`uci_latency: ${error.message}`);
    process.exit(1);
});
