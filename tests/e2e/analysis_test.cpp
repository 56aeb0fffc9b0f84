// What analysis GUIs ask of a search, through the real binary: a chosen set
// of root moves ("go searchmoves"), a mate search ("go mate"), emptying the
// tables ("Clear Hash") and win/draw/loss chances ("UCI_ShowWDL").
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>

#include "e2e/engine_process.h"
#include "e2e/search_reader.h"
#include "e2e/uci_lines.h"

namespace {

using std::chrono::milliseconds;

// White mates at once with a1a8, the move a free search plays.
constexpr const char* MATE_IN_ONE = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// A mate in two whose first move is d5f6, as the cases below expect; the go-mate-1 test also uses
// it to run a search that has no mate of the asked length.
constexpr const char* MATE_IN_TWO =
    "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10";
constexpr const char* MATE_IN_THREE =
    "position fen r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
// A quiet position used where a deep search must fill the table or where the score is a centipawn
// value with win/draw/loss chances.
constexpr const char* MIDDLEGAME =
    "position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// Keeps only the lines that is_info_line accepts, in order, so the bestmove line and anything else
// are dropped.
std::vector<std::string> info_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> infos;
  for (const std::string& line : lines)
    if (is_info_line(line)) infos.push_back(line);
  return infos;
}

// Each case starts a fresh engine, so the MultiPV value of one case cannot carry over into the
// next.
TEST(Analysis, SearchmovesKeepsTheRootToTheListedMoves) {
  struct Case {
    const char* go;
    int multipv;
    std::set<std::string> allowed;
  };
  // The first two cases put searchmoves before and after depth; the third asks for three lines but
  // allows only two moves; the last two check where the list ends, since neither a1z9 nor h2h4 is
  // among the allowed moves.
  const Case cases[] = {
      {"go searchmoves a1a2 g1f2 depth 5", 1, {"a1a2", "g1f2"}},
      {"go depth 5 searchmoves a1a2 g1f2", 1, {"a1a2", "g1f2"}},
      {"go depth 5 searchmoves a1a2 g1f2", 3, {"a1a2", "g1f2"}},
      // A word that is no legal move ends the list.
      {"go searchmoves g1f2 a1z9 a1a8 depth 4", 1, {"g1f2"}},
      {"go searchmoves g1f2 a1a8 h2h4 depth 4", 1, {"g1f2", "a1a8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    EngineProcess engine;
    engine.send("setoption name MultiPV value " + std::to_string(c.multipv));
    engine.send(MATE_IN_ONE);
    engine.send(c.go);
    const std::vector<std::string> lines = read_search(engine);
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> infos = info_lines(lines);
    ASSERT_FALSE(infos.empty());
    std::set<long long> lines_seen;
    for (const std::string& info : infos) {
      const std::vector<std::string> pv = info_pv(info);
      ASSERT_FALSE(pv.empty()) << info;
      EXPECT_TRUE(c.allowed.count(pv.front())) << info;
      lines_seen.insert(info_number(info, "multipv").value_or(0));
    }
    // Worked case: two allowed moves with MultiPV 3 gives min(2, 3) = 2 distinct lines.
    EXPECT_EQ(lines_seen.size(), std::min(c.allowed.size(), std::size_t(c.multipv)));
    // substr(9) drops the nine characters of "bestmove ", and the rest must match an allowed move
    // exactly.
    EXPECT_TRUE(c.allowed.count(lines.back().substr(9))) << lines.back();
  }
}

TEST(Analysis, MateSearchEndsSoonAfterItsMate) {
  struct Case {
    const char* position;
    int mate;
    const char* first_move;
  };
  const Case cases[] = {
      {MATE_IN_ONE, 1, "a1a8"},
      {MATE_IN_TWO, 2, "d5f6"},
      {MATE_IN_THREE, 3, "f8c5"},
      // A longer mate than asked for is a mate all the same.
      {MATE_IN_TWO, 5, "d5f6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.position) + ", mate " + std::to_string(c.mate));
    EngineProcess engine;
    engine.send(c.position);
    engine.send("go mate " + std::to_string(c.mate));
    // Ten seconds rather than the default, as the deeper mates may take longer to find.
    const std::vector<std::string> lines = read_search(engine, milliseconds(10000));
    const std::vector<std::string> infos = info_lines(lines);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(lines.back(), std::string("bestmove ") + c.first_move);
    // Two iterations after the first that found the mate, no more.
    int found_at = 0;
    // found_at is the depth of the first info line with a mate for the engine (positive) no longer
    // than asked; a mate in two found with "go mate 5" counts as well.
    for (const std::string& info : infos)
      if (found_at == 0 && info.find(" score mate ") != std::string::npos &&
          info_number(info, "mate").value_or(0) > 0 &&
          info_number(info, "mate").value_or(0) <= c.mate)
        found_at = int(info_number(info, "depth").value_or(0));
    ASSERT_GT(found_at, 0);
    // Worked case: a mate first seen at depth 3 allows a last depth of at most 5; a missing depth
    // becomes 99 and fails.
    EXPECT_LE(info_number(infos.back(), "depth").value_or(99), found_at + 2);
  }
}

TEST(Analysis, MateSearchWithoutItsMateRunsUntilStop) {
  EngineProcess engine;
  engine.send(MATE_IN_TWO);
  // No mate in one exists here, so the search has no reason to end by itself.
  engine.send("go mate 1");
  // Running (and past the mate in two) before it is watched.
  const std::vector<std::string> running =
      engine.read_until_prefix("info depth 4 ", milliseconds(60000));
  // read_until_prefix also returns early on a timeout, so the last line is checked to see that
  // depth 4 was reached.
  ASSERT_TRUE(!running.empty() && starts_with(running.back(), "info depth 4 "));
  // For half a second only info lines may come, so a bestmove before "stop" fails the test.
  for (const std::string& line : engine.drain(milliseconds(500)))
    EXPECT_TRUE(is_info_line(line)) << line;
  engine.send("stop");
  const std::vector<std::string> lines = read_search(engine);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove d5f6");
}

TEST(Analysis, ClearHashEmptiesTheTableAndCancelsASearch) {
  EngineProcess engine;
  // A 1 MB table, small enough for a depth-10 search to fill well past the threshold below.
  engine.send("setoption name Hash value 1");
  engine.send(MIDDLEGAME);
  engine.send("go depth 10");
  const std::vector<std::string> full = info_lines(read_search(engine));
  ASSERT_FALSE(full.empty());
  // hashfull is per mille, so more than 100 means over a tenth of the table is in use.
  const long long filled = info_number(full.back(), "hashfull").value_or(0);
  ASSERT_GT(filled, 100);

  // During a search: cancelled like a change of Hash, without a bestmove.
  engine.send("go infinite");
  engine.send("setoption name Clear Hash");
  // sync returns every line printed before readyok; any bestmove among them would fail here.
  for (const std::string& line : engine.sync()) EXPECT_TRUE(is_info_line(line)) << line;
  engine.send("stop");
  // The search was already cancelled, so "stop" must produce no output at all.
  EXPECT_TRUE(engine.sync().empty());

  engine.send("go depth 1");
  const std::vector<std::string> after = info_lines(read_search(engine));
  ASSERT_FALSE(after.empty());
  // A depth-1 search on an emptied table stays under 10 per mille; a missing field reads as 1000
  // and fails.
  EXPECT_LT(info_number(after.back(), "hashfull").value_or(1000), 10) << after.back();
  // The size is kept: the table fills up as before.
  engine.send("go depth 10");
  const std::vector<std::string> again = info_lines(read_search(engine));
  ASSERT_FALSE(again.empty());
  EXPECT_GT(info_number(again.back(), "hashfull").value_or(0), 100);
}

// The three numbers after " wdl ", when the line has them.
std::optional<std::vector<long long>> wdl_of(const std::string& line) {
  // at + 5 skips the five characters of " wdl ".
  const std::size_t at = line.find(" wdl ");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream words(line.substr(at + 5));
  // The numbers start at zero and stay zero if fewer than three can be read.
  std::vector<long long> numbers(3);
  for (long long& n : numbers) words >> n;
  return numbers;
}

TEST(Analysis, WinDrawLossOnlyWhenAsked) {
  EngineProcess engine;
  engine.send(MIDDLEGAME);
  engine.send("go depth 4");
  for (const std::string& info : info_lines(read_search(engine)))
    EXPECT_FALSE(wdl_of(info)) << info;

  engine.send("setoption name UCI_ShowWDL value true");
  // Three lines per depth, so every multipv line is checked and each carries a multipv field for
  // the word positions below.
  engine.send("setoption name MultiPV value 3");
  for (const char* position :
       {MIDDLEGAME, MATE_IN_ONE, "position fen k7/8/1K6/8/8/8/8/7R b - - 0 1"}) {
    SCOPED_TRACE(position);
    engine.send(position);
    engine.send("go depth 4");
    const std::vector<std::string> infos = info_lines(read_search(engine));
    ASSERT_FALSE(infos.empty());
    for (const std::string& info : infos) {
      const auto wdl = wdl_of(info);
      ASSERT_TRUE(wdl) << info;
      // Right after the score: "info depth d seldepth s multipv k score cp x wdl ...".
      std::istringstream words(info);
      std::vector<std::string> word{std::istream_iterator<std::string>(words), {}};
      // Eleven words at least, so word[10] can be read.
      ASSERT_GT(word.size(), 10u);
      EXPECT_EQ(word[7], "score");
      EXPECT_EQ(word[10], "wdl");
      // The three chances are per mille and must add up to exactly 1000.
      EXPECT_EQ((*wdl)[0] + (*wdl)[1] + (*wdl)[2], 1000) << info;
      // The mate value is read only when the score is a mate; a centipawn score leaves it at 0 and
      // skips both checks.
      const long long mate = info.find(" score mate ") != std::string::npos
                                 ? info_number(info, "mate").value_or(0)
                                 : 0;
      // A mate for the engine is a certain win and a mate against it a certain loss.
      if (mate > 0) {
        EXPECT_EQ(*wdl, (std::vector<long long>{1000, 0, 0})) << info;
      } else if (mate < 0) {
        EXPECT_EQ(*wdl, (std::vector<long long>{0, 0, 1000})) << info;
      }
    }
  }

  // Switching the option off again must remove the field from the lines of later searches.
  engine.send("setoption name UCI_ShowWDL value false");
  engine.send(MIDDLEGAME);
  engine.send("go depth 4");
  for (const std::string& info : info_lines(read_search(engine)))
    EXPECT_FALSE(wdl_of(info)) << info;
}

}  // namespace
