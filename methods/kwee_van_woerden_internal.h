// The steps of the Kwee and van Woerden method (methods/kwee_van_woerden.h), for its tests and
// its fuzz target; callers time windows through KweeVanWoerdenTime alone.
#pragma once

#include <array>
#include <span>

namespace kelvara::detail {

inline constexpr int MaxKweeGridIndex = 2000;  // the work grid holds indexes 0..2000

// The window on an even time grid of 2n + 1 points, indexes 0..2n.
struct KweeGrid {
  int n = 0;
  // Only indexes 0..2n are written (by ResampleWindow) and read.
  std::array<double, MaxKweeGridIndex + 1> time;
  std::array<double, MaxKweeGridIndex + 1> mag;
};

// n for a window of `count` observations: 0.9 count rounded half to even, so the grid has
// 2n + 1 points (indexes 0..2n). Windows of more than 1111 observations use n = 1000, the
// grid's capacity.
int KweeGridHalfCount(int count);

// Puts the window (times and magnitudes of equal length, at least one row) on the grid by
// linear interpolation; sets grid.n. Leaves the grid with n = 0 for no window.
void ResampleWindow(std::span<const double> time, std::span<const double> mag, KweeGrid& grid);

// The pair limit K for a point at distance m from the nearer grid end: 0.9 m rounded half to
// even.
int KweePairLimit(int m);

// S(j): the sum over odd offsets i <= pairLimit of (mag[j - i] - mag[j + i])^2. The caller keeps
// j - pairLimit and j + pairLimit inside the grid.
double ReflectionSum(const KweeGrid& grid, int j, int pairLimit);

// The earliest grid point among 0..2n with the largest magnitude (0 if none exceeds -99).
int FaintestGridPoint(const KweeGrid& grid);

struct KweeWalk {
  int c = 0;      // the grid point where the walk ended
  int moves = 0;  // moves counted (a pass in which both neighbours are smaller counts two)
  double s1 = 0.0, s2 = 0.0, s3 = 0.0;  // the sums about c - 1, c and c + 1 of the last pass
  bool bracketed = false;               // ended at a strict bracket S1 > S2 < S3
  bool moveLimitReached = false;        // ended once the moves exceeded the limit, no bracket
  bool noRoom = false;  // reached a point at or next to a grid end, where no pair fits
};

// Walks from `start` along the grid towards the most symmetric grid point.
KweeWalk WalkToSymmetry(const KweeGrid& grid, int start);

}  // namespace kelvara::detail
