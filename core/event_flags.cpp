#include "core/event_flags.h"

#include <cmath>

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

}  // namespace

std::string_view EventFlagName(EventFlag flag) {
  switch (flag) {
    case EventFlag::Fallback:
      return "fallback";
    case EventFlag::NoError:
      return "no-error";
    case EventFlag::Disagree:
      return "disagree";
    case EventFlag::Edited:
      return "edited";
  }
  return {};
}

EventFlags EventFlagsOf(const ProgramState& state, int e, int n, TimingMethod m) {
  EventFlags flags;
  if (state.eventDetails[e][n].fellBack[m]) flags.Add(EventFlag::Fallback);
  if (state.results.error[m][e][n] == 0.0) flags.Add(EventFlag::NoError);
  if (DisagreesWithAnotherMethod(state, e, n, m)) flags.Add(EventFlag::Disagree);
  if (state.eventEdits[e][n].edited) flags.Add(EventFlag::Edited);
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
