#include "core/run_driver.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "core/event_windows.h"
#include "methods/kwee_van_woerden.h"
#include "methods/observation_window.h"
#include "methods/sliding_integrations.h"

namespace kelvara {
namespace {

// How many windows of EventType e a run times: all completed windows, but no more than the
// identification texts can hold. Windows beyond the 1000th are neither timed nor written; the run
// says so once (see ReportWindowsLeftOut).
int TimedWindowCount(const ProgramState& state, int eventType) {
  return std::min<int>(state.windows.windowCount[eventType], MaxIdentifiedWindows);
}

// Calls visit(e, n, firstRow, lastRow) for every window a run times, in the order of the results
// file: every window of EventType 1, then every window of EventType 2, each only when selected.
template <typename Visit>
void ForEachTimedWindow(const ProgramState& state, const Selection& selection, Visit visit) {
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    for (int n = 1; n <= TimedWindowCount(state, e); ++n) {
      visit(e, n, state.windows.firstRow[e][n], state.windows.lastRow[e][n]);
    }
  }
}

// The identification of window (e, n): the night, observer and month-day texts of its first row.
void StoreIdentification(ProgramState& state, int eventType, int n, int firstRow) {
  state.results.nightId[eventType][n] = state.observations.night[firstRow];
  state.results.observerId[eventType][n] = state.observations.observer[firstRow];
  state.results.monthDayId[eventType][n] = state.observations.monthDay[firstRow];
}

// Stores what method m returned for window (e, n), the time turned back into the hjd scale, and
// the window's identification texts.
void StoreResult(ProgramState& state, TimingMethod method, int eventType, int n,
                 const TimingResult& result) {
  const int f = state.windows.firstRow[eventType][n];
  state.results.time[method][eventType][n] = NightBaseDay(state.observations, f) + result.time;
  state.results.error[method][eventType][n] = result.error;
  state.eventDetails[eventType][n].fellBack[method] = result.fellBack;
  state.eventDetails[eventType][n].walkLimitReached[method] = result.summary.walkLimitReached;
  StoreIdentification(state, eventType, n, f);
}

// The driver of method m: every timed window's rows through TimeEventWindow, the result stored.
void MethodDriver(ProgramState& state, const Selection& selection, const TimingMethodSet& methods,
                  TimingMethod method, const MessageSink& report) {
  const std::span<const double> nightTime = state.observations.nightTime.span();
  const std::span<const double> vMinusC = state.observations.vMinusC.span();
  const FourierFitOptions fourierOptions{report};
  ForEachTimedWindow(state, selection, [&](int e, int n, int f, int l) {
    const WindowTiming timing = TimeEventWindow(methods, method, WindowSpan(nightTime, f, l),
                                                WindowSpan(vMinusC, f, l), fourierOptions);
    if (method == Fourier) state.eventDetails[e][n].fourierParameters = timing.fourierParameters;
    StoreResult(state, method, e, n, timing.result);
  });
}

// With no method checked the run still stores the identification texts of every window of a
// selected EventType, so that the results file never shows the texts of an earlier file.
void IdentificationOnly(ProgramState& state, const Selection& selection) {
  ForEachTimedWindow(state, selection,
                     [&](int e, int n, int f, int) { StoreIdentification(state, e, n, f); });
}

// More windows of a timed EventType than the identification texts hold: the first 1000 are timed
// and written, the rest are left out, and the user is told once per EventType.
void ReportWindowsLeftOut(const ProgramState& state, const Selection& selection,
                          const MessageSink& report) {
  const char* names[TimedEventTypeCount + 1] = {"", "primary minima", "secondary minima"};
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    const int leftOut = state.windows.windowCount[e] - MaxIdentifiedWindows;
    if (leftOut <= 0) continue;
    report({"Only the first " + std::to_string(MaxIdentifiedWindows) + " " + names[e] +
            " were timed; " + std::to_string(leftOut) + " more were left out."});
  }
}

}  // namespace

double NightBaseDay(const ObservationTable& observations, int row) {
  // nightTime = hjd - base exactly up to the rounding of one subtraction, so the nearest whole
  // number recovers the base day, also for a row after the night passed an integer hjd.
  return std::nearbyint(observations.hjd[row] - observations.nightTime[row]);
}

TimingMethodSet RealTimingMethods() {
  return {KweeVanWoerdenTime, FourierFitTime, SlidingIntegrationsTime};
}

WindowTiming TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             std::span<const double> time, std::span<const double> mag,
                             const FourierFitOptions& fourierOptions) {
  switch (method) {
    case Kwee:
      return {methods.kwee(time, mag)};
    case Fourier: {
      const FourierFitResult fit = methods.fourier(time, mag, fourierOptions);
      return {fit, fit.parameters};
    }
    case SI:
      return {methods.slidingIntegrations(time, mag)};
  }
  return {};
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& report) {
  RunAll(state, phaseWindows, selection, report, RealTimingMethods());
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& givenReport, const TimingMethodSet& methods) {
  // The numeric routines always report; a caller without a sink simply does not see the texts.
  const MessageSink report = givenReport ? givenReport : [](const Message&) {};
  state.phaseWindows = phaseWindows;
  FindEventWindows(state);

  state.haveBootstrapErrors = false;  // they belong to the run they were computed for
  if (selection.kwee) MethodDriver(state, selection, methods, Kwee, report);
  if (selection.fourier) MethodDriver(state, selection, methods, Fourier, report);
  if (selection.slidingIntegrations) MethodDriver(state, selection, methods, SI, report);
  if (!selection.kwee && !selection.fourier && !selection.slidingIntegrations) {
    IdentificationOnly(state, selection);
  }
  ReportWindowsLeftOut(state, selection, report);

  state.lastRunSelection = selection;
  state.haveRun = true;
  state.haveSolution = true;
}

}  // namespace kelvara
