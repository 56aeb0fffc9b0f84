// Positions, their features and the linear model of the evaluation.
#include "dataset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "board/fen.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "eval/evalbase.h"

namespace Tune {

namespace {

// The material and square sums of the non-pawn pieces under `tables`.
void set_sums(Position& position, const Tables& tables) {
  // Rebuilds the position's two running sums from scratch. For each non-pawn piece it takes the
  // material value plus the square value from `tables`, adding pieces 0 to 5 and subtracting
  // pieces 6 to 11, so each sum is White minus Black. Both sums are overwritten.
  int mg = 0, eg = 0;
  for (int piece = 0; piece < 12; ++piece) {
    const int type = piece_type(piece);
    if (type == PAWN) continue;
    const int sign = piece < 6 ? 1 : -1;
    for (Bitboard b = position.piece_bb[piece]; b; b &= b - 1) {
      // For Black, the square is xored with 56, which flips the upper three bits of the index
      // (square 1 becomes 57), so Black reads the same table entries as White on the mirrored
      // squares.
      const int column = piece < 6 ? lsb(b) : lsb(b) ^ 56;
      mg += sign * (EvalBase::MG_VALUE[type] + tables.mg[type][column]);
      eg += sign * (EvalBase::EG_VALUE[type] + tables.eg[type][column]);
    }
  }
  position.mg_sum = mg;
  position.eg_sum = eg;
}

// The evaluation's score is kept as it is when White is to move and negated when Black is, to
// match the results, which are White's score.
int white_view(const Position& position, int score) {
  return position.side == WHITE ? score : -score;
}

// The endgame sum as the initiative and the scale factor find it, from a
// traced evaluation (the record after the last stage before them).
int endgame_sum_before_scaling() {
  // Reads the trace left by the latest traced evaluation, so it must follow a call made with
  // tracing on and the count reset, as linearise does. Without a "space" record the sum is taken
  // as 0.
  for (int i = 0; i < Eval::g_evalTraceN; ++i)
    if (std::strcmp(Eval::g_evalTracePts[i].name, "space") == 0) return Eval::g_evalTracePts[i].eg;
  return 0;
}

// How the final endgame score moves with the endgame sum `eg` before the
// initiative and the scale factor: a central difference of the two terms
// without the final truncation.
double endgame_slope(const Position& position, const PawnHash::Entry& entry, int eg) {
  // Doubles keep the fraction that the division by 128 would otherwise drop. Example: with no
  // initiative and a scale factor of 64, scaled(e) is e / 2, so the slope is ((eg + 1) / 2 - (eg -
  // 1) / 2) / 2 = 0.5.
  const auto scaled = [&](int e) {
    const int after = e + Eval::initiative(position, entry, e);
    return double(after) * Eval::scale_factor(position, after) / 128.0;
  };
  return (scaled(eg + 1) - scaled(eg - 1)) / 2.0;
}

// A fixed hash of the group text, so a game's validation bucket depends only on its text and is
// the same on every run. The unsigned arithmetic wraps by definition.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return h;
}

}  // namespace

// The caller's position is changed: its sums are replaced by those of `tables` before it is
// evaluated.
int real_white_eval(Position& position, const Tables& tables, PawnHash::Table& pawnTable) {
  set_sums(position, tables);
  return white_view(position, evaluate(position, pawnTable));
}

// Only a reference to `map` is kept, so the map must outlive the dataset.
Dataset::Dataset(const ParamMap& map) : map_(map) { PawnHash::init(pawnTable_, 16); }

bool Dataset::add(const std::string& fenText, double result, bool validation) {
  Position position;
  std::string error;
  // On an unreadable FEN nothing is appended, so the samples and the FENs stay aligned by index.
  if (!fen::parse_fen(fenText, position, error)) return false;
  Sample s{};
  s.result = float(result);
  s.validation = validation;
  s.first = std::uint32_t(features_.size());
  // Net piece count per type and mirrored pair of columns.
  int coef[6][32] = {};
  for (int piece = 0; piece < 12; ++piece) {
    const int type = piece_type(piece);
    if (type == PAWN) continue;
    for (Bitboard b = position.piece_bb[piece]; b; b &= b - 1) {
      const int column = piece < 6 ? lsb(b) : lsb(b) ^ 56;
      const int file = file_of(column);
      // Files 0..7 fold onto 0..3 by min(file, 7 - file), and the pair index is rank * 4 + the
      // folded file. Example: rank 1, file 6 gives 1 * 4 + 1 = 5. A White piece and a Black piece
      // on the same pair cancel to 0.
      coef[type][rank_of(column) * 4 + std::min(file, 7 - file)] += piece < 6 ? 1 : -1;
    }
  }
  for (int type = KNIGHT; type <= KING; ++type)
    for (int pair = 0; pair < 32; ++pair) {
      if (coef[type][pair] == 0) continue;
      // Turns the pair back into a square on files 0..3. For example, pair 5 gives 1 * 8 + 1 = 9,
      // and that square is what the parameter map is asked about.
      const int column = (pair / 4) * 8 + pair % 4;
      const int mgParam = map_.param_of(type, false, column);
      const int egParam = map_.param_of(type, true, column);
      // A pair with neither value free counts only through the base, so it needs no feature.
      if (mgParam < 0 && egParam < 0) continue;
      features_.push_back(
          {std::int16_t(mgParam), std::int16_t(egParam), std::int16_t(coef[type][pair])});
    }
  // At most five types times 32 pairs, which is 160 features, so the count fits the 16-bit field.
  s.count = std::uint16_t(features_.size() - s.first);
  samples_.push_back(s);
  fens_.push_back(fenText);
  return true;
}

bool Dataset::load(const std::string& path, int holdoutPercent, long limit, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  long lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    // Blank lines are skipped but still counted, so the line numbers in errors match the file.
    if (line.empty()) continue;
    const std::size_t semi = line.find(';');
    if (semi == std::string::npos) {
      error = path + ":" + std::to_string(lineNumber) + ": no ';' before the result";
      return false;
    }
    const std::string fenText = line.substr(0, semi);
    // atof reads the number up to the next ';' and gives 0 for text that is not a number.
    const double result = std::atof(line.c_str() + semi + 1);
    const std::size_t gameField = line.find(';', semi + 1);
    // The game field, when present, is everything after the second ';', and positions that share
    // it fall into one bucket. Example: holdout 10 sends buckets 0 to 9 to validation; holdout 0
    // sends none.
    const std::string group = gameField == std::string::npos ? fenText : line.substr(gameField + 1);
    // One bad FEN stops the whole load, but the samples already added stay.
    if (!add(fenText, result, int(fnv1a(group) % 100) < holdoutPercent)) {
      error = path + ":" + std::to_string(lineNumber) + ": bad FEN";
      return false;
    }
    if (limit > 0 && long(samples_.size()) >= limit) break;
  }
  return true;
}

void Dataset::linearise(const Tables& tables) {
  point_ = map_.values(tables);
  PawnHash::clear(pawnTable_);
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    Position position;
    std::string error;
    fen::parse_fen(fens_[i], position, error);
    set_sums(position, tables);
    PawnHash::Entry& entry = PawnHash::probe(position, pawnTable_);
    // Tracing is on only for this call, and the count is reset first, so the trace read below
    // holds this position's records alone.
    Eval::g_evalTraceOn = true;
    Eval::g_evalTraceN = 0;
    const int score = Eval::evaluate_full(position, entry);
    Eval::g_evalTraceOn = false;
    // At phase 24 the middlegame weight is 1 and the endgame weight is 0. At phase 12 the
    // middlegame weight is 0.5 and the endgame weight is 0.5 times the slope.
    const int phase = std::clamp(position.phase_sum, 0, 24);
    Sample& s = samples_[i];
    s.base = float(white_view(position, score));
    s.mgWeight = float(phase / 24.0);
    s.egWeight =
        float((24 - phase) / 24.0 * endgame_slope(position, entry, endgame_sum_before_scaling()));
  }
}

std::vector<long> Dataset::usage() const {
  std::vector<long> count(map_.size(), 0);
  for (const Sample& s : samples_) {
    if (s.validation) continue;
    // Only training positions count, and each feature that refers to a parameter adds one.
    for (std::uint32_t f = s.first; f < s.first + s.count; ++f) {
      if (features_[f].mgParam >= 0) ++count[features_[f].mgParam];
      if (features_[f].egParam >= 0) ++count[features_[f].egParam];
    }
  }
  return count;
}

double Dataset::linear_eval(std::size_t i, const std::vector<double>& params) const {
  const Sample& s = samples_[i];
  // When params equals point_, every difference is zero and the result is the base, which is the
  // real evaluation. Example: coef 2, mgWeight 0.5 and a value raised by 10 add 10.
  double e = s.base;
  for (std::uint32_t f = s.first; f < s.first + s.count; ++f) {
    const Feature& ft = features_[f];
    if (ft.mgParam >= 0) e += ft.coef * s.mgWeight * (params[ft.mgParam] - point_[ft.mgParam]);
    if (ft.egParam >= 0) e += ft.coef * s.egWeight * (params[ft.egParam] - point_[ft.egParam]);
  }
  return e;
}

void Dataset::add_eval_gradient(std::size_t i, double scale, std::vector<double>& grad) const {
  const Sample& s = samples_[i];
  // Each term's derivative is the constant coef times its weight, so the gradient does not depend
  // on the parameter values.
  for (std::uint32_t f = s.first; f < s.first + s.count; ++f) {
    const Feature& ft = features_[f];
    if (ft.mgParam >= 0) grad[ft.mgParam] += scale * ft.coef * s.mgWeight;
    if (ft.egParam >= 0) grad[ft.egParam] += scale * ft.coef * s.egWeight;
  }
}

}  // namespace Tune
