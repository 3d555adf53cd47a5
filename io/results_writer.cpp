#include "io/results_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "format/number_text.h"
#include "io/save_file.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";
constexpr const char* NotComputed = " na";
constexpr std::int16_t TimeWidth = 16;
constexpr std::int16_t ErrorWidth = 10;
constexpr std::int16_t Decimals = 6;

// Whether the results file shows lines of EventType e: checked at save time and timed by the last
// run (a selection made after the run would otherwise meet cells the run never computed).
bool WritesEventType(const ProgramState& state, const Selection& atSave, int eventType) {
  return atSave.TimesEventType(eventType) && state.haveRun &&
         state.lastRunSelection.TimesEventType(eventType);
}

bool WritesMethod(const ProgramState& state, const Selection& atSave, TimingMethod method) {
  return atSave.RunsMethod(method) && state.haveRun && state.lastRunSelection.RunsMethod(method);
}

// Appends the ten fields of the line of window (e, n), joined by single commas, to `text`.
void AppendResultsLine(const ProgramState& state, const Selection& atSave, int e, int n,
                       std::string& text) {
  const ResultTables& results = state.results;
  text += results.nightId[e][n];
  text += ',';
  text += results.observerId[e][n];
  text += ',';
  text += results.monthDayId[e][n];
  text += ',';
  text += state.eventLabels[e];
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    const bool computed = WritesMethod(state, atSave, m);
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
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!WritesEventType(state, atSave, e)) continue;
    // The last run timed at most MaxIdentifiedWindows windows of an EventType.
    const int count = std::min<int>(state.windows.windowCount[e], MaxIdentifiedWindows);
    for (int n = 1; n <= count; ++n) {
      AppendResultsLine(state, atSave, e, n, text);
      text += LineEnd;
    }
  }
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
