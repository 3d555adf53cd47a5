// Time of minimum by the method of sliding integrations: the integral of the light curve over an
// interval is compared with the integral over the interval of the same width that follows it;
// their difference crosses zero where the curve is symmetric about the common boundary. The
// curve is first put on an even time grid; a straight line fitted to the differences about the
// smallest one gives the zero crossing, and the scatter about the line the error figure
// (magnitude times day).
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxSlidingGridIndex = 1000;  // the work grid holds indexes 0..1000

// The widest integration interval that keeps the grid (3 w points) within its capacity.
inline constexpr int MaxSlidingIntervalSteps = 333;

// The work grid X[1..G] and Y[1..G], kept for the life of the program and overwritten by every
// call; one grid per thread.
extern constinit thread_local double SlideGridTime[MaxSlidingGridIndex + 1];
extern constinit thread_local double SlideGridMag[MaxSlidingGridIndex + 1];

// What the resampling hands its caller.
struct SlidingGrid {
  int w = 0;       // width of one integration interval in grid steps; also the trial positions
  int G = 0;       // number of grid points, 3 w
  double h = 0.0;  // grid step, (t[N] - t[1]) / G
};

// Fills SlideGridTime/SlideGridMag at 1..G from t[1..n], y[1..n] (element 0 unused). Windows
// of more than 998 rows keep w = 333 (G = 999) over their whole time span. Fills nothing and
// returns w = G = 0 when n < 1 or the arrays hold fewer than n rows.
SlidingGrid ResampleSlidingGrid(std::span<const double> t, std::span<const double> y, int n);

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

// t[1..n] and y[1..n] are the window's times and magnitudes (element 0 unused).
TimingResult SlidingIntegrationsTime(std::span<const double> t, std::span<const double> y, int n);

}  // namespace kelvara
