// Event windows about the minima an ephemeris predicts, for a light curve that covers many
// cycles (a TESS sector, a Kepler quarter): each predicted primary minimum, at epoch + period E,
// and each secondary, at epoch + period (E + secondary phase), gets a window centred on it.
//
// A window's half-width is the eclipse's half-duration (first to last contact) and its flanks:
// at least FlankFraction of the half-duration and MinFlankCadences rows on each side, out of
// eclipse, where the local baseline is fitted (core/local_baseline.h). The half-duration is the
// user's, or measured from the light curve folded on the ephemeris: binned in phase (the median of
// each bin), the out-of-eclipse level the median of the bins near the eclipse's edges (of its two
// sides the brighter), the edge where the folded curve has come back to within EdgeDepthFraction
// of the eclipse's depth (or three typical steps between bins) of that level; where the
// observations stop on one side before the curve comes back (a single night that begins inside the
// eclipse), the eclipse is taken to fill its room. A window never reaches past half the way to the
// other eclipse; an eclipse that fills that room (a contact binary's, whose light never stays
// level) has windows without flanks, and no baseline is taken out of them.
//
// A window holds every row within its half-width of the predicted minimum. One whose rows leave
// part of the eclipse bare (the observations begin or end inside it, or a gap of more than a
// tenth of its duration and 2.5 cadences lies in it) is kept and marked partial (the flag
// "partial"), as long as at least MinEclipseRows rows lie within the eclipse itself; a minimum
// that fell in a gap gives no window.
//
// Windows need rows in time order, as an import makes them. Their times depend only on the
// ephemeris and on the rows within the window: a sector loaded alone gives the windows of its
// eclipses the same rows, and so the same times, as the whole curve.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/program_state.h"

namespace kelvara {

// The flanks of a window: each at least this part of the eclipse's half-duration...
inline constexpr double FlankFraction = 0.5;
// ... and at least this many cadences (the median step between rows).
inline constexpr int MinFlankCadences = 5;
// The folded curve's edge of an eclipse: back within this part of the depth of the level.
inline constexpr double EdgeDepthFraction = 0.05;
// An eclipse is seen in the folded curve when it is deeper than this many times a bin's noise.
inline constexpr double MinEclipseDepthNoise = 5.0;
// A window needs at least this many rows within the eclipse.
inline constexpr int MinEclipseRows = 3;

// The light curve folded on the ephemeris, in bins of phase.
struct FoldedCurve {
  std::vector<double> phase;  // the bins' centres, 0 to 1
  std::vector<double> mag;    // the median magnitude of each bin's rows (NaN for an empty bin)
  std::vector<int> rows;      // the rows in each bin
  double level = 0.0;         // the median of the bins
  // The typical step from one filled bin to the next (the bins' noise and the curve's own change,
  // which the edges of an eclipse are judged against), and the bins' noise alone (from second
  // differences, which a straight stretch leaves at zero: whether an eclipse is seen at all).
  double binStep = 0.0;
  double binNoise = 0.0;
};

// The folded curve and the eclipses the windows are made about: [1] the primary, [2] the
// secondary (element 0 unused); each as given by `choice` or measured.
struct FoundEclipses {
  FoldedCurve folded;
  std::array<EclipseExtent, TimedEventTypeCount + 1> eclipses{};
  double cadence = 0.0;  // the median step between rows (days)
};

// An eclipse's duration as the user writes it (--eclipse-width, the window's eclipse-width box):
// a part of the period (0 < W < 0.5) or hours with an "h" suffix ("2.5h"); nothing for any other
// text.
std::optional<EclipseDuration> EclipseDurationFromText(std::string_view text);
// One duration for both minima, or "PRIMARY,SECONDARY": [0] the primary's, [1] the secondary's.
std::optional<std::array<EclipseDuration, 2>> EclipseDurationsFromText(std::string_view text);

// The median step between neighbouring rows (rows in time order): the light curve's cadence;
// 0 for fewer than two rows.
double MedianRowStep(const ObservationTable& observations);

// What the import dialog shows before a run: the state's light curve folded on its ephemeris
// and the eclipses found in it. Nothing found without an ephemeris or rows.
FoundEclipses FindEclipses(const ProgramState& state, const WindowChoice& choice);

// Rebuilds the event-window table with the windows about the predicted minima, keeps the
// eclipses in state.eclipses and the windows' phase ranges in state.phaseWindows (EventTypes 1
// and 2; the maxima get no windows).
void FindEphemerisWindows(ProgramState& state, const WindowChoice& choice);

}  // namespace kelvara
