#include "core/model_method.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/timed_events.h"
#include "core/timed_rows.h"
#include "methods/profile_entries.h"

namespace kelvara {
namespace {

// The middle of the window: where a method without a time of its own says the minimum is.
double WindowMiddle(const MethodWindow& window) {
  if (window.time.empty()) return 0.0;
  return 0.5 * (window.time.front() + window.time.back());
}

// The window's fit, or none where the program has no fits.
bool FitTheModel(const MethodWindow& window, const WindowTimingOptions& limits,
                 ProfileFitResult& fit) {
  if (limits.profile == nullptr || limits.profile->fitWindow == nullptr) return false;
  fit = limits.profile->fitWindow(window.time, window.mag, ModelFitOptions(window));
  return true;
}

// The middle value (the upper of the two middle ones), 0 for none.
double MedianOf(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

SharedProfileOptions SharedShapeOptions(double exposure) {
  SharedProfileOptions options;
  options.exposure = exposure;
  // Many eclipses fix more of the shape than one does: the correcting terms are free.
  options.terms.correction = true;
  options.terms.quartic = true;
  return options;
}

ProfileFitOptions ModelFitOptions(const MethodWindow& window) {
  ProfileFitOptions options;
  options.exposure = window.exposure;
  if (window.heldShape != nullptr) {
    // As the shared fit had each eclipse (methods/shared_profile_fit.h: HeldShapeOptions).
    const SharedProfileOptions shared = SharedShapeOptions(window.exposure);
    options.baselineDegree = shared.baselineDegree;
    options.terms = shared.terms;
    options.maxIterations = shared.maxIterations;
    options.holdShape = true;
    options.shape = *window.heldShape;
  }
  return options;
}

WindowTiming TimeByModel(const MethodWindow& window, const MessageSink&,
                         const WindowTimingOptions& limits) {
  ProfileFitResult fit;
  if (!FitTheModel(window, limits, fit)) {
    return {FallbackResult(WindowMiddle(window), FallbackReason::FitNotFinite)};
  }
  return {fit.timing, {}, ModelCurveOf(fit, 0.0)};
}

ProfileCurve ModelCurveOf(const ProfileFitResult& fit, double origin) {
  return {.fitted = !fit.timing.fellBack,
          .values = fit.values,
          .frame = fit.frame,
          .sampling = fit.sampling,
          .origin = origin};
}

BootstrapOutcome BootstrapByModel(const MethodWindow& window, std::uint64_t seed,
                                  double noiseFactor, const WindowTimingOptions& limits) {
  ProfileFitResult fit;
  if (!FitTheModel(window, limits, fit) || limits.profile->bootstrapWindow == nullptr) return {};
  // The replicates are the fitted curve plus noise of the fit's sigma: widened as the shared
  // replicates' noise is.
  fit.noise = fit.noise * noiseFactor;
  return limits.profile->bootstrapWindow(window.time, fit, ModelFitOptions(window), seed);
}

bool SharesShape(ProfileShapeChoice choice, double exposure, int windows) {
  switch (choice) {
    case ProfileShapeChoice::Each:
      return false;
    case ProfileShapeChoice::Shared:
      return windows >= 2;
    case ProfileShapeChoice::Automatic:
      break;
  }
  return exposure >= SharedShapeExposure && windows >= MinSharedShapeWindows;
}

void FitSharedModelShapes(ProgramState& state, const Selection& selection, const MessageSink&) {
  const ProfileEntries* fits = state.profileEntries;
  if (fits == nullptr || fits->fitShared == nullptr) return;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    struct Window {
      int number;
      TimedRows rows;
    };
    std::vector<Window> windows;
    for (int n = 1; n <= TimedWindowCount(state, e); ++n) {
      const int f = state.windows.firstRow[e][n];
      const int l = state.windows.lastRow[e][n];
      if (f < 1 || l < f) continue;
      windows.push_back({n, {}});
      MakeTimedRows(state, e, n, f, l, windows.back().rows);
    }
    if (windows.empty()) continue;
    // One exposure for all: the windows' median (one instrument's cadence; a curve stitched from
    // sectors of different cadences takes the middle one). The choice goes by the longer of it
    // and the cadence, the median step between the windows' rows: a file that states no
    // exposure (plain columns) is still known for long cadence by its steps.
    std::vector<double> exposures, steps;
    for (const Window& w : windows) {
      exposures.push_back(w.rows.exposure);
      for (std::size_t k = 1; k < w.rows.time.size(); ++k) {
        steps.push_back(w.rows.time[k] - w.rows.time[k - 1]);
      }
    }
    const double exposure = MedianOf(exposures);
    const double cadence = MedianOf(steps);
    if (!SharesShape(selection.modelShape, std::max(exposure, cadence),
                     static_cast<int>(windows.size()))) {
      continue;
    }

    const SharedProfileOptions options = SharedShapeOptions(exposure);
    std::vector<EclipseRows> rows;
    rows.reserve(windows.size());
    for (const Window& w : windows) rows.push_back({w.rows.time, w.rows.mag});
    const SharedProfileResult shared = fits->fitShared(rows, options);
    // A shared fit that did not solve leaves each window's own fit in place.
    if (!shared.solved || shared.fitted < 2) continue;
    state.heldProfileShape[e] = shared.shape;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const int n = windows[i].number;
      const TimingResult& result = shared.eclipses[i].timing;
      state.results.time[Model][e][n] = windows[i].rows.baseDay + result.time;
      state.results.error[Model][e][n] = result.error;
      state.eventDetails[e][n].fellBack[Model] = result.fellBack;
      state.eventDetails[e][n].modelCurve =
          ModelCurveOf(shared.eclipses[i], windows[i].rows.baseDay);
      state.eventDetails[e][n].walkLimitReached[Model] = false;
    }
  }
}

}  // namespace kelvara
