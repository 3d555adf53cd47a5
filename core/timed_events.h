// The events a run times, visited in the order of the results file: every window of EventType 1,
// then every window of EventType 2, each EventType only where the selection times it, and of each
// for a data file no more than its identification texts hold (MaxIdentifiedWindows; the run says
// when it left windows out); every window of an imported light curve. The one loop over the timed
// events, for the run and for everything that shows or writes what the run computed.
#pragma once

#include <algorithm>

#include "core/program_state.h"

namespace kelvara {

// How many windows of EventType e a run times: all completed windows, but for a data file no
// more than its identification texts can hold.
inline int TimedWindowCount(const ProgramState& state, int eventType) {
  return std::min<int>(state.windows.windowCount[eventType], TimedWindowLimit(state));
}

// Calls visit(e, n) for every window (e, n) of the EventTypes `selection` times.
template <typename Visit>
void ForEachTimedEvent(const ProgramState& state, const Selection& selection, Visit&& visit) {
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    const int count = TimedWindowCount(state, e);
    for (int n = 1; n <= count; ++n) visit(e, n);
  }
}

// The same for the events the last run timed, none while the state holds no solution.
template <typename Visit>
void ForEachEventOfTheLastRun(const ProgramState& state, Visit&& visit) {
  if (!state.haveRun || !state.haveSolution) return;
  ForEachTimedEvent(state, state.lastRunSelection, visit);
}

// Calls visit(m) for every method of the list that `selection` runs, in the list's order.
template <typename Visit>
void ForEachMethodRun(const Selection& selection, Visit&& visit) {
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (selection.RunsMethod(entry.method)) visit(entry.method);
  }
}

}  // namespace kelvara
