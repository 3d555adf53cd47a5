#include "core/program_state.h"

namespace kelvara {

ProgramState::ProgramState() {
  eventLabels[1] = " I";
  eventLabels[2] = "II";
  eventLabels[3] = "M1";
  eventLabels[4] = "M2";
}

std::filesystem::path DataFilePath(const ProgramState& state) {
  return std::filesystem::path(state.dataDirectory) / state.dataFileName;
}

std::filesystem::path ResultsFilePath(const ProgramState& state) {
  return std::filesystem::path(state.resultsDirectory) / state.resultsFileName;
}

Selection BothSelections(const Selection& a, const Selection& b) {
  Selection both = a;
  both.primary = a.primary && b.primary;
  both.secondary = a.secondary && b.secondary;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    both.SetMethod(entry.method, a.RunsMethod(entry.method) && b.RunsMethod(entry.method));
  }
  return both;
}

void ClearEventEdits(ProgramState& state) {
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    for (int n = 1; n <= MaxIdentifiedWindows; ++n) {
      if (state.eventEdits[e][n].edited) state.eventEdits[e][n] = EventEdit{};
    }
  }
}

bool IsEditedEvent(const ProgramState& state, int e, int n) {
  return e >= 1 && e <= EventTypeCount && n >= 1 && n <= MaxIdentifiedWindows &&
         state.eventEdits[e][n].edited;
}

}  // namespace kelvara
