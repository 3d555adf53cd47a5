// How much a long light curve's noise is correlated over the time of an eclipse's branch, measured
// where the curve has no eclipse: the stretches between the windows of an imported light curve,
// each cut into pieces the length of a window with a line fitted to each and taken out (as a
// window's local baseline is), their residuals averaged in bins of an eclipse branch's rows. The
// bins' scatter over that of white noise is the factor by which the bootstrap widens a window's
// replicate noise (the time-averaging "beta" of Pont, Zucker and Queloz 2006, MNRAS 373, 231,
// and Winn et al. 2008, ApJ 683, 1076; methods/bootstrap_replicates.h).
//
// Inside a window the model curve and the baseline take up much of the correlated noise, which
// moves the time all the same: the window's own residuals show too little of it. The stretches
// between eclipses hold the same noise, in thousands of rows.
#pragma once

#include "core/program_state.h"

namespace kelvara {

// Bins of residuals the factor needs; with fewer it is 1.
inline constexpr int MinCorrelationSampleBins = 20;

// The factor for the windows of EventType e of the last run's windows from the ephemeris, at
// least 1; 1 for a data file, for phase windows, or where too little of the curve lies between
// the eclipses.
double CurveCorrelationFactor(const ProgramState& state, int eventType);

}  // namespace kelvara
