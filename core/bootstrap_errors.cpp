/*
 * Estimates the error of each selected method's event times by a bootstrap. For every window of
 * the last run it takes a noise estimate and a Fourier model curve, then has the methods time
 * replicates through a callback, and stores the results in the state's event details. One set of
 * work buffers serves all windows in turn. A run and a solution must exist first, and a flag set
 * at the end spares a second computation.
 */
#include "core/bootstrap_errors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "methods/fourier_fit.h"

namespace kelvara {
namespace {

void Silent(const std::string&) {}

// A column indexed by row that holds row `last`.
void HoldRow(std::vector<double>& column, int last) {
  // Columns are indexed by table row, so last = 40 needs 41 elements. They only grow, and entries
  // outside the current window may be left from an earlier one.
  const std::size_t size = static_cast<std::size_t>(last) + 1;
  if (column.size() < size) column.resize(size, 0.0);
}

}  // namespace

WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                int first, int last, int eventType, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work) {
  WindowBootstrap outcome;
  const std::optional<double> noise = NoiseEstimate(time, mag, first, last, work.scratch);
  if (!noise) return outcome;
  outcome.haveNoise = true;
  outcome.noise = *noise;

  // The model: the window's Fourier fit and its curve at the window's times.
  const MessageSink silent = Silent;
  FitAllFourierParameters();
  FourierFitDetails fit;
  const TimingResult model = timing.fourier(time, mag, first, last, silent, &fit);
  // Without a usable model the noise already found is still returned, but no method has an error.
  if (model.fellBack || !std::isfinite(model.time)) return outcome;
  HoldRow(work.model, last);
  HoldRow(work.replicate, last);
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (int k = first; k <= last; ++k) {
    work.model[k] = FourierModel(time[k], fit.parameters, derivatives);
    if (!std::isfinite(work.model[k])) return outcome;
  }
  outcome.haveModel = true;
  outcome.centre = model.time;

  // One seed per window, shared by all methods.
  const std::uint64_t seed = BootstrapSeed(first, eventType);
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    if (!methods.RunsMethod(m)) continue;
    const ReplicateTiming timeReplicate = [&](std::span<const double> replicateMag) {
      return TimeEventWindow(timing, m, time, replicateMag, first, last, silent, nullptr,
                             work.sliding);
    };
    outcome.outcomes[m] = BootstrapError(work.model, first, last, outcome.noise, seed,
                                         outcome.centre, work.replicate, timeReplicate);
  }
  return outcome;
}

void ComputeBootstrapErrors(ProgramState& state) {
  ComputeBootstrapErrors(state, RealTimingMethods());
}

void ComputeBootstrapErrors(ProgramState& state, const TimingMethodSet& timing) {
  // The flag stays unset here, so a later call tries again.
  if (!state.haveRun || !state.haveSolution) return;
  const std::span<const double> time = state.observations.nightTime.span();
  const std::span<const double> mag = state.observations.vMinusC.span();
  const int rowCount = state.observations.rowCount;
  BootstrapWork work;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!state.lastRunSelection.TimesEventType(e)) continue;
    const int count = std::min<int>(state.windows.windowCount[e], MaxIdentifiedWindows);
    for (int n = 1; n <= count; ++n) {
      EventDetails& details = state.eventDetails[e][n];
      // Cleared before the row check, so that a skipped window shows no error left from an earlier
      // computation.
      details.haveBootstrapError = {};
      details.bootstrapError = {};
      details.haveNoise = false;
      details.noise = 0.0;
      const int f = state.windows.firstRow[e][n];
      const int l = state.windows.lastRow[e][n];
      if (f < 1 || l > rowCount || l < f) continue;
      const WindowBootstrap b =
          BootstrapWindow(time, mag, f, l, e, state.lastRunSelection, timing, work);
      details.haveNoise = b.haveNoise;
      details.noise = b.noise;
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        details.haveBootstrapError[m] = b.outcomes[m].haveError;
        details.bootstrapError[m] = b.outcomes[m].error;
      }
    }
  }
  // Set even when no window gave an error, so the work is not repeated.
  state.haveBootstrapErrors = true;
}

void EnsureBootstrapErrors(ProgramState& state) {
  // Goes by the flag alone: after a change of windows or observations it must be cleared for new
  // errors to be computed.
  if (!state.haveBootstrapErrors) ComputeBootstrapErrors(state);
}

}  // namespace kelvara
