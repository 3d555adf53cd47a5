// Finding the event windows: the stretches of one night in which the orbital phase rises
// through a phase window's start and then through its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// True for a text that is a phase: a decimal number from 0 to 1, "." as the point, read whole
// (blanks before and after it allowed). "0,92", "abc", "", "0.9x" and "1.5" are not phases.
bool IsPhaseText(std::string_view text);

// The first phase text that is no phase (EventType 1 to 4, the start before the end of each).
struct PhaseTextFault {
  int eventType = 1;
  bool start = true;  // the start phase (else the end phase)
  std::string text;
};
std::optional<PhaseTextFault> FindPhaseTextFault(const PhaseTexts& texts);

// What the user is told: the event, which phase, the text as typed and an example of a phase,
// for instance 'The start phase of the primary minimum, "0,92", is not a decimal number from 0
// to 1 with a point, such as 0.92. Nothing was run.'
std::string PhaseTextFaultMessage(const PhaseTextFault& fault);

// ReadPhaseWindows(DefaultPhaseTexts()).
PhaseWindows DefaultPhaseWindows();

// Rebuilds the whole event-window table from the observation table and state.phaseWindows.
void FindEventWindows(ProgramState& state);

}  // namespace kelvara
