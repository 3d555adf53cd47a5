#include "core/event_windows.h"

#include <cmath>

#include "format/message_text.h"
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

namespace {

std::string_view WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

const char* EventName(int eventType) {
  static const char* const names[EventTypeCount + 1] = {"", "primary minimum", "secondary minimum",
                                                        "first maximum", "second maximum"};
  return eventType >= 1 && eventType <= EventTypeCount ? names[eventType] : "";
}

}  // namespace

bool IsPhaseText(std::string_view text) {
  const std::string_view number = WithoutBlanks(text);
  if (number.empty()) return false;
  std::size_t consumed = 0;
  const double value = NumberFromText(number, consumed);
  // The whole text must be the number: "0,92" would read as 0 and "0.9x" as 0.9.
  return consumed == number.size() && value >= 0.0 && value <= 1.0;
}

std::optional<PhaseTextFault> FindPhaseTextFault(const PhaseTexts& texts) {
  for (int e = 1; e <= EventTypeCount; ++e) {
    if (!IsPhaseText(texts.start[e])) return PhaseTextFault{e, true, texts.start[e]};
    if (!IsPhaseText(texts.end[e])) return PhaseTextFault{e, false, texts.end[e]};
  }
  return std::nullopt;
}

std::string PhaseTextFaultMessage(const PhaseTextFault& fault) {
  // The example: the text with its decimal comma made a point where that gives a phase, else
  // the box's default.
  std::string example = std::string(WithoutBlanks(fault.text));
  for (char& c : example) {
    if (c == ',') c = '.';
  }
  if (!IsPhaseText(example)) {
    const PhaseTexts defaults = DefaultPhaseTexts();
    example = fault.start ? defaults.start[fault.eventType] : defaults.end[fault.eventType];
  }
  return std::string("The ") + (fault.start ? "start" : "end") + " phase of the " +
         EventName(fault.eventType) + ", " + QuotedCell(fault.text) +
         ", is not a decimal number from 0 to 1 with a point, such as " + example +
         ". Nothing was run.";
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
  const int limit = WindowLimit(state);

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
      // After MaxWindowsPerType completed windows a data file's table has no room for another:
      // detection of that EventType stops there, so firstRow and lastRow are never written past
      // the end. A light curve's tables grow as its windows are found.
      if (windows.windowCount[e] >= limit) continue;
      if (p < start && q > start && closeInTime) {
        const int next = windows.windowCount[e] + 1;
        if (next > windows.firstRow[e].capacity()) ReserveEventWindows(state, e, 2 * next);
        windows.windowOpen[e] = 1;
        windows.firstRow[e][next] = i;
      }
    }
    for (int e = 1; e <= EventTypeCount; ++e) {
      const double end = state.phaseWindows[e].endPhase;
      if (windows.windowOpen[e] && p < end && q > end && closeInTime) {
        const int n = ++windows.windowCount[e];
        windows.lastRow[e][n] = i;
        windows.windowOpen[e] = 0;
        // Found by phase, not about a predicted minimum.
        if (IsLightCurve(state)) {
          windows.predictedTime[e][n] = 0.0;
          windows.cycle[e][n] = 0.0;
          windows.partial[e][n] = 0;
        }
      }
    }
  }
}

}  // namespace kelvara
