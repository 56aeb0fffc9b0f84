// Move text in standard algebraic notation, PGN reading and the training
// positions taken from games.
#include "extract.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/position_fixture.h"
#include "pgn.h"

namespace {

TEST(TuneExtractTest, StandardNotationNamesOneLegalMove) {
  struct Case {
    const char* what;
    const char* fen;
    const char* san;
    const char* uci;  // "" when the text must name no move
  };
  const Case cases[] = {
      {"pawn push", fen::START_FEN, "e4", "e2e4"},
      {"knight with check mark", fen::START_FEN, "Nf3+", "g1f3"},
      {"pawn capture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
      {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
      {"file disambiguation", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nbd2", "b1d2"},
      {"rank disambiguation", "4k3/8/8/8/R7/8/8/R3K3 w - - 0 1", "R1a2", "a1a2"},
      {"ambiguous without it", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nd2", ""},
      {"promotion", "8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=Q+", "e7e8q"},
      {"capture promotion to a knight", "3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1", "exd8=N", "e7d8n"},
      {"short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},
      {"long castling, black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
      {"illegal move", fen::START_FEN, "Ke2", ""},
      {"not a move", fen::START_FEN, "xyz", ""},
  };
  for (const Case& c : cases) {
    Position position = position_from_fen(c.fen);
    const unsigned m = Tune::move_from_san(position, c.san);
    EXPECT_EQ(m == MOVE_NONE ? std::string() : move_to_uci(m), c.uci) << c.what;
  }
}

// Book moves, a game from a set-up position starting in check, a Chess960
// game, an unfinished game and a game with a move that does not read; with
// comments, a variation, a NAG and a rest-of-line comment in the move text.
const char* const GAMES = R"([Event "t"]
[White "a"]
[Black "b"]
[Result "1-0"]

1. e4 {book} e5 {book} 2. Nf3 {+0.30/10 0.1s} Nc6 {-0.20/9 0.1s} $1
3. Bb5 (3. Bc4 Bc5) a6 ; a rest-of-line comment
4. Ba4 Nf6 5. O-O Be7 1-0

[Event "t"]
[SetUp "1"]
[FEN "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1"]
[Result "1/2-1/2"]

1. Kxd2 Ke7 2. Ke3 Kf6 1/2-1/2

[Event "t"]
[Variant "Chess960"]
[Result "0-1"]

1. e4 e5 0-1

[Event "t"]
[Result "*"]

1. e4 e5 *

[Event "t"]
[Result "0-1"]

1. e4 e5 2. Qh8 0-1
)";

TEST(TuneExtractTest, QuietPositionsAfterTheBookWithTheResult) {
  init_attack_tables();
  std::istringstream in(GAMES);
  std::ostringstream out;
  Tune::ExtractStats stats;
  Tune::extract_positions(in, out, stats);

  EXPECT_EQ(stats.games, 5);
  EXPECT_EQ(stats.gamesUsed, 2);
  EXPECT_EQ(stats.skippedVariant, 1);
  EXPECT_EQ(stats.skippedNoResult, 1);
  EXPECT_EQ(stats.skippedBadMoves, 1);
  EXPECT_EQ(stats.positionsAfterBook, 8 + 4);  // the variation is not played
  EXPECT_EQ(stats.inCheck, 1);                 // the set-up position
  EXPECT_EQ(stats.positionsAfterBook, stats.inCheck + stats.notQuiet + stats.written);

  std::vector<std::string> lines;
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);) lines.push_back(line);
  ASSERT_EQ(long(lines.size()), stats.written);
  // The first position after the book, labelled with White's win and game 1.
  EXPECT_EQ(lines.front(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2;1;1");
  // The second game's quiet positions after its first (checked) one: a draw.
  EXPECT_EQ(lines[lines.size() - 3], "4k3/8/8/8/8/8/3K4/8 b - - 0 1;0.5;2");
  EXPECT_EQ(lines.back(), "8/4k3/8/8/8/4K3/8/8 b - - 2 2;0.5;2");
}

}  // namespace
