#include "core/ephemeris_windows.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "format/number_from_text.h"
#include "methods/bootstrap_replicates.h"

namespace kelvara {
namespace {

// Enough bins that an eclipse of a few hundredths of the period spans dozens of them, with some
// eight rows in each.
int BinCount(int rows) {
  return std::clamp(rows / 8, 100, 4000);
}

FoldedCurve Fold(const ObservationTable& obs) {
  FoldedCurve folded;
  const int bins = BinCount(obs.rowCount);
  // The rows' magnitudes gathered bin by bin (a counting sort), then each bin's median.
  std::vector<int> binOf(static_cast<std::size_t>(obs.rowCount) + 1);
  std::vector<std::size_t> start(static_cast<std::size_t>(bins) + 1, 0);
  for (int r = 1; r <= obs.rowCount; ++r) {
    const double phase = obs.phase[r] - std::floor(obs.phase[r]);
    const int b = std::clamp(static_cast<int>(phase * bins), 0, bins - 1);
    binOf[static_cast<std::size_t>(r)] = std::isfinite(obs.vMinusC[r]) ? b : -1;
    if (binOf[static_cast<std::size_t>(r)] >= 0) ++start[static_cast<std::size_t>(b) + 1];
  }
  for (int b = 0; b < bins; ++b) {
    start[static_cast<std::size_t>(b) + 1] += start[static_cast<std::size_t>(b)];
  }
  std::vector<double> grouped(start.back());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (int r = 1; r <= obs.rowCount; ++r) {
    const int b = binOf[static_cast<std::size_t>(r)];
    if (b >= 0) grouped[next[static_cast<std::size_t>(b)]++] = obs.vMinusC[r];
  }
  folded.phase.resize(static_cast<std::size_t>(bins));
  folded.mag.resize(static_cast<std::size_t>(bins));
  folded.rows.resize(static_cast<std::size_t>(bins));
  std::vector<double> filled;
  for (int b = 0; b < bins; ++b) {
    const std::size_t i = static_cast<std::size_t>(b);
    folded.phase[i] = (b + 0.5) / bins;
    const auto first = grouped.begin() + static_cast<std::ptrdiff_t>(start[i]);
    const auto last = grouped.begin() + static_cast<std::ptrdiff_t>(start[i + 1]);
    folded.rows[i] = static_cast<int>(last - first);
    if (first == last) {
      folded.mag[i] = std::nan("");
      continue;
    }
    std::vector<double> values(first, last);
    folded.mag[i] = MiddleValue(values);
    filled.push_back(folded.mag[i]);
  }
  if (filled.empty()) return folded;
  // Two measures of how much the bins scatter, both from differences of neighbouring filled bins
  // (robust: medians of their sizes). A step holds two bins' noise and the curve's own change from
  // bin to bin, which an eclipse's steep branches raise where few bins are filled (a night or two
  // folded); a second difference (m1 - 2 m2 + m3, six bins' variances) is blind to a straight
  // stretch of the curve and measures the bins' noise alone.
  std::vector<double> steps, bends;
  double before = std::nan("");
  double previous = std::nan("");
  for (double m : folded.mag) {
    if (std::isnan(m)) continue;
    if (!std::isnan(previous)) steps.push_back(std::fabs(m - previous));
    if (!std::isnan(before)) bends.push_back(std::fabs(before - 2.0 * previous + m));
    before = previous;
    previous = m;
  }
  folded.level = MiddleValue(filled);
  folded.binStep = steps.empty() ? 0.0 : NormalMadScale * MiddleValue(steps) / std::sqrt(2.0);
  folded.binNoise =
      bends.empty() ? folded.binStep : NormalMadScale * MiddleValue(bends) / std::sqrt(6.0);
  return folded;
}

// Bin b's magnitude, b taken round the circle of phase.
double BinMag(const FoldedCurve& folded, int b) {
  const int bins = static_cast<int>(folded.mag.size());
  return folded.mag[static_cast<std::size_t>(((b % bins) + bins) % bins)];
}

// How far from bin `centre` (in bins) the folded curve first comes back to within `threshold` of
// `level` on the side `side` (-1 or +1), searching no further than `room` bins: `room` when it
// does not, also where the observations end on that side before it does (a night that begins or
// ends inside the eclipse: how far the eclipse reaches there is not known).
int EdgeDistance(const FoldedCurve& folded, int centre, int side, double level, double threshold,
                 int room) {
  for (int k = 1; k <= room; ++k) {
    const double m = BinMag(folded, centre + side * k);
    if (!std::isnan(m) && m <= level + threshold) return k;
  }
  return room;
}

// The out-of-eclipse level beside the eclipse: the median of the filled bins from `inner` to
// `outer` bins away from `centre`, on each side, and of the two sides the brighter (a star's
// spots or its ellipsoidal shape tilt the level from one eclipse to the other, a little; a side
// whose bins still lie within the eclipse, where the observations begin or end inside it, is
// fainter by much more).
double LevelBeside(const FoldedCurve& folded, int centre, int inner, int outer, double otherwise) {
  double level = otherwise;
  bool found = false;
  for (int side : {-1, 1}) {
    std::vector<double> values;
    for (int k = inner; k <= outer; ++k) {
      const double m = BinMag(folded, centre + side * k);
      if (!std::isnan(m)) values.push_back(m);
    }
    if (values.empty()) continue;
    const double sideLevel = MiddleValue(values);
    if (!found || sideLevel < level) level = sideLevel;
    found = true;
  }
  return level;
}

// The longest run of empty bins that is no gap in the observations: with a period of nearly a
// whole number of cadences the folded rows of a sector fall on a comb of phases a cadence apart,
// and bins finer than a cadence stay empty between the teeth. Such a curve has many short runs
// of empty bins, their typical length (the median) that of the comb's gaps; a night or two
// folded has a few long ones, the phases never observed, and no run is the comb's (0).
int CombGap(const FoldedCurve& folded) {
  std::vector<int> runs;
  int run = 0;
  for (double m : folded.mag) {
    if (std::isnan(m)) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (run > 0) runs.push_back(run);
  constexpr std::size_t CombRuns = 10;
  if (runs.size() < CombRuns) return 0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

// Whether the folded curve holds light beyond the eclipse's edge `edge` bins from `centre` on the
// side `side`: every bin a window's flank reaches there filled, or empty only as the comb of a
// cadence leaves bins empty (`combGap`). Where the observations begin or end within that reach (a
// night that starts in the eclipse's wing), the rows beside the edge may still be in eclipse. An
// eclipse that fills its room has no flanks to see.
bool FlankSeen(const FoldedCurve& folded, int centre, int side, int edge, int room, int combGap) {
  const int flank = std::max(2, static_cast<int>(std::ceil(FlankFraction * edge)));
  const int reach = std::min(room, edge + flank);
  if (reach <= edge) return false;
  const int bins = static_cast<int>(folded.mag.size());
  int run = 0;  // empty bins in a row, counted outwards, and on past the reach while empty
  for (int k = edge + 1; k <= reach || (run > 0 && k - edge <= bins); ++k) {
    if (!std::isnan(BinMag(folded, centre + side * k))) {
      if (k > reach) break;
      run = 0;
      continue;
    }
    if (++run > combGap) return false;
  }
  return true;
}

// The eclipse about `phase` in the folded curve, reaching no further than `roomPhase` from it.
EclipseExtent MeasureEclipse(const FoldedCurve& folded, double phase, double roomPhase,
                             double period) {
  EclipseExtent eclipse;
  eclipse.phase = phase;
  eclipse.measured = true;
  const int bins = static_cast<int>(folded.mag.size());
  if (bins == 0) return eclipse;
  const int centre = static_cast<int>(std::floor(phase * bins));
  const int room = std::max(1, static_cast<int>(std::floor(roomPhase * bins)));
  // The eclipse's bottom: the faintest bin within a few bins of the predicted minimum (an
  // ephemeris a little off, a bottom between two bins).
  double bottom = std::nan("");
  const int near = std::max(2, bins / 500);
  for (int k = -near; k <= near; ++k) {
    const double m = BinMag(folded, centre + k);
    if (!std::isnan(m) && (std::isnan(bottom) || m > bottom)) bottom = m;
  }
  if (std::isnan(bottom)) return eclipse;
  // The edges against the curve's overall level, then once more against the level beside them.
  double level = folded.level;
  int edge = room;
  for (int pass = 0; pass < 2; ++pass) {
    const double depth = bottom - level;
    if (!(depth > 0.0)) return eclipse;
    const double threshold = std::max(EdgeDepthFraction * depth, 3.0 * folded.binStep);
    edge = std::max(EdgeDistance(folded, centre, -1, level, threshold, room),
                    EdgeDistance(folded, centre, +1, level, threshold, room));
    if (pass == 0) {
      level = LevelBeside(folded, centre, edge, std::min(room, 2 * edge + near), level);
    }
  }
  const double depth = bottom - level;
  eclipse.found = depth > MinEclipseDepthNoise * folded.binNoise && depth > 0.0;
  eclipse.halfDuration = static_cast<double>(edge) / bins * period;
  const int combGap = CombGap(folded);
  eclipse.flanksSeen = FlankSeen(folded, centre, -1, edge, room, combGap) &&
                       FlankSeen(folded, centre, +1, edge, room, combGap);
  return eclipse;
}

// The window half-width about an eclipse of `halfDuration`: its flanks added, within `room`.
double WindowHalfWidth(double halfDuration, double cadence, double room) {
  const double flank = std::max(FlankFraction * halfDuration, MinFlankCadences * cadence);
  return std::min(halfDuration + flank, room);
}

double PhaseOf(double x) {
  return x - std::floor(x);
}

// One window found about a predicted minimum.
struct FoundWindow {
  int first = 0, last = 0;
  double predicted = 0.0, cycle = 0.0;
  bool partial = false;
};

// The rows of the table between two times: the first at or after `from`, the last at or before
// `to` (first > last when none).
struct RowRange {
  int first = 1, last = 0;
};
RowRange RowsBetween(std::span<const double> hjd, double from, double to) {
  const auto begin = hjd.begin() + 1;
  RowRange range;
  range.first = static_cast<int>(std::lower_bound(begin, hjd.end(), from) - hjd.begin());
  range.last = static_cast<int>(std::upper_bound(begin, hjd.end(), to) - hjd.begin()) - 1;
  return range;
}

// Whether the rows of the window leave part of the eclipse about `predicted` bare: no row at or
// before its first contact, none at or after its last, or a step between two rows within it of
// more than a tenth of its duration and 1.5 cadences.
bool PartlyBare(std::span<const double> hjd, const RowRange& window, double predicted,
                double halfDuration, double cadence) {
  const double start = predicted - halfDuration;
  const double end = predicted + halfDuration;
  if (window.first > window.last || hjd[static_cast<std::size_t>(window.first)] > start ||
      hjd[static_cast<std::size_t>(window.last)] < end) {
    return true;
  }
  // (A row missing here and there, as a K2 thruster firing takes one, is no gap.)
  const double gap = std::max(halfDuration / 5.0, 2.5 * cadence);
  for (int r = window.first; r < window.last; ++r) {
    const double t = hjd[static_cast<std::size_t>(r)];
    const double next = hjd[static_cast<std::size_t>(r) + 1];
    if (next < start) continue;
    if (t > end) break;
    if (next - t > gap) return true;
  }
  return false;
}

std::vector<FoundWindow> WindowsAbout(const ProgramState& state, const Ephemeris& ephemeris,
                                      const EclipseExtent& eclipse, double cadence, int limit) {
  std::vector<FoundWindow> found;
  const ObservationTable& obs = state.observations;
  if (!eclipse.found || obs.rowCount < 1) return found;
  const std::span<const double> hjd = obs.hjd.span();
  const double epoch = ReducedJulianDate(ephemeris.epoch);
  const double period = ephemeris.period;
  const double w = eclipse.windowHalfWidth;
  const double firstCycle = std::floor((obs.hjd[1] - w - epoch) / period - eclipse.phase);
  const double lastCycle = std::ceil((obs.hjd[obs.rowCount] + w - epoch) / period - eclipse.phase);
  for (double e = firstCycle; e <= lastCycle && static_cast<int>(found.size()) < limit; ++e) {
    const double cycle = e + eclipse.phase;
    const double predicted = epoch + cycle * period;
    const RowRange window = RowsBetween(hjd, predicted - w, predicted + w);
    const RowRange inside =
        RowsBetween(hjd, predicted - eclipse.halfDuration, predicted + eclipse.halfDuration);
    if (inside.last - inside.first + 1 < MinEclipseRows) continue;
    found.push_back({window.first, window.last, predicted, cycle,
                     PartlyBare(hjd, window, predicted, eclipse.halfDuration, cadence)});
  }
  return found;
}

// The ephemeris the windows are made about: the choice's, else the state's; none when neither is a
// valid one.
std::optional<Ephemeris> WindowsEphemeris(const ProgramState& state, const WindowChoice& choice) {
  const std::optional<Ephemeris>& ephemeris = choice.ephemeris ? choice.ephemeris : state.ephemeris;
  if (!ephemeris || !ephemeris->IsValid()) return std::nullopt;
  return ephemeris;
}

}  // namespace

std::optional<EclipseDuration> EclipseDurationFromText(std::string_view text) {
  EclipseDuration duration;
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
    duration.hours = true;
    text.remove_suffix(1);
  }
  const std::optional<double> value = WholeNumber(text);
  if (!value || !std::isfinite(*value) || !(*value > 0.0)) return std::nullopt;
  if (!duration.hours && !(*value < 0.5)) return std::nullopt;
  duration.value = *value;
  return duration;
}

std::optional<std::array<EclipseDuration, 2>> EclipseDurationsFromText(std::string_view text) {
  const std::size_t comma = text.find(',');
  const std::optional<EclipseDuration> primary = EclipseDurationFromText(text.substr(0, comma));
  const std::optional<EclipseDuration> secondary =
      comma == std::string_view::npos ? primary : EclipseDurationFromText(text.substr(comma + 1));
  if (!primary || !secondary) return std::nullopt;
  return std::array<EclipseDuration, 2>{*primary, *secondary};
}

double MedianRowStep(const ObservationTable& obs) {
  std::vector<double> steps;
  steps.reserve(static_cast<std::size_t>(std::max(obs.rowCount - 1, 0)));
  for (int r = 2; r <= obs.rowCount; ++r) {
    const double step = obs.hjd[r] - obs.hjd[r - 1];
    if (step > 0.0) steps.push_back(step);
  }
  return steps.empty() ? 0.0 : MiddleValue(steps);
}

FoundEclipses FindEclipses(const ProgramState& state, const WindowChoice& choice) {
  FoundEclipses result;
  const std::optional<Ephemeris> ephemeris = WindowsEphemeris(state, choice);
  if (!ephemeris || state.observations.rowCount < 2) return result;
  const double period = ephemeris->period;
  result.cadence = MedianRowStep(state.observations);
  result.folded = Fold(state.observations);
  const double secondary = PhaseOf(choice.secondaryPhase);
  const double phases[TimedEventTypeCount + 1] = {0.0, 0.0, secondary};
  // Half the way to the other eclipse, on its nearer side.
  const double room = std::min(secondary, 1.0 - secondary) / 2.0;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    EclipseExtent& eclipse = result.eclipses[static_cast<std::size_t>(e)];
    if (const auto& given = choice.duration[static_cast<std::size_t>(e)]) {
      eclipse.found = given->value > 0.0;
      eclipse.phase = phases[e];
      eclipse.halfDuration = given->value / 2.0 * (given->hours ? 1.0 / 24.0 : period);
    } else {
      eclipse = MeasureEclipse(result.folded, phases[e], room, period);
    }
    eclipse.halfDuration = std::min(eclipse.halfDuration, room * period);
    eclipse.windowHalfWidth = WindowHalfWidth(eclipse.halfDuration, result.cadence, room * period);
  }
  return result;
}

void FindEphemerisWindows(ProgramState& state, const WindowChoice& choice) {
  EventWindowTable& windows = state.windows;
  for (int e = 1; e <= EventTypeCount; ++e) {
    windows.windowCount[e] = 0;
    windows.windowOpen[e] = 0;
    state.eclipses[e] = EclipseExtent{};
  }
  const FoundEclipses found = FindEclipses(state, choice);
  const std::optional<Ephemeris> ephemeris = WindowsEphemeris(state, choice);
  if (!ephemeris) return;
  const double period = ephemeris->period;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    const EclipseExtent& eclipse = found.eclipses[static_cast<std::size_t>(e)];
    state.eclipses[e] = eclipse;
    const std::vector<FoundWindow> list =
        WindowsAbout(state, *ephemeris, eclipse, found.cadence, WindowLimit(state));
    ReserveEventWindows(state, e, static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      windows.firstRow[e][n] = list[i].first;
      windows.lastRow[e][n] = list[i].last;
      windows.predictedTime[e][n] = list[i].predicted;
      windows.cycle[e][n] = list[i].cycle;
      windows.partial[e][n] = list[i].partial ? 1 : 0;
    }
    windows.windowCount[e] = static_cast<int>(list.size());
    if (eclipse.found) {
      const double half = eclipse.windowHalfWidth / period;
      state.phaseWindows[e] = {PhaseOf(eclipse.phase - half), PhaseOf(eclipse.phase + half)};
    }
  }
}

}  // namespace kelvara
