// UCI_Chess960 at the front end: the option, the castling fields "position
// fen" accepts and the form of castling in the moves read and written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/fen.h"
#include "uci/engine_fixture.h"

namespace {

const std::string ENABLE = "setoption name UCI_Chess960 value true";
const std::string DISABLE = "setoption name UCI_Chess960 value false";

TEST(Chess960Option, CheckValuesOnly) {
  struct Case {
    std::string command;
    bool enabled;
  };
  // The steps run in order on one engine, so each expected value depends on the step before. After
  // ENABLE, "value 0" and a bare option name leave the mode on. After DISABLE, a lower-case name
  // and "value 1" leave it off, while extra spaces between the words still turn it on.
  // "ucinewgame" keeps the mode.
  const Case script[] = {
      {ENABLE, true},
      {"setoption name UCI_Chess960 value TRUE", true},
      {"setoption name UCI_Chess960 value 0", true},
      {"setoption name UCI_Chess960", true},
      {DISABLE, false},
      {"setoption name uci_chess960 value true", false},
      {"setoption name UCI_Chess960 value 1", false},
      {"setoption name   UCI_Chess960   value   true  ", true},
      {"ucinewgame", true},
  };
  EngineFixture engine;
  // A fresh engine starts with the option off.
  EXPECT_FALSE(engine.engine.chess960_enabled());
  for (const Case& step : script) {
    SCOPED_TRACE(step.command);
    // Every step, whether it changes the mode or not, must print nothing.
    EXPECT_TRUE(engine.command(step.command).empty());
    EXPECT_EQ(engine.engine.chess960_enabled(), step.enabled);
  }
}

TEST(Chess960Option, PositionCommandInBothModes) {
  const std::string KINGSIDE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const std::string CASTLED = "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1";
  const std::string ARRAY = "bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - 0 1";
  const std::string ILLEGAL = "info string illegal move in position command";
  struct Case {
    bool chess960;
    std::string command;
    std::string fen;      // the position afterwards ("" when it stays)
    std::string message;  // the one line printed ("" for none)
  };
  // In standard mode only king-to-g1 castles and e1h1 is refused; in Chess960 mode it is the
  // reverse, with the king taking its own rook. Castling letters that name rook files, as in HEhe,
  // are refused outside Chess960 and written back as KQkq. "A" for the a1 rook becomes Q, and "B"
  // with no rook on b1 is refused.
  const Case cases[] = {
      {false, "position fen " + KINGSIDE + " moves e1g1", CASTLED, ""},
      {false, "position fen " + KINGSIDE + " moves e1h1", "", ILLEGAL},
      {true, "position fen " + KINGSIDE + " moves e1h1", CASTLED, ""},
      {true, "position fen " + KINGSIDE + " moves e1g1", "", ILLEGAL},
      {true, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1",
       "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4", ""},
      {false, "position fen " + ARRAY, "",
       "info string bad fen: FEN parse error: invalid castling char: H"},
      {true, "position fen " + ARRAY, "bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w KQkq - 0 1",
       ""},
      {true, "position fen " + ARRAY + " moves d1e3 d8e6 g2g3 g7g6 f1g2 f8g7 g1h1",
       "bqn1r1kr/ppppppbp/4n1p1/8/8/4N1P1/PPPPPPBP/BQN1RRK1 b kq - 3 4", ""},
      {true, "position fen 4k3/8/8/8/8/8/8/R3K1R1 w A - 0 1", "4k3/8/8/8/8/8/8/R3K1R1 w Q - 0 1",
       ""},
      {true, "position fen 4k3/8/8/8/8/8/8/R3K1R1 w B - 0 1", "",
       "info string bad fen: FEN parse error: white castling right on file b without rook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A new engine per case, so no position or mode carries over from the case before.
    EngineFixture engine;
    engine.command(c.chess960 ? ENABLE : DISABLE);
    const std::string before = engine.fen();
    const std::vector<std::string> output = engine.command(c.command);
    EXPECT_EQ(output,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // An empty fen means a refused command must leave the position as it was before the command.
    EXPECT_EQ(engine.fen(), c.fen.empty() ? before : c.fen);
  }
}

// The line and the best move are written in the form of the mode.
TEST(Chess960Option, InfoLinesWriteCastlingInTheModesForm) {
  Position root;
  std::string error;
  ASSERT_TRUE(fen::parse_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", root, error, true));
  Search::SearchInfo info;
  // Two castling moves and a plain rook move. Only the castling moves change between the modes:
  // king to g1/c8 in standard mode, king onto its rook's square (h1, a8) in Chess960.
  info.pv = {MOVE_WHITE_OO, MOVE_BLACK_OOO, make_move_value(SQ_F1, SQ_F8, W_ROOK)};
  const std::string head =
      "info depth 0 seldepth 0 multipv 1 score cp 0 nodes 0 time 0 nps 0 hashfull 0 pv ";
  EXPECT_EQ(UciEngine::format_info(info, root, false), head + "e1g1 e8c8 f1f8");
  EXPECT_EQ(UciEngine::format_info(info, root, true), head + "e1h1 e8a8 f1f8");
  // Without a root position the standard form is written.
  EXPECT_EQ(UciEngine::format_info(info), head + "e1g1 e8c8 f1f8");
}

// Castling with a king that stays on g1 mates at once, and only castling
// does: the search finds it and writes it as the king taking its rook.
TEST(Chess960Option, SearchWritesCastlingAsTheKingTakingItsRook) {
  EngineFixture engine;
  engine.command(ENABLE);
  engine.command("position fen 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1");
  engine.send("go depth 3");
  // wait_for collects every line through the one starting "bestmove ", so the last line is the
  // answer and the one before it is the final info line.
  const std::vector<std::string> lines = engine.wait_for("bestmove ");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "bestmove g1h1");
  const std::string& info = lines[lines.size() - 2];
  EXPECT_NE(info.find(" score mate 1 "), std::string::npos) << info;
  EXPECT_NE(info.find(" pv g1h1"), std::string::npos) << info;
}

}  // namespace
