#include "methods/kwee_van_woerden.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kelvara {

constinit thread_local double GridTime[MaxKweeGridIndex + 1];
constinit thread_local double GridMag[MaxKweeGridIndex + 1];

namespace {

constexpr int MaxKweeHalfCount = MaxKweeGridIndex / 2;

double At(std::span<const double> column, int row) {
  return column[static_cast<std::size_t>(row)];
}

// first..last are rows that both columns hold.
bool IsWindowInColumns(std::span<const double> time, std::span<const double> mag, int first,
                       int last) {
  return first >= 1 && first <= last && static_cast<std::size_t>(last) < time.size() &&
         static_cast<std::size_t>(last) < mag.size();
}

// True when the window's times never decrease. Then the bracketing observation of successive
// grid points can be found by one pointer moving forward, which gives the same index as a scan
// down from the last row for every grid point.
bool TimesAscend(std::span<const double> time, int first, int last) {
  for (int r = first; r < last; ++r) {
    if (!(At(time, r + 1) >= At(time, r))) return false;  // also false for a NaN
  }
  return true;
}

// The magnitude at grid time g between observations k and k + 1.
double InterpolateMagnitude(std::span<const double> time, std::span<const double> mag, int k,
                            double g) {
  const double tk = At(time, k);
  const double dt = At(time, k + 1) - tk;
  // A grid point on an observation takes its magnitude as it stands; a zero interval (only
  // possible when the bracket had to be pulled back into the window) takes the same.
  if (g == tk || dt == 0.0) return At(mag, k);
  return At(mag, k) + (At(mag, k + 1) - At(mag, k)) * (g - tk) / dt;
}

// The earliest row of first..last with the largest magnitude (first if none exceeds -99).
int FaintestRow(std::span<const double> mag, int first, int last) {
  double faintest = -99.0;
  int row = first;
  for (int r = first; r <= last; ++r) {
    if (At(mag, r) > faintest) {
      faintest = At(mag, r);
      row = r;
    }
  }
  return row;
}

}  // namespace

int KweeGridHalfCount(int count) {
  const int n = static_cast<int>(std::nearbyint(0.9 * static_cast<double>(count)));
  // A window too long for the grid is resampled at the grid's capacity instead of failing.
  return std::min(n, MaxKweeHalfCount);
}

void ResampleWindow(std::span<const double> time, std::span<const double> mag, int first,
                    int last) {
  if (!IsWindowInColumns(time, mag, first, last)) return;
  const int steps = 2 * KweeGridHalfCount(last - first + 1);

  GridTime[0] = At(time, first);
  GridTime[steps] = At(time, last);
  GridMag[0] = At(mag, first);
  GridMag[steps] = At(mag, last);
  const double h = (At(time, last) - At(time, first)) / static_cast<double>(steps);

  if (first == last) {  // one observation: every grid point is that observation
    for (int i = 1; i < steps; ++i) {
      GridTime[i] = At(time, first) + h * static_cast<double>(i);
      GridMag[i] = At(mag, first);
    }
    return;
  }

  const bool forwardSearch = TimesAscend(time, first, last) && std::isfinite(At(time, first)) &&
                             std::isfinite(h) && h >= 0.0;
  int pointer = first;
  for (int i = 1; i < steps; ++i) {
    const double g = At(time, first) + h * static_cast<double>(i);
    GridTime[i] = g;
    // k: the highest row whose time is not greater than the grid time.
    int k = 0;
    if (forwardSearch) {
      while (pointer < last && At(time, pointer + 1) <= g) ++pointer;
      k = pointer;
    } else {
      k = last;
      while (k >= first && At(time, k) > g) --k;
    }
    // A grid point that rounds onto the last observation's time lies on that observation and
    // takes its magnitude, like any other grid point on an observation.
    if (k == last && At(time, last) == g) {
      GridMag[i] = At(mag, last);
      continue;
    }
    // With unsorted times, or a last grid point that rounds onto the last observation, the
    // scan can end outside first..last-1; the interval used is then the nearest one inside the
    // window, so that k + 1 is always a row of the window.
    k = std::clamp(k, first, last - 1);
    GridMag[i] = InterpolateMagnitude(time, mag, k, g);
  }
}

int KweePairLimit(int m) {
  return static_cast<int>(std::nearbyint(0.9 * static_cast<double>(m)));
}

double ReflectionSum(int j, int pairLimit) {
  double sum = 0.0;
  for (int i = 1; i <= pairLimit; i += 2) {
    const double d = GridMag[j - i] - GridMag[j + i];
    sum = sum + d * d;
  }
  return sum;
}

int FaintestGridPoint(int n) {
  double faintest = -99.0;
  int c = 0;
  for (int i = 0; i <= 2 * n; ++i) {
    if (GridMag[i] > faintest) {
      faintest = GridMag[i];
      c = i;
    }
  }
  return c;
}

KweeWalk WalkToSymmetry(int n, int start) {
  // The walk may take as many moves as the grid has steps (2n), so that on a fine grid it still
  // reaches the point where the curve is most symmetric; a limit of 8 moves stops many walks
  // short of it and the parabola then extrapolates far outside t1..t3. Tiny grids (n <= 3) keep
  // 8 moves. The walk stops once the counter is greater than limit - 1, tested before the
  // bracket test as with 8 moves, so every walk that brackets within 8 moves ends exactly as
  // before, and a walk that swings between both sides (two moves a pass) still ends.
  const int moveLimit = std::max(2 * n, 8);
  KweeWalk walk;
  walk.c = start;
  for (;;) {
    const int c = walk.c;
    const int m = c < n ? c : 2 * n - c;
    if (m <= 1) {
      // At or next to a grid end no mirrored pair fits about c - 1 and c + 1.
      walk.noRoom = true;
      return walk;
    }
    // Near the grid ends the largest odd offset may not fit on both sides of c - 1 and c + 1:
    // the pair limit is lowered to m - 1, which leaves every limit that fits unchanged.
    const int pairLimit = std::min(KweePairLimit(m), m - 1);
    walk.s1 = ReflectionSum(c - 1, pairLimit);
    walk.s2 = ReflectionSum(c, pairLimit);
    walk.s3 = ReflectionSum(c + 1, pairLimit);

    if (walk.moves > moveLimit - 1) return walk;
    if (walk.s1 > walk.s2 && walk.s2 < walk.s3) {
      walk.bracketed = true;
      return walk;
    }
    bool moved = false;
    if (walk.s1 < walk.s2) {
      walk.c = walk.c - 1;
      walk.moves = walk.moves + 1;
      moved = true;
    }
    if (walk.s3 < walk.s2) {
      walk.c = walk.c + 1;
      walk.moves = walk.moves + 1;
      moved = true;
    }
    // S2 equal to a neighbour and exceeding neither: the walk would stand still for ever, so
    // it ends here and the parabola goes through the sums about c.
    if (!moved) return walk;
  }
}

TimingResult KweeVanWoerdenTime(std::span<const double> time, std::span<const double> mag,
                                int first, int last) {
  if (!IsWindowInColumns(time, mag, first, last)) return {0.0, 0.0, true};
  const int count = last - first + 1;
  const int n = KweeGridHalfCount(count);
  ResampleWindow(time, mag, first, last);

  // No time span: the window's one instant is the only time there is.
  if (At(time, first) == At(time, last)) return {At(time, first), 0.0, true};
  // Times so far apart that their span leaves the double range have no grid to mirror on: the
  // earliest faintest observation is the best time there is.
  if (!std::isfinite(At(time, last) - At(time, first))) {
    return {At(time, FaintestRow(mag, first, last)), 0.0, true};
  }

  const int start = FaintestGridPoint(n);
  const KweeWalk walk = WalkToSymmetry(n, start);
  // Nothing to mirror: the faintest grid point is the best time there is.
  if (walk.noRoom) return {GridTime[start], 0.0, true};

  const double t1 = GridTime[walk.c - 1];
  const double t2 = GridTime[walk.c];
  const double t3 = GridTime[walk.c + 1];
  const double s1 = walk.s1;
  const double s2 = walk.s2;
  const double s3 = walk.s3;
  // The parabola S(t) = a t^2 + b t + c through (t1, S1), (t2, S2), (t3, S3), each coefficient
  // multiplied by (t1 - t2)(t1 - t3)(t2 - t3), which cancels in both results.
  const double a = (t2 - t3) * s1 + (t3 - t1) * s2 + (t1 - t2) * s3;
  const double b = (t3 * t3 - t2 * t2) * s1 + (t1 * t1 - t3 * t3) * s2 + (t2 * t2 - t1 * t1) * s3;
  const double c = (t2 - t3) * t2 * t3 * s1 + (t3 - t1) * t1 * t3 * s2 + (t1 - t2) * t1 * t2 * s3;
  // The sums on a straight line in time have no vertex: the point the walk reached stands.
  if (a == 0.0) return {t2, 0.0, true};
  const double t0 = -b / (2.0 * a);
  if (!std::isfinite(t0)) return {t2, 0.0, true};

  // Kwee and van Woerden's sigma^2 = (4ac - b^2) / (4a^2 (Z - 1)), Z = N / 4 with N the number
  // of observations in the window.
  const double z = static_cast<double>(count) / 4.0;
  const double q = std::fabs(4.0 * a * c - b * b);
  const double p = 4.0 * a * a * (z - 1.0);
  double error = 0.0;
  if (q > 0.0 && p > 0.0) error = std::sqrt(q / p);
  if (!std::isfinite(error)) error = 0.0;
  return {t0, error, false};
}

}  // namespace kelvara
