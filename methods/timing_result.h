// What every timing method hands back for one event window.
#pragma once

namespace kelvara {

// Why a method returned its fallback outcome instead of a time of its own steps.
enum class FallbackReason {
  None,               // the method's own steps gave the time
  NoRows,             // no window: no rows, or times and magnitudes of different lengths
  NoTimeSpan,         // the window's first and last times are equal
  TimeSpanOverflow,   // the window's time span leaves the double range
  NoRoomToMirror,     // Kwee: the walk reached a grid point at or next to a grid end
  NoVertex,           // Kwee: the three sums lie on a straight line, or their vertex overflows
  NoSmallDifference,  // sliding integrations: no integral difference below 99
  TooFewPositions,    // sliding integrations: fewer than two trial positions for the line
  NoZeroCrossing,     // sliding integrations: the fitted line is flat or its crossing overflows
  FitNotFinite,       // Fourier fit: the fit ended with a time or an error that is no number
};

// How a method's call ended, beyond its time and error.
struct TimingSummary {
  FallbackReason fallback = FallbackReason::None;
  // Kwee and van Woerden: the moves of the walk along the grid (a pass in which both
  // neighbours are smaller counts two), and whether the walk ended at its move limit without
  // a bracket, so that the parabola may lie far from the most symmetric point.
  int moves = 0;
  bool walkLimitReached = false;
  // Fourier fit: the iteration passes after the initialising step (at most 501).
  int passes = 0;
};

struct TimingResult {
  // Time of minimum on the scale of the time column given to the method (night-relative days).
  double time = 0.0;
  // Its error figure: days for Kwee and van Woerden and for the Fourier fit, magnitude times day
  // for sliding integrations. 0 where no error could be formed.
  double error = 0.0;
  // True when the method's own steps could not form a time and it returned its fallback outcome
  // (the most meaningful time it had, with error 0); summary.fallback says why. The results
  // file does not show this; the light-curve view marks such events for a look.
  bool fellBack = false;
  TimingSummary summary{};
};

// The fallback outcome `time` with error 0, for `reason`.
inline TimingResult FallbackResult(double time, FallbackReason reason) {
  TimingResult result;
  result.time = time;
  result.fellBack = true;
  result.summary.fallback = reason;
  return result;
}

}  // namespace kelvara
