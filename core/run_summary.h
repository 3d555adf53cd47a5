// What the last run timed, in one sentence for the user: the window shows it with "DONE !!",
// the batch command prints it (always as a warning when nothing was found).
#pragma once

#include <string>

#include "core/program_state.h"

namespace kelvara {

struct RunSummary {
  int primary = 0;    // timed windows of EventType 1 (results lines)
  int secondary = 0;  // timed windows of EventType 2
  int total = 0;
  Selection selection;  // what the run timed
};

// The events of the last run that have a results line (nothing before a run).
RunSummary SummariseRun(const ProgramState& state);

// "8 minima timed: 5 primary, 3 secondary" (an EventType the run did not time is left out:
// "5 minima timed: 5 primary"; "1 minimum timed: ..."), or, with none,
// "No minimum was found: check the phase windows and the phase column"; a run that timed no
// EventType at all says "No minimum was timed: neither minimum was selected".
std::string RunSummaryText(const RunSummary& summary);

}  // namespace kelvara
