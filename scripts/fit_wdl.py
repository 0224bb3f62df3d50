#!/usr/bin/env python3
"""Fits the win-draw-loss model of "UCI_ShowWDL" to games the engine played.

Reads PGN files written by the match tool, whose move comments hold
{score/depth time n=nodes} with the score in pawns from the mover's view, and
takes every move of the engine (the player named by --engine) with a score
that is not a mate. The model, with s the score in centipawns and
x = min(ply, 160) / 100:

    a(x) = a0 + a1 * x,  b(x) = b0 + b1 * x,  t = s - c
    win  = 1 / (1 + exp((a - t) / b))
    loss = 1 / (1 + exp((a + t) / b))
    draw = 1 - win - loss

fitted by maximum likelihood of the games' results (Nelder-Mead on the
negative log-likelihood; no packages beyond the standard library).
Usage: scripts/fit_wdl.py [--engine NAME] [--summary OUT] PGN...
"""
import argparse
import math
import re
import sys

MOVE = re.compile(r'(\d+)\.(\.\.)?\s*([^\s{]+)\s*\{([^}]*)\}')
SCORE = re.compile(r'^\s*([+-]?\d+\.\d+)/\d+')
MAX_PLY = 160
MAX_SCORE = 1500


def read_games(path, engine):
    text = open(path, encoding='utf-8', errors='replace').read()
    for game in re.split(r'\n(?=\[Event )', text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', game, re.M))
        result = tags.get('Result')
        if result not in ('1-0', '0-1', '1/2-1/2'):
            continue
        if tags.get('White') == engine:
            colour = 0
        elif tags.get('Black') == engine:
            colour = 1
        else:
            continue
        moves = ' '.join(line for line in game.splitlines() if not line.startswith('['))
        for number, black, _, comment in MOVE.findall(moves):
            mover = 1 if black else 0
            if mover != colour:
                continue
            m = SCORE.match(comment)
            if not m:
                continue  # a mate score, or no score
            ply = 2 * (int(number) - 1) + mover
            score = round(float(m.group(1)) * 100)
            won = result == ('1-0' if colour == 0 else '0-1')
            lost = result == ('0-1' if colour == 0 else '1-0')
            yield ply, score, 2 if won else (0 if lost else 1)


def model(params, x, s):
    a0, a1, b0, b1, c = params
    s -= c
    a = max(a0 + a1 * x, 0.0)
    b = max(b0 + b1 * x, 1.0)
    win = 1.0 / (1.0 + math.exp(min(700.0, (a - s) / b)))
    loss = 1.0 / (1.0 + math.exp(min(700.0, (a + s) / b)))
    return win, 1.0 - win - loss, loss


def neg_log_likelihood(params, data):
    total = 0.0
    for x, s, outcome in data:
        p = model(params, x, s)[2 - outcome]
        total -= math.log(max(p, 1e-12))
    return total


def nelder_mead(f, start, step, iterations=600):
    n = len(start)
    simplex = [list(start)]
    for i in range(n):
        point = list(start)
        point[i] += step[i]
        simplex.append(point)
    values = [f(p) for p in simplex]
    for _ in range(iterations):
        order = sorted(range(n + 1), key=lambda i: values[i])
        simplex = [simplex[i] for i in order]
        values = [values[i] for i in order]
        centre = [sum(p[i] for p in simplex[:-1]) / n for i in range(n)]
        worst = simplex[-1]
        reflected = [c + (c - w) for c, w in zip(centre, worst)]
        fr = f(reflected)
        if fr < values[0]:
            expanded = [c + 2 * (c - w) for c, w in zip(centre, worst)]
            fe = f(expanded)
            simplex[-1], values[-1] = (expanded, fe) if fe < fr else (reflected, fr)
        elif fr < values[-2]:
            simplex[-1], values[-1] = reflected, fr
        else:
            contracted = [c + 0.5 * (w - c) for c, w in zip(centre, worst)]
            fc = f(contracted)
            if fc < values[-1]:
                simplex[-1], values[-1] = contracted, fc
            else:
                best = simplex[0]
                simplex = [best] + [[b + 0.5 * (p - b) for b, p in zip(best, q)] for q in simplex[1:]]
                values = [values[0]] + [f(p) for p in simplex[1:]]
    i = min(range(n + 1), key=lambda k: values[k])
    return simplex[i], values[i]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--engine', default='base')
    parser.add_argument('--summary', help='writes the data summary and the fit here')
    parser.add_argument('pgn', nargs='+')
    args = parser.parse_args()
    data = []
    for path in args.pgn:
        for ply, score, outcome in read_games(path, args.engine):
            if abs(score) > MAX_SCORE:
                continue
            data.append((min(ply, MAX_PLY) / 100.0, score, outcome))
    if not data:
        sys.exit('no scored moves of engine %r' % args.engine)
    params, nll = nelder_mead(lambda p: neg_log_likelihood(p, data), [150.0, 0.0, 80.0, 0.0, 0.0],
                              [40.0, 40.0, 20.0, 20.0, 50.0])
    lines = ['# win-draw-loss fit of the engine\'s own scores',
             '# files: ' + ' '.join(p.split('/')[-1] for p in args.pgn),
             '# positions: %d, mean negative log-likelihood %.4f' % (len(data), nll / len(data)),
             'a0 %.2f a1 %.2f b0 %.2f b1 %.2f c %.2f' % tuple(params),
             '# observed vs fitted win/draw/loss per mille, by score bucket (cp)',
             '# bucket      n  obs_w obs_d obs_l  fit_w fit_d fit_l']
    for low in range(-500, 500, 100):
        rows = [(x, s, o) for x, s, o in data if low <= s < low + 100]
        if not rows:
            continue
        counts = [sum(1 for r in rows if r[2] == k) for k in (2, 1, 0)]
        fit = [sum(model(params, x, s)[k] for x, s, _ in rows) / len(rows) for k in range(3)]
        lines.append('%5d..%-5d %6d  %5d %5d %5d  %5d %5d %5d' % (
            low, low + 100, len(rows), *(round(1000 * c / len(rows)) for c in counts),
            *(round(1000 * f) for f in fit)))
    text = '\n'.join(lines) + '\n'
    sys.stdout.write(text)
    if args.summary:
        open(args.summary, 'w').write(text)


if __name__ == '__main__':
    main()
