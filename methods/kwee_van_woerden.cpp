#include "methods/kwee_van_woerden.h"

#include <algorithm>
#include <cmath>

#include "methods/kwee_van_woerden_internal.h"
#include "methods/observation_window.h"

namespace kelvara {
namespace detail {
namespace {

using window::At;

constexpr int MaxKweeHalfCount = MaxKweeGridIndex / 2;

// The magnitude at grid time g between observations k and k + 1.
double InterpolateMagnitude(std::span<const double> time, std::span<const double> mag, int k,
                            double g) {
  const double tk = At(time, k);
  // A grid point on an observation takes its magnitude as it stands; a zero interval (only
  // possible when the bracket had to be pulled back into the window) takes the same.
  if (g == tk || At(time, k + 1) - tk == 0.0) return At(mag, k);
  return window::InterpolateLinear(tk, At(mag, k), At(time, k + 1), At(mag, k + 1), g);
}

}  // namespace

int KweeGridHalfCount(int count) {
  const int n = static_cast<int>(std::nearbyint(0.9 * static_cast<double>(count)));
  // A window too long for the grid is resampled at the grid's capacity instead of failing.
  return std::min(n, MaxKweeHalfCount);
}

void ResampleWindow(std::span<const double> time, std::span<const double> mag, KweeGrid& grid) {
  if (time.empty() || time.size() != mag.size()) {
    grid.n = 0;
    return;
  }
  const int last = static_cast<int>(time.size()) - 1;
  grid.n = KweeGridHalfCount(last + 1);
  const int steps = 2 * grid.n;

  grid.time[0] = At(time, 0);
  grid.time[steps] = At(time, last);
  grid.mag[0] = At(mag, 0);
  grid.mag[steps] = At(mag, last);
  const double h = (At(time, last) - At(time, 0)) / static_cast<double>(steps);

  if (last == 0) {  // one observation: every grid point is that observation
    for (int i = 1; i < steps; ++i) {
      grid.time[i] = At(time, 0) + h * static_cast<double>(i);
      grid.mag[i] = At(mag, 0);
    }
    return;
  }

  const bool forwardSearch =
      window::TimesAscend(time) && std::isfinite(At(time, 0)) && std::isfinite(h) && h >= 0.0;
  int pointer = 0;
  for (int i = 1; i < steps; ++i) {
    const double g = At(time, 0) + h * static_cast<double>(i);
    grid.time[i] = g;
    // k: the highest row whose time is not greater than the grid time.
    int k = 0;
    if (forwardSearch) {
      while (pointer < last && At(time, pointer + 1) <= g) ++pointer;
      k = pointer;
    } else {
      k = last;
      while (k >= 0 && At(time, k) > g) --k;
    }
    // A grid point that rounds onto the last observation's time lies on that observation and
    // takes its magnitude, like any other grid point on an observation.
    if (k == last && At(time, last) == g) {
      grid.mag[i] = At(mag, last);
      continue;
    }
    // With unsorted times, or a last grid point that rounds onto the last observation, the
    // scan can end outside the window's first to last but one row; the interval used is then
    // the nearest one inside the window, so that k + 1 is always a row of the window.
    k = std::clamp(k, 0, last - 1);
    grid.mag[i] = InterpolateMagnitude(time, mag, k, g);
  }
}

int KweePairLimit(int m) {
  return static_cast<int>(std::nearbyint(0.9 * static_cast<double>(m)));
}

double ReflectionSum(const KweeGrid& grid, int j, int pairLimit) {
  double sum = 0.0;
  for (int i = 1; i <= pairLimit; i += 2) {
    const double d = grid.mag[j - i] - grid.mag[j + i];
    sum = sum + d * d;
  }
  return sum;
}

int FaintestGridPoint(const KweeGrid& grid) {
  const std::span<const double> points(grid.mag.data(), static_cast<std::size_t>(2 * grid.n) + 1);
  return window::FaintestIndex(points).value_or(0);
}

KweeWalk WalkToSymmetry(const KweeGrid& grid, int start) {
  const int n = grid.n;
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
    walk.s1 = ReflectionSum(grid, c - 1, pairLimit);
    walk.s2 = ReflectionSum(grid, c, pairLimit);
    walk.s3 = ReflectionSum(grid, c + 1, pairLimit);

    if (walk.moves > moveLimit - 1) {
      walk.moveLimitReached = true;
      return walk;
    }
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

}  // namespace detail

namespace {

// The fallback outcome, with the walk's moves so far.
TimingResult KweeFallback(double time, FallbackReason reason, const detail::KweeWalk& walk = {}) {
  TimingResult result = FallbackResult(time, reason);
  result.summary.moves = walk.moves;
  return result;
}

}  // namespace

TimingResult KweeVanWoerdenTime(std::span<const double> time, std::span<const double> mag) {
  using window::At;
  if (time.empty() || time.size() != mag.size()) return KweeFallback(0.0, FallbackReason::NoRows);
  const int count = static_cast<int>(time.size());
  const int last = count - 1;
  detail::KweeGrid grid;
  detail::ResampleWindow(time, mag, grid);

  // No time span: the window's one instant is the only time there is.
  if (At(time, 0) == At(time, last)) return KweeFallback(At(time, 0), FallbackReason::NoTimeSpan);
  // Times so far apart that their span leaves the double range have no grid to mirror on: the
  // earliest faintest observation (the first row if none exceeds -99) is the best time there is.
  if (!std::isfinite(At(time, last) - At(time, 0))) {
    return KweeFallback(At(time, window::FaintestIndex(mag).value_or(0)),
                        FallbackReason::TimeSpanOverflow);
  }

  const int start = detail::FaintestGridPoint(grid);
  const detail::KweeWalk walk = detail::WalkToSymmetry(grid, start);
  // Nothing to mirror: the faintest grid point is the best time there is.
  if (walk.noRoom) return KweeFallback(grid.time[start], FallbackReason::NoRoomToMirror, walk);

  const double t1 = grid.time[walk.c - 1];
  const double t2 = grid.time[walk.c];
  const double t3 = grid.time[walk.c + 1];
  const double s1 = walk.s1;
  const double s2 = walk.s2;
  const double s3 = walk.s3;
  // The parabola S(t) = a t^2 + b t + c through (t1, S1), (t2, S2), (t3, S3), each coefficient
  // multiplied by (t1 - t2)(t1 - t3)(t2 - t3), which cancels in both results.
  const double a = (t2 - t3) * s1 + (t3 - t1) * s2 + (t1 - t2) * s3;
  const double b = (t3 * t3 - t2 * t2) * s1 + (t1 * t1 - t3 * t3) * s2 + (t2 * t2 - t1 * t1) * s3;
  const double c = (t2 - t3) * t2 * t3 * s1 + (t3 - t1) * t1 * t3 * s2 + (t1 - t2) * t1 * t2 * s3;
  // The sums on a straight line in time have no vertex: the point the walk reached stands.
  if (a == 0.0) return KweeFallback(t2, FallbackReason::NoVertex, walk);
  const double t0 = -b / (2.0 * a);
  if (!std::isfinite(t0)) return KweeFallback(t2, FallbackReason::NoVertex, walk);

  // Kwee and van Woerden's sigma^2 = (4ac - b^2) / (4a^2 (Z - 1)), Z = N / 4 with N the number
  // of observations in the window.
  const double z = static_cast<double>(count) / 4.0;
  const double q = std::fabs(4.0 * a * c - b * b);
  const double p = 4.0 * a * a * (z - 1.0);
  double error = 0.0;
  if (q > 0.0 && p > 0.0) error = std::sqrt(q / p);
  if (!std::isfinite(error)) error = 0.0;
  TimingResult result;
  result.time = t0;
  result.error = error;
  result.summary.moves = walk.moves;
  result.summary.walkLimitReached = walk.moveLimitReached;
  return result;
}

}  // namespace kelvara
