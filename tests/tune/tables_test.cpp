// The tuner's tables: the parameter map, the rule check, the text form, and
// the tables a (tiny) fit writes, checked entry by entry against the rules.
#include "tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/position_fixture.h"
#include "dataset.h"
#include "eval/pst_rules.h"
#include "fit.h"

namespace {

bool same(const Tune::Tables& a, const Tune::Tables& b) {
  for (int type = 0; type < 6; ++type)
    for (int column = 0; column < 64; ++column)
      if (a.mg[type][column] != b.mg[type][column] || a.eg[type][column] != b.eg[type][column])
        return false;
  return true;
}

TEST(TuneTablesTest, OneParameterPerFreeMirroredPair) {
  const Tune::ParamMap map;
  int freeEntries = 0;
  for (const bool endgame : {false, true})
    for (int type = 0; type < 6; ++type)
      for (int column = 0; column < 64; ++column) {
        const int p = map.param_of(type, endgame, column);
        if (Tune::is_fixed(type, endgame, column)) {
          EXPECT_EQ(p, -1) << type << " " << endgame << " " << column;
          continue;
        }
        ++freeEntries;
        ASSERT_GE(p, 0) << type << " " << endgame << " " << column;
        EXPECT_EQ(map.param_of(type, endgame, column ^ 7), p);
        EXPECT_EQ(map.params()[p].type, type);
        EXPECT_EQ(map.params()[p].endgame, endgame);
      }
  EXPECT_EQ(map.size() * 2, freeEntries);
  // The given ranks, the whole middlegame king row and the queen's uneven
  // pairs take 70 of the 320 pairs of the ten rows; the pawn rows have none.
  const int givenPairs = 8 * 4 + 32 + 3 * 2;
  EXPECT_EQ(map.size(), 5 * 2 * 32 - givenPairs);
}

TEST(TuneTablesTest, RuleCheckFindsEachKindOfBreak) {
  const Tune::Tables given = Tune::current_tables();
  EXPECT_TRUE(Tune::rule_violations(given, given).empty());
  struct Case {
    const char* what;
    int type;
    bool endgame;
    int column;
    int value;
  };
  const Case cases[] = {
      {"a given value", KNIGHT, false, 35, 21},
      {"a whole given row", KING, false, 20, -21},
      {"one half of a mirrored pair", BISHOP, true, 9, 3},
      {"one half of a queen pair", QUEEN, false, 12, 5},
      {"an uneven queen pair", QUEEN, true, 41, 2},
      {"above the range", ROOK, true, 10, 25},
      {"below the range", QUEEN, false, 0, -23},
      {"the pawn row", PAWN, false, 12, 1},
  };
  for (const Case& c : cases) {
    Tune::Tables t = given;
    t.row(c.type, c.endgame)[c.column] = c.value;
    EXPECT_FALSE(Tune::rule_violations(t, given).empty()) << c.what;
  }
  // Both halves of a pair moved together, inside the range: allowed.
  Tune::Tables t = given;
  t.eg[BISHOP][9] = t.eg[BISHOP][14] = 3;
  EXPECT_TRUE(Tune::rule_violations(t, given).empty());
  // A row that no longer reaches the end of its range: bishop endgame values
  // of 15 exist only in the centre.
  for (const int column : {27, 28, 35, 36}) t.eg[BISHOP][column] = 14;
  EXPECT_FALSE(Tune::rule_violations(t, given).empty());
}

TEST(TuneTablesTest, TextReadsBackInTheSourceLayout) {
  const Tune::Tables current = Tune::current_tables();
  const std::string text = Tune::format_tables(current, "first line\nsecond line");
  EXPECT_EQ(text.rfind("// first line\n// second line\n// clang-format off\n", 0), 0u);
  EXPECT_NE(text.find("constexpr int MG_PST[6][64] = {\n"), std::string::npos);
  EXPECT_NE(text.find("  // king\n  {  22,  32,  12,   1,   1,  12,  32,  22,\n"),
            std::string::npos);
  EXPECT_NE(text.find("    -46, -30, -20, -14, -14, -20, -30, -46 },\n};\n// clang-format on\n"),
            std::string::npos);
  Tune::Tables back;
  std::string error;
  ASSERT_TRUE(Tune::parse_tables(text, back, error)) << error;
  EXPECT_TRUE(same(back, current));

  EXPECT_FALSE(Tune::parse_tables("constexpr int MG_PST[6][64] = { {}, { 1, 2 } };", back, error));
  EXPECT_FALSE(error.empty());
}

// The positions of tests/data/game_positions.txt with arbitrary results.
void add_game_positions(Tune::Dataset& data) {
  init_attack_tables();
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/game_positions.txt");
  ASSERT_TRUE(in);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    ASSERT_TRUE(data.add(line, (n % 3) / 2.0, n % 10 == 0)) << line;
    ++n;
  }
  ASSERT_GT(n, 50);
}

// A few dozen epochs at a large step over a hundred positions with arbitrary
// results: the values move far and hit their rows' ends, and whatever the
// fit does, the tables it writes keep every rule.
TEST(TuneTablesTest, TinyFitWritesTablesThatKeepEveryRule) {
  const Tune::ParamMap map;
  Tune::Dataset data(map);
  add_game_positions(data);

  Tune::FitOptions options;
  options.epochs = 40;
  options.rate = 8;
  options.relineariseEvery = 20;
  options.polishEpochs = 10;
  options.l2 = 0;
  options.minUsage = 1;
  Tune::FitReport report;
  const Tune::Tables start = Tune::current_tables();
  const Tune::Tables fitted =
      Tune::fit_tables(data, map, start, options, report, [](const std::string&) {});
  EXPECT_LT(report.trainAfter, report.trainBefore);
  EXPECT_GT(report.k, 0);

  const std::string path = testing::TempDir() + "tune_tiny_tables.txt";
  {
    std::ofstream out(path);
    out << Tune::format_tables(fitted, "tiny fit");
  }
  Tune::Tables written;
  std::string error;
  ASSERT_TRUE(Tune::read_tables_file(path, written, error)) << error;
  pstrules::check_square_tables(written.mg, written.eg, "the tiny fit's tables");
  EXPECT_TRUE(Tune::rule_violations(written, start).empty());

  int changed = 0, atRangeEnd = 0;
  for (const Tune::Param& p : map.params()) {
    const int v = written.row(p.type, p.endgame)[p.column];
    changed += v != start.row(p.type, p.endgame)[p.column];
    const Tune::RowRange range = Tune::row_range(p.type, p.endgame);
    atRangeEnd += v == range.min || v == range.max;
  }
  EXPECT_GT(changed, 50);
  EXPECT_GT(atRangeEnd, 20);
}

// A row whose free values no longer reach an end of its range gets the
// pair nearest to that end pinned there, even when nothing else moves.
TEST(TuneTablesTest, FitPinsARowEndLeftUnreached) {
  const Tune::ParamMap map;
  Tune::Dataset data(map);
  add_game_positions(data);
  Tune::Tables start = Tune::current_tables();
  // The bishop's endgame row reaches 15 only on the four central squares.
  for (const int column : {27, 28, 35, 36}) start.eg[BISHOP][column] = 12;
  Tune::FitOptions options;
  options.epochs = 2;
  options.polishEpochs = 2;
  options.minUsage = 1000000;  // no parameter has enough data to move
  Tune::FitReport report;
  const Tune::Tables fitted =
      Tune::fit_tables(data, map, start, options, report, [](const std::string&) {});
  EXPECT_EQ(report.paramsPinned, 1);
  EXPECT_TRUE(Tune::rule_violations(fitted, Tune::current_tables()).empty());
  pstrules::check_square_tables(fitted.mg, fitted.eg, "after pinning");
}

}  // namespace
