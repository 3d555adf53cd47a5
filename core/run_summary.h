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

// What a run that found no minimum saw, for the user to set the phase windows by: each night's
// phase range (nights as the event windows take them: a gap of more than NightBreakGap starts
// one), the first five nights named, and how many nights of each selected minimum's window
// started or ended inside it, so that the window's start or end was never crossed: "seen: night 1
// from phase 0.934 to 0.071, which started inside the primary window (0.900 to 0.100)". Empty
// when the run found a minimum, selected none, or had no rows.
std::string WhatTheRunSaw(const ProgramState& state);

}  // namespace kelvara
