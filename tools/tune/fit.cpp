// Sigmoid scale, error, gradient and the Adam loop.
#include "fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Tune {

namespace {

constexpr double LN10 = 2.302585092994046;

// Rounds half away from zero, giving the whole-number values that the tables hold.
std::vector<int> rounded(const std::vector<double>& v) {
  std::vector<int> out;
  for (const double x : v) out.push_back(int(std::lround(x)));
  return out;
}

std::vector<double> as_double(const std::vector<int>& v) { return {v.begin(), v.end()}; }

// Every format gets four doubles, so whole numbers such as epochs and counts are passed as doubles
// and printed with %.0f. Longer text is cut to 255 characters.
std::string format(const char* fmt, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, a, b, c, d);
  return text;
}

}  // namespace

// Example: an eval of 0 gives 0.5 for any K; K 1 with an eval of 400 gives 1 / (1 + 0.1), about
// 0.909.
double win_probability(double eval, double k) {
  return 1.0 / (1.0 + std::pow(10.0, -k * eval / 400.0));
}

double mean_error(const Dataset& data, const std::vector<double>& params, double k,
                  bool validation) {
  double sum = 0;
  long n = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Dataset::Sample& s = data.sample(i);
    if (s.validation != validation) continue;
    const double d = s.result - win_probability(data.linear_eval(i, params), k);
    sum += d * d;
    ++n;
  }
  // When no position is in the chosen set, such as validation when nothing is held out, the error
  // is 0.
  return n ? sum / n : 0;
}

std::vector<double> error_gradient(const Dataset& data, const std::vector<double>& params,
                                   double k) {
  std::vector<double> grad(params.size(), 0.0);
  // The training count is found first and each term is divided by it, so the result is the
  // gradient of the mean rather than of the sum.
  long n = 0;
  for (std::size_t i = 0; i < data.size(); ++i)
    if (!data.sample(i).validation) ++n;
  if (n == 0) return grad;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Dataset::Sample& s = data.sample(i);
    if (s.validation) continue;
    const double p = win_probability(data.linear_eval(i, params), k);
    // d/de (p - r)^2 = 2 (p - r) p (1 - p) K ln10 / 400.
    const double scale = 2.0 * (p - s.result) * p * (1 - p) * k * LN10 / 400.0 / n;
    data.add_eval_gradient(i, scale, grad);
  }
  return grad;
}

double fit_k(const Dataset& data, const std::vector<double>& params) {
  // Golden-section search; the error is unimodal in K.
  double lo = 0.05, hi = 5.0;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
  double ea = mean_error(data, params, a, false), eb = mean_error(data, params, b, false);
  for (int i = 0; i < 60; ++i) {
    // Each step reuses one interior point and its error, so only one new error is computed per
    // step.
    if (ea < eb) {
      hi = b;
      b = a;
      eb = ea;
      a = hi - g * (hi - lo);
      ea = mean_error(data, params, a, false);
    } else {
      lo = a;
      a = b;
      ea = eb;
      b = lo + g * (hi - lo);
      eb = mean_error(data, params, b, false);
    }
  }
  return (lo + hi) / 2;
}

Tables fit_tables(Dataset& data, const ParamMap& map, const Tables& start,
                  const FitOptions& options, FitReport& report,
                  const std::function<void(const std::string&)>& log) {
  const auto begin = std::chrono::steady_clock::now();
  const int n = map.size();
  for (std::size_t i = 0; i < data.size(); ++i)
    ++(data.sample(i).validation ? report.validationPositions : report.trainPositions);

  // The model is expanded at the start first, so the start values give the real evaluation's
  // errors and K is fitted to them. K then stays fixed for the rest of the fit.
  data.linearise(start);
  const std::vector<double> startValues = map.values(start);
  report.k = fit_k(data, startValues);
  report.trainBefore = mean_error(data, startValues, report.k, false);
  report.validationBefore = mean_error(data, startValues, report.k, true);
  log(format("K %.4f  error before: training %.6f  validation %.6f", report.k, report.trainBefore,
             report.validationBefore));

  // Parameters with too little data keep their start values.
  const std::vector<long> usage = data.usage();
  std::vector<bool> active(n);
  std::vector<double> lower(n), upper(n);
  for (int p = 0; p < n; ++p) {
    // A value below minUsage is never stepped, but it still gets its bounds, so it can be pinned
    // later.
    active[p] = usage[p] >= options.minUsage;
    const RowRange range = row_range(map.params()[p].type, map.params()[p].endgame);
    lower[p] = range.min;
    upper[p] = range.max;
  }

  std::vector<double> theta = startValues, m(n, 0.0), v(n, 0.0);
  const double beta1 = 0.9, beta2 = 0.999, eps = 1e-8;
  int step = 0;
  const auto run = [&](int epochs, const char* stage) {
    for (int epoch = 1; epoch <= epochs; ++epoch) {
      std::vector<double> grad = error_gradient(data, theta, report.k);
      ++step;
      for (int p = 0; p < n; ++p) {
        if (!active[p]) continue;
        // The L2 term adds the gradient of l2 times the squared distance from the start value,
        // which pulls values back toward the start.
        const double g = grad[p] + 2 * options.l2 * (theta[p] - startValues[p]);
        m[p] = beta1 * m[p] + (1 - beta1) * g;
        v[p] = beta2 * v[p] + (1 - beta2) * g * g;
        // Bias correction divides by 1 - beta^step. At step 1 it turns m = 0.1 g back into g.
        const double mHat = m[p] / (1 - std::pow(beta1, step));
        const double vHat = v[p] / (1 - std::pow(beta2, step));
        // Clamping after each step projects the value back into its row's range.
        theta[p] = std::clamp(theta[p] - options.rate * mHat / (std::sqrt(vHat) + eps), lower[p],
                              upper[p]);
      }
      // Runs every relineariseEvery epochs and after a stage's last epoch, so each stage ends with
      // the model exact at its rounded tables.
      if (epoch % options.relineariseEvery == 0 || epoch == epochs) {
        // Re-expand around the rounded tables: the model is then exact there.
        // The model's own training error just before shows how well it
        // followed the real evaluation since the last expansion.
        const double modelled = mean_error(data, theta, report.k, false);
        const std::vector<int> whole = rounded(theta);
        data.linearise(map.apply(start, whole));
        const std::vector<double> point = as_double(whole);
        log(std::string(stage) + format(" epoch %.0f  training error %.6f (model %.6f)  "
                                        "validation %.6f",
                                        epoch, mean_error(data, point, report.k, false), modelled,
                                        mean_error(data, point, report.k, true)));
      }
    }
  };
  run(options.epochs, "fit");

  // Each row must reach both ends of its range. Where the fit left an end
  // unreached, the free pair nearest to it is pinned there and the rest
  // fitted again around it.
  {
    const Tables current = map.apply(start, rounded(theta));
    for (int endgame = 0; endgame < 2; ++endgame)
      for (int type = 1; type < 6; ++type) {
        const int* row = current.row(type, endgame);
        const RowRange range = row_range(type, endgame);
        const bool lowReached = *std::min_element(row, row + 64) == range.min;
        const bool highReached = *std::max_element(row, row + 64) == range.max;
        for (const bool low : {true, false}) {
          if (low ? lowReached : highReached) continue;
          int best = -1;
          for (int p = 0; p < n; ++p) {
            if (map.params()[p].type != type || map.params()[p].endgame != bool(endgame) ||
                upper[p] == lower[p])
              continue;
            if (best < 0 || (low ? theta[p] < theta[best] : theta[p] > theta[best])) best = p;
          }
          if (best < 0) continue;  // no free value left in the row
          // Equal bounds and an inactive flag hold the pinned value in place through the polish.
          theta[best] = low ? range.min : range.max;
          lower[best] = upper[best] = theta[best];
          active[best] = false;
          ++report.paramsPinned;
        }
      }
  }
  if (report.paramsPinned > 0) {
    log(format("pinned %.0f free values to their row's range ends", report.paramsPinned));
    // Adam's moments and step count restart, because the bias correction assumes moments that
    // begin at zero.
    m.assign(n, 0.0);
    v.assign(n, 0.0);
    step = 0;
    // At least one epoch runs, and that run also expands the model around the tables with the
    // pinned values.
    run(std::max(options.polishEpochs, 1), "polish");
  }

  const std::vector<int> whole = rounded(theta);
  const Tables fitted = map.apply(start, whole);
  data.linearise(fitted);
  const std::vector<double> point = as_double(whole);
  // The final expansion at the rounded fitted tables makes these the real evaluation's errors.
  report.trainAfter = mean_error(data, point, report.k, false);
  report.validationAfter = mean_error(data, point, report.k, true);
  for (int p = 0; p < n; ++p)
    ++(usage[p] >= options.minUsage ? report.paramsFitted : report.paramsFrozen);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  log(format("error after: training %.6f  validation %.6f  (%.1f s)", report.trainAfter,
             report.validationAfter, report.seconds));
  return fitted;
}

}  // namespace Tune
