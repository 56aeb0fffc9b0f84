// Syzygy tablebases: loading (good, missing, unrelated and damaged files), the
// win/draw/loss probe, and searches whose proven score and best move agree
// with the tables. The expected results and move sets were read from the
// command-line prober of Debian's fathom package on the same tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "search/search_fixture.h"
#include "search/tablebase.h"

using namespace Search;
namespace fs = std::filesystem;

namespace {

const std::string TABLES = std::string(QV_TEST_DATA_DIR) + "/syzygy";

// Loads the test tables for one test and unloads them afterwards, with the
// tablebase options at their defaults.
class TablebaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_attack_tables();
    Tablebase::probeDepth = 1;
    Tablebase::probeLimit = 7;
    Tablebase::rule50 = true;
    report = Tablebase::load(TABLES);
  }
  void TearDown() override {
    Tablebase::load("");
    Tablebase::probeLimit = 7;
    Tablebase::rule50 = true;
  }
  Tablebase::LoadReport report;
  ParameterGuard parameters;
};

enum Outcome { LOSS, DRAW, WIN };

Outcome outcome_of(int score) {
  if (score >= TB_THRESHOLD) return WIN;
  if (score <= -TB_THRESHOLD) return LOSS;
  EXPECT_EQ(score, 0) << "a proven draw scores 0 without contempt";
  return DRAW;
}

std::string text_of(unsigned move) { return move_to_uci(move); }

TEST_F(TablebaseTest, LoadsTheTestTables) {
  EXPECT_EQ(report.wdl_files, 8);
  EXPECT_EQ(report.dtz_files, 8);
  EXPECT_EQ(report.largest, 4);
  EXPECT_EQ(Tablebase::largest(), 4);
  EXPECT_TRUE(report.unusable.empty());
}

TEST_F(TablebaseTest, PathsWithoutTablesLoadNothingAndSaySo) {
  struct Case {
    const char* name;
    std::string path;
    std::size_t unusable;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"the empty word", "<empty>", 0},
      {"missing folder", "/no/such/folder", 1},
      {"two missing folders and empty parts", "/no/such:::/nor/this", 2},
      {"folder of unrelated files", std::string(QV_TEST_DATA_DIR), 0},
  };
  for (const Case& c : cases) {
    const Tablebase::LoadReport r = Tablebase::load(c.path);
    EXPECT_EQ(r.wdl_files + r.dtz_files, 0) << c.name;
    EXPECT_EQ(Tablebase::largest(), 0) << c.name;
    EXPECT_EQ(r.unusable.size(), c.unusable) << c.name;
    EXPECT_EQ(Tablebase::probe_wdl(position_from_fen("8/8/8/8/8/2k5/8/R3K3 w - - 0 1")),
              Tablebase::PROBE_FAILED)
        << c.name;
  }
  // A missing folder beside a good one costs only itself.
  const Tablebase::LoadReport mixed = Tablebase::load("/no/such/folder:" + TABLES);
  EXPECT_EQ(mixed.wdl_files, 8);
  ASSERT_EQ(mixed.unusable.size(), 1u);
  EXPECT_EQ(mixed.unusable[0], "/no/such/folder (no such folder)");
}

// A folder with good KRvK tables and damaged or misnamed files of others: the
// damaged ones are named with their reason and never reach the library, the
// good ones are probed as usual.
TEST_F(TablebaseTest, DamagedFilesAreLeftOutAndNamed) {
  const fs::path dir = fs::path(::testing::TempDir()) / "quorvanta-damaged-tables";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"KRvK.rtbw", "KRvK.rtbz"})
    fs::copy_file(TABLES + "/" + name, dir / name);
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto write = [&dir](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  const std::string kqk = read(TABLES + "/KQvK.rtbw");
  const std::string kpk = read(TABLES + "/KPvK.rtbz");
  write("KQvK.rtbw", kqk.substr(0, kqk.size() / 2));              // truncated
  write("KQvK.rtbz", std::string(kpk.size(), '\x5a'));            // garbage of a good size
  write("KPvK.rtbw", kpk.substr(0, 4) + std::string(100, '\0'));  // right magic, wrong size
  write("KPvK.rtbz", "");                                         // empty
  write("KvK.rtbw", kqk);                                         // not a table name
  write("readme.txt", "not a table");                             // unrelated: not mentioned
  fs::create_directories(dir / "KNvK.rtbw");                      // a folder with a table's name

  const Tablebase::LoadReport r = Tablebase::load(dir.string());
  EXPECT_EQ(r.wdl_files, 1);
  EXPECT_EQ(r.dtz_files, 1);
  EXPECT_EQ(r.largest, 3);
  const std::set<std::string> expected = {
      (dir / "KNvK.rtbw").string() + " (not a regular file)",
      (dir / "KPvK.rtbw").string() + " (truncated or wrong size)",
      (dir / "KPvK.rtbz").string() + " (truncated or wrong size)",
      (dir / "KQvK.rtbw").string() + " (truncated or wrong size)",
      (dir / "KQvK.rtbz").string() + " (wrong magic number)",
      (dir / "KvK.rtbw").string() + " (not a table name)",
  };
  EXPECT_EQ(std::set<std::string>(r.unusable.begin(), r.unusable.end()), expected);

  EXPECT_EQ(Tablebase::probe_wdl(position_from_fen("8/8/8/8/8/2k5/8/R3K3 w - - 0 1")),
            Tablebase::WDL_WIN);
  EXPECT_EQ(Tablebase::probe_wdl(position_from_fen("8/8/8/3k4/8/8/8/3QK3 b - - 0 1")),
            Tablebase::PROBE_FAILED);
  const SearchResult kqk_search = search_fen("8/8/8/3k4/8/8/8/3QK3 b - - 0 1", 4);
  EXPECT_NE(kqk_search.best_move, MOVE_NONE);
  Tablebase::load("");
  fs::remove_all(dir);
}

TEST_F(TablebaseTest, WdlProbeMatchesTheTables) {
  struct Case {
    const char* fen;
    int wdl;
  };
  const Case cases[] = {
      {"8/8/8/8/8/2k5/8/R3K3 w - - 0 1", Tablebase::WDL_WIN},
      {"8/8/4k3/8/8/8/8/R3K3 b - - 0 1", Tablebase::WDL_LOSS},
      {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", Tablebase::WDL_DRAW},
      {"8/1k6/8/8/8/8/3PK3/8 w - - 0 1", Tablebase::WDL_WIN},
      {"8/8/8/3k4/8/8/3KR3/7r w - - 0 1", Tablebase::WDL_DRAW},
      {"8/8/8/8/r2k4/8/8/3K3R w - - 0 1", Tablebase::WDL_WIN},
      {"8/8/8/8/8/8/k1K5/8 w - - 0 1", Tablebase::WDL_DRAW},
      // Only with a halfmove clock of 0, without castling rights, and with
      // a table for the material.
      {"8/8/8/8/8/2k5/8/R3K3 w - - 1 1", Tablebase::PROBE_FAILED},
      {"8/8/8/8/8/2k5/8/R3K2R w K - 0 1", Tablebase::PROBE_FAILED},
      {"8/8/8/3k4/8/8/2B5/3NK3 w - - 0 1", Tablebase::PROBE_FAILED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tablebase::probe_wdl(position_from_fen(c.fen)), c.wdl) << c.fen;
}

// The search's proven result and best move: the move is one of those that
// keep the position's result.
TEST_F(TablebaseTest, SearchScoresAndMovesAgreeWithTheTables) {
  struct Case {
    const char* name;
    const char* fen;
    Outcome outcome;
    std::vector<const char*> moves;  // the moves that keep the result
  };
  const Case cases[] = {
      {"KRvK win",
       "8/8/8/8/8/2k5/8/R3K3 w - - 0 1",
       WIN,
       {"e1d1", "e1f1", "e1e2", "e1f2", "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5",
        "a1a6", "a1a7", "a1a8"}},
      {"KRvK loss",
       "8/8/4k3/8/8/8/8/R3K3 b - - 0 1",
       LOSS,
       {"e6d5", "e6e5", "e6f5", "e6d6", "e6f6", "e6d7", "e6e7", "e6f7"}},
      {"KRvK cursed win",
       "8/8/8/8/8/2k5/8/R3K3 w - - 85 1",
       DRAW,
       {"e1d1", "e1f1", "e1e2", "e1f2", "a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5",
        "a1a6", "a1a7", "a1a8"}},
      {"KRvK blessed loss",
       "8/8/4k3/8/8/8/8/R3K3 b - - 95 1",
       DRAW,
       {"e6d5", "e6e5", "e6f5", "e6d6", "e6f6", "e6d7", "e6e7", "e6f7"}},
      {"KPvK win: the king leads",
       "8/1k6/8/8/8/8/3PK3/8 w - - 0 1",
       WIN,
       {"e2f2", "e2d3", "e2e3", "e2f3"}},
      {"KPvK draw",
       "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1",
       DRAW,
       {"e1d1", "e1f1", "e1d2", "e1f2", "e2e3"}},
      {"KPvK loss", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", LOSS, {"e8d8", "e8f8"}},
      {"KQvK loss",
       "8/8/8/3k4/8/8/8/3QK3 b - - 0 1",
       LOSS,
       {"d5c4", "d5e4", "d5c5", "d5e5", "d5c6", "d5e6"}},
      {"KRvKR draw: four rook moves lose",
       "8/8/8/3k4/8/8/3KR3/7r w - - 0 1",
       DRAW,
       {"d2c2", "d2c3", "d2d3", "d2e3", "e2e1", "e2f2", "e2g2", "e2e3", "e2e7", "e2e8"}},
      {"KRvKR: the one winning skewer", "8/8/8/8/r2k4/8/8/3K3R w - - 0 1", WIN, {"h1h4"}},
      {"KQvKQ: the one winning capture", "8/8/8/4k3/8/8/2q5/K1Q5 b - - 0 1", WIN, {"c2c1"}},
      {"bare kings",
       "8/8/8/8/8/8/k1K5/8 w - - 0 1",
       DRAW,
       {"c2c1", "c2d1", "c2d2", "c2c3", "c2d3"}},
  };
  for (const Case& c : cases) {
    const SearchResult r = search_fen(c.fen, 8);
    EXPECT_EQ(outcome_of(r.score), c.outcome) << c.name << ": score " << r.score;
    const std::string best = text_of(r.best_move);
    EXPECT_TRUE(std::find(c.moves.begin(), c.moves.end(), best) != c.moves.end())
        << c.name << ": " << best;
    EXPECT_GT(r.tbhits, 0u) << c.name;
  }
}

// A position outside the tables whose capture leads into them: the search
// probes the position after the capture and proves the win through it.
TEST_F(TablebaseTest, CaptureIntoTheTablesIsProven) {
  // KQvKR is not among the test tables; after Qxe8 the KQvK table decides.
  const SearchResult r = search_fen("4r3/8/8/8/4Q3/8/8/k5K1 w - - 0 1", 6);
  EXPECT_EQ(text_of(r.best_move), "e4e8");
  EXPECT_GT(r.score, TB_THRESHOLD);
  EXPECT_LT(r.score, MATE_THRESHOLD);
  EXPECT_GT(r.tbhits, 0u);
}

TEST_F(TablebaseTest, WithoutTheFiftyMoveRuleACursedWinIsAWin) {
  Tablebase::rule50 = false;
  const SearchResult win = search_fen("8/8/8/8/8/2k5/8/R3K3 w - - 85 1", 6);
  EXPECT_EQ(outcome_of(win.score), WIN);
  const SearchResult loss = search_fen("8/8/4k3/8/8/8/8/R3K3 b - - 95 1", 6);
  EXPECT_EQ(outcome_of(loss.score), LOSS);
}

// A probe limit below the position's piece count, or of 0, turns the tables off.
TEST_F(TablebaseTest, ProbeLimitTurnsProbingOff) {
  for (const int limit : {0, 2}) {
    Tablebase::probeLimit = limit;
    const SearchResult r = search_fen("8/8/8/8/r2k4/8/8/3K3R w - - 0 1", 6);
    EXPECT_EQ(r.tbhits, 0u) << limit;
    EXPECT_LT(r.score, TB_THRESHOLD) << limit;
  }
}

// Tables loaded or not, a search that never reaches their piece count is the
// same search, node for node; after unloading, so is an endgame search.
TEST_F(TablebaseTest, SearchesOutsideTheTablesAreUnchanged) {
  const char* middlegame =
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  const char* endgame = "8/8/8/8/r2k4/8/8/3K3R w - - 0 1";
  const std::uint64_t withTables = search_fen(middlegame, 9).nodes;
  const std::uint64_t endgameWithTables = search_fen(endgame, 9).nodes;
  Tablebase::load("");
  EXPECT_EQ(search_fen(middlegame, 9).nodes, withTables);
  const SearchResult endgameWithout = search_fen(endgame, 9);
  EXPECT_EQ(endgameWithout.tbhits, 0u);
  EXPECT_NE(endgameWithout.nodes, endgameWithTables);
}

}  // namespace

namespace {

// A search restricted to some root moves ranks only those.
TEST_F(TablebaseTest, SearchmovesAreRankedAmongThemselves) {
  struct Case {
    std::vector<const char*> searchmoves;
    Outcome outcome;
    const char* best;
  };
  const Case cases[] = {
      {{"e2h2", "e2e4"}, LOSS, nullptr},  // two losing rook moves
      {{"e2h2", "d2c2"}, DRAW, "d2c2"},   // a losing and a drawing move
  };
  for (const Case& c : cases) {
    Position position = position_from_fen("8/8/8/3k4/8/8/3KR3/7r w - - 0 1");
    Search::SearchLimits limits;
    limits.depth = 6;
    for (const char* text : c.searchmoves)
      limits.searchmoves.push_back(find_legal_move(position, text));
    Search::new_game();
    Search::clear_stop();
    const SearchResult r = Search::search_position(position, limits, {});
    EXPECT_EQ(outcome_of(r.score), c.outcome) << c.searchmoves[1];
    const std::string best = text_of(r.best_move);
    if (c.best) {
      EXPECT_EQ(best, c.best);
    } else {
      EXPECT_TRUE(best == c.searchmoves[0] || best == c.searchmoves[1]) << best;
    }
  }
}

}  // namespace
