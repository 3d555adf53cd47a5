#include "methods/kwee_van_woerden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "methods/kwee_van_woerden_internal.h"
#include "testsupport/padded_window.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double SecondsPerDay = 86400.0;

using testsupport::PaddedWindow;
using namespace detail;

// The window's rows amid NaN cells (testsupport/padded_window.h): a read outside the window
// turns the result into a NaN.
TimingResult Time(const PaddedWindow& w) {
  return KweeVanWoerdenTime(w.time(), w.mag());
}

// The grid of a window, resampled on its own.
KweeGrid Resampled(const PaddedWindow& w) {
  KweeGrid grid;
  ResampleWindow(w.time(), w.mag(), grid);
  return grid;
}

// A straightforward reading of the method on the window's rows (numbered first..last = 0..N-1),
// step by step, with the walk stopping once the move counter is greater than `stopAbove`. Empty
// where its steps are not defined (an index outside the window or the grid, a pass that neither
// moves nor stops, A = 0).
struct StraightResult {
  double time = 0.0;
  double error = 0.0;
  bool bracketed = false;
};

std::optional<StraightResult> StraightKwee(std::span<const double> time,
                                           std::span<const double> mag, int stopAbove) {
  const int first = 0;
  const int last = static_cast<int>(time.size()) - 1;
  const int count = last - first + 1;
  const int n = static_cast<int>(std::nearbyint(0.9 * count));
  if (n < 1 || 2 * n > 2000) return std::nullopt;
  std::vector<double> gt(2 * n + 1), gm(2 * n + 1);
  gt[0] = time[first];
  gt[2 * n] = time[last];
  gm[0] = mag[first];
  gm[2 * n] = mag[last];
  const double h = (time[last] - time[first]) / (2 * n);
  for (int i = 1; i <= 2 * n - 1; ++i) {
    gt[i] = time[first] + h * i;
    int k = last;
    while (time[k] > gt[i]) {
      --k;
      if (k < first) return std::nullopt;
    }
    if (k == last) return std::nullopt;
    gm[i] = mag[k] + (mag[k + 1] - mag[k]) * (gt[i] - time[k]) / (time[k + 1] - time[k]);
  }
  double faintest = -99;
  int c = 0;
  for (int i = 0; i <= 2 * n; ++i) {
    if (gm[i] > faintest) {
      faintest = gm[i];
      c = i;
    }
  }
  bool outside = false;
  auto sum = [&](int j, int pairLimit) {
    double s = 0;
    for (int i = 1; i <= pairLimit; i += 2) {
      if (j - i < 0 || j + i > 2 * n) {
        outside = true;
        return 0.0;
      }
      s = s + (gm[j - i] - gm[j + i]) * (gm[j - i] - gm[j + i]);
    }
    return s;
  };
  int moves = 0;
  double s1 = 0, s2 = 0, s3 = 0;
  StraightResult result;
  for (int pass = 0;; ++pass) {
    if (pass > 100000) return std::nullopt;
    const int m = c < n ? c : 2 * n - c;
    const int pairLimit = static_cast<int>(std::nearbyint(0.9 * m));
    s1 = sum(c - 1, pairLimit);
    s2 = sum(c, pairLimit);
    s3 = sum(c + 1, pairLimit);
    if (outside) return std::nullopt;
    if (moves > stopAbove) break;
    if (s1 > s2 && s2 < s3) {
      result.bracketed = true;
      break;
    }
    const int before = moves;
    if (s1 < s2) {
      c = c - 1;
      moves = moves + 1;
    }
    if (s3 < s2) {
      c = c + 1;
      moves = moves + 1;
    }
    if (moves == before) return std::nullopt;
  }
  if (c - 1 < 0 || c + 1 > 2 * n) return std::nullopt;
  const double t1 = gt[c - 1], t2 = gt[c], t3 = gt[c + 1];
  const double a = (t2 - t3) * s1 + (t3 - t1) * s2 + (t1 - t2) * s3;
  const double b = (t3 * t3 - t2 * t2) * s1 + (t1 * t1 - t3 * t3) * s2 + (t2 * t2 - t1 * t1) * s3;
  const double cc = (t2 - t3) * t2 * t3 * s1 + (t3 - t1) * t1 * t3 * s2 + (t1 - t2) * t1 * t2 * s3;
  if (a == 0) return std::nullopt;
  result.time = -b / (2 * a);
  const double z = count / 4.0;
  const double q = std::fabs(4 * a * cc - b * b);
  const double p = 4 * a * a * (z - 1);
  result.error = q > 0 && p > 0 ? std::sqrt(q / p) : 0.0;
  return result;
}

std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// ---------------------------------------------------------------------------------------------

TEST(KweeGridHalfCount, IsNineTenthsOfTheCountRoundedHalfToEven) {
  const struct {
    int count;
    int n;
  } cases[] = {
      {1, 1},        // 0.9 -> 1
      {3, 3},        // 2.7 -> 3
      {4, 4},        // 3.6 -> 4
      {5, 4},        // 4.5 -> 4 (half to even)
      {15, 14},      // 13.5 -> 14 (half to even)
      {25, 22},      // 22.5 -> 22 (half to even)
      {1111, 1000},  // 999.9 -> 1000: the grid's 2001 points exactly
      {1112, 1000},  // 1000.8 would overflow the grid: capped
      {5000, 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(KweeGridHalfCount(c.count), c.n) << "N = " << c.count;
}

TEST(ResampleWindow, InterpolatesAndTakesObservationMagnitudesOnGridPoints) {
  // N = 5 gives n = 4 and h = (8 - 0) / 8 = 1: the even grid points fall on the observations,
  // the odd ones halfway between them.
  const KweeGrid grid = Resampled(PaddedWindow({0, 2, 4, 6, 8}, {0.5, 1.25, 2.0, 1.5, 0.75}));
  ASSERT_EQ(grid.n, 4);
  const double expected[] = {0.5, 0.875, 1.25, 1.625, 2.0, 1.75, 1.5, 1.125, 0.75};
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(grid.time[i], i) << i;
    EXPECT_EQ(grid.mag[i], expected[i]) << i;
  }
}

TEST(ResampleWindow, CopiesTheEndPointsExactly) {
  // Times for which first + h * 2n does not give the last time back exactly.
  std::vector<double> t, y;
  for (int i = 0; i < 1111; ++i) {
    t.push_back(0.1234567891 + 0.000937 * i + 1e-7 * std::sin(i));
    y.push_back(0.3 + 0.001 * std::cos(0.37 * i));
  }
  const KweeGrid grid = Resampled(PaddedWindow(t, y));
  ASSERT_EQ(grid.n, 1000);  // N = 1111: the grid's last index is 2000
  EXPECT_EQ(Bits(grid.time[0]), Bits(t.front()));
  EXPECT_EQ(Bits(grid.mag[0]), Bits(y.front()));
  EXPECT_EQ(Bits(grid.time[2000]), Bits(t.back()));
  EXPECT_EQ(Bits(grid.mag[2000]), Bits(y.back()));
  for (int i = 0; i <= 2000; ++i) ASSERT_TRUE(std::isfinite(grid.mag[i])) << i;
}

TEST(ResampleWindow, StaysInsideTheWindowWithUnsortedTimes) {
  // Out of order, and the last time earlier than the first (a negative step): every bracket
  // must still lie inside the window, whose neighbours hold NaN.
  const PaddedWindow c({0.50, 0.41, 0.47, 0.38, 0.52, 0.44, 0.40}, {1, 2, 3, 4, 5, 6, 7});
  const KweeGrid grid = Resampled(c);
  for (int i = 0; i <= 2 * KweeGridHalfCount(7); ++i) EXPECT_TRUE(std::isfinite(grid.mag[i])) << i;
  const TimingResult r = Time(c);
  EXPECT_TRUE(std::isfinite(r.time));
  EXPECT_TRUE(std::isfinite(r.error));
  // Falling times ending in two equal ones: every inner grid point lies after the last time,
  // and the interval kept inside the window has zero length.
  const KweeGrid equalEnd = Resampled(PaddedWindow({0.50, 0.45, 0.45}, {1, 2, 2}));
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(std::isfinite(equalEnd.mag[i])) << i;
}

TEST(ResampleWindow, GridPointRoundedOntoTheLastObservationTakesItsMagnitude) {
  // A window two units in the last place long: N = 3, n = 3, h = ulp / 3, and grid point 5
  // (1 + 5 ulp / 3) rounds onto the last observation's time. The bracket kept inside the window
  // is rows 2..3, but the grid point lies exactly on row 3 and takes its magnitude as it stands
  // (interpolating from row 2 gives 0.3 + (0.9 - 0.3), one unit in the last place above 0.9).
  const double ulp = std::nextafter(1.0, 2.0) - 1.0;
  const KweeGrid grid = Resampled(PaddedWindow({1.0, 1.0 + ulp, 1.0 + 2 * ulp}, {0.5, 0.3, 0.9}));
  ASSERT_EQ(grid.time[5], 1.0 + 2 * ulp);
  EXPECT_EQ(Bits(grid.mag[5]), Bits(0.9));
}

TEST(KweeVanWoerdenTime, HandWorkedWindowGivesTheVertexAndItsError) {
  // N = 5 at t = 0, 2, 4, 6, 8: grid 0, 1, 2, 3, 4, 3.5, 3, 1.5, 0 at t = 0..8, c = 4, m = 4,
  // K = 4 (offsets 1 and 3):
  //   S1 = S(3) = (2 - 4)^2 + (0 - 3)^2 = 13, S2 = S(4) = (3 - 3.5)^2 + (1 - 1.5)^2 = 0.5,
  //   S3 = S(5) = (4 - 3)^2 + (2 - 0)^2 = 5: a bracket at once.
  //   A = (4-5) 13 + (5-3) 0.5 + (3-4) 5 = -17, B = 9*13 - 16*0.5 + 7*5 = 144,
  //   C = -20*13 + 30*0.5 - 12*5 = -305; T0 = -144 / -34 = 72/17.
  //   4AC - B^2 = 20740 - 20736 = 4, Z - 1 = 0.25, 4 A^2 (Z - 1) = 289: error 2/17.
  // The window's rows lie amid cells that hold NaN.
  const TimingResult r = Time(PaddedWindow({0, 2, 4, 6, 8}, {0, 2, 4, 3, 0}));
  EXPECT_EQ(r.time, 144.0 / 34.0);
  EXPECT_EQ(r.error, std::sqrt(4.0 / 289.0));
  EXPECT_FALSE(r.fellBack);
  EXPECT_EQ(r.summary.fallback, FallbackReason::None);
  EXPECT_EQ(r.summary.moves, 0);
  EXPECT_FALSE(r.summary.walkLimitReached);
}

TEST(KweeVanWoerdenTime, FourObservationsGiveATimeWithoutError) {
  // Z - 1 = 0: the error formula has no positive denominator; the time stands.
  const TimingResult r = Time(PaddedWindow({0.30, 0.34, 0.37, 0.40}, {0.5, 1.1, 1.2, 0.6}));
  EXPECT_GT(r.time, 0.33);
  EXPECT_LT(r.time, 0.38);
  EXPECT_EQ(r.error, 0.0);
  EXPECT_FALSE(r.fellBack);
}

TEST(KweeVanWoerdenTime, RecoversTheCentreOfASymmetricDip) {
  // Evenly sampled Gaussian dips centred off the grid; the time comes back to a small
  // fraction of a grid step.
  for (const int count : {15, 41, 120}) {
    const double centre = 0.4123;
    std::vector<double> t, y;
    for (int i = 0; i < count; ++i) {
      t.push_back(0.30 + 0.2 * i / (count - 1));
      const double u = (t.back() - centre) / 0.03;
      y.push_back(0.4 + 0.7 * std::exp(-u * u));
    }
    const double step = 0.2 / (2 * KweeGridHalfCount(count));
    const TimingResult r = Time(PaddedWindow(t, y));
    EXPECT_LT(std::fabs(r.time - centre), 0.05 * step) << "N = " << count;
    EXPECT_FALSE(r.fellBack);
  }
}

TEST(FaintestGridPoint, IsTheEarliestOfTheFaintestPoints) {
  KweeGrid grid;
  grid.n = 3;
  const double mags[] = {0.1, 0.9, 0.4, 0.9, 0.9, 0.2, 0.9};
  for (int i = 0; i < 7; ++i) grid.mag[i] = mags[i];
  EXPECT_EQ(FaintestGridPoint(grid), 1);
  // Nothing above the running maximum's start of -99: index 0.
  for (int i = 0; i < 7; ++i) grid.mag[i] = -150.0 + i;
  EXPECT_EQ(FaintestGridPoint(grid), 0);
}

// Grid magnitudes with period 4 (B, C, B, A from index c on): symmetric about c - 1 and c + 1
// but not about c, so at c both neighbours have the smaller sum.
void FillSwingingGrid(KweeGrid& grid, int n, int c) {
  const double pattern[] = {1.0, 0.7, 1.0, 0.2};
  grid.n = n;
  for (int i = 0; i <= 2 * n; ++i) grid.mag[i] = pattern[((i - c) % 4 + 4) % 4];
}

TEST(WalkToSymmetry, BothNeighboursSmallerCountsTwoMovesAndTheSwingStopsAtTheLimit) {
  // Every pass both neighbours are smaller: c stays and two moves are counted, until the count
  // reaches 2n (here 20, not the 8 of a fixed limit).
  KweeGrid grid;
  FillSwingingGrid(grid, 10, 10);
  const KweeWalk walk = WalkToSymmetry(grid, 10);
  EXPECT_EQ(walk.c, 10);
  EXPECT_EQ(walk.moves, 20);
  EXPECT_FALSE(walk.bracketed);
  EXPECT_TRUE(walk.moveLimitReached);
  EXPECT_EQ(walk.s1, 0.0);
  EXPECT_EQ(walk.s3, 0.0);
  EXPECT_GT(walk.s2, 0.0);
  // A grid of n = 3 keeps a limit of 8 moves.
  FillSwingingGrid(grid, 3, 3);
  const KweeWalk small = WalkToSymmetry(grid, 3);
  EXPECT_EQ(small.c, 3);
  EXPECT_EQ(small.moves, 8);
}

TEST(WalkToSymmetry, BracketAtTheStartNeedsNoMove) {
  // The hand-worked window above: S(3) = 13 > S(4) = 0.5 < S(5) = 5.
  const KweeGrid grid = Resampled(PaddedWindow({0, 2, 4, 6, 8}, {0, 2, 4, 3, 0}));
  const KweeWalk walk = WalkToSymmetry(grid, FaintestGridPoint(grid));
  EXPECT_EQ(walk.c, 4);
  EXPECT_EQ(walk.moves, 0);
  EXPECT_TRUE(walk.bracketed);
  EXPECT_FALSE(walk.moveLimitReached);
  EXPECT_EQ(walk.s1, 13.0);
  EXPECT_EQ(walk.s2, 0.5);
  EXPECT_EQ(walk.s3, 5.0);
}

TEST(WalkToSymmetry, EqualSumsEndTheWalk) {
  // Grid 0, 0, 0, 0, 0, 1.5, 3, 2.5, 2 at t = 0..8: c = 6, m = 2, K = 2 (offset 1):
  // S(5) = (0 - 3)^2 = 9, S(6) = (1.5 - 2.5)^2 = 1, S(7) = (3 - 2)^2 = 1. S2 equals S3 and
  // exceeds neither: the walk ends at 6, and the parabola through (5, 9), (6, 1), (7, 1) has
  // its vertex at 6.5 with 4AC - B^2 = 0, hence an error of 0.
  const PaddedWindow c({0, 2, 4, 6, 8}, {0, 0, 0, 3, 2});
  const KweeGrid grid = Resampled(c);
  const KweeWalk walk = WalkToSymmetry(grid, FaintestGridPoint(grid));
  EXPECT_EQ(walk.c, 6);
  EXPECT_EQ(walk.moves, 0);
  EXPECT_FALSE(walk.bracketed);
  const TimingResult r = Time(c);
  EXPECT_EQ(r.time, 6.5);
  EXPECT_EQ(r.error, 0.0);
  EXPECT_FALSE(r.fellBack);
}

TEST(WalkToSymmetry, FlatBottomedEclipseIsBracketedAfterMoreThanEightMoves) {
  // A total eclipse: the flat bottom makes its earliest point the faintest grid point, far
  // from the centre. The walk has to move more than 8 grid steps to reach its bracket.
  const double centre = 0.4317;
  std::vector<double> t, y;
  for (int i = 0; i < 101; ++i) {
    t.push_back(0.33 + 0.002 * i);
    const double depth = std::clamp((0.07 - std::fabs(t.back() - centre)) / 0.03, 0.0, 1.0);
    y.push_back(0.4 + 0.8 * depth);
  }
  const PaddedWindow c(t, y);
  const int n = KweeGridHalfCount(101);
  const KweeGrid grid = Resampled(c);
  const int start = FaintestGridPoint(grid);
  const KweeWalk walk = WalkToSymmetry(grid, start);
  EXPECT_TRUE(walk.bracketed);
  EXPECT_GT(walk.moves, 8);
  EXPECT_EQ(walk.c - start, walk.moves);  // every move was one step towards the centre
  const double step = 0.2 / (2 * n);
  const TimingResult r = Time(c);
  EXPECT_LT(std::fabs(r.time - centre), 0.05 * step);
  EXPECT_FALSE(r.fellBack);
  EXPECT_EQ(r.summary.moves, walk.moves);
  EXPECT_FALSE(r.summary.walkLimitReached);
  // Stopped after 8 moves, the parabola extrapolates many steps away from the centre.
  const auto eightMoves = StraightKwee(c.time(), c.mag(), 7);
  ASSERT_TRUE(eightMoves.has_value());
  EXPECT_FALSE(eightMoves->bracketed);
  EXPECT_GT(std::fabs(eightMoves->time - centre), 5 * step);
}

TEST(KweeVanWoerdenTime, DegenerateWindowsEndWithAFiniteTimeAndNoError) {
  const struct {
    const char* what;
    std::vector<double> t, y;
    double expectedTime;
    FallbackReason reason;
  } cases[] = {
      // first = last: the one observation's time.
      {"one observation", {0.4}, {1.0}, 0.4, FallbackReason::NoTimeSpan},
      // Equal first and last times: h = 0; that time.
      {"equal end times",
       {0.4, 0.41, 0.39, 0.4},
       {1.0, 1.2, 1.1, 1.0},
       0.4,
       FallbackReason::NoTimeSpan},
      // Grid 1, 1.25, 1.5, 1.75, 2: the faintest point is the grid's end, no pair fits.
      {"two observations", {0.3, 0.5}, {1.0, 2.0}, 0.5, FallbackReason::NoRoomToMirror},
      // Every grid magnitude equal: c = 0.
      {"flat curve",
       {0.30, 0.32, 0.34, 0.36, 0.38, 0.40},
       {0.7, 0.7, 0.7, 0.7, 0.7, 0.7},
       0.30,
       FallbackReason::NoRoomToMirror},
      // Brightening throughout: the faintest point is the first.
      {"brightening",
       {0.30, 0.32, 0.34, 0.36, 0.38, 0.40},
       {1.2, 1.1, 1.0, 0.9, 0.8, 0.7},
       0.30,
       FallbackReason::NoRoomToMirror},
      // Fading throughout: the faintest point is the last.
      {"fading",
       {0.30, 0.32, 0.34, 0.36, 0.38, 0.40},
       {0.7, 0.8, 0.9, 1.0, 1.1, 1.2},
       0.40,
       FallbackReason::NoRoomToMirror},
      // A faint spike just after grid point 1 (h = 1): grid point 1 (4.55) is fainter than grid
      // point 2 (3.45); c = 1 is next to the grid end.
      {"faintest next to the end",
       {0, 1.1, 4, 6, 8},
       {0, 5, 0, 0, 0},
       1.0,
       FallbackReason::NoRoomToMirror},
      // Grid 0, 0, 0, 1.5, 3, 2.5, 2, 1.5, 1: c = 4 moves to 5 where S(4) = S(5) = S(6) = 1; the
      // walk ends, A = 0, and the time is t2 = 5.
      {"sums on a straight line (A = 0)",
       {0, 2, 4, 6, 8},
       {0, 0, 3, 2, 1},
       5.0,
       FallbackReason::NoVertex},
      // Times whose span, -1.7e308 - 1.6e307, leaves the double range (found by the fuzzer):
      // no grid step, the time of the faintest observation.
      {"span beyond the double range",
       {1.6e307, -2e307, 1.0, -1.7e308},
       {0.5, 0.9, 1.2, 0.7},
       1.0,
       FallbackReason::TimeSpanOverflow},
  };
  for (const auto& c : cases) {
    const TimingResult r = Time(PaddedWindow(c.t, c.y));
    EXPECT_EQ(r.time, c.expectedTime) << c.what;
    EXPECT_EQ(r.error, 0.0) << c.what;
    EXPECT_TRUE(r.fellBack) << c.what;
    EXPECT_EQ(r.summary.fallback, c.reason) << c.what;
  }
}

TEST(KweeVanWoerdenTime, AWalkEndedByItsMoveLimitSaysSo) {
  // Nine rows (n = 8, a grid of 17 points, a limit of 16 moves) whose walk finds no bracket
  // before its moves exceed 15 (found by a search over random windows). The parabola goes
  // through the sums about the point reached, and the time is the straight reading's.
  const PaddedWindow c({0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 1.25, 1.5, 0.5, 1, 1.75, 1.75, 0.25, 0.25});
  const TimingResult r = Time(c);
  EXPECT_FALSE(r.fellBack);
  EXPECT_TRUE(r.summary.walkLimitReached);
  EXPECT_EQ(r.summary.moves, 16);
  const auto straight = StraightKwee(c.time(), c.mag(), 15);
  ASSERT_TRUE(straight.has_value());
  EXPECT_FALSE(straight->bracketed);
  EXPECT_EQ(Bits(r.time), Bits(straight->time));
  EXPECT_EQ(Bits(r.error), Bits(straight->error));
}

TEST(KweeVanWoerdenTime, NoRowsOrUnequalLengthsGiveAFallback) {
  const std::vector<double> three{0.3, 0.4, 0.5};
  const std::vector<double> two{1.0, 2.0};
  const TimingResult cases[] = {
      KweeVanWoerdenTime({}, {}),
      KweeVanWoerdenTime(three, two),
      KweeVanWoerdenTime(two, three),
  };
  for (const TimingResult& r : cases) {
    EXPECT_TRUE(r.fellBack);
    EXPECT_EQ(r.summary.fallback, FallbackReason::NoRows);
    EXPECT_EQ(r.time, 0.0);
    EXPECT_EQ(r.error, 0.0);
  }
}

TEST(KweeVanWoerdenTime, LongWindowUsesTheWholeGridAndTheErrorCountsEveryObservation) {
  // 1500 observations: the grid holds 2001 points (n = 1000) and Z = 1500 / 4.
  const int count = 1500;
  const double centre = 0.4123;
  std::vector<double> t, y;
  for (int i = 0; i < count; ++i) {
    t.push_back(0.30 + 0.2 * i / (count - 1));
    const double u = (t.back() - centre) / 0.03;
    y.push_back(0.4 + 0.7 * std::exp(-u * u) + 0.01 * std::sin(7.3 * i));  // a little "noise"
  }
  const PaddedWindow c(t, y);
  const TimingResult r = Time(c);
  const KweeGrid grid = Resampled(c);
  ASSERT_EQ(grid.n, 1000);
  EXPECT_EQ(grid.time[2000], t.back());
  EXPECT_LT(std::fabs(r.time - centre), 0.0002);
  ASSERT_FALSE(r.fellBack);
  // The error from the same grid and sums with Z = 1500 / 4.
  const KweeWalk walk = WalkToSymmetry(grid, FaintestGridPoint(grid));
  const double t1 = grid.time[walk.c - 1], t2 = grid.time[walk.c], t3 = grid.time[walk.c + 1];
  const double a = (t2 - t3) * walk.s1 + (t3 - t1) * walk.s2 + (t1 - t2) * walk.s3;
  const double b =
      (t3 * t3 - t2 * t2) * walk.s1 + (t1 * t1 - t3 * t3) * walk.s2 + (t2 * t2 - t1 * t1) * walk.s3;
  const double cc =
      (t2 - t3) * t2 * t3 * walk.s1 + (t3 - t1) * t1 * t3 * walk.s2 + (t1 - t2) * t1 * t2 * walk.s3;
  const double expected =
      std::sqrt(std::fabs(4 * a * cc - b * b) / (4 * a * a * (count / 4.0 - 1)));
  EXPECT_EQ(r.error, expected);
  EXPECT_GT(r.error, 0.0);
}

TEST(KweeVanWoerdenTime, GivesTheBitsOfAStraightReading) {
  // Generator windows, sorted and with a few neighbouring rows swapped (first and last kept,
  // so that the straight reading's scans stay in the window). Every result equals the straight
  // reading with a 2n-move walk, and, where that reading's 8-move walk brackets, equals it too.
  int compared = 0;
  int comparedWithEightMoves = 0;
  for (const int count : {5, 8, 12, 20, 35, 60, 100, 160, 300}) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      for (const bool swapped : {false, true}) {
        testsupport::SyntheticWindow w =
            testsupport::MakeMinimumWindow(count, seed % 2 ? 0.004 : 0.03, seed);
        if (swapped) {
          std::mt19937 random(seed);
          for (int r = w.first + 1; r + 2 < w.last; r += 3) {
            if (random() % 2) std::swap(w.time[r], w.time[r + 1]);
          }
        }
        const std::span<const double> time = w.timeRows();
        const std::span<const double> mag = w.magRows();
        const TimingResult ours = KweeVanWoerdenTime(time, mag);
        const int n = KweeGridHalfCount(count);
        const auto mended = StraightKwee(time, mag, std::max(2 * n, 8) - 1);
        if (mended) {
          ++compared;
          EXPECT_EQ(Bits(ours.time), Bits(mended->time)) << count << " " << seed;
          EXPECT_EQ(Bits(ours.error), Bits(mended->error)) << count << " " << seed;
          // The straight reading ends without a bracket only at the move limit.
          EXPECT_EQ(ours.summary.walkLimitReached, !mended->bracketed) << count << " " << seed;
        }
        const auto eight = StraightKwee(time, mag, 7);
        if (eight && eight->bracketed) {
          ++comparedWithEightMoves;
          EXPECT_EQ(Bits(ours.time), Bits(eight->time)) << count << " " << seed;
          EXPECT_EQ(Bits(ours.error), Bits(eight->error)) << count << " " << seed;
        }
      }
    }
  }
  EXPECT_GT(compared, 150);
  EXPECT_GT(comparedWithEightMoves, 50);
}

TEST(KweeVanWoerdenTime, GridPointsOnObservationsTakeTheirMagnitudesAsTheyStand) {
  // N = 11 (n = 10, h = (last - first) / 20) with observations placed exactly on the even grid
  // times: those grid points carry the observations' magnitudes bit for bit, and the whole
  // result equals the straight reading.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> uniform(0.3, 1.3);
  for (int trial = 0; trial < 20; ++trial) {
    const double first = 0.3137 + 0.01 * trial, last = first + 0.2081;
    const double h = (last - first) / 20;
    std::vector<double> t, y;
    for (int j = 0; j <= 10; ++j) {
      t.push_back(j == 0 ? first : j == 10 ? last : first + h * (2 * j));
      y.push_back(uniform(random));
    }
    const PaddedWindow c(t, y);
    const TimingResult r = Time(c);
    const KweeGrid grid = Resampled(c);
    for (int j = 0; j <= 10; ++j) ASSERT_EQ(Bits(grid.mag[2 * j]), Bits(y[j])) << trial << " " << j;
    const auto straight = StraightKwee(c.time(), c.mag(), 19);
    if (!straight) continue;
    EXPECT_EQ(Bits(r.time), Bits(straight->time)) << trial;
    EXPECT_EQ(Bits(r.error), Bits(straight->error)) << trial;
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

TEST(KweeVanWoerdenTime, RecoversTheMinimaOfNoisyGeneratedWindows) {
  std::vector<double> misses;
  for (const int count : {30, 80, 200, 600}) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      const auto w = testsupport::MakeMinimumWindow(count, 0.01, 1000 + seed);
      const TimingResult r = KweeVanWoerdenTime(w.timeRows(), w.magRows());
      misses.push_back(std::fabs(r.time - w.trueMinimum) * SecondsPerDay);
    }
  }
  const double median = Median(misses);
  std::printf("Kwee-van Woerden: median |T - true| = %.1f s over %zu generated windows\n", median,
              misses.size());
  EXPECT_LT(median, 120.0);
}

}  // namespace
}  // namespace kelvara
