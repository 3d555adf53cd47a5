#include "core/event_flags.h"

#include <algorithm>
#include <cmath>

#include "core/run_driver.h"

namespace kelvara {
namespace {

bool HaveBootstrapError(const ProgramState& state, int e, int n, TimingMethod m) {
  return state.haveBootstrapErrors && state.eventDetails[e][n].haveBootstrapError[m];
}

// Method m's time and another method's differ by more than 3 sqrt(b_m^2 + b_other^2), the
// bootstrap errors being in days for all three methods.
bool DisagreesWithAnotherMethod(const ProgramState& state, int e, int n, TimingMethod m) {
  if (!HaveBootstrapError(state, e, n, m)) return false;
  const double own = state.eventDetails[e][n].bootstrapError[m];
  for (TimingMethod other : {Kwee, Fourier, SI}) {
    if (other == m || !state.lastRunSelection.RunsMethod(other) ||
        !HaveBootstrapError(state, e, n, other)) {
      continue;
    }
    const double theirs = state.eventDetails[e][n].bootstrapError[other];
    const double difference =
        std::fabs(state.results.time[m][e][n] - state.results.time[other][e][n]);
    if (difference > 3.0 * std::sqrt(own * own + theirs * theirs)) return true;
  }
  return false;
}

// Method m's time lies outside its window: before the first observation's time or after the
// last one's (whichever is earlier, should the rows not be in time order), or it is no number.
// No time of minimum can lie there; such a time comes of a value that the curve cannot describe
// (an absurd magnitude drives the Fourier fit far away), or of a window holding one branch only.
// The bounds are the times a method returning exactly those observations' times would have
// stored: the night's base day plus their night-relative times.
bool OutsideTheWindow(const ProgramState& state, int e, int n, TimingMethod m) {
  const ObservationTable& obs = state.observations;
  const int first = state.windows.firstRow[e][n];
  const int last = state.windows.lastRow[e][n];
  if (first < 1 || last < first || last > obs.rowCount) return false;  // no rows to compare with
  const double base = NightBaseDay(obs, first);
  const double a = base + obs.nightTime[first];
  const double b = base + obs.nightTime[last];
  const double time = state.results.time[m][e][n];
  return !(time >= std::min(a, b) && time <= std::max(a, b));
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
    case EventFlag::Outside:
      return "outside";
  }
  return {};
}

EventFlags EventFlagsOf(const ProgramState& state, int e, int n, TimingMethod m) {
  EventFlags flags;
  if (state.eventDetails[e][n].fellBack[m]) flags.Add(EventFlag::Fallback);
  if (state.results.error[m][e][n] == 0.0) flags.Add(EventFlag::NoError);
  if (DisagreesWithAnotherMethod(state, e, n, m)) flags.Add(EventFlag::Disagree);
  if (OutsideTheWindow(state, e, n, m)) flags.Add(EventFlag::Outside);
  return flags;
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
