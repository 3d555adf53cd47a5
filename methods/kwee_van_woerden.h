// Time of minimum by the method of Kwee and van Woerden (1956, Bull. Astron. Inst. Netherlands
// 12, 327): the light curve of the window is put on an even time grid, the symmetry about trial
// grid points is measured by sums of squared differences of mirrored grid points, and a parabola
// through the three sums about the most symmetric point gives the time and its standard error.
//
// Magnitudes are V-C: larger is fainter, so the minimum of light is the largest magnitude.
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxKweeGridIndex = 2000;  // the work grid holds indexes 0..2000

// The work grid, kept for the life of the program and overwritten by every call. One grid per
// thread, so that the bootstrap can time windows on several threads at once. (This working
// storage is constinit throughout: zero at the start of every thread, with no initialisation
// call on each access from another file.)
extern constinit thread_local double GridTime[MaxKweeGridIndex + 1];
extern constinit thread_local double GridMag[MaxKweeGridIndex + 1];

// n for a window of `count` observations: 0.9 count rounded half to even, so the grid has
// 2n + 1 points (indexes 0..2n). Windows of more than 1111 observations use n = 1000, the
// grid's capacity.
int KweeGridHalfCount(int count);

// Fills GridTime/GridMag at 0..2n for the rows first..last of the columns by linear
// interpolation. The columns are indexed by row number (element 0 unused). Does nothing when
// first..last is not a range of rows inside both columns.
void ResampleWindow(std::span<const double> time, std::span<const double> mag, int first, int last);

TimingResult KweeVanWoerdenTime(std::span<const double> time, std::span<const double> mag,
                                int first, int last);

// The steps below work on the current grid; they are exposed for tests.

// The pair limit K for a point at distance m from the nearer grid end: 0.9 m rounded half to
// even.
int KweePairLimit(int m);

// S(j): the sum over odd offsets i <= pairLimit of (GridMag[j - i] - GridMag[j + i])^2. The
// caller keeps j - pairLimit and j + pairLimit inside the grid.
double ReflectionSum(int j, int pairLimit);

// The earliest grid point among 0..2n with the largest magnitude (0 if none exceeds -99).
int FaintestGridPoint(int n);

struct KweeWalk {
  int c = 0;      // the grid point where the walk ended
  int moves = 0;  // moves counted (a pass in which both neighbours are smaller counts two)
  double s1 = 0.0, s2 = 0.0, s3 = 0.0;  // the sums about c - 1, c and c + 1 of the last pass
  bool bracketed = false;               // ended at a strict bracket S1 > S2 < S3
  bool noRoom = false;  // reached a point at or next to a grid end, where no pair fits
};

// Walks from `start` along the grid 0..2n towards the most symmetric grid point.
KweeWalk WalkToSymmetry(int n, int start);

}  // namespace kelvara
