// The fit: the mean squared error between each position's result and a
// sigmoid of its evaluation, 1 / (1 + 10^(-K e / 400)); K fitted first, then
// the free square values by Adam on the linear model with a projection onto
// each row's range, the model re-expanded around the rounded tables at
// intervals with the real evaluation.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset.h"
#include "tables.h"

namespace Tune {

double win_probability(double eval, double k);

// Mean squared error over the training (or validation) positions of the
// linear model under `params`; at the linearisation point's values this is
// the error of the real evaluation.
double mean_error(const Dataset& data, const std::vector<double>& params, double k,
                  bool validation);
// Its gradient over the training positions.
std::vector<double> error_gradient(const Dataset& data, const std::vector<double>& params,
                                   double k);
// The K that minimises the training error of the linearisation point.
double fit_k(const Dataset& data, const std::vector<double>& params);

struct FitOptions {
  int epochs = 600;
  double rate = 0.5;           // Adam step, centipawns
  int relineariseEvery = 100;  // epochs between re-expansions
  int polishEpochs = 150;      // after the range ends are pinned
  double l2 = 3e-8;            // pull towards the start values, per centipawn squared
  long minUsage = 200;         // parameters seen in fewer training positions stay
};

struct FitReport {
  double k = 0;
  double trainBefore = 0, trainAfter = 0;
  double validationBefore = 0, validationAfter = 0;
  long trainPositions = 0, validationPositions = 0;
  int paramsFitted = 0, paramsFrozen = 0, paramsPinned = 0;
  double seconds = 0;
};

// Fits the free values of `start` to the data; returns the fitted tables.
// `log` receives one line per progress step.
Tables fit_tables(Dataset& data, const ParamMap& map, const Tables& start,
                  const FitOptions& options, FitReport& report,
                  const std::function<void(const std::string&)>& log);

}  // namespace Tune
