// The square tables as the tuner sees them: the two 6 x 64 tables, the rules
// they must keep (the rows and columns that are given, the left-right
// symmetry with the queen's three uneven pairs, each row's value range), the
// free values as parameters (one per mirrored pair), and the tables' text in
// the layout of src/eval/evalbase.cpp.
#pragma once

#include <string>
#include <vector>

namespace Tune {

struct Tables {
  int mg[6][64] = {};
  int eg[6][64] = {};
  int* row(int type, bool endgame) { return endgame ? eg[type] : mg[type]; }
  const int* row(int type, bool endgame) const { return endgame ? eg[type] : mg[type]; }
};

// The engine's current tables.
Tables current_tables();

// The range a row's values must span exactly: its lowest value is `min` and
// its highest `max`.
struct RowRange {
  int min;
  int max;
};
RowRange row_range(int type, bool endgame);

// A value the tables must hold as it is.
bool is_fixed(int type, bool endgame, int column);
// The column whose value must equal this one's (its file mirror), or -1 when
// the pair is one of the queen's uneven pairs.
int mirror_partner(int type, bool endgame, int column);

// One free value: a mirrored pair of columns of one row.
struct Param {
  int type;
  bool endgame;
  int column;  // the a-d half of the pair; the other column is column ^ 7
};

// The free values of both tables, in a fixed order, and the parameter of
// every entry (-1 for fixed entries and the pawn row).
class ParamMap {
 public:
  ParamMap();
  const std::vector<Param>& params() const { return params_; }
  int size() const { return int(params_.size()); }
  int param_of(int type, bool endgame, int column) const { return index_[endgame][type][column]; }
  // The parameter values read from tables, and tables with the parameters
  // written into a copy of `base` (fixed entries come from `base`).
  std::vector<double> values(const Tables& tables) const;
  Tables apply(const Tables& base, const std::vector<int>& values) const;

 private:
  std::vector<Param> params_;
  int index_[2][6][64];
};

// Every way the tables break the rules, one line each; empty when they keep
// them all. `given` supplies the given values (normally current_tables()).
std::vector<std::string> rule_violations(const Tables& tables, const Tables& given);

// Text in the source's layout: the block from "// clang-format off" to
// "// clang-format on" of src/eval/evalbase.cpp, each line of `header`
// written first as a comment.
std::string format_tables(const Tables& tables, const std::string& header);
// Reads MG_PST and EG_PST from such text (or from evalbase.cpp itself).
// Returns false with a message when the text holds no complete pair.
bool parse_tables(const std::string& text, Tables& tables, std::string& error);
bool read_tables_file(const std::string& path, Tables& tables, std::string& error);

}  // namespace Tune
