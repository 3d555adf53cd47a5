#include "core/event_windows.h"

namespace kelvara {

// Placeholder until detection lands.
void ReadPhaseWindows(ProgramState&, const PhaseTexts&) {}
void FindEventWindows(ProgramState&) {}

}  // namespace kelvara
