// The tuner's gradient against finite differences of the engine's real
// evaluation under changed square values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/position_fixture.h"
#include "dataset.h"
#include "fit.h"
#include "tables.h"

namespace {

struct Case {
  const char* what;
  const char* fen;
  double result;
  int h;  // centipawns each side of the point for the finite difference
};
// Every phase, and the endgame terms that act on the whole endgame sum: the
// initiative doubling a small sum (near its cap, hence the small step) and
// the scale factor of opposite bishops.
const Case CASES[] = {
    {"full middlegame", "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9", 1, 12},
    {"mixed phase, black to move", "2r3k1/1q3ppp/p3p3/1p1nP3/3P4/P2Q1N2/1P3PPP/2R3K1 b - - 0 24",
     0.5, 12},
    {"rook endgame", "4r1k1/5ppp/8/8/8/8/1R3PPP/6K1 w - - 0 1", 0.5, 12},
    {"opposite bishops, one pawn", "8/5k2/3b4/8/8/4K3/2B2P2/8 w - - 0 1", 0.5, 12},
    {"pawn endgame, initiative doubles", "8/pp3ppp/5k2/8/8/4K3/PP3PPP/8 w - - 0 1", 0, 2},
    {"queen against rook", "8/8/4k3/8/3r4/8/2Q5/5K2 b - - 0 1", 1, 12},
};

// The tables with parameter p moved by `delta` (both columns of its pair).
Tune::Tables moved(const Tune::ParamMap& map, const Tune::Tables& base, int p, int delta) {
  std::vector<int> values;
  for (const double v : map.values(base)) values.push_back(int(v));
  values[p] += delta;
  return map.apply(base, values);
}

TEST(TuneGradientTest, EvaluationGradientMatchesTheRealEvaluation) {
  init_attack_tables();
  const Tune::ParamMap map;
  const Tune::Tables base = Tune::current_tables();
  PawnHash::Table pawnTable;
  PawnHash::init(pawnTable, 1);
  int compared = 0;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    Tune::Dataset data(map);
    ASSERT_TRUE(data.add(c.fen, c.result, false));
    data.linearise(base);
    Position position = position_from_fen(c.fen);
    EXPECT_EQ(data.sample(0).base, Tune::real_white_eval(position, base, pawnTable));
    std::vector<double> grad(map.size(), 0.0);
    data.add_eval_gradient(0, 1.0, grad);
    for (int p = 0; p < map.size(); ++p) {
      Position plus = position_from_fen(c.fen), minus = position_from_fen(c.fen);
      const double difference =
          (Tune::real_white_eval(plus, moved(map, base, p, c.h), pawnTable) -
           Tune::real_white_eval(minus, moved(map, base, p, -c.h), pawnTable)) /
          (2.0 * c.h);
      // Integer truncation in the blend and the scale factor: at most two
      // centipawns over the two steps.
      EXPECT_NEAR(grad[p], difference, 2.0 / (2 * c.h) + 1e-9) << "parameter " << p;
      if (grad[p] != 0) ++compared;
    }
  }
  EXPECT_GT(compared, 25);  // the cases touch many parameters, in both phases
}

TEST(TuneGradientTest, ErrorGradientMatchesTheRealError) {
  init_attack_tables();
  const Tune::ParamMap map;
  const Tune::Tables base = Tune::current_tables();
  Tune::Dataset data(map);
  for (const Case& c : CASES) ASSERT_TRUE(data.add(c.fen, c.result, false));
  data.linearise(base);
  const std::vector<double> point = map.values(base);
  const double k = 1.2;
  const std::vector<double> grad = Tune::error_gradient(data, point, k);

  PawnHash::Table pawnTable;
  PawnHash::init(pawnTable, 1);
  const auto real_error = [&](const Tune::Tables& tables) {
    double sum = 0;
    for (const Case& c : CASES) {
      Position position = position_from_fen(c.fen);
      const double d =
          c.result - Tune::win_probability(Tune::real_white_eval(position, tables, pawnTable), k);
      sum += d * d;
    }
    return sum / std::size(CASES);
  };
  EXPECT_DOUBLE_EQ(Tune::mean_error(data, point, k, false), real_error(base));
  double largest = 0;
  for (const double g : grad) largest = std::max(largest, std::fabs(g));
  ASSERT_GT(largest, 0);
  for (int p = 0; p < map.size(); ++p) {
    const double difference =
        (real_error(moved(map, base, p, 2)) - real_error(moved(map, base, p, -2))) / 4;
    EXPECT_NEAR(grad[p], difference, 0.05 * largest) << "parameter " << p;
  }
}

}  // namespace
