#include "core/results_writer.h"

namespace kelvara {

// Placeholder until the writer lands.
std::string ComposeResultsFile(const ProgramState&, const Selection&) { return {}; }
bool WriteResultsFile(ProgramState&, const Selection&, const MessageSink&) { return false; }

}  // namespace kelvara
