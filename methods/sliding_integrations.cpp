#include "methods/sliding_integrations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "methods/observation_window.h"
#include "methods/sliding_integrations_internal.h"

namespace kelvara {
namespace detail {
namespace {

using window::At;

// The magnitude at grid time x from the lower bracket k (highest row with a time below x, -1 if
// none) and the upper bracket k2 (lowest row with a time at or after x, N if none).
double InterpolateMagnitude(std::span<const double> t, std::span<const double> y, int k, int k2,
                            double x) {
  const int n = static_cast<int>(t.size());
  if (k >= 0 && k2 < n && At(t, k2) != At(t, k)) {
    return window::InterpolateLinear(At(t, k), At(y, k), At(t, k2), At(y, k2), x);
  }
  // A grid time outside the observations (only by rounding, or with unsorted times) takes the
  // magnitude of the nearest observation on the side that exists.
  if (k2 < n) return At(y, k2);
  if (k >= 0) return At(y, k);
  return At(y, 0);
}

}  // namespace

void ResampleSlidingGrid(std::span<const double> t, std::span<const double> y, SlidingGrid& grid) {
  if (t.empty() || t.size() != y.size()) {
    grid.w = 0;
    grid.G = 0;
    grid.h = 0.0;
    return;
  }
  const int n = static_cast<int>(t.size());
  // A window of more than 998 rows would need more than 1000 grid points: it keeps the widest
  // interval that fits, w = 333 (G = 999), and its grid still spans the whole window with a
  // coarser step, so every observation takes part in the interpolation.
  grid.w = std::min(n / 3 + 1, MaxSlidingIntervalSteps);
  grid.G = 3 * grid.w;
  grid.h = (At(t, n - 1) - At(t, 0)) / static_cast<double>(grid.G);

  grid.time[1] = At(t, 0);
  grid.mag[1] = At(y, 0);
  const bool forwardSearch =
      window::TimesAscend(t) && std::isfinite(At(t, 0)) && std::isfinite(grid.h) && grid.h >= 0.0;
  int below = 0;  // with ascending times: the number of rows whose time is below the grid time
  for (int i = 2; i <= grid.G; ++i) {
    const double x = At(t, 0) + grid.h * static_cast<double>(i - 1);
    grid.time[i] = x;
    int k = 0;
    int k2 = 0;
    if (forwardSearch) {
      while (below < n && At(t, below) < x) ++below;
      k = below - 1;
      k2 = below;
    } else {
      k = n - 1;
      while (k >= 0 && At(t, k) >= x) --k;
      k2 = 0;
      while (k2 < n && At(t, k2) < x) ++k2;
    }
    grid.mag[i] = InterpolateMagnitude(t, y, k, k2, x);
  }
}

LineFit FitLine(std::span<const double> x, std::span<const double> v, int lo, int hi) {
  const double m = static_cast<double>(hi - lo + 1);
  double sx = 0.0;
  double sxx = 0.0;
  double sy = 0.0;
  double sxy = 0.0;
  bool allSameX = true;
  for (int j = lo; j <= hi; ++j) {
    sx = sx + At(x, j);
    sxx = sxx + At(x, j) * At(x, j);
    sy = sy + At(v, j);
    sxy = sxy + At(x, j) * At(v, j);
    if (At(x, j) != At(x, lo)) allSameX = false;
  }
  const double den = m * sxx - sx * sx;
  LineFit fit;
  if (allSameX || den == 0.0) {
    // No spread in x: no slope can be formed; the best flat line is the mean.
    fit.a = sy / m;
    fit.b = 0.0;
  } else {
    fit.a = (sxx * sy - sx * sxy) / den;
    fit.b = (m * sxy - sy * sx) / den;
  }
  double ssr = 0.0;
  for (int j = lo; j <= hi; ++j) {
    const double r = fit.a + fit.b * At(x, j) - At(v, j);
    ssr = ssr + r * r;
  }
  fit.ssr = ssr;
  return fit;
}

FitRange SlidingFitRange(int bestJ, int w) {
  int halfWidth = bestJ < w - bestJ ? bestJ - 1 : w - bestJ - 1;
  if (halfWidth < 1) halfWidth = 1;
  if (halfWidth > 5) halfWidth = 5;
  // At the first or last trial position the range would reach a position without a
  // difference; the fit then uses the positions that exist.
  return {std::max(bestJ - halfWidth, 1), std::min(bestJ + halfWidth, w)};
}

int ThinSlidingWindow(std::span<const double> time, std::span<const double> mag,
                      std::span<double, MaxSlidingRows> times,
                      std::span<double, MaxSlidingRows> mags) {
  const int rows = static_cast<int>(std::min(time.size(), mag.size()));
  if (rows <= MaxSlidingRows) {
    std::copy_n(time.begin(), rows, times.begin());
    std::copy_n(mag.begin(), rows, mags.begin());
    return rows;
  }
  const long long span = rows - 1;
  const long long steps = MaxSlidingRows - 1;
  for (int j = 0; j < MaxSlidingRows; ++j) {
    // Row offset j (rows - 1) / (MaxSlidingRows - 1), to the nearest whole row (halves up);
    // integer arithmetic, so the offsets run exactly from 0 to rows - 1 and strictly increase.
    const long long offset = (j * span * 2 + steps) / (steps * 2);
    times[static_cast<std::size_t>(j)] = time[static_cast<std::size_t>(offset)];
    mags[static_cast<std::size_t>(j)] = mag[static_cast<std::size_t>(offset)];
  }
  return MaxSlidingRows;
}

}  // namespace detail

namespace {

using window::At;

// D[j], j = 1..w, each of its 2w trapezoids summed in turn.
void Differences(const detail::SlidingGrid& grid,
                 std::array<double, detail::MaxSlidingIntervalSteps + 1>& SlideDiff) {
  const int w = grid.w;
  const double h = grid.h;
  for (int j = 1; j <= w; ++j) {
    double d = 0.0;
    for (int k = 0; k < w; ++k) {
      d = d + h * (grid.mag[j + k + 1] + grid.mag[j + k]) / 2.0;
      d = d - h * (grid.mag[j + w + k + 1] + grid.mag[j + w + k]) / 2.0;
    }
    SlideDiff[static_cast<std::size_t>(j)] = d;
  }
}

// The same from running sums: P[m] the trapezoids from grid point 1 to grid point m,
// D[j] = 2 P[j + w] - P[j] - P[j + 2w].
void DifferencesByRunningSums(const detail::SlidingGrid& grid,
                              std::array<double, detail::MaxSlidingIntervalSteps + 1>& SlideDiff) {
  const int w = grid.w;
  const double h = grid.h;
  std::array<double, 3 * detail::MaxSlidingIntervalSteps + 1> P;
  P[1] = 0.0;
  for (int m = 1; m < grid.G; ++m) P[m + 1] = P[m] + h * (grid.mag[m + 1] + grid.mag[m]) / 2.0;
  for (int j = 1; j <= w; ++j) {
    SlideDiff[static_cast<std::size_t>(j)] = 2.0 * P[j + w] - P[j] - P[j + 2 * w];
  }
}

// Times a window of at most MaxSlidingRows rows (times and magnitudes of equal length).
TimingResult TimeRows(std::span<const double> t, std::span<const double> y, bool runningSums) {
  detail::SlidingGrid grid;
  detail::ResampleSlidingGrid(t, y, grid);
  const int n = static_cast<int>(t.size());
  const int w = grid.w;
  const double h = grid.h;
  const double boundaryOffset = static_cast<double>(w) * h;  // from X[j] to the boundary X[j + w]

  // No time span: the window's one instant is the only time there is.
  if (At(t, 0) == At(t, n - 1)) return FallbackResult(At(t, 0), FallbackReason::NoTimeSpan);
  // Times so far apart that their span leaves the double range have no grid to integrate on:
  // the earliest faintest observation (the first row if none exceeds -99) is the best time
  // there is.
  if (!std::isfinite(h)) {
    return FallbackResult(At(t, window::FaintestIndex(y).value_or(0)),
                          FallbackReason::TimeSpanOverflow);
  }

  // D[j]: trapezoid integral of the grid curve from X[j] to X[j + w] less that from X[j + w]
  // to X[j + 2w]. For a single dip it is negative while the boundary lies before the minimum.
  std::array<double, detail::MaxSlidingIntervalSteps + 1> SlideDiff{};
  if (runningSums) {
    DifferencesByRunningSums(grid, SlideDiff);
  } else {
    Differences(grid, SlideDiff);
  }

  double smallest = 99.0;
  int bestJ = 0;
  for (int j = 1; j <= w; ++j) {
    if (std::fabs(SlideDiff[static_cast<std::size_t>(j)]) < smallest) {
      smallest = std::fabs(SlideDiff[static_cast<std::size_t>(j)]);
      bestJ = j;
    }
  }
  // No usable difference: the boundary of the first trial position is the best time there is.
  if (bestJ == 0) {
    return FallbackResult(grid.time[1] + boundaryOffset, FallbackReason::NoSmallDifference);
  }
  const detail::FitRange range = detail::SlidingFitRange(bestJ, w);
  // Too few positions for a line (windows of fewer than 3 rows): the same.
  if (range.hi - range.lo + 1 < 2) {
    return FallbackResult(grid.time[1] + boundaryOffset, FallbackReason::TooFewPositions);
  }

  const detail::LineFit fit = detail::FitLine(
      std::span<const double>(grid.time), std::span<const double>(SlideDiff), range.lo, range.hi);
  // A flat line has no zero crossing: the boundary of the smallest difference stands, without
  // an error figure (the scatter about a line that gives no time says nothing of that time).
  if (fit.b == 0.0) {
    return FallbackResult(grid.time[bestJ] + boundaryOffset, FallbackReason::NoZeroCrossing);
  }
  const double t0 = -fit.a / fit.b + boundaryOffset;
  if (!std::isfinite(t0)) {
    return FallbackResult(grid.time[bestJ] + boundaryOffset, FallbackReason::NoZeroCrossing);
  }
  double error = std::sqrt(fit.ssr / static_cast<double>(w));
  if (!std::isfinite(error)) error = 0.0;
  TimingResult result;
  result.time = t0;
  result.error = error;
  return result;
}

}  // namespace

TimingResult SlidingIntegrationsTime(std::span<const double> time, std::span<const double> mag,
                                     bool runningSums) {
  if (time.empty() || time.size() != mag.size()) return FallbackResult(0.0, FallbackReason::NoRows);
  if (time.size() <= static_cast<std::size_t>(detail::MaxSlidingRows)) {
    return TimeRows(time, mag, runningSums);
  }
  std::array<double, detail::MaxSlidingRows> times;
  std::array<double, detail::MaxSlidingRows> mags;
  detail::ThinSlidingWindow(time, mag, times, mags);
  return TimeRows(times, mags, runningSums);
}

}  // namespace kelvara
