#include "core/run_summary.h"

#include "core/timed_events.h"

namespace kelvara {

RunSummary SummariseRun(const ProgramState& state) {
  RunSummary summary;
  if (!state.haveRun) return summary;
  summary.selection = state.lastRunSelection;
  // As many as the results file gets lines for: at most MaxIdentifiedWindows of each EventType.
  const auto timed = [&](int e) {
    return summary.selection.TimesEventType(e) ? TimedWindowCount(state, e) : 0;
  };
  summary.primary = timed(1);
  summary.secondary = timed(2);
  summary.total = summary.primary + summary.secondary;
  return summary;
}

std::string RunSummaryText(const RunSummary& summary) {
  const Selection& s = summary.selection;
  if (!s.primary && !s.secondary) return "No minimum was timed: neither minimum was selected";
  if (summary.total == 0) {
    return "No minimum was found: check the phase windows and the phase column";
  }
  std::string text =
      std::to_string(summary.total) + (summary.total == 1 ? " minimum timed: " : " minima timed: ");
  if (s.primary) text += std::to_string(summary.primary) + " primary";
  if (s.primary && s.secondary) text += ", ";
  if (s.secondary) text += std::to_string(summary.secondary) + " secondary";
  return text;
}

}  // namespace kelvara
