// The rules the tuner keeps, the parameter map and the tables' text form.
#include "tables.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "board/types.h"
#include "eval/evalbase.h"

namespace Tune {

namespace {

// Indexed by the same type numbers as the tables' rows; used in rule reports and formatted output.
const char* const TYPE_NAMES[6] = {"pawn", "knight", "bishop", "rook", "queen", "king"};

// Indexed by [endgame][type]; the pawn row is never read and stays empty.
constexpr RowRange RANGES[2][6] = {
    {{0, 0}, {-51, 22}, {-22, 11}, {-11, 15}, {-22, 8}, {-57, 32}},
    {{0, 0}, {-44, 33}, {-14, 15}, {-15, 24}, {-14, 8}, {-46, 34}},
};

// The given runs of eight columns (a whole rank of a row).
struct GivenRank {
  // firstColumn is the rank times 8 in the rank*8+file layout that format_table writes.
  int type;
  bool endgame;
  int firstColumn;
};
// {KNIGHT, false, 32}, for example, fixes middlegame knight columns 32 to 39.
constexpr GivenRank GIVEN_RANKS[] = {
    {KNIGHT, false, 0}, {KNIGHT, false, 32}, {KNIGHT, true, 32}, {BISHOP, false, 40},
    {ROOK, false, 0},   {ROOK, false, 48},   {ROOK, true, 48},   {KING, true, 32},
};

// The queen's three pairs whose halves differ, in both rows.
constexpr int QUEEN_UNEVEN[3][2] = {{32, 39}, {41, 46}, {50, 53}};

// True for either half of any uneven pair: 39 gives true, 33 gives false.
bool is_queen_uneven(int column) {
  for (const auto& pair : QUEEN_UNEVEN)
    if (column == pair[0] || column == pair[1]) return true;
  return false;
}

}  // namespace

// Copies all six rows of both engine tables, the pawn row included.
Tables current_tables() {
  Tables t;
  for (int type = 0; type < 6; ++type)
    for (int column = 0; column < 64; ++column) {
      t.mg[type][column] = EvalBase::MG_PST[type][column];
      t.eg[type][column] = EvalBase::EG_PST[type][column];
    }
  return t;
}

// The bool selects RANGES' endgame row; the pawn entry is {0, 0}.
RowRange row_range(int type, bool endgame) { return RANGES[endgame][type]; }

bool is_fixed(int type, bool endgame, int column) {
  if (type == PAWN) return true;
  if (type == KING && !endgame) return true;  // the whole middlegame king row is given
  if (type == QUEEN && is_queen_uneven(column)) return true;
  for (const GivenRank& g : GIVEN_RANKS)
    if (g.type == type && g.endgame == endgame && column >= g.firstColumn &&
        column < g.firstColumn + 8)
      return true;
  return false;
}

// XOR with 7 flips the file within its rank, so column 10 pairs with 13. The endgame flag does not
// affect the result.
int mirror_partner(int type, bool, int column) {
  if (type == QUEEN && is_queen_uneven(column)) return -1;
  return column ^ 7;
}

// Every fixed set covers whole ranks or both halves of a queen pair (32^7 is 39, 41^7 is 46, 50^7
// is 53), so walking only files a to d still gives each free pair exactly one parameter. Both
// halves map to that parameter. Parameters are ordered by endgame, then type, then column.
ParamMap::ParamMap() {
  for (int endgame = 0; endgame < 2; ++endgame)
    for (int type = 0; type < 6; ++type)
      for (int column = 0; column < 64; ++column) index_[endgame][type][column] = -1;
  for (int endgame = 0; endgame < 2; ++endgame)
    for (int type = KNIGHT; type <= KING; ++type)
      for (int column = 0; column < 64; ++column) {
        if (file_of(column) >= 4 || is_fixed(type, endgame, column)) continue;
        const int index = int(params_.size());
        params_.push_back({type, endgame != 0, column});
        index_[endgame][type][column] = index_[endgame][type][column ^ 7] = index;
      }
}

// Reads only each pair's a-d half; one double per parameter, in params_ order.
std::vector<double> ParamMap::values(const Tables& tables) const {
  std::vector<double> v;
  for (const Param& p : params_) v.push_back(tables.row(p.type, p.endgame)[p.column]);
  return v;
}

// values needs at least size() entries. Both halves of each pair receive the value, and fixed
// entries keep base's values.
Tables ParamMap::apply(const Tables& base, const std::vector<int>& values) const {
  Tables t = base;
  for (int i = 0; i < size(); ++i) {
    const Param& p = params_[i];
    t.row(p.type, p.endgame)[p.column] = t.row(p.type, p.endgame)[p.column ^ 7] = values[i];
  }
  return t;
}

std::vector<std::string> rule_violations(const Tables& tables, const Tables& given) {
  std::vector<std::string> out;
  // Lines read like "knight mg column 12: ...".
  const auto report = [&](int type, bool endgame, int column, const std::string& what) {
    out.push_back(std::string(TYPE_NAMES[type]) + (endgame ? " eg" : " mg") + " column " +
                  std::to_string(column) + ": " + what);
  };
  for (int endgame = 0; endgame < 2; ++endgame)
    for (int type = 0; type < 6; ++type) {
      const int* row = tables.row(type, endgame);
      const RowRange range = row_range(type, endgame);
      // Starts the row's lowest and highest values at column 0 and widens them as the loop scans.
      int low = row[0], high = row[0];
      for (int column = 0; column < 64; ++column) {
        const int v = row[column];
        low = std::min(low, v);
        high = std::max(high, v);
        if (is_fixed(type, endgame, column) && v != given.row(type, endgame)[column])
          report(type, endgame, column,
                 "given " + std::to_string(given.row(type, endgame)[column]) + ", holds " +
                     std::to_string(v));
        if (v < range.min || v > range.max)
          report(type, endgame, column, std::to_string(v) + " outside the row's range");
        // An unequal mirrored pair is reported twice, once from each column.
        const int partner = mirror_partner(type, endgame, column);
        if (partner >= 0 && row[partner] != v)
          report(type, endgame, column,
                 std::to_string(v) + " differs from its mirror column " + std::to_string(partner));
      }
      // The row must reach exactly its range's ends, so the pawn row's {0, 0} demands all zeros.
      // The report is filed under column 0.
      if (low != range.min || high != range.max)
        report(type, endgame, 0,
               "row spans " + std::to_string(low) + ".." + std::to_string(high) + " instead of " +
                   std::to_string(range.min) + ".." + std::to_string(range.max));
    }
  return out;
}

namespace {

void format_table(std::ostringstream& out, const char* name, const int (&table)[6][64],
                  const char* pawnComment) {
  out << "constexpr int " << name << "[6][64] = {\n";
  // The pawn row is always written as "{}", which parse_table reads back as 64 zeros.
  out << "  // pawn (" << pawnComment << ")\n  {},\n";
  // Sixteen bytes hold any int formatted with "%3d".
  char number[16];
  for (int type = KNIGHT; type <= KING; ++type) {
    out << "  // " << TYPE_NAMES[type] << "\n";
    for (int rank = 0; rank < 8; ++rank) {
      out << (rank == 0 ? "  { " : "    ");
      for (int file = 0; file < 8; ++file) {
        // Column = rank*8 + file, so each printed line is one rank.
        std::snprintf(number, sizeof number, "%3d", table[type][rank * 8 + file]);
        out << number << (file < 7 ? ", " : "");
      }
      out << (rank < 7 ? ",\n" : " },\n");
    }
  }
  out << "};\n";
}

// The text with comments removed.
std::string strip_comments(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Removes only "//" comments up to the end of the line. The newline is kept so the
    // neighbouring lines do not merge, and block comments pass through.
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      if (i < text.size()) out += '\n';
      continue;
    }
    out += text[i];
  }
  return out;
}

// Reads "{ row, row, ... }" after the table's name: six rows of 0 or 64
// integers each.
bool parse_table(const std::string& text, const char* name, int (&table)[6][64],
                 std::string& error) {
  // Uses the first occurrence of the name followed by "[6][64]".
  std::size_t at = text.find(std::string(name) + "[6][64]");
  if (at == std::string::npos) {
    error = std::string("no ") + name + " table";
    return false;
  }
  at = text.find('{', at);
  if (at == std::string::npos) {
    error = std::string(name) + ": no opening brace";
    return false;
  }
  ++at;
  for (int type = 0; type < 6; ++type) {
    // Each row is the next '{' and the first '}' after it, so the rows cannot nest further.
    at = text.find('{', at);
    const std::size_t end = at == std::string::npos ? at : text.find('}', at);
    if (end == std::string::npos) {
      error = std::string(name) + ": row " + std::to_string(type) + " missing";
      return false;
    }
    std::string body = text.substr(at + 1, end - at - 1);
    // Commas become spaces so that >> reads the integers one after another.
    for (char& ch : body)
      if (ch == ',') ch = ' ';
    std::istringstream in(body);
    std::vector<int> values;
    for (int v; in >> v;) values.push_back(v);
    // Extraction stops at the first non-integer, so a stray token leaves eof unset and fails the
    // row. An empty row is accepted as zeros.
    if (!in.eof() || (values.size() != 64 && !values.empty())) {
      error = std::string(name) + ": row " + std::to_string(type) + " needs 64 integers, has " +
              std::to_string(values.size());
      return false;
    }
    for (int column = 0; column < 64; ++column)
      table[type][column] = values.empty() ? 0 : values[column];
    // The next row's search starts after this row's closing brace.
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string format_tables(const Tables& tables, const std::string& header) {
  std::ostringstream out;
  std::istringstream lines(header);
  // Each header line becomes a comment line; an empty header writes none.
  for (std::string line; std::getline(lines, line);) out << "// " << line << "\n";
  out << "// clang-format off\n";
  format_table(out, "MG_PST", tables.mg,
               "never read: pawn values live in the pawn-structure entry");
  out << "\n";
  format_table(out, "EG_PST", tables.eg, "never read");
  out << "// clang-format on\n";
  return out.str();
}

bool parse_tables(const std::string& text, Tables& tables, std::string& error) {
  const std::string clean = strip_comments(text);
  Tables t;
  // Parses into a local copy, so a failure leaves the caller's tables unchanged.
  if (!parse_table(clean, "MG_PST", t.mg, error) || !parse_table(clean, "EG_PST", t.eg, error))
    return false;
  tables = t;
  return true;
}

bool read_tables_file(const std::string& path, Tables& tables, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  // Reads the whole file into memory before parsing.
  text << in.rdbuf();
  if (!parse_tables(text.str(), tables, error)) {
    // Prefixes the parser's message with the path.
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace Tune
