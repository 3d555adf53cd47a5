// Time of minimum by the method of sliding integrations: the integral of the light curve over an
// interval is compared with the integral over the interval of the same width that follows it;
// their difference crosses zero where the curve is symmetric about the common boundary. The
// curve is first put on an even time grid; a straight line fitted to the differences about the
// smallest one gives the zero crossing, and the scatter about the line the error figure
// (magnitude times day).
//
// The work grid (1001 times and magnitudes), the differences and, for a long window, its thinned
// rows are arrays of each call's own, left uninitialised until filled: they cost nothing to set
// up, no state outlives a call, and calls on several threads at once share nothing.
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

// Times the window whose rows' times and V-C magnitudes are `time` and `mag` (equal length; see
// methods/observation_window.h). Returns the time of minimum on the scale of `time` and the
// error figure, the root mean square scatter of the fitted differences about their line
// (magnitude times day, not divided by the slope).
//
// A window of more than 1000 rows is first thinned evenly to 1000 rows that keep its first and
// its last row, so that the grid (which holds windows of up to 998 rows whole) still spans the
// whole window; windows of 999 and 1000 rows keep the widest interval that fits the grid. Where
// the differences or the line have no outcome the result is the method's fallback: the most
// meaningful time at hand, error 0.
//
// `runningSums` (the bootstrap's replicates of an imported light curve's dense windows): the
// differences from running sums of the grid's trapezoids, D[j] = 2 P[j + w] - P[j] - P[j + 2w]
// with P[m] the integral from the grid's start to its point m, in place of summing the 2w
// trapezoids of every trial position anew: the same differences to rounding (some 1e-16 of the
// window's integral), in w steps instead of 2 w^2 (a 20-s window's 580 rows: 190 against 72000).
TimingResult SlidingIntegrationsTime(std::span<const double> time, std::span<const double> mag,
                                     bool runningSums = false);

}  // namespace kelvara
