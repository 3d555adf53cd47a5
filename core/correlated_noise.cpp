#include "core/correlated_noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ephemeris_windows.h"

namespace kelvara {
namespace {

// Whether row r lies outside every window's reach about the eclipses (phases of the state).
bool BetweenEclipses(const ProgramState& state, int r, double period) {
  const double phase = state.observations.phase[r] - std::floor(state.observations.phase[r]);
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    const EclipseExtent& eclipse = state.eclipses[e];
    if (!eclipse.found) continue;
    double distance = std::fabs(phase - eclipse.phase);
    distance = std::min(distance, 1.0 - distance);
    if (distance * period <= eclipse.windowHalfWidth) return false;
  }
  return true;
}

// The residuals, about a line fitted to the rows of `rows` further than `half` from `centre` (a
// window's flanks), of the rows within `half` of it (where its eclipse would lie).
void AddInnerResiduals(const ObservationTable& obs, int first, int last, double centre, double half,
                       std::vector<double>& residuals) {
  double st = 0.0, sm = 0.0;
  int flank = 0, before = 0, after = 0;
  for (int r = first; r <= last; ++r) {
    const double u = obs.hjd[r] - centre;
    if (std::fabs(u) <= half) continue;
    st = st + u;
    sm = sm + obs.vMinusC[r];
    ++flank;
    (u < 0.0 ? before : after) += 1;
  }
  if (before < 2 || after < 2) return;
  const double meanU = st / flank, meanM = sm / flank;
  double suu = 0.0, sum = 0.0;
  for (int r = first; r <= last; ++r) {
    const double u = obs.hjd[r] - centre;
    if (std::fabs(u) <= half) continue;
    suu = suu + (u - meanU) * (u - meanU);
    sum = sum + (u - meanU) * (obs.vMinusC[r] - meanM);
  }
  const double slope = suu > 0.0 ? sum / suu : 0.0;
  for (int r = first; r <= last; ++r) {
    const double u = obs.hjd[r] - centre;
    if (std::fabs(u) > half) continue;
    residuals.push_back(obs.vMinusC[r] - meanM - slope * (u - meanU));
  }
}

}  // namespace

double CurveCorrelationFactor(const ProgramState& state, int e) {
  if (!IsLightCurve(state) || state.lastWindowChoice.source != WindowSource::Ephemeris ||
      !state.ephemeris || e < 1 || e > TimedEventTypeCount || !state.eclipses[e].found) {
    return 1.0;
  }
  const ObservationTable& obs = state.observations;
  const double period = state.ephemeris->period;
  const EclipseExtent& eclipse = state.eclipses[e];
  // The cadence, and the rows of an eclipse's branch (about half its half-duration).
  const double cadence = MedianRowStep(obs);
  if (!(cadence > 0.0)) return 1.0;
  const int branch = static_cast<int>(std::lround(eclipse.halfDuration / 2.0 / cadence));
  if (branch < 2) return 1.0;
  // Stretches of a window's length between the eclipses, without a gap: each treated as a window
  // (a line fitted to its flanks), the residuals of its middle binned.
  const double w = eclipse.windowHalfWidth;
  const double half = eclipse.halfDuration;
  double binSquares = 0.0, squares = 0.0;
  long bins = 0, rows = 0;
  std::vector<double> residuals;
  int r = 1;
  while (r <= obs.rowCount) {
    // The stretch from row r: its rows up to 2w on, all between the eclipses, no step of more
    // than three cadences.
    int last = r;
    bool usable = BetweenEclipses(state, r, period) && std::isfinite(obs.vMinusC[r]);
    while (usable && last < obs.rowCount && obs.hjd[last + 1] - obs.hjd[r] <= 2.0 * w) {
      if (obs.hjd[last + 1] - obs.hjd[last] > 3.0 * cadence ||
          !BetweenEclipses(state, last + 1, period) || !std::isfinite(obs.vMinusC[last + 1])) {
        usable = false;
        break;
      }
      ++last;
    }
    // A whole stretch only: one that reaches its full length.
    if (!usable || obs.hjd[last] - obs.hjd[r] < 2.0 * w - 2.0 * cadence) {
      r = last + 1;
      continue;
    }
    residuals.clear();
    AddInnerResiduals(obs, r, last, obs.hjd[r] + w, half, residuals);
    const std::size_t size = static_cast<std::size_t>(branch);
    for (std::size_t b = 0; (b + 1) * size <= residuals.size(); ++b) {
      double sum = 0.0;
      for (std::size_t k = b * size; k < (b + 1) * size; ++k) sum = sum + residuals[k];
      const double mean = sum / static_cast<double>(size);
      binSquares = binSquares + mean * mean;
      ++bins;
    }
    for (double v : residuals) squares = squares + v * v;
    rows += static_cast<long>(residuals.size());
    r = last + 1;
  }
  if (bins < MinCorrelationSampleBins || rows < 2) return 1.0;
  // A bin's mean of white noise of scatter s1 scatters s1 / sqrt(branch).
  const double single = std::sqrt(squares / static_cast<double>(rows));
  const double binned = std::sqrt(binSquares / static_cast<double>(bins));
  if (!(single > 0.0)) return 1.0;
  return std::max(1.0, binned / (single / std::sqrt(static_cast<double>(branch))));
}

}  // namespace kelvara
