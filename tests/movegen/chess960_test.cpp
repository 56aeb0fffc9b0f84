// Chess960 move generation: perft against independent counts on sixty
// positions, the castling rules case by case, and the rights a move takes
// away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/notation.h"
#include "board/position_fixture.h"
#include "board/position_state.h"
#include "movegen/movegen.h"
#include "movegen/perft.h"

namespace {

TEST(Chess960Perft, SixtyPositionsToDepthFour) {
  const std::vector<Perft960Line> lines = read_perft960();
  ASSERT_EQ(lines.size(), 60u);
  for (const Perft960Line& line : lines) {
    SCOPED_TRACE(line.fen);
    Position position = chess960_position(line.fen);
    const Position before = position;
    ASSERT_EQ(line.nodes.size(), 4u);
    for (int depth = 1; depth <= 4; ++depth)
      EXPECT_EQ(perft(position, depth).nodes, line.nodes[depth - 1]) << "depth " << depth;
    expect_same_state(position, before);

    // The X-FEN the engine writes for it counts the same.
    Position written = chess960_position(position.to_fen());
    EXPECT_EQ(perft(written, 3).nodes, line.nodes[2]);
  }
}

// The castling moves a position allows, in king-takes-rook text.
std::vector<std::string> castling_moves(Position& position) {
  std::vector<unsigned> moves;
  MoveGen::generate_legal(position, moves);
  std::vector<std::string> texts;
  for (const unsigned move : moves)
    if (move_is_castling(move)) texts.push_back(move_to_uci(move, position, true));
  return texts;
}

TEST(Chess960Castling, TheRulesCaseByCase) {
  struct Case {
    const char* name;
    const char* fen;
    std::vector<std::string> castles;
  };
  const Case cases[] = {
      {"the king stays, the rook moves", "4k3/8/8/8/8/8/8/6KR w H - 0 1", {"g1h1"}},
      {"the rook jumps over the king", "4k3/8/8/8/8/8/8/1RK5 w B - 0 1", {"c1b1"}},
      {"king and rook swap squares", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", {"f1g1"}},
      {"the king lands on the rook's square", "4k3/8/8/8/8/8/8/4K1R1 w G - 0 1", {"e1g1"}},
      {"a long way for the king", "4k3/8/8/8/8/8/8/1K5R w H - 0 1", {"b1h1"}},
      {"the rook's destination may be attacked", "5rk1/8/8/8/8/8/8/6KR w H - 0 1", {"g1h1"}},
      {"a black castling", "rk6/8/8/8/8/8/8/4K3 b a - 0 1", {"b8a8"}},
      {"both sides", "4k3/8/8/8/8/8/8/1RK2R2 w FB - 0 1", {"c1f1", "c1b1"}},
      // What forbids it.
      {"the king stays and its rook shields it", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", {}},
      {"the same shield against a rook", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", {}},
      {"the rook shields the king's destination", "4k3/8/8/8/8/8/8/qR3K2 w B - 0 1", {}},
      {"the king crosses an attacked square", "4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", {}},
      {"the king's destination is attacked", "rk6/8/B7/8/8/8/8/4K3 b a - 0 1", {}},
      {"a piece in the rook's way", "4k3/8/8/8/8/8/8/RN3K2 w A - 0 1", {}},
      {"a piece on the king's destination", "4k3/8/8/8/8/8/8/1K4NR w H - 0 1", {}},
      {"the other rook on the king's destination", "4k3/8/8/8/8/8/8/RKR5 w CA - 0 1", {"b1c1"}},
      {"in check", "4k3/8/8/8/8/8/2b5/1K5R w H - 0 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.fen);
    Position position = chess960_position(c.fen);
    const Position before = position;
    EXPECT_EQ(castling_moves(position), c.castles);

    // Every castling move the position could name, generated or not: the
    // validation of a stored move agrees with generation.
    for (int index = 0; index < 4; ++index) {
      if (castling_color(index) != position.side) continue;
      const int king = position.king_square[position.side];
      const unsigned move = make_move_value(king, castling_king_to(index),
                                            make_piece(position.side, KING), 0, MOVE_FLAG_CASTLING);
      const bool generated = (position.castling_rights & castling_right(index)) &&
                             std::find(c.castles.begin(), c.castles.end(),
                                       move_to_uci(move, position, true)) != c.castles.end();
      EXPECT_EQ(MoveGen::is_pseudo_legal(position, move), generated) << "right " << index;
    }

    // Making a castling move puts king and rook on their files, takes the
    // colour's rights and keeps every incremental field right; unmaking
    // restores the position.
    std::vector<unsigned> moves;
    MoveGen::generate_legal(position, moves);
    for (const unsigned move : moves) {
      if (!move_is_castling(move)) continue;
      const int index = castling_index_of(move_to(move));
      const Color us = position.side;
      const Position::Undo undo = position.make_move(move);
      EXPECT_EQ(position.board[castling_king_to(index)], make_piece(us, KING));
      EXPECT_EQ(position.board[castling_rook_to(index)], make_piece(us, ROOK));
      EXPECT_EQ(position.castling_rights & (castling_right(2 * us) | castling_right(2 * us + 1)),
                0u);
      EXPECT_FALSE(position.in_check(us));
      expect_consistent(position);
      position.unmake_move(undo);
      expect_same_state(position, before);
    }
  }
}

TEST(Chess960Castling, RightsLostByKingAndRookMovesAndCaptures) {
  // White: king d1, castling rooks b1 and g1; black: king e8, rooks b8 and h8.
  const char* fen = "1r2k2r/8/8/8/8/8/8/1R1K2R1 w BGbh - 0 1";
  struct Case {
    const char* move;  // king-takes-rook text for castling
    unsigned rights;
  };
  const Case cases[] = {
      {"b1b2", 13},  // the queenside rook moves
      {"g1g5", 14},  // the kingside rook moves
      {"d1e1", 12},  // the king moves
      {"d1g1", 12},  // castling
      {"b1b8", 5},   // a castling rook takes the other side's
      {"g1g8", 14},  // a rook lands beside the enemy's: no enemy right changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    Position position = chess960_position(fen);
    ASSERT_EQ(position.castling_rights, 15u);
    const Position before = position;
    std::vector<unsigned> moves;
    MoveGen::generate_legal(position, moves);
    unsigned found = MOVE_NONE;
    for (const unsigned move : moves)
      if (move_to_uci(move, position, true) == c.move) found = move;
    ASSERT_NE(found, MOVE_NONE);
    const Position::Undo undo = position.make_move(found);
    EXPECT_EQ(position.castling_rights, c.rights);
    expect_consistent(position);
    position.unmake_move(undo);
    expect_same_state(position, before);
  }
}

}  // namespace
