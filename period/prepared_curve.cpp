/*
 * Turns raw brightness points into the evenly scaled series that the rest of the search reads,
 * then offers coarser versions of it. PrepareCurve filters and sorts through an index list, so
 * every kept point can be traced to its input position, and it measures scatter twice: once to
 * find lone bright points, once without them. Binned does the averaging for BinInTime, Rebinned
 * and Thinned in a single pass, which works only because times ascend from zero.
 */
#include "period/prepared_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kelvara::period {
namespace {

// Takes its own copy because nth_element reorders it. An even count gives the upper of the two
// middle values, not their mean: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The standard deviation of one point from the median absolute difference of neighbours: for
// Gaussian noise the median of |y[i+1] - y[i]| is 0.6745 sqrt(2) sigma, and eclipses, spots and
// trends, slow against the cadence, hardly change it.
double PointToPointScatter(const std::vector<double>& y) {
  // Zero here also switches off the bright-point test in PrepareCurve, which needs a positive
  // noise.
  if (y.size() < 3) return 0.0;
  std::vector<double> steps(y.size() - 1);
  for (std::size_t i = 1; i < y.size(); ++i) steps[i - 1] = std::abs(y[i] - y[i - 1]);
  return Median(std::move(steps)) / (0.6745 * std::sqrt(2.0));
}

}  // namespace

PreparedCurve PrepareCurve(const LightCurveSpans& curve) {
  PreparedCurve prepared;
  prepared.kind = curve.kind;
  const std::size_t n = std::min(curve.time.size(), curve.brightness.size());
  // An error list shorter than the data is ignored as a whole; every variance then stays 1 and so
  // does every weight.
  const bool haveErrors = curve.error.size() >= n && n > 0;
  std::vector<int> order;
  for (std::size_t i = 0; i < n; ++i) {
    const bool errorUsable = !haveErrors || (std::isfinite(curve.error[i]) && curve.error[i] > 0.0);
    // A magnitude may be zero or negative, a flux may not: this also keeps the median that fluxes
    // are divided by above zero.
    const bool fluxUsable = curve.kind == BrightnessKind::Magnitude || curve.brightness[i] > 0.0;
    if (std::isfinite(curve.time[i]) && std::isfinite(curve.brightness[i]) && errorUsable &&
        fluxUsable) {
      order.push_back(static_cast<int>(i));
    }
  }
  if (order.empty()) return prepared;
  // Stable: equal times keep the input's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return curve.time[a] < curve.time[b]; });
  std::vector<double> brightness(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) brightness[k] = curve.brightness[order[k]];
  prepared.median = Median(brightness);
  prepared.origin = curve.time[order.front()];

  std::vector<double> y(order.size()), variance(order.size(), 1.0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    double flux = 0.0, fluxError = 0.0;
    if (curve.kind == BrightnessKind::Magnitude) {
      // A point 0.75 mag fainter than the median gives 10^-0.3 = 0.501, so y is about -0.499.
      flux = std::pow(10.0, -0.4 * (curve.brightness[i] - prepared.median));
      // The derivative of the line above: a magnitude error of 0.01 is about 0.92% of the flux.
      if (haveErrors) fluxError = flux * 0.4 * std::log(10.0) * curve.error[i];
    } else {
      flux = curve.brightness[i] / prepared.median;
      if (haveErrors) fluxError = curve.error[i] / prepared.median;
    }
    y[k] = flux - 1.0;
    if (haveErrors) variance[k] = fluxError * fluxError;
  }
  const double noise = PointToPointScatter(y);
  const double level = Median(y);
  // Averaged before bright points are dropped; a point whose variance equals this mean gets weight
  // 1.
  const double meanVariance =
      std::accumulate(variance.begin(), variance.end(), 0.0) / static_cast<double>(variance.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Only single bright points go: an eclipse is faint, and a flare or a cosmic ray lasts one
    // or two cadences.
    const bool brightAlone = y[k] - level > 10.0 * noise && noise > 0.0 &&
                             (k == 0 || y[k - 1] - level < 5.0 * noise) &&
                             (k + 1 == order.size() || y[k + 1] - level < 5.0 * noise);
    // Neighbours are judged in the full series, and a missing one at either end counts as quiet.
    // Two adjacent points both above 10 times the noise protect each other and stay.
    if (brightAlone) continue;
    prepared.time.push_back(curve.time[order[k]] - prepared.origin);
    prepared.y.push_back(y[k]);
    prepared.weight.push_back(meanVariance / variance[k]);
    prepared.input.push_back(order[k]);
  }
  prepared.noise = PointToPointScatter(prepared.y);
  return prepared;
}

double DepthInInputUnits(const PreparedCurve& curve, double relative) {
  if (curve.kind == BrightnessKind::Flux) return relative;
  // Half the light lost is 0.753 mag; at a loss of all of it the logarithm has no finite value.
  return relative < 1.0 ? -2.5 * std::log10(1.0 - relative)
                        : std::numeric_limits<double>::infinity();
}

namespace {

// Points (time, y, weight) in time order combined over time bins of `width` days: weighted means
// of time and y, summed weights; empty bins left out.
template <typename Curve>
BinnedCurve Binned(const Curve& curve, double width) {
  BinnedCurve binned;
  double sumW = 0.0, sumWT = 0.0, sumWY = 0.0;
  // No bin has this number as times start at zero, so the first point always opens a bin, and the
  // flush before it adds nothing.
  long current = -1;
  const auto flush = [&] {
    if (sumW > 0.0) {
      binned.time.push_back(sumWT / sumW);
      binned.y.push_back(sumWY / sumW);
      binned.weight.push_back(sumW);
    }
    sumW = sumWT = sumWY = 0.0;
  };
  for (int i = 0; i < curve.size(); ++i) {
    // `width` must be above zero. With 0.5, times 0.1, 0.4 and 0.6 fall in bins 0, 0 and 1.
    const long bin = static_cast<long>(curve.time[i] / width);
    if (bin != current) {
      flush();
      current = bin;
    }
    const double w = curve.weight[i];
    sumW += w;
    sumWT += w * curve.time[i];
    sumWY += w * curve.y[i];
  }
  // The last bin has no later point to close it.
  flush();
  return binned;
}

}  // namespace

BinnedCurve BinInTime(const PreparedCurve& curve, double width) {
  return Binned(curve, width);
}

BinnedCurve Rebinned(const BinnedCurve& curve, double width) {
  return Binned(curve, width);
}

PreparedCurve Thinned(const PreparedCurve& curve, double width) {
  BinnedCurve binned = Binned(curve, width);
  // Of 100 points, 66 bins are accepted (198 against 200) but 67 return the curve unchanged, with
  // `input` still filled.
  if (3 * binned.size() > 2 * curve.size()) return curve;
  PreparedCurve thinned;
  thinned.origin = curve.origin;
  thinned.time = std::move(binned.time);
  thinned.y = std::move(binned.y);
  thinned.weight = std::move(binned.weight);
  thinned.median = curve.median;
  thinned.kind = curve.kind;
  thinned.noise = curve.noise;
  return thinned;
}

}  // namespace kelvara::period
