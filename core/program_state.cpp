/*
 * Sets the four event labels and joins each chosen file name to its directory; an empty directory
 * leaves the name as it stands.
 */
#include "core/program_state.h"

namespace kelvara {

ProgramState::ProgramState() {
  eventLabels[1] = " I";
  eventLabels[2] = "II";
  eventLabels[3] = "M1";
  eventLabels[4] = "M2";
}

std::filesystem::path DataFilePath(const ProgramState& state) {
  return std::filesystem::path(state.dataDirectory) / state.dataFileName;
}

std::filesystem::path ResultsFilePath(const ProgramState& state) {
  return std::filesystem::path(state.resultsDirectory) / state.resultsFileName;
}

}  // namespace kelvara
