#!/usr/bin/env python3
"""Fits the win-draw-loss model of "UCI_ShowWDL" to games the engine played.

Reads PGN files written by the match tool, whose move comments hold
{score/depth time n=nodes} with the score in pawns from the mover's view, and
takes every move of the named players (--engine, once per name: both names of
a self-play match) with a score that is not a mate. The model is symmetric:
the win share at score s is the loss share at -s. With s the score in
centipawns and x = min(max(ply, 12), 240) / 100 (the games start after 12
plies of book):

    a(x) = a0 + a1 x + a2 x^2 + a3 x^3,  b(x) = b0 + b1 x + b2 x^2 + b3 x^3
    win  = 1 / (1 + exp((a - s) / b))
    loss = 1 / (1 + exp((a + s) / b))
    draw = 1 - win - loss

a is the half-width of the draw band and b its softness. Both are fitted by
maximum likelihood of the games' results on each span of 8 plies (Nelder-Mead
on the negative log-likelihood), and the cubics through those values by least
squares weighted by the span's positions; no packages beyond the standard
library.
Usage: scripts/fit_wdl.py --engine NAME [--engine NAME...] [--summary OUT] PGN...
"""
import argparse
import collections
import math
import re
import sys

MOVE = re.compile(r'(\d+)\.(\.\.)?\s*([^\s{]+)\s*\{([^}]*)\}')
SCORE = re.compile(r'^\s*([+-]?\d+\.\d+)/\d+')
MIN_PLY = 12
MAX_PLY = 240
SPAN = 8
MAX_SCORE = 1500
# The tables of the summary: move numbers, and score buckets in centipawns.
MOVE_RANGES = [(1, 20), (21, 40), (41, 60), (61, 80), (81, 100), (101, 10000)]
SCORE_BUCKETS = [(-250, -150), (-150, -50), (-50, 50), (50, 150), (150, 250)]


def read_games(path, engines):
    """Yields (ply, score, outcome) for each scored move of the named players;
    the outcome is 2 for a win of the mover, 1 for a draw, 0 for a loss."""
    text = open(path, encoding='utf-8', errors='replace').read()
    for game in re.split(r'\n(?=\[Event )', text):
        tags = dict(re.findall(r'^\[(\w+) "([^"]*)"\]', game, re.M))
        result = tags.get('Result')
        if result not in ('1-0', '0-1', '1/2-1/2'):
            continue
        colours = [c for c, tag in ((0, 'White'), (1, 'Black')) if tags.get(tag) in engines]
        if not colours:
            continue
        moves = ' '.join(line for line in game.splitlines() if not line.startswith('['))
        for number, black, _, comment in MOVE.findall(moves):
            mover = 1 if black else 0
            if mover not in colours:
                continue
            m = SCORE.match(comment)
            if not m:
                continue  # a mate score, or no score
            ply = 2 * (int(number) - 1) + mover
            score = round(float(m.group(1)) * 100)
            won = result == ('1-0' if mover == 0 else '0-1')
            lost = result == ('0-1' if mover == 0 else '1-0')
            yield ply, score, 2 if won else (0 if lost else 1)


def x_of(ply):
    return min(max(ply, MIN_PLY), MAX_PLY) / 100.0


def cubic(c, x):
    return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]


def band(a, b, s):
    """(win, draw, loss) at score s for a draw band of half-width a, softness b."""
    a = max(a, 0.0)
    b = max(b, 1.0)
    win = 1.0 / (1.0 + math.exp(min(700.0, (a - s) / b)))
    loss = 1.0 / (1.0 + math.exp(min(700.0, (a + s) / b)))
    return win, 1.0 - win - loss, loss


def model(params, x, s):
    """(win, draw, loss) at score s and x; params are a0..a3 then b0..b3."""
    return band(cubic(params[:4], x), cubic(params[4:], x), s)


def neg_log_likelihood(probabilities, counts):
    total = 0.0
    for (x, s, outcome), n in counts.items():
        total -= n * math.log(max(probabilities(x, s)[2 - outcome], 1e-12))
    return total


def nelder_mead(f, start, step, iterations=800):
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


def solve(matrix, vector):
    """The solution of a small linear system, by Gaussian elimination."""
    n = len(vector)
    rows = [list(matrix[i]) + [vector[i]] for i in range(n)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(rows[r][col]))
        rows[col], rows[pivot] = rows[pivot], rows[col]
        for r in range(n):
            if r != col and rows[col][col] != 0.0:
                factor = rows[r][col] / rows[col][col]
                rows[r] = [v - factor * p for v, p in zip(rows[r], rows[col])]
    return [rows[i][n] / rows[i][i] for i in range(n)]


def least_squares_cubic(points):
    """The cubic through (x, y, weight) points by weighted least squares."""
    matrix = [[sum(w * x ** (i + j) for x, _, w in points) for j in range(4)] for i in range(4)]
    vector = [sum(w * y * x ** i for x, y, w in points) for i in range(4)]
    return solve(matrix, vector)


def fit(rows):
    """The parameters, the fits of the spans (first ply, positions, a, b) and
    the negative log-likelihood of all rows under the model."""
    spans = collections.defaultdict(collections.Counter)
    for ply, score, outcome in rows:
        first = MIN_PLY + SPAN * ((min(max(ply, MIN_PLY), MAX_PLY) - MIN_PLY) // SPAN)
        spans[first][(x_of(ply), score, outcome)] += 1
    span_fits, points_a, points_b = [], [], []
    for first in sorted(spans):
        counts = spans[first]
        positions = sum(counts.values())
        (a, b), _ = nelder_mead(lambda q: neg_log_likelihood(lambda x, s: band(q[0], q[1], s), counts),
                                [100.0, 80.0], [30.0, 30.0], 300)
        x = sum(n * key[0] for key, n in counts.items()) / positions
        span_fits.append((first, positions, a, b))
        points_a.append((x, a, positions))
        points_b.append((x, b, positions))
    if len(span_fits) < 4:
        sys.exit('too few spans of plies to fit: %d' % len(span_fits))
    params = least_squares_cubic(points_a) + least_squares_cubic(points_b)
    counts = collections.Counter((x_of(ply), score, outcome) for ply, score, outcome in rows)
    nll = neg_log_likelihood(lambda x, s: model(params, x, s), counts)
    return params, span_fits, nll


def per_mille(shares):
    return '/'.join('%d' % round(1000 * v) for v in shares)


def table(params, rows):
    """Fitted against observed win/draw/loss (per mille) by move number and
    score bucket; rows are (ply, score, outcome), and the fitted figures are
    the model's mean over the bucket's positions."""
    lines = ['# fitted | observed (positions), win/draw/loss per mille of the mover, by move and score',
             '# moves    ' + ''.join('%-28s' % ('%d..%d cp' % bucket) for bucket in SCORE_BUCKETS)]
    for first, last in MOVE_RANGES:
        cells = []
        in_range = [r for r in rows if first <= r[0] // 2 + 1 <= last]
        for low, high in SCORE_BUCKETS:
            bucket = [r for r in in_range if low <= r[1] < high]
            if not bucket:
                cells.append('-')
                continue
            fitted = [sum(model(params, x_of(r[0]), r[1])[k] for r in bucket) / len(bucket)
                      for k in range(3)]
            observed = [sum(1 for r in bucket if r[2] == k) / len(bucket) for k in (2, 1, 0)]
            cells.append('%s | %s (%d)' % (per_mille(fitted), per_mille(observed), len(bucket)))
        label = '%d-%d' % (first, last) if last < 10000 else '%d+' % first
        lines.append('%-10s ' % label + ''.join('%-28s' % c for c in cells))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--engine', action='append', required=True,
                        help='a player whose moves are read (repeat for each name)')
    parser.add_argument('--summary', help='writes the data summary and the fit here')
    parser.add_argument('pgn', nargs='+')
    args = parser.parse_args()
    rows = []
    for path in args.pgn:
        for ply, score, outcome in read_games(path, set(args.engine)):
            if abs(score) <= MAX_SCORE:
                rows.append((ply, score, outcome))
    if not rows:
        sys.exit('no scored moves of %s' % ', '.join(args.engine))
    params, span_fits, nll = fit(rows)
    lines = ['# win-draw-loss fit of the engine\'s own scores (scripts/fit_wdl.py)',
             '# files: ' + ' '.join(p.split('/')[-1] for p in args.pgn),
             '# players: ' + ' '.join(args.engine),
             '# positions: %d, mean negative log-likelihood %.4f' % (len(rows), nll / len(rows)),
             'a %.3f %.3f %.3f %.3f' % tuple(params[:4]),
             'b %.3f %.3f %.3f %.3f' % tuple(params[4:]),
             '# plies   positions   a (span, cubic)   b (span, cubic)']
    for first, positions, a, b in span_fits:
        x = x_of(first + SPAN // 2)
        lines.append('%3d..%-3d %9d   %6.1f %6.1f     %6.1f %6.1f' % (
            first, first + SPAN - 1, positions, a, cubic(params[:4], x), b, cubic(params[4:], x)))
    lines += table(params, rows)
    text = '\n'.join(lines) + '\n'
    sys.stdout.write(text)
    if args.summary:
        open(args.summary, 'w').write(text)


if __name__ == '__main__':
    main()
