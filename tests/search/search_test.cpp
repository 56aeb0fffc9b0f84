// The search as a whole: mates, draws, tactical finds, limits, MultiPV, the
// driver's aspiration windows and time budget, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <vector>

#include "board/position_state.h"
#include "search/search_fixture.h"

using namespace Search;

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Each case must find a move from its accepted list and reach exactly the requested depth, and the
// principal variation must begin with that move. The score is checked exactly, except that a score
// of 1 only asks for more than 150, so no case can expect an exact score of 1.
TEST(SearchResults, TacticalPositionsFindTheKnownMove) {
  struct Case {
    const char* name;
    const char* fen;
    int depth;
    std::vector<const char*> best;
    int score;  // expected exactly, unless 1: then a clear advantage is enough
  };
  // A mate score is MATE_VALUE less the plies to mate: 1 for mate in one, 3 for mate in two and 5
  // for mate in three. Each depth is at least that ply count (1, 5 and 7).
  const Case cases[] = {
      {"mate in one", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, {"d1d8"}, MATE_VALUE - 1},
      {"mate in two",
       "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
       5,
       {"d5f6"},
       MATE_VALUE - 3},
      {"mate in two, black",
       "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1",
       5,
       {"g2g1"},
       MATE_VALUE - 3},
      {"mate in three", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 7, {"f6a6"}, MATE_VALUE - 5},
      {"mate in three, black",
       "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1",
       7,
       {"f8c5"},
       MATE_VALUE - 5},
      {"mate, not stalemate",
       "7k/8/6K1/5Q2/8/8/8/8 w - - 0 1",
       3,
       {"f5c8", "f5f8"},
       MATE_VALUE - 1},
      {"stalemate resource", "8/8/8/8/8/1qk5/7R/K7 w - - 0 1", 8, {"h2h3", "h2c2"}, 0},
      {"queen won",
       "rnb1kbnr/pppp1ppp/8/4p3/3qP3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
       4,
       {"f3d4"},
       1},
      {"en passant wins the race", "8/8/8/8/3pP3/8/8/K5k1 b - e3 0 1", 10, {"d4e3"}, 1},
      {"knight promotion fork", "8/4P1k1/3q4/8/8/8/P7/K7 w - - 0 1", 6, {"e7e8n"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // search_fen takes the FEN, the depth and, as later tests use it, the number of lines to
    // report and a callback for each report.
    const SearchResult result = search_fen(c.fen, c.depth);
    const std::string best = move_to_uci(result.best_move);
    EXPECT_NE(std::find(c.best.begin(), c.best.end(), best), c.best.end()) << best;
    if (c.score == 1)
      EXPECT_GT(result.score, 150);
    else
      EXPECT_EQ(result.score, c.score);
    // The depth must match even after a mate is found, so the search is expected to finish every
    // iteration rather than stop early.
    EXPECT_EQ(result.depth, c.depth);
    ASSERT_FALSE(result.pv.empty());
    EXPECT_EQ(result.pv[0], result.best_move);
  }
}

// With no legal move at the root, the mated side scores -MATE_VALUE and stalemate scores 0. No
// search runs at all: no move, no line, no nodes, depth 0 and not one report.
TEST(SearchResults, RootWithoutLegalMoves) {
  struct Case {
    const char* fen;
    int score;
  };
  for (const Case c : {Case{"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", -MATE_VALUE},
                       Case{"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0}}) {
    int calls = 0;
    const SearchResult result = search_fen(c.fen, 5, 1, [&](const SearchInfo&) { ++calls; });
    EXPECT_EQ(result.score, c.score);
    EXPECT_EQ(result.best_move, MOVE_NONE);
    EXPECT_TRUE(result.pv.empty());
    EXPECT_EQ(result.nodes, 0u);
    EXPECT_EQ(result.depth, 0);
    EXPECT_EQ(calls, 0);
  }
}

// With the clock at 99, every move that neither captures nor moves a pawn reaches 100. The queen's
// extra material is therefore worth nothing, while d1d8 still scores as mate.
TEST(SearchResults, FiftyMoveRuleAndMateOutranksIt) {
  // Every reply reaches the fifty-move limit: a draw unless it mates.
  EXPECT_EQ(search_fen("8/8/3k4/8/8/2QK4/8/8 w - - 99 120", 4).score, 0);
  EXPECT_EQ(search_fen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 120", 4).score, MATE_VALUE - 1);
}

// How many moves of `pv` after its first are played once the game is over by
// the fifty-move rule or a third occurrence of a position, the game's own
// history counted.
int moves_past_game_end(Position position, const std::vector<unsigned>& pv) {
  // Move 0 is made before any check, so the best move itself never counts. For example, with a
  // five-move line whose game ends after its second move, the check at i = 2 returns 3.
  for (std::size_t i = 0; i < pv.size(); ++i) {
    if (i > 0 && (position.halfmove_clock >= 100 || position.is_threefold_repetition()))
      return int(pv.size() - i);
    // position is taken by value, so playing the line leaves the caller's position unchanged.
    position.make_move(pv[i]);
  }
  return 0;
}

// The principal variation, and every line reported on the way, stops where
// the game would end; the best move itself always stands. The games are
// searched move by move with the table kept, as in play, so that the table
// holds moves for positions that have since become repetitions.
TEST(SearchResults, PrincipalVariationEndsWithTheGame) {
  struct Case {
    const char* name;
    std::string fen, moves;
    int depth;
  };
  // Starting at a clock of 97, the two moves bring the searched positions to 98 and 99, where
  // every reply reaches the limit.
  const Case cases[] = {
      {"every move reaches fifty moves", "8/8/3k4/8/8/2QK4/8/8 w - - 97 120", "d3d4 d6e6", 6},
      {"knights out and back", START, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", 6},
      {"perpetual check", "6k1/5pp1/8/6Q1/8/8/qq6/7K w - - 0 1",
       "g5d8 g8h7 d8h4 h7g8 h4d8 g8h7 d8h4 h7g8", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search::new_game();
    Position position = position_after(c.fen, "");
    std::istringstream moves(c.moves);
    // The position is searched first and only then is the next move read. make_move runs in the
    // loop's step, after a move has been read, so the position after the last move is also
    // searched.
    for (std::string move;; position.make_move(find_legal_move(position, move))) {
      Search::clear_stop();
      Search::SearchLimits limits;
      limits.depth = c.depth;
      // Every reported line is kept, so lines from earlier iterations are checked as well as the
      // final one.
      std::vector<std::vector<unsigned>> lines;
      const auto result = Search::search_position(
          position, limits, [&](const Search::SearchInfo& info) { lines.push_back(info.pv); });
      ASSERT_FALSE(result.pv.empty());
      // move holds the move about to be played; it is empty for the first search.
      EXPECT_EQ(moves_past_game_end(position, result.pv), 0) << "before " << move;
      for (const auto& line : lines) EXPECT_EQ(moves_past_game_end(position, line), 0);
      if (!(moves >> move)) break;
    }
  }
}

TEST(SearchResults, ContemptAvoidsOrSeeksTheDraw) {
  ParameterGuard guard;
  // A bare-king draw is worth -contempt to the side at the root.
  set_see_param("Contempt", 30);
  // Setting Contempt to 30 gives the side at the root -30 for the draw, and -30 gives +30.
  EXPECT_EQ(search_fen("8/8/4k3/8/8/3K4/8/8 w - - 0 1", 3).score, -30);
  set_see_param("Contempt", -30);
  EXPECT_EQ(search_fen("8/8/4k3/8/8/3K4/8/8 w - - 0 1", 3).score, 30);
}

// The draw tests of node entry, driven directly: repetitions inside the
// search line are draws at once, those reaching back before the root need a
// second earlier occurrence; the fifty-move rule yields to checkmate.
TEST(SearchDraws, RepetitionAndFiftyMoveRulesAtNodeEntry) {
  // After four moves the start position returns, and the fifth move repeats the position reached
  // after the first. At ply 5 the whole cycle lies inside the search line. At ply 4 the earlier
  // occurrence is the root itself. At ply 1 it lies before the root, where one earlier occurrence
  // is not enough but two are.
  const std::string knights = "g1f3 g8f6 f3g1 f6g8 g1f3";
  struct Case {
    const char* name;
    std::string fen, moves;
    int ply;
    bool draw;
  };
  const Case cases[] = {
      {"repeated after the root", START, knights, 5, true},
      {"repeated at the root", START, knights, 4, false},
      {"once before the root", START, knights, 1, false},
      {"twice before the root", START, knights + " g8f6 f3g1 f6g8 g1f3", 1, true},
      {"root itself", START, "", 0, false},
      {"fifty moves", "8/8/3k4/8/8/2QK4/8/8 w - - 100 120", "", 1, true},
      {"checkmate beats fifty moves", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 120", "", 1, false},
      {"bare kings", "8/8/3k4/8/8/3K4/8/8 w - - 0 1", "", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ctx = fresh_context();
    Position position = position_after(c.fen, c.moves);
    // score starts at 1 so that a draw can be seen to overwrite it with draw_score.
    int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE, score = 1;
    EXPECT_EQ(enter_node(position, *ctx, alpha, beta, c.ply, false, score), c.draw);
    if (c.draw) {
      EXPECT_EQ(score, draw_score(c.ply));
    }
  }
}

// One report is expected per iteration, depths 1 to 6, each with a single line, and the last
// report must agree with the returned result.
TEST(SearchLimits, DepthAndNodeLimitsAndReports) {
  std::vector<SearchInfo> reports;
  const SearchResult byDepth =
      search_fen(MIDDLEGAME, 6, 1, [&](const SearchInfo& info) { reports.push_back(info); });
  EXPECT_EQ(byDepth.depth, 6);
  EXPECT_FALSE(byDepth.stopped);
  ASSERT_EQ(reports.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(reports[i].depth, i + 1);
    EXPECT_EQ(reports[i].multipv, 1);
    EXPECT_FALSE(reports[i].pv.empty());
  }
  EXPECT_EQ(reports.back().score, byDepth.score);
  EXPECT_EQ(reports.back().pv, byDepth.pv);

  // The node limit stops the search exactly at the limit once the first
  // iteration is complete.
  Position position = position_from_fen(MIDDLEGAME);
  new_game();
  clear_stop();
  SearchLimits limits;
  limits.nodes = 20000;
  const SearchResult byNodes = search_position(position, limits, nullptr);
  // The count must equal the limit exactly, so the node check is expected to stop the search on
  // the very node that reaches 20000.
  EXPECT_EQ(byNodes.nodes, 20000u);
  EXPECT_TRUE(byNodes.stopped);
  EXPECT_GE(byNodes.depth, 1);
  EXPECT_NE(byNodes.best_move, MOVE_NONE);
}

TEST(SearchLimits, StopRequestedBeforeTheSearchEndsItAfterTheFirstIteration) {
  Position position = position_from_fen(MIDDLEGAME);
  new_game();
  // The stop is requested before the search starts, yet the first iteration still completes and
  // yields a move. clear_stop afterwards keeps the request from reaching later tests.
  request_stop();
  SearchLimits limits;  // no limit at all: only the stop can end it early
  limits.infinite = true;
  const SearchResult result = search_position(position, limits, nullptr);
  EXPECT_EQ(result.depth, 1);
  EXPECT_TRUE(result.stopped);
  EXPECT_NE(result.best_move, MOVE_NONE);
  clear_stop();
}

TEST(SearchLimits, MultiPvReportsOneLinePerMoveUpToTheMovesThereAre) {
  // Two legal moves, three lines asked for.
  std::vector<SearchInfo> reports;
  const SearchResult result = search_fen("k7/8/8/8/8/8/8/K6r w - - 0 1", 4, 3,
                                         [&](const SearchInfo& info) { reports.push_back(info); });
  ASSERT_EQ(reports.size(), 8u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].depth, int(i / 2) + 1);
    EXPECT_EQ(reports[i].multipv, int(i % 2) + 1);
  }
  EXPECT_NE(reports[6].pv[0], reports[7].pv[0]);
  EXPECT_EQ(result.best_move, reports[6].pv[0]);

  // Lines come out best first.
  reports.clear();
  search_fen(MIDDLEGAME, 5, 3, [&](const SearchInfo& info) { reports.push_back(info); });
  // Five depths of three lines each gives 15 reports, and 12 to 14 are the depth-5 lines.
  ASSERT_EQ(reports.size(), 15u);
  EXPECT_GE(reports[12].score, reports[13].score);
  EXPECT_GE(reports[13].score, reports[14].score);
}

TEST(SearchDriver, AspirationWindowSequence) {
  // At depth 1 the window is fully open, whatever the score.
  AspirationWindow first(1, 40, true);
  EXPECT_EQ(first.alpha, -INFINITE_SCORE);
  EXPECT_EQ(first.beta, INFINITE_SCORE);

  // At depth 5 with score 40, the window is 40 ± 16, that is 24 to 56. A score of 30 lies inside
  // it, so nothing widens.
  AspirationWindow w(5, 40, true);
  EXPECT_EQ(w.alpha, 24);
  EXPECT_EQ(w.beta, 56);
  EXPECT_FALSE(w.widen(30));
  // Each fail low at alpha lowers alpha by a step that doubles each time: 16, 32, 64, 128, 256,
  // 512. beta stays at 56 throughout.
  const int lows[][2] = {{8, 56}, {-24, 56}, {-88, 56}, {-216, 56}, {-472, 56}, {-984, 56}};
  for (const auto& expected : lows) {
    EXPECT_TRUE(w.widen(w.alpha));
    EXPECT_EQ(w.alpha, expected[0]);
    EXPECT_EQ(w.beta, expected[1]);
  }
  EXPECT_TRUE(w.widen(w.alpha));  // 2008 wide: fully open
  EXPECT_EQ(w.alpha, -INFINITE_SCORE);
  EXPECT_EQ(w.beta, INFINITE_SCORE);

  // The window for score -10 is -26 to 6. A fail high raises only beta, by 16, to 22.
  AspirationWindow high(3, -10, true);
  EXPECT_TRUE(high.widen(100));
  EXPECT_EQ(high.alpha, -26);
  EXPECT_EQ(high.beta, 22);
  // A window built with false as its third argument reports no widening, even for a score of 5000.
  EXPECT_FALSE(AspirationWindow(3, 0, false).widen(5000));
}

TEST(SearchDriver, SoftBudgetScaling) {
  SearchLimits limits;
  limits.has_soft_limit = limits.has_hard_limit = true;
  limits.soft_ms = 1000;
  limits.hard_ms = 3000;
  struct Case {
    const char* name;
    int depth, stability;
    unsigned prevBest;
    int score, prevScore, expected;
  };
  // Relative to the 1000 budget, 8 stable iterations give 0.7 and 4 give 0.79. With stability 0,
  // depth 3 keeps the budget while depth 6 gives 1.3. A drop of 150 gives 1.6 at depths 4 and 5.
  // Depth 9 with a large drop multiplies both: 1000 × 1.3 × 1.6 = 2080.
  const Case cases[] = {
      {"stable for 8 iterations", 12, 8, 1, 0, 0, 700},
      {"unchanged at stability 0", 3, 0, 1, 0, 0, 1000},
      {"best move changed late", 6, 0, 1, 0, 0, 1300},
      {"score drop of 150", 4, 0, 1, -150, 0, 1600},
      {"score drop of 150, depth 5", 5, 0, 1, -150, 0, 1600},
      {"late change and a big drop", 9, 0, 1, -1000, 0, 2080},
      {"stable for 4 iterations", 7, 4, 1, 0, 0, 790},
  };
  for (const Case& c : cases)
    EXPECT_EQ(soft_budget(limits, 1000, c.depth, c.stability, c.prevBest, c.score, c.prevScore),
              c.expected)
        << c.name;
  limits.soft_ms = 2500;
  EXPECT_EQ(soft_budget(limits, 2500, 9, 0, 1, -1000, 0), 3000);  // 2500 x 1.3 x 1.6, capped
  // When the soft and hard limits are equal, the scaling does not apply, so the 0.7 for stability
  // 8 leaves the budget unchanged.
  limits.soft_ms = limits.hard_ms = 1000;                         // equal: budget kept
  EXPECT_EQ(soft_budget(limits, 1000, 9, 8, 1, 0, 0), 1000);
  limits.soft_ms = INT_MAX - 1;
  limits.hard_ms = INT_MAX;
  limits.has_hard_limit = false;
  // With no hard limit, 1.3 × 1.6 applied to nearly INT_MAX gives INT_MAX rather than a larger
  // value.
  EXPECT_EQ(soft_budget(limits, 0, 9, 0, 1, -1000, 0), INT_MAX);
}

TEST(SearchBehaviour, SameSearchTwiceGivesTheSameResult) {
  // The two searches must agree even on node counts, so nothing carried from one search may change
  // the next.
  const SearchResult a = search_fen(MIDDLEGAME, 7);
  const SearchResult b = search_fen(MIDDLEGAME, 7);
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.best_move, b.best_move);
  EXPECT_EQ(a.pv, b.pv);
}

TEST(SearchBehaviour, SearchFunctionsRestoreThePosition) {
  for (const char* fen : {START, MIDDLEGAME, "8/4P1k1/3q4/8/8/8/P7/K7 w - - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    SCOPED_TRACE(fen);
    new_game();
    clear_stop();
    auto ctx = fresh_context();
    Position position = position_from_fen(fen);
    const Position before = position;
    // negamax and then quiescence run on the same position, and after each it must match the copy
    // taken before. The node count shows that the searches actually ran.
    negamax(position, *ctx, 6, -INFINITE_SCORE, INFINITE_SCORE, 1);
    expect_same_state(position, before);
    quiescence(position, *ctx, -INFINITE_SCORE, INFINITE_SCORE, 1, 0);
    expect_same_state(position, before);
    EXPECT_GT(ctx->nodes, 0u);
  }
}

}  // namespace
