// Chess960 castling fields: Shredder-FEN file letters, X-FEN ("KQkq" for the
// outermost rook on a side, a file letter for an inner one), what each tells
// the position about its castling rooks, what is refused, and that the
// standard game reads and writes exactly as without the mode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/notation.h"
#include "board/position_fixture.h"
#include "board/position_state.h"
#include "board/zobrist.h"

namespace {

// Parses in the given mode; returns the error text ("" on success).
std::string error_of(const std::string& text, bool chess960) {
  init_attack_tables();
  Position position;
  std::string error;
  if (fen::parse_fen(text, position, error, chess960)) return "";
  EXPECT_FALSE(error.empty()) << text;
  return error;
}

TEST(Chess960Fen, CastlingFieldsNameTheirRooks) {
  struct Case {
    const char* fen;
    unsigned rights;
    int rooks[4];         // castling rook by right: white king/queen side, black king/queen side
    const char* written;  // the castling field to_fen writes (X-FEN)
  };
  constexpr int NO = NO_SQUARE;
  const Case cases[] = {
      // The standard array in all three spellings.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, {7, 0, 63, 56}, "KQkq"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, {7, 0, 63, 56}, "KQkq"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ahHA - 0 1", 15, {7, 0, 63, 56}, "KQkq"},
      // Rooks next to the king, king on b and g.
      {"bqnnrbkr/pppppppp/8/8/8/8/PPPPPPPP/BQNNRBKR w HEhe - 0 1", 15, {7, 4, 63, 60}, "KQkq"},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1", 15, {2, 0, 58, 56}, "KQkq"},
      {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 15, {2, 0, 58, 56}, "KQkq"},
      // Some rights gone.
      {"rk1r1bbn/p1p1ppp1/1p1p1nN1/7p/1PP1q3/P6P/K2PPPP1/R1QR1BBN b da - 3 8",
       12,
       {NO, NO, 59, 56},
       "kq"},
      {"nrnkbbrq/1pppp2p/8/p4pp1/P7/1N3P2/1PPPP1PP/N1KRBBRQ w gb - 0 5",
       12,
       {NO, NO, 62, 57},
       "kq"},
      // An inner rook: its file in X-FEN, and "K"/"Q" for the outer one.
      {"4k3/8/8/8/8/8/8/RR2K2R w BH - 0 1", 3, {7, 1, NO, NO}, "KB"},
      {"4k3/8/8/8/8/8/8/RR2K2R w KQ - 0 1", 3, {7, 0, NO, NO}, "KQ"},
      {"r3k1rr/8/8/8/8/8/8/4K3 b gq - 0 1", 12, {NO, NO, 62, 56}, "gq"},
      {"r3k1rr/8/8/8/8/8/8/4K3 b kq - 0 1", 12, {NO, NO, 63, 56}, "kq"},
      // The standard game's refusal is a position in Chess960: K is the g1 rook.
      {"4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", 3, {6, 0, NO, NO}, "KQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const Position position = chess960_position(c.fen);
    EXPECT_EQ(position.castling_rights, c.rights);
    for (int index = 0; index < 4; ++index) {
      if (c.rights & castling_right(index)) {
        EXPECT_EQ(position.castling.rook_square[index], c.rooks[index]) << "right " << index;
      }
    }
    const std::string written = position.to_fen();
    std::istringstream fields(written);
    std::string board, side, castling;
    fields >> board >> side >> castling;
    EXPECT_EQ(castling, c.written);
    EXPECT_EQ(position.key, Zobrist::compute_key(position));

    // What is written reads back to the same position and writes the same.
    const Position again = chess960_position(written);
    EXPECT_EQ(again.to_fen(), written);
    EXPECT_EQ(again.key, position.key);
    for (int index = 0; index < 4; ++index) {
      if (c.rights & castling_right(index)) {
        EXPECT_EQ(again.castling.rook_square[index], c.rooks[index]) << "right " << index;
      }
    }
  }
}

TEST(Chess960Fen, RefusalsInTheStyleOfTheStandardMessages) {
  struct Case {
    const char* fen;
    const char* message;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w B - 0 1", "white castling right on file b without rook"},
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", "white castling right on file e without rook"},
      {"4k3/8/8/8/8/8/8/R3Kr1R w F - 0 1", "white castling right on file f without rook"},
      {"r3k2r/8/8/8/8/8/8/4K3 b c - 0 1", "black castling right on file c without rook"},
      {"4k3/8/8/8/8/8/4K3/R6R w A - 0 1",
       "white castling right on file a without king on back rank"},
      {"r6r/4k3/8/8/8/8/8/4K3 b h - 0 1",
       "black castling right on file h without king on back rank"},
      {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", "white kingside castling right without king and rook"},
      {"4k3/8/8/8/8/8/4K3/R6R w Q - 0 1", "white queenside castling right without king and rook"},
      {"1r2k3/8/8/8/8/8/8/4K3 w k - 0 1", "black kingside castling right without king and rook"},
      // Two letters for one side, the same letter twice, letters of no kind.
      {"4k3/8/8/8/8/8/8/R3K1RR w GH - 0 1", "duplicate castling right"},
      {"4k3/8/8/8/8/8/8/R3K2R w KH - 0 1", "duplicate castling right"},
      {"4k3/8/8/8/8/8/8/R3K2R w AA - 0 1", "duplicate castling right"},
      {"4k3/8/8/8/8/8/8/R3K2R w AI - 0 1", "invalid castling char: I"},
      {"4k3/8/8/8/8/8/8/R3K2R w KX - 0 1", "invalid castling char: X"},
      // Earlier checks keep their precedence.
      {"4k3/8/8/8/8/8/8/R6R w A - 0 1", "expected exactly one white king"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(c.fen, true), std::string("FEN parse error: ") + c.message) << c.fen;
}

TEST(Chess960Fen, StandardModeReadsAndWritesAsBefore) {
  struct Case {
    const char* fen;
    const char* message;  // "" when accepted
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K1R1 w KQ - 0 1", "white kingside castling right without king and rook"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "invalid castling char: H"},
      {"4k3/8/8/8/8/8/8/RR2K2R w BH - 0 1", "invalid castling char: B"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const std::string error = error_of(c.fen, false);
    EXPECT_EQ(error, *c.message ? std::string("FEN parse error: ") + c.message : "");
    // Whatever the standard game accepts, Chess960 reads as the same position.
    if (error.empty()) {
      const Position standard = position_from_fen(c.fen);
      const Position chess960 = chess960_position(c.fen);
      EXPECT_EQ(chess960.to_fen(), standard.to_fen());
      EXPECT_EQ(chess960.key, standard.key);
      for (int index = 0; index < 4; ++index)
        EXPECT_EQ(chess960.castling.rook_square[index], standard.castling.rook_square[index]);
    }
  }
}

TEST(Chess960Notation, CastlingInTheFormOfEachMode) {
  struct Case {
    const char* fen;
    const char* standard;  // the text of the castling move without and with the mode
    const char* chess960;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1g1", "e1h1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b kq - 0 1", "e8c8", "e8a8"},
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1c1", "b1a1"},
      {"4k3/8/8/8/8/8/8/4K1R1 w G - 0 1", "e1g1", "e1g1"},  // the king lands on the rook
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1g1", "g1h1"},    // the king stays
      {"2kr4/8/8/8/8/8/8/4K3 b d - 0 1", "c8g8", "c8d8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Position position = chess960_position(c.fen);
    std::vector<unsigned> moves;
    MoveGen::generate_legal(position, moves);
    unsigned castling = MOVE_NONE;
    for (const unsigned move : moves)
      if (move_is_castling(move)) castling = move;
    ASSERT_NE(castling, MOVE_NONE);
    EXPECT_EQ(move_to_uci(castling), c.standard);
    EXPECT_EQ(move_to_uci(castling, position, false), c.standard);
    EXPECT_EQ(move_to_uci(castling, position, true), c.chess960);
    // Every move but castling reads the same in both forms.
    for (const unsigned move : moves) {
      if (!move_is_castling(move)) {
        EXPECT_EQ(move_to_uci(move, position, true), move_to_uci(move));
      }
    }
  }
}

}  // namespace
