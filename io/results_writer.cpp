#include "io/results_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "core/timed_events.h"
#include "format/number_text.h"
#include "io/save_file.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";
constexpr const char* NotComputed = " na";
constexpr std::int16_t TimeWidth = 16;
constexpr std::int16_t ErrorWidth = 10;
constexpr std::int16_t Decimals = 6;

// What the results file shows: the EventTypes and methods checked at save time that the last run
// timed (a selection made after the run would otherwise meet cells the run never computed).
Selection WrittenSelection(const ProgramState& state, const Selection& atSave) {
  if (state.haveRun) return BothSelections(atSave, state.lastRunSelection);
  Selection nothing;
  nothing.primary = nothing.secondary = false;
  nothing.SetEveryMethod(false);
  return nothing;
}

// Appends the ten fields of the line of window (e, n), joined by single commas, to `text`: the
// identification, the EventType label and two fields for each method of the classic file.
void AppendResultsLine(const ProgramState& state, const Selection& written, int e, int n,
                       std::string& text) {
  const ResultTables& results = state.results;
  text += results.nightId[e][n];
  text += ',';
  text += results.observerId[e][n];
  text += ',';
  text += results.monthDayId[e][n];
  text += ',';
  text += state.eventLabels[e];
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (!entry.inResultsFile) continue;
    const TimingMethod m = entry.method;
    const bool computed = written.RunsMethod(m);
    text += ',';
    text += computed ? FormatFixed(results.time[m][e][n], TimeWidth, Decimals) : NotComputed;
    text += ',';
    text += computed ? FormatFixed(results.error[m][e][n], ErrorWidth, Decimals) : NotComputed;
  }
}

}  // namespace

std::string ComposeResultsFile(const ProgramState& state, const Selection& atSave) {
  std::string text = ResultsHeader;
  text += LineEnd;
  const Selection written = WrittenSelection(state, atSave);
  ForEachTimedEvent(state, written, [&](int e, int n) {
    AppendResultsLine(state, written, e, n, text);
    text += LineEnd;
  });
  return text;
}

ReplacedFile WhatSavingWouldReplace(const std::filesystem::path& path) {
  std::error_code unknown;
  const std::filesystem::file_status kind = std::filesystem::status(path, unknown);
  if (!std::filesystem::exists(kind)) return ReplacedFile::Nothing;
  if (!std::filesystem::is_regular_file(kind)) return ReplacedFile::Nothing;
  // The header and its line end are all that is needed of the file.
  const std::string header = ResultsHeader;
  std::ifstream in(path, std::ios::binary);
  std::string start(header.size() + 2, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  if (in.bad() || (!in && !in.eof())) return ReplacedFile::OtherFile;
  start.resize(static_cast<std::size_t>(in.gcount()));
  const bool isResults = start == header || start == header + "\r\n" ||
                         start.substr(0, header.size() + 1) == header + "\n";
  return isResults ? ReplacedFile::ResultsFile : ReplacedFile::OtherFile;
}

bool WriteResultsFile(const ProgramState& state, const std::filesystem::path& path,
                      const Selection& atSave, const MessageSink& report) {
  // The lines are composed before anything on disk is touched.
  return SaveFileOrReport(path, ComposeResultsFile(state, atSave), report);
}

}  // namespace kelvara
