// Syzygy tablebases through the engine's pipes: the options and their
// messages, "tbhits" only while a path is set, damaged files, and games: won
// KRvK, KQvK and KPvK positions converted to mate within the fifty-move rule,
// a drawn KPvK held against an engine without tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/fen.h"
#include "e2e/engine_process.h"
#include "e2e/uci_lines.h"
#include "e2e/uci_output.h"
#include "movegen/attack.h"
#include "movegen/movegen.h"
#include "movegen/pext.h"
#include "search/tablebase.h"

namespace {

namespace fs = std::filesystem;

const std::string TABLES = std::string(QV_TEST_DATA_DIR) + "/syzygy";

// Every line of a search up to its "bestmove" line (the last one).
std::vector<std::string> search(EngineProcess& engine, const std::string& fen,
                                const std::string& go) {
  engine.send("position fen " + fen);
  engine.send(go);
  std::vector<std::string> lines;
  while (const auto line = engine.read_line(std::chrono::seconds(30))) {
    lines.push_back(*line);
    if (starts_with(*line, "bestmove ")) break;
  }
  return lines;
}

std::string with_path(const std::string& path) { return "setoption name SyzygyPath value " + path; }

TEST(Tablebases, PathMessagesAndTbhits) {
  EngineProcess engine;
  const std::string krk = "8/8/8/8/8/2k5/8/R3K3 w - - 0 1";

  // No path: the report lines carry no tbhits.
  for (const std::string& line : search(engine, krk, "go depth 4")) {
    EXPECT_TRUE(UciOutput::is_well_formed(line)) << line;
    EXPECT_EQ(line.find("tbhits"), std::string::npos) << line;
  }

  engine.send(with_path(TABLES));
  EXPECT_EQ(engine.sync(), std::vector<std::string>{"info string Syzygy tablebases: found 8 WDL "
                                                    "and 8 DTZ tables, up to 4 pieces"});
  const std::vector<std::string> lines = search(engine, krk, "go depth 4");
  ASSERT_GE(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(UciOutput::is_well_formed(line)) << line;
    if (starts_with(line, "info depth")) {
      EXPECT_GT(info_number(line, "tbhits").value_or(0), 0) << line;
      EXPECT_EQ(info_number(line, "cp").value_or(0), 9800000) << line;
    }
  }

  // A path of tables that cannot be had: said in one line each, still running.
  engine.send(with_path("/no/such/folder"));
  EXPECT_EQ(engine.sync(),
            (std::vector<std::string>{
                "info string Syzygy tablebases: no tables found in /no/such/folder",
                "info string Syzygy tablebases: could not use /no/such/folder (no such folder)"}));
  // Set but empty: tbhits 0 on every report, as long as the path is set.
  for (const std::string& line : search(engine, krk, "go depth 3")) {
    if (starts_with(line, "info depth")) {
      EXPECT_EQ(info_number(line, "tbhits"), 0) << line;
    }
  }

  // Unset: back to the plain report.
  engine.send(with_path("<empty>"));
  EXPECT_TRUE(engine.sync().empty());
  for (const std::string& line : search(engine, krk, "go depth 3"))
    EXPECT_EQ(line.find("tbhits"), std::string::npos) << line;

  // The spin and check options are clamped or kept like the others.
  for (const char* option :
       {"setoption name SyzygyProbeDepth value 1000", "setoption name SyzygyProbeLimit value -4",
        "setoption name Syzygy50MoveRule value maybe"})
    engine.send(option);
  EXPECT_TRUE(engine.sync().empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// Damaged table files are named in one line; the good ones still serve.
TEST(Tablebases, DamagedFilesDoNotStopTheEngine) {
  const fs::path dir = fs::path(::testing::TempDir()) / "quorvanta-e2e-damaged-tables";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"KRvK.rtbw", "KRvK.rtbz"})
    fs::copy_file(TABLES + "/" + name, dir / name);
  std::ifstream in(TABLES + "/KQvK.rtbz", std::ios::binary);
  const std::string kqk(std::istreambuf_iterator<char>(in), {});
  std::ofstream(dir / "KQvK.rtbz", std::ios::binary) << kqk.substr(0, 1000);
  std::ofstream(dir / "KQvK.rtbw", std::ios::binary) << std::string(272, '\x13');

  EngineProcess engine;
  engine.send(with_path(dir.string()));
  EXPECT_EQ(engine.sync(),
            (std::vector<std::string>{
                "info string Syzygy tablebases: found 1 WDL and 1 DTZ tables, up to 3 pieces",
                "info string Syzygy tablebases: could not use " + (dir / "KQvK.rtbw").string() +
                    " (wrong magic number), " + (dir / "KQvK.rtbz").string() +
                    " (truncated or wrong size)"}));
  for (const char* fen : {"8/8/8/3k4/8/8/8/3QK3 b - - 0 1", "8/8/8/8/8/2k5/8/R3K3 w - - 0 1"}) {
    const std::vector<std::string> lines = search(engine, fen, "go depth 5");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(UciOutput::is_bestmove(lines.back())) << lines.back();
  }
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
  fs::remove_all(dir);
}

// Setting a path during a search cancels it: no "bestmove" of it follows.
TEST(Tablebases, SettingThePathCancelsASearch) {
  EngineProcess engine;
  engine.send("position startpos");
  engine.send("go infinite");
  engine.read_line();  // the search is under way
  engine.send(with_path(TABLES));
  for (const std::string& line : engine.sync()) EXPECT_FALSE(starts_with(line, "bestmove")) << line;
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

// The position after each move of a game, and how it ended.
struct Game {
  std::vector<Position> positions;
  std::string result;
};

// Plays from `fen` with engines[side] to move, at a fixed node count per
// move, until the game is over or `maxPlies` have been played.
Game play(EngineProcess* engines[2], const std::string& fen, int maxPlies) {
  Game game;
  Position position;
  std::string error;
  EXPECT_TRUE(fen::parse_fen(fen, position, error)) << error;
  std::string moves;
  for (int ply = 0;; ++ply) {
    game.positions.push_back(position);
    if (!position.has_any_legal_move())
      game.result = position.in_check(position.side) ? "checkmate" : "stalemate";
    else if (position.halfmove_clock >= 100)
      game.result = "fifty-move rule";
    else if (position.is_threefold_repetition())
      game.result = "threefold repetition";
    else if (position.has_insufficient_material())
      game.result = "insufficient material";
    else if (ply >= maxPlies)
      game.result = "move cap";
    if (!game.result.empty()) return game;

    EngineProcess& mover = *engines[position.side];
    mover.send("position fen " + fen + (moves.empty() ? "" : " moves" + moves));
    mover.send("go nodes 4000");
    std::optional<std::string> line;
    while ((line = mover.read_line(std::chrono::seconds(30))) && !starts_with(*line, "bestmove "))
      EXPECT_TRUE(is_info_line(*line)) << *line;
    if (!line) {
      ADD_FAILURE() << "no bestmove after" << moves;
      return game;
    }
    const std::string text = line->substr(9);
    std::vector<unsigned> legal;
    MoveGen::generate_legal(position, legal);
    unsigned move = MOVE_NONE;
    for (const unsigned m : legal)
      if (move_to_uci(m) == text) move = m;
    if (move == MOVE_NONE) {
      ADD_FAILURE() << "illegal move " << text << " after" << moves;
      return game;
    }
    position.make_move(move);
    moves += " " + text;
  }
}

class TablebaseGames : public ::testing::Test {
 protected:
  void SetUp() override {
    Attack::init_attacks();
    PEXT::init();
    ASSERT_EQ(Tablebase::load(TABLES).largest, 4);
    withTables.send(with_path(TABLES));
    withTables.sync();
  }
  void TearDown() override { Tablebase::load(""); }
  EngineProcess withTables, withoutTables;
};

// Won positions with long distances to mate: the engine with the tables plays
// both sides and mates before the fifty-move rule could end the game.
TEST_F(TablebaseGames, WinsAreConvertedToMate) {
  struct Case {
    const char* name;
    const char* fen;
  };
  const Case cases[] = {
      {"KRvK", "8/8/3k4/8/8/8/8/R6K w - - 0 1"},
      {"KQvK", "8/8/8/3k4/8/8/8/Q6K w - - 0 1"},
      {"KPvK", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    EngineProcess* engines[2] = {&withTables, &withTables};
    withTables.send("ucinewgame");
    const Game game = play(engines, c.fen, 200);
    EXPECT_EQ(game.result, "checkmate") << c.name;
    EXPECT_EQ(game.positions.back().side, BLACK) << c.name;
    std::printf("[ game     ] %s: %s after %zu plies\n", c.name, game.result.c_str(),
                game.positions.size() - 1);
  }
}

// A drawn KPvK: the side with the tables defends against an engine without
// them, and after each of its moves the tables still call the game a draw.
TEST_F(TablebaseGames, DrawIsHeld) {
  EngineProcess* engines[2] = {&withoutTables, &withTables};
  // Black to move: only Kf5 holds.
  const Game game = play(engines, "8/8/8/4k3/8/4PK2/8/8 b - - 0 1", 80);
  EXPECT_NE(game.result, "checkmate");
  for (Position position : game.positions) {
    if (position.side != WHITE) continue;  // after a move of the defender
    std::vector<unsigned> legal;
    MoveGen::generate_legal(position, legal);
    const Tablebase::RootRanking ranking = Tablebase::rank_root_moves(position, legal, true);
    if (ranking.in_tables) {
      EXPECT_LE(ranking.wdl, Tablebase::WDL_DRAW) << position.to_fen();
    }
  }
  std::printf("[ game     ] KPvK draw: %s after %zu plies\n", game.result.c_str(),
              game.positions.size() - 1);
}

}  // namespace
