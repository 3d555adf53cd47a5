/*
 * Turns the state left by the last run into short texts for the user. SummariseRun reduces that
 * state to counts and RunSummaryText puts the counts into words. WhatTheRunSaw calls SummariseRun
 * itself and returns a text only when a minimum was selected and none was timed. The state is only
 * read, so nothing here changes what a later call returns.
 */
#include "core/run_summary.h"

#include <utility>
#include <vector>

#include "core/timed_events.h"
#include "format/decimal_text.h"

namespace kelvara {

RunSummary SummariseRun(const ProgramState& state) {
  RunSummary summary;
  if (!state.haveRun) return summary;
  // Copied before the counting, because timed reads the selection from the summary. An EventType
  // left out counts 0 even if its windows were detected: 5 and 3 windows with only the primary
  // selected give a total of 5.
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
  // Must come before the test of the total, which is also 0 when nothing was selected and would
  // give the wrong advice.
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

namespace {

// A night's first and last row.
struct NightRows {
  int first = 1;
  int last = 1;
};

std::vector<NightRows> NightsOf(const ObservationTable& table) {
  std::vector<NightRows> nights;
  for (int r = 1; r <= table.rowCount; ++r) {
    // Row 1 opens the first night without reading row 0, so nights.back() has an element from then
    // on. A gap of exactly NightBreakGap stays within the night.
    if (r == 1 || table.hjd[r] - table.hjd[r - 1] > NightBreakGap) {
      nights.push_back({r, r});
    } else {
      nights.back().last = r;
    }
  }
  return nights;
}

// Strictly inside the window from its start to its end; a window whose start is the larger
// phase runs through phase 0 (the primary minimum's 0.9 to 0.1).
bool InsideWindow(double phase, const PhaseWindow& window) {
  // With a window from 0.9 to 0.1, phase 0.939 passes the first comparison of the wrapped case and
  // 0.062 the second, while 0.118 fails both. Equal start and end contain no phase.
  if (window.startPhase <= window.endPhase) {
    return phase > window.startPhase && phase < window.endPhase;
  }
  return phase > window.startPhase || phase < window.endPhase;
}

std::string Phase(double phase) {
  return FixedNumberText(phase, 3);
}

std::string NightCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " night" : " nights");
}

}  // namespace

std::string WhatTheRunSaw(const ProgramState& state) {
  const RunSummary summary = SummariseRun(state);
  const Selection& selection = summary.selection;
  if (!state.haveRun || summary.total != 0 || !(selection.primary || selection.secondary)) {
    return {};
  }
  const ObservationTable& table = state.observations;
  const std::vector<NightRows> nights = NightsOf(table);
  if (nights.empty()) return {};

  constexpr std::size_t NightsNamed = 5;
  std::string text = "seen: ";
  if (nights.size() > 1) text += NightCount(nights.size()) + ", ";
  for (std::size_t k = 0; k < nights.size() && k < NightsNamed; ++k) {
    if (k > 0) text += ", ";
    text += "night " + std::to_string(k + 1) + " from phase " +
            Phase(table.phase[nights[k].first]) + " to " + Phase(table.phase[nights[k].last]);
  }
  // With 7 nights the loop names 5 and this adds "and 2 more".
  if (nights.size() > NightsNamed) {
    text += ", and " + std::to_string(nights.size() - NightsNamed) + " more";
  }
  // Indexed by EventType from 1, so slot 0 is a filler; a larger TimedEventTypeCount needs a name
  // added here.
  static const char* const windowNames[] = {"", "primary", "secondary"};
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    const PhaseWindow& window = state.phaseWindows[e];
    std::size_t started = 0, ended = 0;
    // Only the end rows of a night are tested: a night that crosses a whole window adds to neither
    // count, and one lying inside it adds to both.
    for (const NightRows& night : nights) {
      if (InsideWindow(table.phase[night.first], window)) ++started;
      if (InsideWindow(table.phase[night.last], window)) ++ended;
    }
    const std::string name = std::string(windowNames[e]) + " window (" + Phase(window.startPhase) +
                             " to " + Phase(window.endPhase) + ")";
    // Joined only for a single night, since with several the two counts may belong to different
    // nights.
    if (nights.size() == 1 && started > 0 && ended > 0) {
      text += "; it started and ended inside the " + name;
      continue;
    }
    for (const auto& [count, how] : {std::pair{started, " started"}, std::pair{ended, " ended"}}) {
      if (count == 0) continue;
      text += "; " + (nights.size() == 1 ? std::string("it") : NightCount(count)) + how +
              " inside the " + name;
    }
  }
  return text;
}

}  // namespace kelvara
