#include "methods/kwee_deeg_error.h"

#include <algorithm>
#include <cmath>

#include "methods/kwee_van_woerden_internal.h"

namespace kelvara {

KweeDeegError KweeDeegErrorOf(std::span<const double> time, std::span<const double> mag,
                              double noise) {
  KweeDeegError result;
  if (time.size() < 2 || time.size() != mag.size() || !(noise > 0.0) || !std::isfinite(noise)) {
    return result;
  }
  if (!(time.front() != time.back()) || !std::isfinite(time.back() - time.front())) return result;
  detail::KweeGrid grid;
  detail::ResampleWindow(time, mag, grid);
  const detail::KweeWalk walk = detail::WalkToSymmetry(grid, detail::FaintestGridPoint(grid));
  if (walk.noRoom) return result;

  // The sums' pair limit about the walk's last point, as the walk took it.
  const int n = grid.n;
  const int c = walk.c;
  const int m = c < n ? c : 2 * n - c;
  const int pairLimit = std::min(detail::KweePairLimit(m), m - 1);
  const int largestOffset = pairLimit % 2 == 1 ? pairLimit : pairLimit - 1;
  result.pairs = (pairLimit + 1) / 2;

  // The parabola's curvature: the classic coefficient A over the factor (t1 - t2)(t1 - t3)
  // (t2 - t3) that it carries.
  const double t1 = grid.time[c - 1];
  const double t2 = grid.time[c];
  const double t3 = grid.time[c + 1];
  const double a = (t2 - t3) * walk.s1 + (t3 - t1) * walk.s2 + (t1 - t2) * walk.s3;
  result.curvature = a / ((t1 - t2) * (t1 - t3) * (t2 - t3));

  // The observations in the stretch that the three sums reflect, grid points c - 1 - i to
  // c + 1 + i for the largest odd offset i.
  const double from = grid.time[std::max(c - 1 - largestOffset, 0)];
  const double to = grid.time[std::min(c + 1 + largestOffset, 2 * n)];
  for (double t : time) {
    if (t >= from && t <= to) ++result.reflected;
  }
  const double z = static_cast<double>(result.reflected) / 4.0;
  if (!(result.curvature > 0.0) || !(z > 1.0) || result.pairs < 1) return result;
  const double variance =
      2.0 * noise * noise * static_cast<double>(result.pairs) / (result.curvature * (z - 1.0));
  const double error = std::sqrt(variance);
  if (std::isfinite(error)) result.error = error;
  return result;
}

}  // namespace kelvara
