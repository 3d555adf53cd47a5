#include "core/event_flags.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/event_edit.h"
#include "methods/observation_window.h"

namespace kelvara {
namespace {

bool HaveBootstrapError(const EventEvidence& ev, TimingMethod m) {
  return ev.haveBootstrap && ev.details->haveBootstrapError[m];
}

// Method m's time and another method's differ by more than 3 sqrt(b_m^2 + b_other^2), the
// bootstrap errors being in days for every method.
bool DisagreesWithAnotherMethod(const EventEvidence& ev, TimingMethod m) {
  if (!HaveBootstrapError(ev, m)) return false;
  const double own = ev.details->bootstrapError[m];
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod other = entry.method;
    if (other == m || !ev.methodsRun.RunsMethod(other) || !HaveBootstrapError(ev, other)) {
      continue;
    }
    const double theirs = ev.details->bootstrapError[other];
    const double difference = std::fabs(ev.time[m] - ev.time[other]);
    if (difference > 3.0 * std::sqrt(own * own + theirs * theirs)) return true;
  }
  return false;
}

bool ScatterWellAboveNoise(bool have, double scatter, const EventDetails& d) {
  return have && d.haveNoise && scatter > PoorFitScatterRatio * d.noise;
}

// The Fourier time: its own curve, or the bootstrap's best curve, does not describe the window.
// The other methods' times: the best curve does not (their bootstrap errors then rest on a
// model widened by its misfit).
bool PoorFit(const EventEvidence& ev, TimingMethod m) {
  if (!ev.haveBootstrap) return false;
  const EventDetails& d = *ev.details;
  if (ScatterWellAboveNoise(d.haveCurveScatter, d.curveScatter, d)) return true;
  return m == Fourier && ScatterWellAboveNoise(d.haveMethodCurveScatter, d.methodCurveScatter, d);
}

// The time lies before the window's first observation or after its last one (whichever is the
// earlier, should the rows not be in time order); a time that is no number is "no-error" alone.
// No time of minimum can lie
// there: such a time comes of a value the curve cannot describe (one absurd magnitude drives the
// Fourier fit far away), or of a window that holds one branch only. The times are on one scale:
// a method that returns an observation's own time gives that observation's time exactly.
bool OutsideTheWindow(std::span<const double> windowTime, double time) {
  if (windowTime.empty() || std::isnan(time)) return false;
  const double first = windowTime.front();
  const double last = windowTime.back();
  return !(time >= std::min(first, last) && time <= std::max(first, last));
}

}  // namespace

std::string_view EventFlagName(EventFlag flag) {
  switch (flag) {
    case EventFlag::Fallback:
      return "fallback";
    case EventFlag::NoError:
      return "no-error";
    case EventFlag::Disagree:
      return "disagree";
    case EventFlag::NoBootstrap:
      return "no-bootstrap";
    case EventFlag::WalkLimit:
      return "walk-limit";
    case EventFlag::PoorFit:
      return "poor-fit";
    case EventFlag::Partial:
      return "partial";
    case EventFlag::ShortFlanks:
      return "short-flanks";
    case EventFlag::Edited:
      return "edited";
    case EventFlag::Outside:
      return "outside";
  }
  return {};
}

std::string_view NoBootstrapReasonText(NoBootstrapReason reason) {
  switch (reason) {
    case NoBootstrapReason::None:
      return "";
    case NoBootstrapReason::TooFewObservations:
      return "fewer than 5 observations in the window";
    case NoBootstrapReason::NoNoiseEstimate:
      return "no noise estimate: no observation between two neighbours at different times";
    case NoBootstrapReason::NoModel:
      return "no curve could be fitted to the window";
    case NoBootstrapReason::TooFewReplicates:
      return "the method fell back on more than half of the simulated light curves";
    case NoBootstrapReason::NotComputed:
      return "not computed";
  }
  return {};
}

BranchCoverage CoverageAbout(std::span<const double> windowTime, double time, double halfWidth) {
  BranchCoverage coverage;
  if (windowTime.empty() || !(halfWidth > 0.0)) return coverage;
  const double branch = BranchHalfWidths * halfWidth;
  for (double t : windowTime) {
    if (t < time && t >= time - branch) ++coverage.before;
    if (t > time && t <= time + branch) ++coverage.after;
  }
  coverage.reachBefore = (time - windowTime.front()) / halfWidth;
  coverage.reachAfter = (windowTime.back() - time) / halfWidth;
  return coverage;
}

bool PartiallyCovered(const BranchCoverage& coverage, double halfWidth) {
  if (!(halfWidth > 0.0)) return false;
  // A NaN reach (a time that is no number) fails the comparisons: partial.
  return coverage.before < MinBranchObservations || coverage.after < MinBranchObservations ||
         !(coverage.reachBefore >= MinEndDistance) || !(coverage.reachAfter >= MinEndDistance);
}

EventFlags DecideEventFlags(const EventEvidence& ev, TimingMethod m) {
  EventFlags flags;
  const EventDetails& d = *ev.details;
  if (d.fellBack[m]) flags.Add(EventFlag::Fallback);
  if (ev.error[m] == 0.0 || !std::isfinite(ev.error[m]) || !std::isfinite(ev.time[m])) {
    flags.Add(EventFlag::NoError);
  }
  if (DisagreesWithAnotherMethod(ev, m)) flags.Add(EventFlag::Disagree);
  if (ev.haveBootstrap && !d.haveBootstrapError[m]) flags.Add(EventFlag::NoBootstrap);
  if (m == Kwee && d.walkLimitReached[m]) flags.Add(EventFlag::WalkLimit);
  if (PoorFit(ev, m)) flags.Add(EventFlag::PoorFit);
  // Without a model there is no half-width to measure the branches by: no-bootstrap says so.
  if (ev.haveBootstrap && d.haveNoise && d.noBootstrapReason[m] != NoBootstrapReason::NoModel &&
      PartiallyCovered(CoverageAbout(ev.windowTime, ev.time[m], d.eclipseHalfWidth),
                       d.eclipseHalfWidth)) {
    flags.Add(EventFlag::Partial);
  }
  if (ev.windowPartial) flags.Add(EventFlag::Partial);
  if (OutsideTheWindow(ev.windowTime, ev.time[m])) flags.Add(EventFlag::Outside);
  if (d.baselineShortFlanks) flags.Add(EventFlag::ShortFlanks);
  if (ev.edited) flags.Add(EventFlag::Edited);
  return flags;
}

EventFlags EventFlagsOf(const ProgramState& state, int e, int n, TimingMethod m) {
  EventEvidence ev;
  const int f = state.windows.firstRow[e][n];
  const int l = state.windows.lastRow[e][n];
  // The window's rows in the loaded table (none for a window that does not describe it).
  if (f >= 1 && l >= f && l <= state.observations.rowCount) {
    ev.windowTime = WindowSpan(state.observations.hjd.span(), f, l);
  }
  // A window set by hand is judged on the rows it kept.
  std::vector<double> editedTime;
  if (IsEditedEvent(state, e, n)) {
    for (int r : EventRowNumbers(state, e, n)) editedTime.push_back(state.observations.hjd[r]);
    ev.windowTime = editedTime;
    ev.edited = true;
  }
  for (const TimingMethodEntry& entry : TimingMethods()) {
    ev.time[entry.method] = state.results.time[entry.method][e][n];
    ev.error[entry.method] = state.results.error[entry.method][e][n];
  }
  ev.methodsRun = state.lastRunSelection;
  ev.haveBootstrap = state.haveBootstrapErrors;
  ev.details = &state.eventDetails[e][n];
  ev.windowPartial = state.windows.partial[e][n] != 0;
  return DecideEventFlags(ev, m);
}

std::string EventFlagsText(EventFlags flags) {
  std::string text;
  for (EventFlag flag : AllEventFlags) {
    if (!flags.Has(flag)) continue;
    if (!text.empty()) text += ';';
    text += EventFlagName(flag);
  }
  return text;
}

}  // namespace kelvara
