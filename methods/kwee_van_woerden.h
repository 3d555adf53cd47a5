// Time of minimum by the method of Kwee and van Woerden (1956, Bull. Astron. Inst. Netherlands
// 12, 327): the light curve of the window is put on an even time grid, the symmetry about trial
// grid points is measured by sums of squared differences of mirrored grid points, and a parabola
// through the three sums about the most symmetric point gives the time and its standard error.
//
// Magnitudes are V-C: larger is fainter, so the minimum of light is the largest magnitude.
//
// The work grid (2001 times and magnitudes) is an array of each call's own, left uninitialised
// until the resampling fills the part the window uses: it costs nothing to set up, no state
// outlives a call, and calls on several threads at once share nothing.
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

// Times the window whose rows' times and V-C magnitudes are `time` and `mag` (equal length; see
// methods/observation_window.h). Returns the time of minimum on the scale of `time` and its
// standard error in days (0 where it cannot be formed); the summary holds the walk's moves and
// whether the walk ended at its move limit.
//
// A window of more than 1111 rows is resampled on the grid's 2001 points. Where the walk or the
// parabola has no outcome (no room to mirror near a grid end, sums on a straight line, no time
// span) the result is the method's fallback: the most meaningful time at hand, error 0.
TimingResult KweeVanWoerdenTime(std::span<const double> time, std::span<const double> mag);

}  // namespace kelvara
