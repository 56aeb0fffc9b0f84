// The rules every version of the square tables keeps, as the tests state
// them: the given ranks of eight columns (the king's middlegame row is given
// whole), each row's exact range, the left-right symmetry and the queen's
// three uneven pairs with their values. check_square_tables walks all
// 6 x 64 x 2 entries of a pair of tables against them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "board/types.h"

namespace pstrules {

struct GivenRank {
  const char* name;
  int type;
  bool endgame;
  int firstColumn;
  int values[8];
};
inline constexpr GivenRank GIVEN_RANKS[] = {
    {"king mg", KING, false, 0, {22, 32, 12, 1, 1, 12, 32, 22}},
    {"king mg", KING, false, 8, {22, 22, 2, 1, 1, 2, 22, 22}},
    {"king mg", KING, false, 16, {-8, -18, -19, -20, -20, -19, -18, -8}},
    {"king mg", KING, false, 24, {-19, -28, -30, -43, -43, -30, -28, -19}},
    {"king mg", KING, false, 32, {-29, -40, -43, -56, -56, -43, -40, -29}},
    {"king mg", KING, false, 40, {-30, -40, -44, -57, -57, -44, -40, -30}},
    {"king mg", KING, false, 48, {-30, -38, -42, -55, -55, -42, -38, -30}},
    {"king mg", KING, false, 56, {-29, -33, -41, -52, -52, -41, -33, -29}},
    {"king eg", KING, true, 32, {-29, -7, 29, 34, 34, 29, -7, -29}},
    {"rook mg", ROOK, false, 48, {9, 14, 14, 15, 15, 14, 14, 9}},
    {"rook eg", ROOK, true, 48, {20, 24, 22, 22, 22, 22, 24, 20}},
    {"rook mg", ROOK, false, 0, {-10, -4, 0, 8, 8, 0, -4, -10}},
    {"knight mg", KNIGHT, false, 0, {-51, -42, -35, -36, -36, -35, -42, -51}},
    {"knight mg", KNIGHT, false, 32, {-27, 8, 17, 22, 22, 17, 8, -27}},
    {"knight eg", KNIGHT, true, 32, {-7, 18, 29, 33, 33, 29, 18, -7}},
    {"bishop mg", BISHOP, false, 40, {-8, 11, 11, 11, 11, 11, 11, -8}},
};

struct RowRange {
  const char* name;
  int type;
  bool endgame;
  int min, max;
};
inline constexpr RowRange ROW_RANGES[] = {
    {"knight mg", KNIGHT, false, -51, 22}, {"knight eg", KNIGHT, true, -44, 33},
    {"bishop mg", BISHOP, false, -22, 11}, {"bishop eg", BISHOP, true, -14, 15},
    {"rook mg", ROOK, false, -11, 15},     {"rook eg", ROOK, true, -15, 24},
    {"queen mg", QUEEN, false, -22, 8},    {"queen eg", QUEEN, true, -14, 8},
    {"king mg", KING, false, -57, 32},     {"king eg", KING, true, -46, 34},
};

// The queen's pairs whose halves differ, and their values (lower column
// first) in the middlegame and the endgame row.
inline constexpr int QUEEN_UNEVEN_COLUMNS[3][2] = {{32, 39}, {41, 46}, {50, 53}};
inline constexpr int QUEEN_UNEVEN_MG[3][2] = {{1, -4}, {8, 3}, {8, 3}};
inline constexpr int QUEEN_UNEVEN_EG[3][2] = {{1, -4}, {7, 2}, {8, 3}};

// Checks every entry of both tables: the pawn rows are empty, every given
// value holds, every value lies within its row's range and the row reaches
// both ends, and every column equals its file mirror except the queen's
// uneven pairs, which hold their own values.
inline void check_square_tables(const int (&mg)[6][64], const int (&eg)[6][64], const char* what) {
  SCOPED_TRACE(what);
  for (const bool endgame : {false, true}) {
    const int(&table)[6][64] = endgame ? eg : mg;
    for (int column = 0; column < 64; ++column)
      EXPECT_EQ(table[PAWN][column], 0) << "pawn row, column " << column;
    for (int type = KNIGHT; type <= KING; ++type) {
      const int* row = table[type];
      const RowRange* range = nullptr;
      for (const RowRange& r : ROW_RANGES)
        if (r.type == type && r.endgame == endgame) range = &r;
      ASSERT_NE(range, nullptr);
      for (int column = 0; column < 64; ++column) {
        SCOPED_TRACE(testing::Message() << range->name << " column " << column);
        EXPECT_GE(row[column], range->min);
        EXPECT_LE(row[column], range->max);
        int unevenPair = -1;
        if (type == QUEEN)
          for (int i = 0; i < 3; ++i)
            if (column == QUEEN_UNEVEN_COLUMNS[i][0] || column == QUEEN_UNEVEN_COLUMNS[i][1])
              unevenPair = i;
        if (unevenPair >= 0) {
          const int side = column == QUEEN_UNEVEN_COLUMNS[unevenPair][0] ? 0 : 1;
          EXPECT_EQ(row[column], (endgame ? QUEEN_UNEVEN_EG : QUEEN_UNEVEN_MG)[unevenPair][side]);
        } else {
          EXPECT_EQ(row[column], row[column ^ 7]) << "file mirror " << (column ^ 7);
        }
        for (const GivenRank& g : GIVEN_RANKS) {
          if (g.type == type && g.endgame == endgame && column >= g.firstColumn &&
              column < g.firstColumn + 8) {
            EXPECT_EQ(row[column], g.values[column - g.firstColumn]) << "given value";
          }
        }
      }
      EXPECT_EQ(*std::min_element(row, row + 64), range->min) << range->name;
      EXPECT_EQ(*std::max_element(row, row + 64), range->max) << range->name;
    }
  }
}

}  // namespace pstrules
