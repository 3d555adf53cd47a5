#include "methods/sliding_integrations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kelvara {

constinit thread_local double SlideGridTime[MaxSlidingGridIndex + 1];
constinit thread_local double SlideGridMag[MaxSlidingGridIndex + 1];

namespace {

double At(std::span<const double> column, int row) {
  return column[static_cast<std::size_t>(row)];
}

// True when t[1..n] never decreases. Then the brackets of successive grid points can be found by
// one pointer moving forward, which gives the same rows as the two scans made afresh for every
// grid point.
bool TimesAscend(std::span<const double> t, int n) {
  for (int r = 1; r < n; ++r) {
    if (!(At(t, r + 1) >= At(t, r))) return false;  // also false for a NaN
  }
  return true;
}

// The magnitude at grid time x from the lower bracket k (highest row with a time below x, 0 if
// none) and the upper bracket k2 (lowest row with a time at or after x, n + 1 if none).
double InterpolateMagnitude(std::span<const double> t, std::span<const double> y, int n, int k,
                            int k2, double x) {
  if (k >= 1 && k2 <= n && At(t, k2) != At(t, k)) {
    return At(y, k) + (At(y, k2) - At(y, k)) * (x - At(t, k)) / (At(t, k2) - At(t, k));
  }
  // A grid time outside the observations (only by rounding, or with unsorted times) takes the
  // magnitude of the nearest observation on the side that exists.
  if (k2 <= n) return At(y, k2);
  if (k >= 1) return At(y, k);
  return At(y, 1);
}

// The earliest row of 1..n with the largest magnitude (row 1 if none exceeds -99).
int FaintestRow(std::span<const double> y, int n) {
  double faintest = -99.0;
  int row = 1;
  for (int r = 1; r <= n; ++r) {
    if (At(y, r) > faintest) {
      faintest = At(y, r);
      row = r;
    }
  }
  return row;
}

}  // namespace

SlidingGrid ResampleSlidingGrid(std::span<const double> t, std::span<const double> y, int n) {
  if (n < 1 || static_cast<std::size_t>(n) >= t.size() || static_cast<std::size_t>(n) >= y.size()) {
    return {};
  }
  SlidingGrid grid;
  // A window of more than 998 rows would need more than 1000 grid points: it keeps the widest
  // interval that fits, w = 333 (G = 999), and its grid still spans the whole window with a
  // coarser step, so every observation takes part in the interpolation.
  grid.w = std::min(n / 3 + 1, MaxSlidingIntervalSteps);
  grid.G = 3 * grid.w;
  grid.h = (At(t, n) - At(t, 1)) / static_cast<double>(grid.G);

  SlideGridTime[1] = At(t, 1);
  SlideGridMag[1] = At(y, 1);
  const bool forwardSearch =
      TimesAscend(t, n) && std::isfinite(At(t, 1)) && std::isfinite(grid.h) && grid.h >= 0.0;
  int below = 0;  // with ascending times: the number of rows whose time is below the grid time
  for (int i = 2; i <= grid.G; ++i) {
    const double x = At(t, 1) + grid.h * static_cast<double>(i - 1);
    SlideGridTime[i] = x;
    int k = 0;
    int k2 = 0;
    if (forwardSearch) {
      while (below < n && At(t, below + 1) < x) ++below;
      k = below;
      k2 = below + 1;
    } else {
      k = n;
      while (k >= 1 && At(t, k) >= x) --k;
      k2 = 1;
      while (k2 <= n && At(t, k2) < x) ++k2;
    }
    SlideGridMag[i] = InterpolateMagnitude(t, y, n, k, k2, x);
  }
  return grid;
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

TimingResult SlidingIntegrationsTime(std::span<const double> t, std::span<const double> y, int n) {
  const SlidingGrid grid = ResampleSlidingGrid(t, y, n);
  if (grid.w == 0) return {0.0, 0.0, true};
  const int w = grid.w;
  const double h = grid.h;
  const double boundaryOffset = static_cast<double>(w) * h;  // from X[j] to the boundary X[j + w]

  // No time span: the window's one instant is the only time there is.
  if (At(t, 1) == At(t, n)) return {At(t, 1), 0.0, true};
  // Times so far apart that their span leaves the double range have no grid to integrate on:
  // the earliest faintest observation is the best time there is.
  if (!std::isfinite(h)) return {At(t, FaintestRow(y, n)), 0.0, true};

  // D[j]: trapezoid integral of the grid curve from X[j] to X[j + w] less that from X[j + w]
  // to X[j + 2w]. For a single dip it is negative while the boundary lies before the minimum.
  std::array<double, MaxSlidingIntervalSteps + 1> SlideDiff{};
  for (int j = 1; j <= w; ++j) {
    double d = 0.0;
    for (int k = 0; k < w; ++k) {
      d = d + h * (SlideGridMag[j + k + 1] + SlideGridMag[j + k]) / 2.0;
      d = d - h * (SlideGridMag[j + w + k + 1] + SlideGridMag[j + w + k]) / 2.0;
    }
    SlideDiff[static_cast<std::size_t>(j)] = d;
  }

  double smallest = 99.0;
  int bestJ = 0;
  for (int j = 1; j <= w; ++j) {
    if (std::fabs(SlideDiff[static_cast<std::size_t>(j)]) < smallest) {
      smallest = std::fabs(SlideDiff[static_cast<std::size_t>(j)]);
      bestJ = j;
    }
  }
  const FitRange range = SlidingFitRange(bestJ, w);
  // No usable difference, or too few positions for a line (windows of fewer than 3 rows): the
  // boundary of the first trial position is the best time there is.
  if (bestJ == 0 || range.hi - range.lo + 1 < 2) {
    return {SlideGridTime[1] + boundaryOffset, 0.0, true};
  }

  const LineFit fit = FitLine(std::span<const double>(SlideGridTime),
                              std::span<const double>(SlideDiff), range.lo, range.hi);
  // A flat line has no zero crossing: the boundary of the smallest difference stands, without
  // an error figure (the scatter about a line that gives no time says nothing of that time).
  if (fit.b == 0.0) return {SlideGridTime[bestJ] + boundaryOffset, 0.0, true};
  const double t0 = -fit.a / fit.b + boundaryOffset;
  if (!std::isfinite(t0)) return {SlideGridTime[bestJ] + boundaryOffset, 0.0, true};
  double error = std::sqrt(fit.ssr / static_cast<double>(w));
  if (!std::isfinite(error)) error = 0.0;
  return {t0, error, false};
}

}  // namespace kelvara
