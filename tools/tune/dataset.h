// The training positions and the evaluation as the tuner models it.
//
// The square values enter the evaluation only through the position's running
// sums (material plus square value of every non-pawn piece), which the driver
// starts from. So the real evaluation under any candidate tables is the
// engine's evaluation of the position with those sums recomputed from the
// candidate (real_white_eval). Around a point (linearise) the evaluation is
// linear in each square value: a middlegame value counts with phase / 24, an
// endgame value with (24 - phase) / 24 times the slope of the endgame terms
// that act on the whole endgame sum (the initiative, which can double a small
// sum, and the scale factor), each times the number of White pieces on the
// pair's squares minus Black pieces on the mirrored squares. Scores are from
// White's point of view, the way results are labelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/pawnhash.h"
#include "tables.h"

namespace Tune {

// The engine's evaluation with the square values of `tables`, White's view.
int real_white_eval(Position& position, const Tables& tables, PawnHash::Table& pawnTable);

class Dataset {
 public:
  struct Sample {
    float result;  // White's score: 1, 0.5 or 0
    float base;    // real evaluation at the linearisation point
    float mgWeight;
    float egWeight;
    std::uint32_t first;  // features [first, first + count)
    std::uint16_t count;
    bool validation;
  };
  struct Feature {
    std::int16_t mgParam;  // -1: a given value
    std::int16_t egParam;
    std::int16_t coef;
  };

  explicit Dataset(const ParamMap& map);

  // Adds a position; false when the FEN does not read.
  bool add(const std::string& fen, double result, bool validation);
  // Reads "<FEN>;<result>[;<game>]" lines. The positions of every game whose
  // number (or, without one, every position whose FEN) hashes into the first
  // `holdoutPercent` of 100 buckets are held out for validation: positions of
  // one game are too alike to test each other.
  // `limit` > 0 reads at most that many. False with a message on failure.
  bool load(const std::string& path, int holdoutPercent, long limit, std::string& error);

  // Evaluates every position with the real evaluation under `tables` and
  // takes that as the point the linear model is expanded around.
  void linearise(const Tables& tables);

  std::size_t size() const { return samples_.size(); }
  const Sample& sample(std::size_t i) const { return samples_[i]; }
  // The number of training positions in which each parameter counts.
  std::vector<long> usage() const;

  // The modelled evaluation under parameter values `params`.
  double linear_eval(std::size_t i, const std::vector<double>& params) const;
  // grad[p] += scale * d(linear_eval)/d(param p).
  void add_eval_gradient(std::size_t i, double scale, std::vector<double>& grad) const;

 private:
  const ParamMap& map_;
  std::vector<std::string> fens_;
  std::vector<Sample> samples_;
  std::vector<Feature> features_;
  std::vector<double> point_;  // parameter values at the linearisation point
  PawnHash::Table pawnTable_;
};

}  // namespace Tune
