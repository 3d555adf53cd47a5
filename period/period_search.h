// The orbital period, the epoch of a primary minimum and the two eclipses of an eclipsing binary,
// found from its light curve alone.
//
// The method, in four stages:
// 1. A coarse search on the curve binned in time: the analysis-of-variance periodogram of the
//    phase-folded curve in phase bins (Schwarzenberg-Czerny 1989, MNRAS 241, 153), the bins
//    narrower than the shortest eclipse a binary of that period may have, on a frequency grid
//    whose step keeps such an eclipse within a third of its width over the baseline (the grid of
//    Ofir 2014, A&A 561, A138, with the eclipse's duty cycle in place of a transit's). The
//    statistic is standardised by its spread under noise, so that peaks found with different
//    numbers of bins compare.
// 2. The best peaks (of the power, and of the power over its neighbourhood's, which red noise
//    and night-to-night offsets do not lift) refined on a finer grid with the whole baseline's
//    resolution and twice the bins. Stretches of data between gaps longer than 30 days (seasons)
//    are searched each on its own and their statistics summed, so the coarse grid need only
//    resolve the longest stretch.
// 3. Twice or half the period: each eclipse of the fold is measured on its own (the folded dip's
//    shape dimming a fraction of the light about it, that light a local straight line: a star's
//    spots and a night's zero point multiply the whole light and leave the fraction as it is),
//    and the depths compared as statistics, their errors from the eclipses' own scatter: odd and
//    even cycles that differ mean a period twice as long, a dip half a cycle on that matches the
//    primary means one half as long, a distinct dip elsewhere is the secondary, a faint one
//    (beyond 2.5 errors half a cycle on, beyond 4 elsewhere) a secondary too faint to be sure of.
//    When every dip looks alike and nothing else shows, the period is twice their spacing (two
//    equal eclipses an orbit, as in most such binaries) and `ambiguous-half-period` says so;
//    marginal tests set it too. A period whose fold shows the primary again at every k/n of its
//    cycle is decided again from a period n times shorter, flagged where that lies below the
//    range searched. Of the peaks' periods the one whose eclipses explain most of the curve (the
//    summed squared signal-to-noise ratios of its eclipses' combined depths, each eclipse's error
//    at least a fiftieth of its depth, so that periods folding the same bright eclipses compare
//    by how many they fold) is kept.
// 4. Every eclipse covered by the data timed on all points against the folded shape of the other
//    eclipses of its kind (leave-one-out, so that an eclipse's own noise does not pull its time;
//    the others' axis of symmetry added back, so that their mean offset from the trial ephemeris
//    does not pass into it), the light about it a straight line, or with a cubic term where the
//    windows are wide and the fits show the light curving (the spots of close binaries), each
//    error scaled by the red-noise factor of the residuals binned on the eclipse's timescale
//    (Pont, Zucker and Queloz 2006, MNRAS 373, 231); the times fitted by weighted least squares
//    with a linear ephemeris (primaries and secondaries, the secondaries with their own phase),
//    whose errors are scaled up by the square root of the reduced chi-square where it exceeds 1.
//    The epoch is the primary whose time the fit knows best.
//
// The result is the same bits on any number of threads: each thread fills its own part of the
// periodogram and everything after it runs in one order.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "period/light_curve_spans.h"

namespace kelvara::period {

struct PeriodSearchOptions {
  double minPeriod = 0.2;  // days
  double maxPeriod = 30.0;
  int threads = 1;  // for the coarse search; the result does not depend on it
  // Whether the periodogram and the folded curve are kept in the result (for a dialog to draw).
  bool keepCurves = true;
  // Set (from another thread) to stop the search soon, with the outcome Cancelled; none: it runs
  // to its end.
  const std::atomic<bool>* cancel = nullptr;
};

enum class PeriodSearchOutcome {
  Found,
  TooFewPoints,    // fewer than 50 usable points
  ConstantData,    // no variation above the noise
  BadRange,        // the period range is empty, not positive, or longer than the data
  NothingFound,    // no periodic dip in the range
  TooFewEclipses,  // fewer than two eclipses could be timed
  Cancelled,       // stopped by the options' cancel flag
};

// "found", "too-few-points", "constant-data", "bad-range", "nothing-found", "too-few-eclipses",
// "cancelled".
const char* PeriodSearchOutcomeName(PeriodSearchOutcome outcome);

// Flags of a found period, a bit each.
enum class PeriodFlag : std::uint32_t {
  AmbiguousHalfPeriod = 1,  // P and P/2 (or 2P) cannot be told apart with confidence
  NoSecondary = 2,          // no secondary eclipse was seen; its values are the primary's
  FewEclipses = 4,          // fewer than four eclipses timed: the errors rest on little
  // The two eclipses' depths differ by less than 2.5 errors: the epoch may be the secondary's.
  AmbiguousPrimary = 8,
};

// "ambiguous-half-period", "no-secondary", "few-eclipses", "ambiguous-primary".
const char* PeriodFlagName(PeriodFlag flag);

struct PeriodogramCurve {
  std::vector<double> period;  // days, descending (ascending frequency)
  std::vector<double> power;   // the standardised analysis-of-variance statistic
};

struct FoldedCurve {
  // Every usable point's phase (0 at the primary minimum, in [-0.25, 0.75)) and brightness as
  // given, in time order.
  std::vector<double> phase;
  std::vector<double> brightness;
  // The mean curve in equal phase bins over [-0.25, 0.75) (NaN for an empty bin).
  std::vector<double> binPhase;
  std::vector<double> binBrightness;
};

struct PeriodSearchResult {
  PeriodSearchOutcome outcome = PeriodSearchOutcome::NothingFound;
  double period = 0.0;  // days
  double periodError = 0.0;
  double epoch = 0.0;  // a primary (the deeper) minimum, on the input's time scale
  double epochError = 0.0;
  double secondaryPhase = 0.5;
  // Depths in the input's units: relative flux (of the out-of-eclipse level) or magnitudes.
  double primaryDepth = 0.0;
  double secondaryDepth = 0.0;
  // Widths in phase: the span over which the folded eclipse lies more than a twentieth of its
  // depth below the level around it.
  double primaryWidth = 0.0;
  double secondaryWidth = 0.0;
  std::uint32_t flags = 0;  // PeriodFlag bits
  int primaryEclipses = 0;  // eclipses timed
  int secondaryEclipses = 0;
  std::string method;  // "aov-eclipse-times"
  PeriodogramCurve periodogram;
  FoldedCurve folded;

  bool has(PeriodFlag flag) const { return (flags & static_cast<std::uint32_t>(flag)) != 0; }
};

PeriodSearchResult FindPeriod(const LightCurveSpans& curve, const PeriodSearchOptions& options);

}  // namespace kelvara::period
