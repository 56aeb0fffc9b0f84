// The win/draw/loss model: per-mille chances that sum to 1000, mates at the
// ends, symmetric between the sides, and monotonic in the score.
#include <gtest/gtest.h>

#include "search/score.h"
#include "uci/wdl.h"

namespace {

TEST(Wdl, ChancesSumTo1000AndFollowTheScore) {
  for (const int move : {1, 10, 30, 60, 100, 400}) {
    SCOPED_TRACE(move);
    Wdl::PerMille previous = Wdl::from_score(-100000, move);
    for (int score = -5000; score <= 5000; score += 10) {
      const Wdl::PerMille p = Wdl::from_score(score, move);
      EXPECT_EQ(p.win + p.draw + p.loss, 1000) << score;
      EXPECT_GE(p.win, 0);
      EXPECT_GE(p.draw, 0);
      EXPECT_GE(p.loss, 0);
      EXPECT_GE(p.win, previous.win) << score;
      EXPECT_LE(p.loss, previous.loss) << score;
      // The same score for the other side swaps the win and the loss.
      const Wdl::PerMille mirrored = Wdl::from_score(-score, move);
      EXPECT_EQ(mirrored.win, p.loss) << score;
      EXPECT_EQ(mirrored.loss, p.win) << score;
      previous = p;
    }
    // An equal position is mostly a draw; a piece up mostly a win.
    EXPECT_GT(Wdl::from_score(0, move).draw, 500);
    EXPECT_GT(Wdl::from_score(500, move).win, 500);
  }
}

TEST(Wdl, MatesAreCertain) {
  struct Case {
    int score;
    int win, draw, loss;
  };
  const Case cases[] = {
      {MATE_VALUE - 1, 1000, 0, 0},
      {MATE_VALUE - MATE_PLY_LIMIT, 1000, 0, 0},
      {-(MATE_VALUE - 2), 0, 0, 1000},
      {-MATE_VALUE, 0, 0, 1000},
  };
  for (const Case& c : cases) {
    const Wdl::PerMille p = Wdl::from_score(c.score, 40);
    EXPECT_EQ(p.win, c.win) << c.score;
    EXPECT_EQ(p.draw, c.draw) << c.score;
    EXPECT_EQ(p.loss, c.loss) << c.score;
  }
}

}  // namespace
