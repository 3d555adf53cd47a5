// Finding the event windows: the stretches of one night in which the orbital phase rises
// through a phase window's start and then through its end.
#pragma once

#include "core/program_state.h"

namespace kelvara {

// phaseWindows[e] from the texts of the phase boxes, read by the number-from-text rule. (The
// window hides its "DONE !!" label itself.)
void ReadPhaseWindows(ProgramState& state, const PhaseTexts& texts);

// Rebuilds the whole event-window table from the observation table and the phase windows.
void FindEventWindows(ProgramState& state);

}  // namespace kelvara
