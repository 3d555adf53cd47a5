// One run: detect the event windows, time every window of the selected EventTypes by every
// selected method, and keep the results.
#pragma once

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// Reads the phase windows from `texts`, finds the event windows, runs the Kwee, Fourier and
// sliding-integrations drivers for the methods of `selection` (in that order) and sets
// haveSolution. Messages of the numeric routines go to `report`.
void RunAll(ProgramState& state, const PhaseTexts& texts, const Selection& selection,
            const MessageSink& report);

}  // namespace kelvara
