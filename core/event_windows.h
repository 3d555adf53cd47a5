// Finding the event windows: the stretches of one night in which the orbital phase rises
// through a phase window's start and then through its end.
#pragma once

#include <string>

#include "core/program_state.h"

namespace kelvara {

// The phase windows as the user types them: a start and an end text per EventType.
struct PhaseTexts {
  PerEventType<std::string> start;
  PerEventType<std::string> end;
};

// "0.9"-"0.1" (primary minimum), "0.4"-"0.6" (secondary minimum), "0.1"-"0.4" and "0.6"-"0.9"
// (the maxima).
PhaseTexts DefaultPhaseTexts();

// The phase windows the texts give, each read by the number-from-text rule: the number a text
// begins with, 0 for a text that does not begin with one.
PhaseWindows ReadPhaseWindows(const PhaseTexts& texts);

// ReadPhaseWindows(DefaultPhaseTexts()).
PhaseWindows DefaultPhaseWindows();

// Rebuilds the whole event-window table from the observation table and state.phaseWindows.
void FindEventWindows(ProgramState& state);

}  // namespace kelvara
