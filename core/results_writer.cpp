#include "core/results_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/file_error.h"
#include "format/number_text.h"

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

// The current errno as an error code of the generic category.
std::error_code LastFailure() {
  return {errno, std::generic_category()};
}

// Creates a temporary file beside `target` that did not exist before (so that no other file is
// ever overwritten by it) and returns it open for writing, or null with `failure` set.
std::FILE* CreateTemporaryFile(const std::filesystem::path& target, std::string& temporaryName,
                               std::error_code& failure) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    temporaryName = target.string() + ".kelvara-" + std::to_string(attempt) + ".tmp";
    errno = 0;
    // "x": fail if the name exists, create it otherwise.
    if (std::FILE* file = std::fopen(temporaryName.c_str(), "wbx")) return file;
    failure = LastFailure();
    if (failure != std::errc::file_exists) return nullptr;
  }
  return nullptr;
}

// Writes `bytes` to the open `file` and closes it; returns the first failure.
std::error_code WriteAndClose(std::FILE* file, const std::string& bytes) {
  std::error_code failure;
  errno = 0;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (!written) failure = LastFailure();
  errno = 0;
  // Closing can be where a full disk (or a network file system) first reports the failure.
  if (std::fclose(file) != 0 && !failure) failure = LastFailure();
  return failure;
}

// Writes `bytes` straight into `target`, which exists and is no regular file (a pipe, a device).
std::error_code WriteIntoFile(const std::filesystem::path& target, const std::string& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (file == nullptr) return LastFailure();
  std::error_code failure = WriteAndClose(file, bytes);
  if (failure && failure.value() == 0) failure = std::make_error_code(std::errc::io_error);
  return failure;
}

// Writes `bytes` to a fresh temporary file beside `target` and renames it over `target`. On any
// failure removes the temporary file, leaves `target` as it was and returns the failure.
std::error_code ReplaceFile(const std::filesystem::path& target, const std::string& bytes) {
  // An earlier results file that may not be written (one the user made read-only) is refused as
  // opening it for writing would be: the rename alone would replace it all the same. Opening it
  // for appending tests that right without changing a byte of it.
  std::error_code unknown;
  if (std::filesystem::is_regular_file(target, unknown)) {
    errno = 0;
    std::FILE* existing = std::fopen(target.c_str(), "ab");
    if (existing == nullptr) return LastFailure();
    std::fclose(existing);
  }

  std::string temporaryName;
  std::error_code failure;
  std::FILE* file = CreateTemporaryFile(target, temporaryName, failure);
  if (file == nullptr) return failure;

  failure = WriteAndClose(file, bytes);
  if (!failure) {
    errno = 0;
    if (std::rename(temporaryName.c_str(), target.c_str()) != 0) failure = LastFailure();
  }
  if (failure) {
    // A write that failed without setting errno still is a failure.
    if (failure.value() == 0) failure = std::make_error_code(std::errc::io_error);
    std::remove(temporaryName.c_str());
  }
  return failure;
}

}  // namespace

std::error_code SaveFileBytes(const std::filesystem::path& name, const std::string& bytes) {
  // A symbolic link is followed, as opening the name for writing would: the file it names is
  // replaced (with the temporary file beside that file) and the link is kept.
  std::error_code unknown;
  std::filesystem::path target = name;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, unknown))) {
    const std::filesystem::path linked = std::filesystem::canonical(target, unknown);
    if (!unknown) target = linked;
  }
  // A name that stands for something other than a regular file or a directory (a pipe, a device
  // such as /dev/stdout) is written into: a temporary file renamed over it would take its place,
  // and such a target holds no earlier results to keep.
  const std::filesystem::file_status kind = std::filesystem::status(target, unknown);
  const bool special = std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind) &&
                       !std::filesystem::is_directory(kind);
  const std::error_code failure =
      special ? WriteIntoFile(target, bytes) : ReplaceFile(target, bytes);
  return failure;
}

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
  const auto fail = [&](FileError error) {
    if (report) report({FileErrorMessage(error), path.string()});
    return false;
  };
  // The lines are composed before anything on disk is touched.
  const std::string bytes = ComposeResultsFile(state, atSave);
  if (path.filename().empty()) return fail(FileError::BadFileName);
  const std::error_code failure = SaveFileBytes(path, bytes);
  if (failure) return fail(FileErrorOnWrite(failure));
  return true;
}

}  // namespace kelvara
