// The steps of the sliding-integrations method (methods/sliding_integrations.h), for its tests
// and its fuzz target; callers time windows through SlidingIntegrationsTime alone.
#pragma once

#include <array>
#include <span>

namespace kelvara::detail {

inline constexpr int MaxSlidingGridIndex = 1000;  // the work grid holds indexes 0..1000

// The widest integration interval that keeps the grid (3 w points) within its capacity.
inline constexpr int MaxSlidingIntervalSteps = 333;

// Windows of more rows are thinned to this many before they are timed.
inline constexpr int MaxSlidingRows = 1000;

// The window on an even time grid X[1..G], Y[1..G] (index 0 unused).
struct SlidingGrid {
  int w = 0;       // width of one integration interval in grid steps; also the trial positions
  int G = 0;       // number of grid points, 3 w
  double h = 0.0;  // grid step, (t[N] - t[1]) / G
  // Only indexes 1..G are written (by ResampleSlidingGrid) and read.
  std::array<double, MaxSlidingGridIndex + 1> time;
  std::array<double, MaxSlidingGridIndex + 1> mag;
};

// Puts the window (times and magnitudes of equal length) on the grid by linear interpolation.
// Windows of more than 998 rows keep w = 333 (G = 999) over their whole time span. Leaves
// w = G = 0 and fills nothing for no window.
void ResampleSlidingGrid(std::span<const double> t, std::span<const double> y, SlidingGrid& grid);

// The straight line v = a + b u fitted by unweighted least squares to (x[j], v[j]), j = lo..hi.
struct LineFit {
  double a = 0.0;    // intercept
  double b = 0.0;    // slope
  double ssr = 0.0;  // residual sum of squares
};

// When every x is the same the slope is 0 and the intercept the mean of v. The caller keeps
// lo..hi inside both arrays.
LineFit FitLine(std::span<const double> x, std::span<const double> v, int lo, int hi);

// The trial positions lo..hi fitted about bestJ among 1..w: bestJ - L to bestJ + L with the
// half-width L clamped to 1..5, cut to the positions that exist.
struct FitRange {
  int lo = 0;
  int hi = 0;
};
FitRange SlidingFitRange(int bestJ, int w);

// Copies the window's rows into `times` and `mags` (room for MaxSlidingRows each) and returns
// how many it copied: every row of a window of up to MaxSlidingRows rows; of a longer window
// MaxSlidingRows rows evenly spread over it, its first and its last row among them, in row
// order. Row j of the copy is row round(j (N - 1) / (MaxSlidingRows - 1)) of the window.
int ThinSlidingWindow(std::span<const double> time, std::span<const double> mag,
                      std::span<double, MaxSlidingRows> times,
                      std::span<double, MaxSlidingRows> mags);

}  // namespace kelvara::detail
