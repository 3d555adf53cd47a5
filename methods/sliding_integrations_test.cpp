#include "methods/sliding_integrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "methods/sliding_integrations_internal.h"
#include "testsupport/padded_window.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double SecondsPerDay = 86400.0;

using testsupport::PaddedWindow;
using namespace detail;

// The window's rows amid NaN cells (testsupport/padded_window.h): a read outside the window
// turns the result into a NaN.
TimingResult Time(const PaddedWindow& w) {
  return SlidingIntegrationsTime(w.time(), w.mag());
}

// The grid of a window, resampled on its own.
SlidingGrid Resampled(const PaddedWindow& w) {
  SlidingGrid grid;
  ResampleSlidingGrid(w.time(), w.mag(), grid);
  return grid;
}

std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// A straightforward reading of the method on the window's rows, numbered t[1..n] and y[1..n];
// empty where its steps are not defined (a scan or the fit range leaving the rows or positions,
// den = 0, b = 0).
struct StraightResult {
  double time = 0.0;
  double error = 0.0;
};

std::optional<StraightResult> StraightSlidingIntegrations(std::span<const double> rowTimes,
                                                          std::span<const double> rowMags) {
  const int n = static_cast<int>(rowTimes.size());
  std::vector<double> t{NaN}, y{NaN};
  t.insert(t.end(), rowTimes.begin(), rowTimes.end());
  y.insert(y.end(), rowMags.begin(), rowMags.end());
  const int w = n / 3 + 1;
  const int g = 3 * w;
  if (g > 1000) return std::nullopt;
  const double h = (t[n] - t[1]) / g;
  std::vector<double> x(g + 1), v(g + 1), d(w + 1);
  x[1] = t[1];
  v[1] = y[1];
  for (int i = 2; i <= g; ++i) {
    x[i] = t[1] + h * (i - 1);
    int k = n;
    while (t[k] >= x[i]) {
      --k;
      if (k < 1) return std::nullopt;
    }
    int k2 = 1;
    while (t[k2] < x[i]) {
      ++k2;
      if (k2 > n) return std::nullopt;
    }
    v[i] = y[k] + (y[k2] - y[k]) * (x[i] - t[k]) / (t[k2] - t[k]);
  }
  for (int j = 1; j <= w; ++j) {
    d[j] = 0;
    for (int k = 0; k <= w - 1; ++k) {
      d[j] = d[j] + h * (v[j + k + 1] + v[j + k]) / 2;
      d[j] = d[j] - h * (v[j + w + k + 1] + v[j + w + k]) / 2;
    }
  }
  double smallest = 99;
  int best = 0;
  for (int j = 1; j <= w; ++j) {
    if (std::fabs(d[j]) < smallest) {
      smallest = std::fabs(d[j]);
      best = j;
    }
  }
  int l = best < w - best ? best - 1 : w - best - 1;
  if (l < 1) l = 1;
  if (l > 5) l = 5;
  const int lo = best - l, hi = best + l;
  if (lo < 1 || hi > w) return std::nullopt;
  const double m = hi - lo + 1;
  double sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (int j = lo; j <= hi; ++j) {
    sx = sx + x[j];
    sxx = sxx + x[j] * x[j];
    sy = sy + d[j];
    sxy = sxy + x[j] * d[j];
  }
  const double den = m * sxx - sx * sx;
  if (den == 0) return std::nullopt;
  const double a = (sxx * sy - sx * sxy) / den;
  const double b = (m * sxy - sy * sx) / den;
  if (b == 0) return std::nullopt;
  double ssr = 0;
  for (int j = lo; j <= hi; ++j) ssr = ssr + (a + b * x[j] - d[j]) * (a + b * x[j] - d[j]);
  return StraightResult{-a / b + w * h, std::sqrt(ssr / w)};
}

// ---------------------------------------------------------------------------------------------

TEST(ResampleSlidingGrid, IntervalWidthAndGridSize) {
  const struct {
    int n, w, G;
  } cases[] = {
      {30, 11, 33},  // the smallest multiple of 3 above N
      {31, 11, 33},     {32, 11, 33},    {33, 12, 36}, {6, 3, 9},
      {1, 1, 3},        {998, 333, 999},  // the longest window that fits the grid as it stands
      {999, 333, 999},  // longer windows keep w = 333 so that G stays within the grid
      {1400, 333, 999},
  };
  for (const auto& c : cases) {
    std::vector<double> t, y;
    for (int i = 0; i < c.n; ++i) {
      t.push_back(0.3 + 0.001 * i);
      y.push_back(0.5);
    }
    const SlidingGrid grid = Resampled(PaddedWindow(t, y));
    EXPECT_EQ(grid.w, c.w) << "N = " << c.n;
    EXPECT_EQ(grid.G, c.G) << "N = " << c.n;
    EXPECT_EQ(grid.h, (t.back() - t.front()) / c.G) << "N = " << c.n;
  }
}

TEST(ResampleSlidingGrid, FirstPointIsTheFirstObservationAndTheLastObservationIsNoGridPoint) {
  std::vector<double> t, y;
  for (int i = 0; i < 30; ++i) {
    t.push_back(0.1234567891 + 0.00311 * i + 1e-6 * std::sin(i));
    y.push_back(0.4 + 0.3 * std::cos(0.2 * i));
  }
  const SlidingGrid grid = Resampled(PaddedWindow(t, y));
  ASSERT_EQ(grid.G, 33);
  EXPECT_EQ(Bits(grid.time[1]), Bits(t.front()));
  EXPECT_EQ(Bits(grid.mag[1]), Bits(y.front()));
  // The last grid point lies one step before the last observation.
  EXPECT_NEAR(grid.time[33], t.back() - grid.h, 1e-15);
  EXPECT_LT(grid.time[33], t.back());
  for (int i = 1; i <= 33; ++i) EXPECT_TRUE(std::isfinite(grid.mag[i])) << i;
}

TEST(ResampleSlidingGrid, InterpolatesAndTakesObservationMagnitudesOnGridPoints) {
  // N = 6, t = 0, 2, 4, 6, 8, 9: w = 3, G = 9, h = 1, grid t = 0..8. Even grid times fall on
  // observations, odd ones halfway; the last observation (t = 9) is no grid point.
  const SlidingGrid grid = Resampled(PaddedWindow({0, 2, 4, 6, 8, 9}, {0, 2, 4, 3, 0, 7}));
  ASSERT_EQ(grid.G, 9);
  const double expected[] = {0, 1, 2, 3, 4, 3.5, 3, 1.5, 0};
  for (int i = 1; i <= 9; ++i) {
    EXPECT_EQ(grid.time[i], i - 1) << i;
    EXPECT_EQ(grid.mag[i], expected[i - 1]) << i;
  }
}

TEST(SlidingFitRange, HalfWidthIsClampedToOneToFiveAndCutToThePositionsThatExist) {
  const struct {
    int w, bestJ, lo, hi;
  } cases[] = {
      {3, 2, 1, 3},                    // N = 6: L = 0 raised to 1
      {20, 4, 1, 7},                   // L = 3
      {20, 15, 11, 19},                // L = 4
      {20, 19, 18, 20},                // L = 0 raised to 1
      {21, 10, 5, 15},                 // L = 9 lowered to 5
      {20, 1, 1, 2},                   // L = 1 would reach position 0: cut
      {20, 20, 19, 20},                // L = 1 would reach position 21: cut
      {2, 1, 1, 2},                    // N = 3..5
      {2, 2, 1, 2},     {1, 1, 1, 1},  // N = 1, 2: one position only
  };
  for (const auto& c : cases) {
    const FitRange range = SlidingFitRange(c.bestJ, c.w);
    EXPECT_EQ(range.lo, c.lo) << "w = " << c.w << ", bestJ = " << c.bestJ;
    EXPECT_EQ(range.hi, c.hi) << "w = " << c.w << ", bestJ = " << c.bestJ;
  }
}

TEST(FitLine, HandWorkedFits) {
  // Element 0 unused. Points (0, 1), (1, 3), (2, 4): Sx = 3, Sxx = 5, Sy = 8, Sxy = 11, den = 6,
  // a = (40 - 33) / 6 = 7/6, b = (33 - 24) / 6 = 1.5, residuals 1/6, -1/3, 1/6: SSR = 1/6.
  const std::vector<double> x{NaN, 0, 1, 2, 7};
  const std::vector<double> v{NaN, 1, 3, 4, 9};
  const LineFit fit = FitLine(x, v, 1, 3);
  EXPECT_DOUBLE_EQ(fit.a, 7.0 / 6.0);
  EXPECT_DOUBLE_EQ(fit.b, 1.5);
  EXPECT_DOUBLE_EQ(fit.ssr, 1.0 / 6.0);
  // Points exactly on v = 1 + 2u: SSR 0.
  const std::vector<double> onLine{NaN, 1, 3, 5, 15};
  const LineFit exact = FitLine(x, onLine, 1, 4);
  EXPECT_EQ(exact.a, 1.0);
  EXPECT_EQ(exact.b, 2.0);
  EXPECT_EQ(exact.ssr, 0.0);
  // Every x the same: no slope; the mean.
  const std::vector<double> same{NaN, 0.1, 0.1, 0.1};
  const LineFit flat = FitLine(same, v, 1, 3);
  EXPECT_EQ(flat.b, 0.0);
  EXPECT_EQ(flat.a, 8.0 / 3.0);
  EXPECT_TRUE(std::isfinite(flat.ssr));
}

TEST(SlidingIntegrationsTime, HandWorkedWindows) {
  // Grid t = 0..8 (h = 1, w = 3) as in the interpolation test above.
  // Symmetric: Y = 0 1 2 3 4 3 2 1 0, D = (4.5 - 9.5, 7.5 - 7.5, 9.5 - 4.5) = (-5, 0, 5),
  // bestJ = 2, fit over 1..3: a = -5, b = 5, SSR 0; T0 = 1 + 3 = 4, the centre.
  const TimingResult symmetric = Time(PaddedWindow({0, 2, 4, 6, 8, 9}, {0, 2, 4, 2, 0, 7}));
  EXPECT_EQ(symmetric.time, 4.0);
  EXPECT_EQ(symmetric.error, 0.0);
  EXPECT_FALSE(symmetric.fellBack);
  EXPECT_EQ(symmetric.summary.fallback, FallbackReason::None);
  // Skewed: Y = 0 1 2 3 4 3.5 3 1.5 0, D = (4.5 - 10.5, 7.5 - 9.25, 9.75 - 6.25)
  // = (-6, -1.75, 3.5), bestJ = 2, fit over 1..3: a = -37/6, b = 4.75, SSR = 1/6;
  // T0 = (37/6) / 4.75 + 3 = 245/57, error sqrt(SSR / 3) = sqrt(1/18).
  const TimingResult skewed = Time(PaddedWindow({0, 2, 4, 6, 8, 9}, {0, 2, 4, 3, 0, 7}));
  EXPECT_DOUBLE_EQ(skewed.time, 245.0 / 57.0);
  EXPECT_DOUBLE_EQ(skewed.error, std::sqrt(1.0 / 18.0));
  EXPECT_FALSE(skewed.fellBack);
}

TEST(SlidingIntegrationsTime, RecoversTheCentreOfASymmetricDip) {
  for (const int count : {15, 41, 120, 900}) {
    const double centre = 0.4123;
    std::vector<double> t, y;
    for (int i = 0; i < count; ++i) {
      t.push_back(0.30 + 0.2 * i / (count - 1));
      const double u = (t.back() - centre) / 0.03;
      y.push_back(0.4 + 0.7 * std::exp(-u * u));
    }
    const double step = 0.2 / (3 * (count / 3 + 1));
    const TimingResult r = Time(PaddedWindow(t, y));
    EXPECT_LT(std::fabs(r.time - centre), 0.1 * step) << "N = " << count;
    EXPECT_FALSE(r.fellBack);
  }
}

TEST(SlidingIntegrationsTime, LongWindowKeepsTheWidestIntervalOverTheWholeWindow) {
  // 1400 rows: w = 333 over the whole time span; the dip is still found.
  const int count = 1400;
  const double centre = 0.4123;
  std::vector<double> t, y;
  for (int i = 0; i < count; ++i) {
    t.push_back(0.30 + 0.2 * i / (count - 1));
    const double u = (t.back() - centre) / 0.03;
    y.push_back(0.4 + 0.7 * std::exp(-u * u));
  }
  const TimingResult r = Time(PaddedWindow(t, y));
  EXPECT_LT(std::fabs(r.time - centre), 0.1 * 0.2 / 999);
  EXPECT_FALSE(r.fellBack);
  // Timed on its 1000 thinned rows.
  std::array<double, MaxSlidingRows> times, mags;
  ASSERT_EQ(ThinSlidingWindow(t, y, times, mags), MaxSlidingRows);
  const TimingResult thinned =
      Time(PaddedWindow({times.begin(), times.end()}, {mags.begin(), mags.end()}));
  EXPECT_EQ(Bits(r.time), Bits(thinned.time));
  EXPECT_EQ(Bits(r.error), Bits(thinned.error));
}

TEST(ThinSlidingWindow, KeepsAWindowOfUpTo1000RowsWhole) {
  for (const int count : {1, 2, 999, 1000}) {
    std::vector<double> t, y;
    for (int i = 0; i < count; ++i) {
      t.push_back(0.3 + 0.0001 * i);
      y.push_back(0.5 + 0.001 * i);
    }
    std::array<double, MaxSlidingRows> times, mags;
    ASSERT_EQ(ThinSlidingWindow(t, y, times, mags), count);
    EXPECT_TRUE(std::equal(t.begin(), t.end(), times.begin())) << count;
    EXPECT_TRUE(std::equal(y.begin(), y.end(), mags.begin())) << count;
  }
}

TEST(ThinSlidingWindow, SpreadsALongerWindowEvenlyOver1000RowsKeepingItsEnds) {
  // Row j of the copy is row j (N - 1) / 999 of the window, to the nearest whole row, halves up.
  const struct {
    int count;
    int j;
    int row;  // by hand: j (N - 1) / 999 rounded
  } cases[] = {
      {1001, 0, 0},      {1001, 1, 1}, {1001, 499, 499},  // 499.4995
      {1001, 500, 501},                                   // 500.5005
      {1001, 999, 1000}, {1500, 1, 2},                    // 1.5005
      {1500, 2, 3},                                       // 3.001
      {1500, 998, 1497},                                  // 1497.4995
      {1500, 999, 1499}, {1999, 1, 2}, {1999, 500, 1000}, {1999, 999, 1998},
  };
  for (const auto& c : cases) {
    std::vector<double> t, y;
    for (int i = 0; i < c.count; ++i) {
      t.push_back(i);
      y.push_back(-i);
    }
    std::array<double, MaxSlidingRows> times, mags;
    ASSERT_EQ(ThinSlidingWindow(t, y, times, mags), MaxSlidingRows);
    EXPECT_EQ(times[static_cast<std::size_t>(c.j)], c.row) << c.count << " " << c.j;
    EXPECT_EQ(mags[static_cast<std::size_t>(c.j)], -c.row) << c.count << " " << c.j;
    for (std::size_t j = 1; j < times.size(); ++j) ASSERT_LT(times[j - 1], times[j]) << j;
  }
}

TEST(SlidingIntegrationsTime, DegenerateWindowsEndWithAFiniteTimeAndTheChosenError) {
  const struct {
    const char* what;
    std::vector<double> t, y;
    double expectedTime;
    FallbackReason reason;
  } cases[] = {
      // No time span at all: the one time.
      {"one row", {0.3}, {1.0}, 0.3, FallbackReason::NoTimeSpan},
      // w = 1: X[1] + w h with h = (0.6 - 0.3) / 3.
      {"two rows",
       {0.3, 0.6},
       {1.0, 2.0},
       0.3 + (0.6 - 0.3) / 3.0,
       FallbackReason::TooFewPositions},
      // Equal first and last times: that time.
      {"equal end times",
       {0.4, 0.42, 0.41, 0.38, 0.4},
       {1, 2, 3, 2, 1},
       0.4,
       FallbackReason::NoTimeSpan},
      // Every |D| at least 99 (bestJ = 0): X[1] + w h with w = 2, h = (0.6 - 0.3) / 6.
      {"huge differences",
       {0.3, 0.4, 0.5, 0.6},
       {0, 1e6, 2e6, 3e6},
       0.3 + 2.0 * ((0.6 - 0.3) / 6.0),
       FallbackReason::NoSmallDifference},
      // Times whose span, -1.7e308 - 1.6e307, leaves the double range (found by the fuzzer):
      // no grid step, the time of the faintest observation.
      {"span beyond the double range",
       {1.6e307, -2e307, 1.0, 0.5, -1.7e308},
       {0.5, 0.9, 1.2, 1.2, 0.7},
       1.0,
       FallbackReason::TimeSpanOverflow},
      // A flat curve: every D is 0, bestJ = 1, the line through positions 1..2 is flat (b = 0):
      // X[1] + w h with w = 3.
      {"flat curve",
       {0.3, 0.32, 0.34, 0.36, 0.38, 0.40, 0.42, 0.44},
       {0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7},
       0.3 + 3 * ((0.44 - 0.3) / 9),
       FallbackReason::NoZeroCrossing},
  };
  for (const auto& c : cases) {
    const TimingResult r = Time(PaddedWindow(c.t, c.y));
    EXPECT_EQ(r.time, c.expectedTime) << c.what;
    EXPECT_EQ(r.error, 0.0) << c.what;
    EXPECT_TRUE(r.fellBack) << c.what;
    EXPECT_EQ(r.summary.fallback, c.reason) << c.what;
  }
  // A flat line through differences that scatter (found by the fuzzer): times 1e-301 days apart
  // make m Sxx - Sx^2 underflow to 0, so the fitted line is flat, while differences of
  // magnitudes near 1e150 still scatter about it. The fallback has error 0 all the same.
  std::vector<double> tinyTimes, hugeDip;
  for (int r = 0; r < 12; ++r) {
    tinyTimes.push_back(r * 1e-301);
    hugeDip.push_back(1e150 * (r < 6 ? 6 - r : r - 5));
  }
  const TimingResult scatteredFlat = Time(PaddedWindow(tinyTimes, hugeDip));
  EXPECT_TRUE(scatteredFlat.fellBack);
  EXPECT_EQ(scatteredFlat.summary.fallback, FallbackReason::NoZeroCrossing);
  EXPECT_EQ(scatteredFlat.error, 0.0);
  EXPECT_TRUE(std::isfinite(scatteredFlat.time));
  // Three rows (w = 2): the fit uses the two positions there are.
  const TimingResult three = Time(PaddedWindow({0.3, 0.4, 0.5}, {0.5, 1.2, 0.6}));
  EXPECT_TRUE(std::isfinite(three.time));
  EXPECT_FALSE(three.fellBack);
  // Unsorted times with the last time before the first: finite, nothing read outside the rows.
  const TimingResult unsorted =
      Time(PaddedWindow({0.50, 0.41, 0.47, 0.38, 0.52, 0.44, 0.40}, {1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(std::isfinite(unsorted.time));
  EXPECT_TRUE(std::isfinite(unsorted.error));
  // No rows, or times and magnitudes of different lengths: no window.
  const std::vector<double> twoRows{0.3, 0.4};
  const std::vector<double> threeRows{0.3, 0.4, 0.5};
  const TimingResult noWindows[] = {SlidingIntegrationsTime({}, {}),
                                    SlidingIntegrationsTime(twoRows, threeRows),
                                    SlidingIntegrationsTime(threeRows, twoRows)};
  for (const TimingResult& r : noWindows) {
    EXPECT_TRUE(r.fellBack);
    EXPECT_EQ(r.summary.fallback, FallbackReason::NoRows);
    EXPECT_EQ(r.time, 0.0);
  }
}

TEST(SlidingIntegrationsTime, GivesTheBitsOfAStraightReading) {
  // Generator windows, sorted and with a few neighbouring rows swapped (first and last kept, so
  // that the straight reading's scans stay in the rows).
  int compared = 0;
  for (const int count : {6, 9, 14, 25, 40, 75, 150, 400, 998}) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      for (const bool swapped : {false, true}) {
        testsupport::SyntheticWindow w =
            testsupport::MakeMinimumWindow(count, seed % 2 ? 0.004 : 0.03, seed);
        if (swapped) {
          std::mt19937 random(seed);
          for (int r = 2; r + 2 < w.last; r += 3) {
            if (random() % 2) std::swap(w.time[r], w.time[r + 1]);
          }
        }
        const TimingResult ours = SlidingIntegrationsTime(w.timeRows(), w.magRows());
        const auto straight = StraightSlidingIntegrations(w.timeRows(), w.magRows());
        if (!straight) continue;
        ++compared;
        EXPECT_EQ(Bits(ours.time), Bits(straight->time)) << count << " " << seed;
        EXPECT_EQ(Bits(ours.error), Bits(straight->error)) << count << " " << seed;
      }
    }
  }
  EXPECT_GT(compared, 120);
}

TEST(SlidingIntegrationsTime, GridPointsOnObservationsGiveTheBitsOfAStraightReading) {
  // N = 30 (G = 33) with rows 2..29 placed exactly on grid times 2..29, where the lower bracket
  // is the row before and the upper bracket the row itself.
  std::mt19937 random(11);
  // Magnitudes of every size and sign, so that y[k] + (y[k2] - y[k]) rarely gives y[k2] back
  // exactly: a bracket on the wrong side of the observation shows in the bits.
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  int compared = 0;
  for (int trial = 0; trial < 20; ++trial) {
    const double first = 0.3137 + 0.01 * trial, last = first + 0.2081;
    const double h = (last - first) / 33;
    std::vector<double> t{first}, y;
    for (int i = 2; i <= 29; ++i) t.push_back(first + h * (i - 1));
    t.push_back(last);
    for (const double ti : t) {
      const double u = (ti - first - 0.11) / 0.04;
      y.push_back(0.4 + 7.0 * std::exp(-u * u) + uniform(random));
    }
    const PaddedWindow r(t, y);
    const TimingResult ours = Time(r);
    const auto straight = StraightSlidingIntegrations(r.time(), r.mag());
    if (!straight) continue;
    ++compared;
    EXPECT_EQ(Bits(ours.time), Bits(straight->time)) << trial;
    EXPECT_EQ(Bits(ours.error), Bits(straight->error)) << trial;
  }
  EXPECT_GT(compared, 15);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// The differences by running sums are the differences: the hand-worked windows' exact times,
// and on generated windows of 8 to 1400 rows (the longest thinned) times and errors within
// 1e-9 of the window's span and of the error of the trapezoids summed anew.
TEST(SlidingIntegrationsTime, RunningSumsGiveTheSameTimes) {
  const PaddedWindow symmetric({0, 2, 4, 6, 8, 9}, {0, 2, 4, 2, 0, 7});
  EXPECT_EQ(SlidingIntegrationsTime(symmetric.time(), symmetric.mag(), true).time, 4.0);
  const PaddedWindow skewed({0, 2, 4, 6, 8, 9}, {0, 2, 4, 3, 0, 7});
  EXPECT_DOUBLE_EQ(SlidingIntegrationsTime(skewed.time(), skewed.mag(), true).time, 245.0 / 57.0);
  for (const int count : {8, 30, 200, 600, 1400}) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const auto w = testsupport::MakeMinimumWindow(count, 0.01, 2000 + seed);
      const TimingResult anew = SlidingIntegrationsTime(w.timeRows(), w.magRows());
      const TimingResult running = SlidingIntegrationsTime(w.timeRows(), w.magRows(), true);
      const double span = w.timeRows().back() - w.timeRows().front();
      EXPECT_EQ(running.fellBack, anew.fellBack) << count << " " << seed;
      EXPECT_NEAR(running.time, anew.time, 1e-9 * span) << count << " " << seed;
      EXPECT_NEAR(running.error, anew.error, 1e-9 * anew.error + 1e-15) << count << " " << seed;
    }
  }
}

TEST(SlidingIntegrationsTime, RecoversTheMinimaOfNoisyGeneratedWindows) {
  std::vector<double> misses;
  for (const int count : {30, 80, 200, 600}) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      const auto w = testsupport::MakeMinimumWindow(count, 0.01, 1000 + seed);
      const TimingResult r = SlidingIntegrationsTime(w.timeRows(), w.magRows());
      misses.push_back(std::fabs(r.time - w.trueMinimum) * SecondsPerDay);
    }
  }
  const double median = Median(misses);
  std::printf("Sliding integrations: median |T - true| = %.1f s over %zu generated windows\n",
              median, misses.size());
  EXPECT_LT(median, 120.0);
}

}  // namespace
}  // namespace kelvara
