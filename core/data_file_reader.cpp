#include "core/data_file_reader.h"

namespace kelvara {

// Placeholder until the reader lands.
bool ReadDataFile(ProgramState&, const MessageSink&) { return false; }
std::optional<int> CountCommentLines(const std::array<std::string, HeadLineCount>&,
                                     const MessageSink&) {
  return std::nullopt;
}

}  // namespace kelvara
