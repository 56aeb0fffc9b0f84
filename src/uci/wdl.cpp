#include "uci/wdl.h"

#include <algorithm>
#include <cmath>

#include "search/score.h"

namespace Wdl {

namespace {

// Fitted by tools/wdl/fit.py to 16974 scored positions of 171 games of the
// engine against itself at 5 s + 0.05 s a game (tools/wdl/data.csv). The
// polynomials take m = move number / 32, the move number limited to
// MOVE_MIN..MOVE_MAX (later moves are too few in the games to fit);
// coefficients from the constant term up.
constexpr double A_COEFFS[4] = {508.7954, -800.3094, 668.8551, -152.9876};
constexpr double B_COEFFS[4] = {362.4878, -542.4094, 394.8678, -87.3985};
constexpr int MOVE_MIN = 8, MOVE_MAX = 80;
// Beyond this many centipawns the chances no longer change.
constexpr double SCORE_LIMIT = 4000;

double polynomial(const double (&coeffs)[4], double m) {
  return ((coeffs[3] * m + coeffs[2]) * m + coeffs[1]) * m + coeffs[0];
}

}  // namespace

PerMille from_score(int score, int move_number) {
  if (score >= MATE_VALUE - MATE_PLY_LIMIT) return {1000, 0, 0};
  if (score <= -(MATE_VALUE - MATE_PLY_LIMIT)) return {0, 0, 1000};
  const double m = std::clamp(move_number, MOVE_MIN, MOVE_MAX) / 32.0;
  const double a = polynomial(A_COEFFS, m), b = std::max(polynomial(B_COEFFS, m), 1.0);
  const double s = std::clamp(double(score), -SCORE_LIMIT, SCORE_LIMIT);
  const int win = int(std::lround(1000 / (1 + std::exp((a - s) / b))));
  const int loss = int(std::lround(1000 / (1 + std::exp((a + s) / b))));
  // Rounding can make the two exceed 1000 only when the draw is about 0.
  const int capped_loss = std::min(loss, 1000 - win);
  return {win, 1000 - win - capped_loss, capped_loss};
}

}  // namespace Wdl
