// The points of an O - C diagram: this run's minima (every method's time of every timed event,
// with its bootstrap error) and the minima of a loaded list, each with its cycle number and
// O - C against the star's ephemeris, whether the fit leaves it out, and which of them a fit
// takes (the chosen method's times of this run and the list's minima).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ephemeris.h"
#include "core/program_state.h"
#include "core/timing_methods.h"
#include "oc/ephemeris_fit.h"
#include "oc/models/model_fit.h"
#include "oc/timed_minimum.h"

namespace kelvara {

// Every method's time of every event of the last run, in results-file order (primary minima,
// then secondary, each method in the list's order: kwee, fourier, si), on the state's time
// standard, with the bootstrap error where the state holds one (call EnsureBootstrapErrors first
// for them). Empty while no solution is held. The source names the data file and the night.
std::vector<TimedMinimum> RunMinima(const ProgramState& state);

// The ephemeris the O - C are formed with: the state's, on the table's time standard.
std::optional<Ephemeris> StateEphemeris(const ProgramState& state);

struct OcPoint {
  TimedMinimum minimum;
  CycleAndOc position;
  bool excluded = false;  // left out of the fit by the user
};

// The points of `minima` that have a cycle number against `ephemeris` (a time too far from the
// epoch to count its cycles is left out).
std::vector<OcPoint> OcPointsOf(const Ephemeris& ephemeris, std::span<const TimedMinimum> minima);

// Whether a point takes part in a fit on `method`'s times: not excluded, and from the list or
// timed by that method in this run.
bool FitTakes(const OcPoint& point, TimingMethod method);

// The fit's points: those FitTakes, with their errors (0 for none).
std::vector<FitPoint> FitPointsOf(std::span<const OcPoint> points, TimingMethod method);

// A message when the minima are not all on the ephemeris's time standard (a diagram of mixed
// standards would show the difference of the standards, up to 70 s between HJD and BJD, as
// period changes), naming the first minimum that differs and where it came from; empty when they
// agree.
std::string MixedStandardsProblem(std::span<const TimedMinimum> minima, TimeStandard standard,
                                  const std::string& listFile);

// A part of an O-C diagram shown enlarged: the range of the x axis (cycles, or reduced Julian
// dates when the diagram is against the date) and, where set, of O - C in days; without it the
// O - C axis spans the points inside the x range.
struct OcZoom {
  double xMin = 0.0, xMax = 1.0;
  bool setsOcRange = false;
  double ocMin = 0.0, ocMax = 0.0;
};

// An O-C diagram as the window shows it and the batch command draws it: the points against the
// ephemeris they were formed with, the method whose times (with the list's) a fit takes, and the
// fitted curve where there is one: a linear or quadratic ephemeris (`fit`), or a model of
// oc/models (`modelFit`: light time, apsidal motion, ...), never both.
struct OcDiagram {
  Ephemeris ephemeris;
  std::vector<OcPoint> points;
  TimingMethod fitMethod = Fourier;
  std::optional<EphemerisFit> fit;
  std::optional<oc::OcModelFit> modelFit;
  bool againstDate = false;  // the x axis is the date (reduced Julian date), not the cycle
  std::string title;
  std::optional<OcZoom> zoom;  // the whole diagram without one
};

// The method a batch fit uses: the Fourier fit where the run ran it, else the first method of the
// list the run ran (kwee, then si).
std::optional<TimingMethod> DefaultFitMethod(const Selection& ran);

}  // namespace kelvara
