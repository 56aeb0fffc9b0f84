#!/usr/bin/python3
"""Fits the engine's win/draw/loss model to its own games.

Two steps:

  fit.py summarise GAMES.pgn... > tools/wdl/data.csv
      Reads PGN files whose move comments carry the mover's score, such as
      "{+0.35/12 0.513s}" (book moves and mate scores are skipped), and counts
      wins, draws and losses from the mover's point of view for each
      (move number, score rounded to 10 centipawns).

  fit.py fit tools/wdl/data.csv
      Fits, by maximum likelihood over those counts, the model of src/uci/wdl.cpp:
          win  = 1 / (1 + exp((a(m) - s) / b(m)))
          loss = 1 / (1 + exp((a(m) + s) / b(m)))
          draw = 1 - win - loss
      with s the score in centipawns, m = clamp(move number, 8, 80) / 32, and a
      and b cubic polynomials in m. Prints the coefficients for wdl.cpp and a
      table of predicted against observed rates.

Needs numpy and scipy (Debian: python3-numpy python3-scipy).
"""
import collections
import csv
import math
import re
import sys

MOVE_MIN, MOVE_MAX = 8, 80
SCORE_BIN = 10
SCORE_LIMIT = 2000  # scores beyond this tell nothing more and are left out

COMMENT = re.compile(r"\{\s*([+-]?\d+\.\d+)/\d+[^}]*\}")
TOKEN = re.compile(r"\{[^}]*\}|\d+\.(?:\.\.)?|[^\s{]+")


def games(path):
    """Yields (result, movetext) for each game of a PGN file."""
    result, moves = None, []
    with open(path, encoding="utf-8", errors="replace") as pgn:
        for line in pgn:
            if line.startswith("["):
                if moves and result is not None:
                    yield result, " ".join(moves)
                    moves, result = [], None
                m = re.match(r'\[Result "([^"]*)"\]', line)
                if m:
                    result = m.group(1)
            else:
                moves.append(line.strip())
    if moves and result is not None:
        yield result, " ".join(moves)


def samples(result, movetext):
    """(move number, mover's score, mover's outcome: 1 win, 0 draw, -1 loss)."""
    white_outcome = {"1-0": 1, "0-1": -1, "1/2-1/2": 0}.get(result)
    if white_outcome is None:
        return
    ply = 0
    for token in TOKEN.findall(movetext):
        if token.endswith(".") or token in ("1-0", "0-1", "1/2-1/2", "*"):
            continue
        if token.startswith("{"):
            m = COMMENT.match(token)
            if m and ply > 0:
                mover_is_white = ply % 2 == 1
                score = round(float(m.group(1)) * 100)
                outcome = white_outcome if mover_is_white else -white_outcome
                yield (ply + 1) // 2, score, outcome
            continue
        ply += 1


def summarise(paths):
    counts = collections.defaultdict(lambda: [0, 0, 0])
    for path in paths:
        for result, movetext in games(path):
            for move, score, outcome in samples(result, movetext):
                if abs(score) > SCORE_LIMIT:
                    continue
                key = (min(max(move, MOVE_MIN), MOVE_MAX), SCORE_BIN * round(score / SCORE_BIN))
                counts[key][1 - outcome] += 1  # index 0 win, 1 draw, 2 loss
    out = csv.writer(sys.stdout, lineterminator="\n")
    out.writerow(["move", "score", "wins", "draws", "losses"])
    for (move, score), (w, d, l) in sorted(counts.items()):
        out.writerow([move, score, w, d, l])


def model(params, m, s):
    import numpy as np
    a = np.polyval(params[3::-1], m)
    b = np.maximum(np.polyval(params[:3:-1], m), 1.0)
    win = 1 / (1 + np.exp((a - s) / b))
    loss = 1 / (1 + np.exp((a + s) / b))
    return win, np.clip(1 - win - loss, 1e-9, 1), loss


def fit(path):
    import numpy as np
    from scipy.optimize import minimize

    rows = list(csv.DictReader(open(path)))
    move = np.array([int(r["move"]) for r in rows], dtype=float)
    score = np.array([int(r["score"]) for r in rows], dtype=float)
    wins, draws, losses = (np.array([int(r[k]) for r in rows], dtype=float)
                           for k in ("wins", "draws", "losses"))
    m = np.clip(move, MOVE_MIN, MOVE_MAX) / 32.0

    def nll(params):
        w, d, l = model(params, m, score)
        eps = 1e-12
        return -(wins * np.log(w + eps) + draws * np.log(d) + losses * np.log(l + eps)).sum()

    start = np.array([150.0, 0, 0, 0, 60.0, 0, 0, 0])
    best = minimize(nll, start, method="Nelder-Mead",
                    options={"maxiter": 40000, "maxfev": 40000, "xatol": 1e-4, "fatol": 1e-6})
    best = minimize(nll, best.x, method="BFGS")
    params = best.x
    n = wins.sum() + draws.sum() + losses.sum()
    print(f"# {int(n)} positions, mean log-loss {best.fun / n:.4f}")
    fmt = lambda xs: ", ".join(f"{x:.4f}" for x in xs)
    print(f"constexpr double A_COEFFS[4] = {{{fmt(params[:4])}}};")
    print(f"constexpr double B_COEFFS[4] = {{{fmt(params[4:])}}};")
    print("# move  score  positions  win% draw% loss% (observed)  win% draw% loss% (model)")
    for lo, hi in ((8, 20), (20, 40), (40, 60), (60, 80)):
        for s_lo, s_hi in ((-2000, -250), (-250, -100), (-100, -30), (-30, 30), (30, 100),
                           (100, 250), (250, 2000)):
            sel = (move >= lo) & (move < hi if hi < MOVE_MAX else move <= hi) & \
                  (score >= s_lo) & (score < s_hi)
            total = wins[sel].sum() + draws[sel].sum() + losses[sel].sum()
            if total < 30:
                continue
            w, d, l = model(params, m[sel], score[sel])
            weights = (wins + draws + losses)[sel]
            pred = [(x * weights).sum() / total * 100 for x in (w, d, l)]
            obs = [x[sel].sum() / total * 100 for x in (wins, draws, losses)]
            print(f"{lo:>3}-{hi:<3} {s_lo:>5}..{s_hi:<5} {int(total):>6}  "
                  f"{obs[0]:5.1f} {obs[1]:5.1f} {obs[2]:5.1f}   "
                  f"{pred[0]:5.1f} {pred[1]:5.1f} {pred[2]:5.1f}")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "summarise":
        summarise(sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == "fit":
        fit(sys.argv[2])
    else:
        sys.exit(__doc__)
