// One event window as the timing methods take it, and the small steps that the three methods
// share on it.
//
// A method is handed a window as two spans of equal length, the times and the magnitudes of the
// window's rows and of nothing else: element i is the window's row i (from 0). A caller that holds
// whole columns indexed by row number, as the observation table does, cuts the window out of them
// with WindowSpan. A method reads nothing outside the spans.
//
// The steps below are the arithmetic the methods have in common; each method keeps its own rules
// for the edge cases (what a scan that finds nothing stands for, what an interpolation between
// two equal times gives).
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace kelvara {

// Rows first..last (inclusive) of a column indexed by row number (element 0 unused); empty when
// first..last is not a range of rows the column holds.
std::span<const double> WindowSpan(std::span<const double> column, int first, int last);

namespace window {

// Element i of the window's values.
inline double At(std::span<const double> values, int i) {
  return values[static_cast<std::size_t>(i)];
}

// True when the times never decrease (false as soon as a NaN is met). Then the bracketing rows
// of successive grid points can be found by one index moving forward instead of a fresh scan for
// every grid point; both give the same rows.
bool TimesAscend(std::span<const double> time);

// The value at t on the straight line through (t0, y0) and (t1, y1):
// y0 + (y1 - y0) (t - t0) / (t1 - t0), in that order of operations.
inline double InterpolateLinear(double t0, double y0, double t1, double y1, double t) {
  return y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

// The start of every faintest-point scan: below any real magnitude.
inline constexpr double NoMagnitude = -99.0;

// The earliest index with the largest value, scanning with a running maximum that starts at
// NoMagnitude and is replaced only by a strictly greater value: none when no value exceeds -99
// (a NaN never does).
std::optional<int> FaintestIndex(std::span<const double> values);

}  // namespace window
}  // namespace kelvara
