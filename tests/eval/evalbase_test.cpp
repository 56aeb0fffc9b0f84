#include "eval/evalbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/types.h"
#include "eval/pst_rules.h"

namespace {

using EvalBase::EG_PST;
using EvalBase::MG_PST;

// A table row as the tests name it: piece type and phase.
struct RowRef {
  const char* name;
  int type;
  bool endgame;
};
const int (&row_of(const RowRef& ref))[64] {
  return ref.endgame ? EG_PST[ref.type] : MG_PST[ref.type];
}

TEST(EvalBaseTest, MaterialAndPhaseTables) {
  const int mg[6] = {100, 320, 330, 500, 900, 0};
  const int eg[6] = {120, 300, 320, 520, 900, 0};
  const int phase[6] = {0, 1, 1, 2, 4, 0};
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(EvalBase::MG_VALUE[t], mg[t]) << t;
    EXPECT_EQ(EvalBase::EG_VALUE[t], eg[t]) << t;
    EXPECT_EQ(EvalBase::PHASE_VALUE[t], phase[t]) << t;
  }
}

TEST(EvalBaseTest, PrescribedRowsAreExact) {
  for (const pstrules::GivenRank& g : pstrules::GIVEN_RANKS) {
    const auto& row = row_of({g.name, g.type, g.endgame});
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(row[g.firstColumn + i], g.values[i]) << g.name << " column " << g.firstColumn + i;
  }
}

TEST(EvalBaseTest, RowRangesAreExact) {
  for (const pstrules::RowRange& r : pstrules::ROW_RANGES) {
    const auto& row = row_of({r.name, r.type, r.endgame});
    EXPECT_EQ(*std::min_element(row, row + 64), r.min) << r.name;
    EXPECT_EQ(*std::max_element(row, row + 64), r.max) << r.name;
  }
}

// Every entry of both tables at once: given values, ranges, symmetry.
TEST(EvalBaseTest, EveryEntryKeepsTheTableRules) {
  pstrules::check_square_tables(MG_PST, EG_PST, "the engine's tables");
}

TEST(EvalBaseTest, RowsAreMirrorSymmetricExceptThreeQueenPairs) {
  for (int type = KNIGHT; type <= KING; ++type) {
    for (bool endgame : {false, true}) {
      const auto& row = row_of({"", type, endgame});
      std::vector<std::array<int, 2>> asymmetric;
      for (int sq = 0; sq < 64; ++sq)
        if (file_of(sq) < 4 && row[sq] != row[sq ^ 7]) asymmetric.push_back({sq, sq ^ 7});
      if (type != QUEEN) {
        EXPECT_TRUE(asymmetric.empty()) << "type " << type << " endgame " << endgame;
        continue;
      }
      const std::vector<std::array<int, 2>> expected = {{32, 39}, {41, 46}, {50, 53}};
      EXPECT_EQ(asymmetric, expected) << "endgame " << endgame;
    }
  }
  // The exact values of the asymmetric queen pairs.
  for (int i = 0; i < 3; ++i) {
    for (int side = 0; side < 2; ++side) {
      const int column = pstrules::QUEEN_UNEVEN_COLUMNS[i][side];
      EXPECT_EQ(MG_PST[QUEEN][column], pstrules::QUEEN_UNEVEN_MG[i][side]);
      EXPECT_EQ(EG_PST[QUEEN][column], pstrules::QUEEN_UNEVEN_EG[i][side]);
    }
  }
}

// The king's middlegame row starts at its owner's first rank like every other
// row: the castled squares b1 and g1 are the best of the board, no square of a
// file is worth more than its first-rank square, and the far half of the board
// costs. Read from either side: a Black king on g8 is what a White one on g1 is.
TEST(EvalBaseTest, KingMiddlegameRowKeepsTheKingAtHome) {
  const auto& row = MG_PST[KING];
  const int best = *std::max_element(row, row + 64);
  EXPECT_EQ(row[SQ_G1], best);
  EXPECT_EQ(row[SQ_B1], best);
  for (int file = 0; file < 8; ++file) {
    for (int rank = 1; rank < 8; ++rank)
      EXPECT_GE(row[make_square(file, 0)], row[make_square(file, rank)]) << file << " " << rank;
    for (int rank = 4; rank < 8; ++rank)
      EXPECT_LT(row[make_square(file, rank)], 0) << file << " " << rank;
  }
  EXPECT_GT(EvalBase::piece_mg(W_KING, SQ_G1), EvalBase::piece_mg(W_KING, SQ_G8));
  EXPECT_LT(EvalBase::piece_mg(B_KING, SQ_G8), EvalBase::piece_mg(B_KING, SQ_G1));
  EXPECT_EQ(EvalBase::piece_mg(B_KING, SQ_G8), -EvalBase::piece_mg(W_KING, SQ_G1));
}

// Orderings that make chess sense; the exact numbers are ours, these shapes
// are what the numbers are for.
TEST(EvalBaseTest, TablesExpressPlacementPreferences) {
  auto sq = [](const char* name) { return make_square(name[0] - 'a', name[1] - '1'); };
  struct Case {
    const char* what;
    RowRef row;
    const char* better;
    const char* worse;
  };
  const Case cases[] = {
      {"knight centre over rim", {"", KNIGHT, false}, "e5", "a5"},
      {"knight developed over home", {"", KNIGHT, false}, "f3", "g1"},
      {"knight centre over corner (eg)", {"", KNIGHT, true}, "d5", "a8"},
      {"bishop fianchetto over home", {"", BISHOP, false}, "g2", "f1"},
      {"bishop long diagonal over edge", {"", BISHOP, false}, "d4", "a4"},
      {"rook seventh over sixth", {"", ROOK, false}, "d7", "d6"},
      {"rook seventh over sixth (eg)", {"", ROOK, true}, "b7", "b6"},
      {"rook central back rank over corner", {"", ROOK, false}, "d1", "a1"},
      {"queen centre over corner", {"", QUEEN, false}, "d4", "h8"},
      {"king castled over centre", {"", KING, false}, "g1", "e1"},
      {"king back rank over advanced", {"", KING, false}, "g1", "g3"},
      {"king centre over corner (eg)", {"", KING, true}, "e4", "h1"},
      {"king centre over edge (eg)", {"", KING, true}, "d5", "d1"},
  };
  for (const Case& c : cases)
    EXPECT_GT(row_of(c.row)[sq(c.better)], row_of(c.row)[sq(c.worse)]) << c.what;
}

TEST(EvalBaseTest, PieceLookupsFoldMaterialAndMirrorBlack) {
  const int e4 = 28, e5 = 36, g1 = 6, g8 = 62;
  EXPECT_EQ(EvalBase::piece_mg(W_KNIGHT, e5), 342);
  EXPECT_EQ(EvalBase::piece_mg(B_KNIGHT, e4), -342);
  EXPECT_EQ(EvalBase::piece_mg(W_KNIGHT, e4), 341);
  EXPECT_EQ(EvalBase::piece_mg(W_KING, g1), 32);
  EXPECT_EQ(EvalBase::piece_mg(W_KING, g8), -33);
  EXPECT_EQ(EvalBase::piece_eg(W_ROOK, 49), 520 + 24);
  EXPECT_EQ(EvalBase::piece_eg(B_ROOK, 49 ^ 56), -(520 + 24));

  for (int sq = 0; sq < 64; ++sq) {
    EXPECT_EQ(EvalBase::piece_mg(W_PAWN, sq), 0);
    EXPECT_EQ(EvalBase::piece_eg(W_PAWN, sq), 0);
    EXPECT_EQ(EvalBase::piece_mg(B_PAWN, sq), 0);
    EXPECT_EQ(EvalBase::piece_eg(B_PAWN, sq), 0);
    for (int type = KNIGHT; type <= KING; ++type) {
      EXPECT_EQ(EvalBase::piece_mg(make_piece(BLACK, type), sq ^ 56),
                -EvalBase::piece_mg(make_piece(WHITE, type), sq));
      EXPECT_EQ(EvalBase::piece_eg(make_piece(BLACK, type), sq ^ 56),
                -EvalBase::piece_eg(make_piece(WHITE, type), sq));
    }
  }

  const int phase[6] = {0, 1, 1, 2, 4, 0};
  for (int piece = 0; piece < 12; ++piece)
    EXPECT_EQ(EvalBase::piece_phase(piece), phase[piece % 6]);
}

// The packed lookup holds both values, and any difference of two entries (a
// piece moving) or sum of many (a whole board) splits back into both parts.
TEST(EvalBaseTest, PackedLookupSplitsIntoBothValues) {
  for (int piece = 0; piece < 12; ++piece) {
    for (int from = 0; from < 64; ++from) {
      const std::int64_t packed = EvalBase::piece_mg_eg(piece, from);
      EXPECT_EQ(EvalBase::packed_mg(packed), EvalBase::piece_mg(piece, from));
      EXPECT_EQ(EvalBase::packed_eg(packed), EvalBase::piece_eg(piece, from));
      for (int to = 0; to < 64; ++to) {
        const std::int64_t delta = EvalBase::piece_mg_eg(piece, to) - packed;
        ASSERT_EQ(EvalBase::packed_mg(delta),
                  EvalBase::piece_mg(piece, to) - EvalBase::piece_mg(piece, from));
        ASSERT_EQ(EvalBase::packed_eg(delta),
                  EvalBase::piece_eg(piece, to) - EvalBase::piece_eg(piece, from));
      }
    }
  }
  // Nine queens of one side on the squares where they score most, against a
  // bare king: far beyond any real board, and still exact.
  std::int64_t total = 0;
  int mg = 0, eg = 0;
  for (int square = 0; square < 9; ++square) {
    total += EvalBase::piece_mg_eg(W_QUEEN, 48 + square % 8);
    mg += EvalBase::piece_mg(W_QUEEN, 48 + square % 8);
    eg += EvalBase::piece_eg(W_QUEEN, 48 + square % 8);
  }
  EXPECT_EQ(EvalBase::packed_mg(total), mg);
  EXPECT_EQ(EvalBase::packed_eg(total), eg);
  EXPECT_EQ(EvalBase::packed_mg(-total), -mg);
  EXPECT_EQ(EvalBase::packed_eg(-total), -eg);
}

// The sums the position keeps from these lookups: equal armies cancel, and
// the full set of pieces is the top of the phase scale.
TEST(EvalBaseTest, StartPositionSums) {
  Position position;
  std::string error;
  ASSERT_TRUE(fen::parse_fen(fen::START_FEN, position, error)) << error;
  EXPECT_EQ(position.mg_sum, 0);
  EXPECT_EQ(position.eg_sum, 0);
  EXPECT_EQ(position.phase_sum, 24);
}

TEST(EvalBaseTest, StartPositionRunningSums) {
  Position position;
  std::string error;
  ASSERT_TRUE(fen::parse_fen(fen::START_FEN, position, error)) << error;
  EXPECT_EQ(position.mg_sum, 0);
  EXPECT_EQ(position.eg_sum, 0);
  EXPECT_EQ(position.phase_sum, 24);
}

}  // namespace
