#include "core/run_driver.h"

namespace kelvara {

// Placeholder until the run driver lands.
void RunAll(ProgramState& state, const PhaseTexts&, const Selection& selection,
            const MessageSink&) {
  state.haveSolution = true;
  state.haveRun = true;
  state.lastRunSelection = selection;
}

}  // namespace kelvara
