// Writing the results file: a header line, then one line per event window of EventTypes 1 and 2.
#pragma once

#include <string>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// The exact bytes of the results file for the selection at save time.
std::string ComposeResultsFile(const ProgramState& state, const Selection& atSave);

// Writes state.resultsFileName in state.resultsDirectory (which becomes the working directory).
// Returns true on success; on failure reports "Error!!" and the table entry and returns false,
// leaving any earlier file of that name intact.
bool WriteResultsFile(ProgramState& state, const Selection& atSave, const MessageSink& report);

}  // namespace kelvara
