#include "core/event_windows.h"

#include <cmath>

#include "format/number_from_text.h"

namespace kelvara {

PhaseTexts DefaultPhaseTexts() {
  PhaseTexts texts;
  const char* starts[] = {"0.9", "0.4", "0.1", "0.6"};
  const char* ends[] = {"0.1", "0.6", "0.4", "0.9"};
  for (int e = 1; e <= EventTypeCount; ++e) {
    texts.start[e] = starts[e - 1];
    texts.end[e] = ends[e - 1];
  }
  return texts;
}

PhaseWindows ReadPhaseWindows(const PhaseTexts& texts) {
  PhaseWindows windows;
  for (int e = 1; e <= EventTypeCount; ++e) {
    windows[e].startPhase = NumberFromText(texts.start[e]);
    windows[e].endPhase = NumberFromText(texts.end[e]);
  }
  return windows;
}

PhaseWindows DefaultPhaseWindows() {
  return ReadPhaseWindows(DefaultPhaseTexts());
}

void FindEventWindows(ProgramState& state) {
  const ObservationTable& table = state.observations;
  EventWindowTable& windows = state.windows;
  for (int e = 1; e <= EventTypeCount; ++e) {
    windows.windowCount[e] = 0;
    windows.windowOpen[e] = 0;
  }

  for (int i = 2; i <= table.rowCount; ++i) {
    const double p = table.phase[i - 1];
    const double q = table.phase[i];
    const double d = table.hjd[i] - table.hjd[i - 1];

    // A new night: whatever window was open is dropped unfinished.
    if (d > NightBreakGap) {
      for (int e = 1; e <= EventTypeCount; ++e) windows.windowOpen[e] = 0;
    }
    // A crossing counts only where the phase rises through the boundary between two rows close
    // enough in time; the fall from near 1 to near 0 at the turn of a cycle crosses nothing.
    const bool closeInTime = std::fabs(d) < CrossingGap;

    // All four EventTypes open before any closes, so that a step over both boundaries of a
    // window makes a window of the single row i.
    for (int e = 1; e <= EventTypeCount; ++e) {
      const double start = state.phaseWindows[e].startPhase;
      // After MaxWindowsPerType completed windows the table has no room for another: detection
      // of that EventType stops there, so firstRow and lastRow are never written past the end.
      if (windows.windowCount[e] >= MaxWindowsPerType) continue;
      if (p < start && q > start && closeInTime) {
        windows.windowOpen[e] = 1;
        windows.firstRow[e][windows.windowCount[e] + 1] = static_cast<std::int16_t>(i);
      }
    }
    for (int e = 1; e <= EventTypeCount; ++e) {
      const double end = state.phaseWindows[e].endPhase;
      if (windows.windowOpen[e] && p < end && q > end && closeInTime) {
        windows.windowCount[e] = static_cast<std::int16_t>(windows.windowCount[e] + 1);
        windows.lastRow[e][windows.windowCount[e]] = static_cast<std::int16_t>(i);
        windows.windowOpen[e] = 0;
      }
    }
  }
}

}  // namespace kelvara
