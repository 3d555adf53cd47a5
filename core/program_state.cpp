/*
 * Works on a ProgramState handed in and keeps nothing of its own. The source of the loaded
 * observations alone decides the window limits, and the tables indexed [e][n] are grown together,
 * so that one window number fits windows, results, details and edits alike.
 */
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
  // Starting from a copy keeps a's modelShape, which has no common part to form; b's is ignored.
  Selection both = a;
  both.primary = a.primary && b.primary;
  both.secondary = a.secondary && b.secondary;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    both.SetMethod(entry.method, a.RunsMethod(entry.method) && b.RunsMethod(entry.method));
  }
  return both;
}

int WindowLimit(const ProgramState& state) {
  return IsLightCurve(state) ? MaxImportedRows : MaxWindowsPerType;
}

int TimedWindowLimit(const ProgramState& state) {
  // In a data file with 1500 windows of one EventType, all are within WindowLimit but only the
  // first 1000 are timed.
  return IsLightCurve(state) ? MaxImportedRows : MaxIdentifiedWindows;
}

void ReserveEventWindows(ProgramState& state, int e, int count) {
  EventWindowTable& w = state.windows;
  // One more than the windows: detection keeps the first row of a window still open there.
  const int windows = count + 1;
  w.firstRow[e].Reserve(windows);
  w.lastRow[e].Reserve(windows);
  w.predictedTime[e].Reserve(windows);
  w.cycle[e].Reserve(windows);
  w.partial[e].Reserve(windows);
  for (const TimingMethodEntry& entry : TimingMethods()) {
    // Room is made for each listed method, chosen for the run or not.
    state.results.time[entry.method][e].Reserve(windows);
    state.results.error[entry.method][e].Reserve(windows);
  }
  state.results.nightId[e].Reserve(windows);
  state.results.observerId[e].Reserve(windows);
  state.results.monthDayId[e].Reserve(windows);
  state.eventDetails[e].Reserve(windows);
  state.eventEdits[e].Reserve(windows);
}

void ClearEventEdits(ProgramState& state) {
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    const auto& edits = state.eventEdits[e];
    for (int n = 1; n <= edits.MadeCount(); ++n) {
      if (edits[n].edited) state.eventEdits[e][n] = EventEdit{};
    }
  }
}

bool IsEditedEvent(const ProgramState& state, int e, int n) {
  // The range tests come first, so e = 0 or an n above MadeCount gives false without indexing the
  // table.
  return e >= 1 && e <= EventTypeCount && n >= 1 && n <= state.eventEdits[e].MadeCount() &&
         state.eventEdits[e][n].edited;
}

}  // namespace kelvara
