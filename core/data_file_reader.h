// Loading one photometry file (comma-separated, up to nine comment lines, then data lines of 16
// fields A..P) into the observation table, with the night-relative time column.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// Reads state.dataFileName in state.dataDirectory (which becomes the working directory). On
// success replaces the observation table and commentLineCount, clears haveSolution and returns
// true; the window then shows the file name, empties the results label, enables "Run !" and
// disables "Save File ...". On failure reports one message to `report`, leaves the state as it
// was and returns false.
bool ReadDataFile(ProgramState& state, const MessageSink& report);

// The number of leading comment lines (0..9) judged from the first ten lines, or nothing after
// reporting why the file is refused.
std::optional<int> CountCommentLines(const std::array<std::string, HeadLineCount>& headLines,
                                     const MessageSink& report);

}  // namespace kelvara
