// The searches a node runs of its own position at its own ply (the null-move
// verification, the singular test) leave the node's own state alone: its move
// loop counts its own moves from zero.
#include <gtest/gtest.h>

#include <vector>

#include "search/search_fixture.h"

namespace {

// Null-window nodes whose null move fails high and whose verification search
// fails low, so that the node goes on to its own move loop after the
// verification has run a move loop at the same ply. A node counts each legal
// move at most once, so its count never exceeds the number of legal moves;
// a count carried over from the verification would.
TEST(SearchPlyState, VerificationLeavesTheNodesMoveCount) {
  struct Case {
    const char* fen;
    int depth;
    int beta;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 7, -43},
      {"rnbqkbnr/pppppppp/8/8/8/7P/PPPPPPP1/RNBQKBNR b KQkq - 0 1", 7, -35},
      {"rnbqkbnr/pppppppp/8/8/8/7P/PPPPPPP1/RNBQKBNR b KQkq - 0 1", 7, 15},
      {"8/7r/1K1p4/1Pp5/R4p2/6k1/4P1P1/8 b - - 5 4", 8, -11},
      {"8/7r/1K1p4/1Pp5/R4p2/6k1/4P1P1/8 b - - 5 4", 9, -11},
  };
  const int ply = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
    Search::new_game();
    Search::clear_stop();
    Position position = position_from_fen(c.fen);
    std::vector<unsigned> legal;
    MoveGen::generate_legal(position, legal);
    auto ctx = fresh_context();
    Search::negamax(position, *ctx, c.depth, c.beta - 1, c.beta, ply);
    const Search::StackEntry& entry = ctx->stack[ply];
    EXPECT_LE(entry.moveCount, int(legal.size()));
    EXPECT_FALSE(entry.afterNullMove);
    EXPECT_EQ(entry.excludedMove, MOVE_NONE);
  }
}

}  // namespace
