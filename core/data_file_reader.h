// Loading one photometry file (comma-separated, up to nine comment lines, then data lines of 16
// fields A..P) into the observation table, with the night-relative time column.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// Reads the data file at `path` (a relative path is taken as the operating system takes it, from
// the directory the program was started in). On success replaces the observation table and
// commentLineCount, clears haveSolution and returns true. On failure reports one message to
// `report`, naming `path` and, where the failure lies on one line, that line; leaves the state as
// it was and returns false. (The caller keeps the file's name and directory in the state.)
bool ReadDataFile(ProgramState& state, const std::filesystem::path& path,
                  const MessageSink& report);

// The number of leading comment lines (0..9) judged from the first ten lines, or nothing after
// reporting why the file is refused (with the line that decided it, and `fileName`). The lines
// are views into the file's text: a head line may be the whole of a file without line ends.
std::optional<int> CountCommentLines(const std::array<std::string_view, HeadLineCount>& headLines,
                                     const MessageSink& report, const std::string& fileName = {});

}  // namespace kelvara
