#!/usr/bin/env python3
"""scripts/fit_wdl.py on games made from a known model: it reads the moves of
every named player (both names of a self-play match) and no others, skips
mate scores and unfinished games, and finds the model's parameters again.
Usage: fit_wdl_test.py SCRIPT"""
import os
import random
import re
import subprocess
import sys
import tempfile

script = sys.argv[1]
sys.dont_write_bytecode = True  # leaves no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
import fit_wdl  # noqa: E402  (the script under test, from its own directory)

# a(x) = 60 + 90 x and b(x) = 70 - 15 x, as cubics.
TRUE_PARAMS = (60.0, 90.0, 0.0, 0.0, 70.0, -15.0, 0.0, 0.0)
failures = 0


def check(what, condition):
    global failures
    print(('ok: ' if condition else 'FAILED: ') + what)
    if not condition:
        failures += 1


def game(white, black, number, mover, score, result):
    """A game from move `number` with one scored move, the mover's."""
    comment = '{%+.2f/12 0.100s n=5000}' % (score / 100.0)
    plain = '{+M3/12 0.100s n=5000}'  # a mate score: never read
    white_move = '%d. e4 %s' % (number, comment if mover == 0 else plain)
    black_move = '%d... e5 %s' % (number, comment if mover == 1 else plain)
    return ('[Event "UCI match"]\n[White "%s"]\n[Black "%s"]\n[Result "%s"]\n\n%s %s %s\n\n'
            % (white, black, result, white_move, black_move, result))


def main():
    rng = random.Random(7)
    parts = []
    counted = {'alpha': 0, 'beta': 0}
    for i in range(24000):
        mover = i % 2
        number = rng.choice([8, 14, 20, 35, 50, 60, 75, 90])
        score = 10 * rng.randint(-30, 30)
        ply = 2 * (number - 1) + mover
        win, draw, _ = fit_wdl.model(TRUE_PARAMS, fit_wdl.x_of(ply), score)
        u = rng.random()
        outcome = 2 if u < win else (1 if u < win + draw else 0)
        if outcome == 1:
            result = '1/2-1/2'
        else:
            result = '1-0' if (outcome == 2) == (mover == 0) else '0-1'
        player = 'alpha' if mover == 0 else 'beta'
        counted[player] += 1
        parts.append(game('alpha' if mover == 0 else 'gamma', 'beta' if mover == 1 else 'gamma',
                          number, mover, score, result))
    # Games no named player played, and one not finished: never read.
    parts.append(game('gamma', 'delta', 10, 0, 500, '1-0'))
    parts.append(game('alpha', 'beta', 10, 0, -500, '*'))
    with tempfile.TemporaryDirectory() as work:
        pgn = os.path.join(work, 'games.pgn')
        open(pgn, 'w').write(''.join(parts))
        summary = os.path.join(work, 'summary.txt')

        rows = list(fit_wdl.read_games(pgn, {'alpha'}))
        check('one name reads that player\'s moves only (%d)' % len(rows), len(rows) == counted['alpha'])
        rows = list(fit_wdl.read_games(pgn, {'alpha', 'beta'}))
        check('two names read both players\' moves (%d)' % len(rows),
              len(rows) == counted['alpha'] + counted['beta'])

        run = subprocess.run([sys.executable, script, '--engine', 'alpha', '--engine', 'beta',
                              '--summary', summary, pgn], capture_output=True, text=True)
        check('the fit runs (exit %d: %s)' % (run.returncode, run.stderr.strip()), run.returncode == 0)
        text = open(summary).read() if os.path.exists(summary) else ''
        check('the summary is what was printed', text == run.stdout)
        a = re.search(r'^a (\S+) (\S+) (\S+) (\S+)$', text, re.M)
        b = re.search(r'^b (\S+) (\S+) (\S+) (\S+)$', text, re.M)
        check('the summary has the fitted parameters', a is not None and b is not None)
        if a and b:
            found = [float(v) for v in a.groups() + b.groups()]
            print('fitted', found, 'true', list(TRUE_PARAMS))
            # The draw band and its softness where the games are (x from 0.14 to 1.6).
            for x in (0.2, 0.8, 1.6):
                for s in (-200, -50, 0, 100, 250):
                    fitted = fit_wdl.model(found, x, s)
                    true = fit_wdl.model(TRUE_PARAMS, x, s)
                    check('the model is found again at x %.1f, score %d: %s against %s' % (
                        x, s, fit_wdl.per_mille(fitted), fit_wdl.per_mille(true)),
                        max(abs(f - t) for f, t in zip(fitted, true)) < 0.03)
        check('the summary has the table by move number', re.search(r'^101\+ ', text, re.M) is not None)

        run = subprocess.run([sys.executable, script, '--engine', 'nobody', pgn],
                             capture_output=True, text=True)
        check('no moves of the named players is an error', run.returncode != 0 and 'nobody' in run.stderr)
    print('%d failed' % failures)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
