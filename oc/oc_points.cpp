/*
 * Carries the last run's timings to the ephemeris fit in steps: RunMinima flattens them into a
 * list of minima, OcPointsOf gives each a cycle and an O - C against an ephemeris such as
 * StateEphemeris returns, and FitPointsOf keeps those FitTakes accepts for one timing method. The
 * functions hold no state of their own, so each result reflects the arguments at the time of the
 * call.
 */
#include "oc/oc_points.h"

#include <algorithm>
#include <utility>

#include "core/timed_events.h"

namespace kelvara {

std::vector<TimedMinimum> RunMinima(const ProgramState& state) {
  std::vector<TimedMinimum> minima;
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    const EventDetails& details = state.eventDetails[e][n];
    ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) {
      TimedMinimum minimum;
      minimum.time = state.results.time[m][e][n];
      // Both flags must be set; otherwise the error stays empty, and FitPointsOf later passes it
      // on as 0.0.
      if (state.haveBootstrapErrors && details.haveBootstrapError[m]) {
        minimum.error = details.bootstrapError[m];
      }
      minimum.type = e == 1 ? MinimumType::Primary : MinimumType::Secondary;
      minimum.standard = state.timeStandard;
      minimum.method = TimingMethodKey(m);
      minimum.source = state.dataFileName + " night " + state.results.nightId[e][n];
      minimum.fromRun = true;
      minima.push_back(std::move(minimum));
    });
  });
  return minima;
}

std::optional<Ephemeris> StateEphemeris(const ProgramState& state) {
  if (!state.ephemeris || !state.ephemeris->IsValid()) return std::nullopt;
  Ephemeris ephemeris = *state.ephemeris;
  // An ephemeris is given on the time standard of the table it describes.
  ephemeris.standard = state.timeStandard;
  return ephemeris;
}

std::vector<OcPoint> OcPointsOf(const Ephemeris& ephemeris, std::span<const TimedMinimum> minima) {
  std::vector<OcPoint> points;
  for (const TimedMinimum& minimum : minima) {
    const std::optional<CycleAndOc> position = CycleAndOcOf(ephemeris, minimum.time, minimum.type);
    // A minimum without a countable cycle is dropped, so indexes into the points need not match
    // those into minima.
    if (!position) continue;
    points.push_back({minimum, *position, false});
  }
  return points;
}

bool FitTakes(const OcPoint& point, TimingMethod method) {
  if (point.excluded) return false;
  // A run times the same event once per method, so taking a single method keeps an eclipse from
  // counting several times. Minima from elsewhere pass whatever their method.
  return !point.minimum.fromRun || point.minimum.method == TimingMethodKey(method);
}

std::vector<FitPoint> FitPointsOf(std::span<const OcPoint> points, TimingMethod method) {
  std::vector<FitPoint> fitPoints;
  for (const OcPoint& point : points) {
    if (!FitTakes(point, method)) continue;
    fitPoints.push_back(
        {point.position.cycle, point.position.oc, point.minimum.error.value_or(0.0)});
  }
  return fitPoints;
}

std::string MixedStandardsProblem(std::span<const TimedMinimum> minima, TimeStandard standard,
                                  const std::string& listFile) {
  for (const TimedMinimum& minimum : minima) {
    // Only the first mismatch is reported; an empty string means there is none.
    if (minimum.standard == standard) continue;
    const std::string where =
        minimum.fromRun
            ? "this run's minima are"
            : "the minimum on line " + std::to_string(minimum.line) + " of " + listFile + " is";
    return "Mixed time standards: the ephemeris and this run's times are on " +
           std::string(TimeStandardName(standard)) + ", " + where + " on " +
           std::string(TimeStandardName(minimum.standard)) +
           ". Convert the minima to one time standard first (HJD and BJD differ by up to "
           "70 s, HJD and JD by up to 8.3 minutes).";
  }
  return {};
}

std::optional<TimingMethod> DefaultFitMethod(const Selection& ran) {
  // Fourier is preferred whenever it ran; otherwise the first method in TimingMethods order that
  // ran is taken.
  if (ran.RunsMethod(Fourier)) return Fourier;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (ran.RunsMethod(entry.method)) return entry.method;
  }
  return std::nullopt;
}

}  // namespace kelvara
