#include "core/timed_rows.h"

#include <algorithm>
#include <cmath>

#include "methods/observation_window.h"

namespace kelvara {
namespace {

// The baseline of the last run's choice for event (e, n), taken out of the rows' magnitudes:
// only about a minimum the ephemeris predicts, whose half-duration is known.
void TakeOutBaseline(const ProgramState& state, int e, int n, TimedRows& timed) {
  const WindowChoice& choice = state.lastWindowChoice;
  if (choice.baseline == BaselineModel::None || choice.source != WindowSource::Ephemeris) return;
  if (e < 1 || e > TimedEventTypeCount || !state.eclipses[e].found) return;
  const double predicted = state.windows.predictedTime[e][n];
  timed.baselineCentre = predicted - timed.baseDay;
  // A flank the folded curve never showed out of eclipse cannot hold a baseline.
  if (!state.eclipses[e].flanksSeen) {
    timed.baseline.shortFlanks = true;
    return;
  }
  timed.baselineRequest = {choice.baseline, timed.baselineCentre, state.eclipses[e].halfDuration};
  timed.baseline = FitLocalBaseline(timed.time, timed.mag, timed.baselineCentre,
                                    state.eclipses[e].halfDuration, choice.baseline);
  if (timed.baseline.degree == 0) return;
  SubtractBaseline(timed.baseline, timed.time, timed.baselineCentre, timed.ownMag);
}

// The median exposure of the rows (they share one within a sector; a window across two
// sectors of different cadences takes the middle one), and the shape the last run held for
// the EventType.
void SetWhatTheModelNeeds(const ProgramState& state, int e, std::span<const int> rows,
                          TimedRows& timed) {
  std::vector<double> exposures;
  exposures.reserve(rows.size());
  for (int r : rows) exposures.push_back(state.observations.exposure[r]);
  if (!exposures.empty()) {
    const auto middle = exposures.begin() + static_cast<std::ptrdiff_t>(exposures.size() / 2);
    std::nth_element(exposures.begin(), middle, exposures.end());
    timed.exposure = std::isfinite(*middle) && *middle > 0.0 ? *middle : 0.0;
  }
  if (e >= 1 && e <= TimedEventTypeCount && state.heldProfileShape[e]) {
    timed.heldShape = &*state.heldProfileShape[e];
  }
}

}  // namespace

double NightBaseDay(const ObservationTable& observations, int row) {
  // nightTime = hjd - base exactly up to the rounding of one subtraction, so the nearest whole
  // number recovers the base day, also for a row after the night passed an integer hjd.
  return std::nearbyint(observations.hjd[row] - observations.nightTime[row]);
}

double ScaleBaseDay(const ProgramState& state, int row) {
  if (!IsLightCurve(state)) return NightBaseDay(state.observations, row);
  return std::trunc(state.observations.hjd[row]);
}

void MakeTimedRows(const ProgramState& state, int e, int n, std::span<const int> rows,
                   TimedRows& timed) {
  const ObservationTable& obs = state.observations;
  timed = TimedRows{};
  timed.baseDay = ScaleBaseDay(state, rows.front());
  timed.ownTime.reserve(rows.size());
  timed.ownMag.reserve(rows.size());
  for (int r : rows) {
    // A data file's rows keep their nightTime as the reader made it.
    timed.ownTime.push_back(IsLightCurve(state) ? ScaleTime(state, r, timed.baseDay)
                                                : obs.nightTime[r]);
    timed.ownMag.push_back(obs.vMinusC[r]);
  }
  timed.time = timed.ownTime;
  timed.mag = timed.ownMag;
  SetWhatTheModelNeeds(state, e, rows, timed);
  if (IsLightCurve(state)) TakeOutBaseline(state, e, n, timed);
}

void MakeTimedRows(const ProgramState& state, int e, int n, int first, int last, TimedRows& timed) {
  if (!IsLightCurve(state)) {
    // The table's own columns, as the run has always handed them over.
    timed = TimedRows{};
    timed.baseDay = NightBaseDay(state.observations, first);
    timed.time = WindowSpan(state.observations.nightTime.span(), first, last);
    timed.mag = WindowSpan(state.observations.vMinusC.span(), first, last);
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(last - first + 1));
    for (int r = first; r <= last; ++r) rows.push_back(r);
    SetWhatTheModelNeeds(state, e, rows, timed);
    return;
  }
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(last - first + 1));
  for (int r = first; r <= last; ++r) rows.push_back(r);
  MakeTimedRows(state, e, n, rows, timed);
}

void StoreBaseline(const TimedRows& timed, EventDetails& details) {
  details.baselineDegree = timed.baseline.degree;
  details.baseline = timed.baseline.coefficients;
  details.baselineOrigin = timed.baseDay + timed.baselineCentre;
  details.baselineShortFlanks = timed.baseline.shortFlanks;
}

}  // namespace kelvara
