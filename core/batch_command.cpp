/*
 * Turns a command line into one complete run: the arguments become a BatchOptions, which then
 * drives loading, timing and writing over a single ProgramState. BatchCommand answers a bad
 * command line, a help request or a version request before any state exists, and otherwise hands
 * over to RunBatch. That works in a fixed order: data file, run, results, bootstrap errors,
 * report, plots. Messages from the loading, running and writing stages collect in one folded list,
 * flushed to the error stream after each of them. A failed stage ends the sequence, so outputs
 * finished earlier stay in place.
 */
#include "core/batch_command.h"

#include <filesystem>
#include <ostream>
#include <utility>

#include "core/bootstrap_run.h"
#include "core/data_file_reader.h"
#include "core/event_report.h"
#include "core/results_writer.h"
#include "core/run_driver.h"

#ifndef KELVARA_VERSION
// Fallback for a build that does not define the macro, so that --version still has a text to
// print.
#define KELVARA_VERSION "unknown"
#endif

namespace kelvara {
namespace {

// The defaults quoted here are plain text, not taken from Selection or PhaseTexts, so a default
// changed there must be changed here by hand.
constexpr const char* HelpText =
    "Times the primary and secondary minima of an eclipsing binary in one photometry file and\n"
    "writes the results file (one line per minimum) to standard output or to FILE.\n"
    "\n"
    "Options (the defaults are those of the Kelvara window):\n"
    "  -o FILE              write the results file to FILE, replacing it\n"
    "                       (default: standard output)\n"
    "  --events LIST        EventTypes to time and write, a comma list of 1 (primary minimum)\n"
    "                       and 2 (secondary minimum); default 1,2\n"
    "  --methods LIST       methods to run, a comma list of kwee, fourier, si; default all\n"
    "  --phase E=START,END  start and end phase of EventType E (1 primary minimum, 2 secondary\n"
    "                       minimum, 3 first maximum, 4 second maximum); repeatable;\n"
    "                       defaults 1=0.9,0.1 2=0.4,0.6 3=0.1,0.4 4=0.6,0.9\n"
    "  --report FILE        also write the event report to FILE: one line per event and\n"
    "                       method, with the header\n"
    "                       night,observer,monthDay,type,method,time,error,bootstrapError,\n"
    "                       noise,points,flags\n"
    "                       (bootstrapError: a calibrated error in days for every method,\n"
    "                       from 50 simulated light curves around the event's Fourier fit;\n"
    "                       noise: the noise estimated from the data, in magnitudes)\n"
    "  --plots DIR          also write one PNG light-curve plot per timed event into DIR\n"
    "                       (made when missing), named event-NNNN-TYPE-nightN.png\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n"
    "\n"
    "Messages go to standard error. Exit status: 0 success, 1 the data file could not be\n"
    "loaded or the results file (or the report, or a plot) could not be written, 2 a bad\n"
    "command line.\n";

// The texts reported during one stage, in the order of their first appearance, each with the
// number of times it came.
struct FoldedMessages {
  // A vector rather than a map, because the order of first appearance has to survive until the
  // flush.
  std::vector<std::pair<std::string, long>> texts;
};

// Searches linearly and compares whole texts, so messages that differ in a single digit stay
// separate entries. The texts A, B, A leave (A, 2) and (B, 1).
void AddMessage(FoldedMessages& messages, const std::string& text) {
  for (auto& [seen, count] : messages.texts) {
    if (seen == text) {
      ++count;
      return;
    }
  }
  messages.texts.emplace_back(text, 1);
}

// One line per distinct text: "Singular matrix 2 (503 times)" for a repeated one.
void FlushMessages(FoldedMessages& messages, std::ostream& err) {
  for (const auto& [text, count] : messages.texts) {
    err << text;
    if (count > 1) err << " (" << count << " times)";
    err << '\n';
  }
  err.flush();
  // Emptying the list restarts the counts, so a text reported in two stages is printed once for
  // each of them.
  messages.texts.clear();
}

// Splits "a,b,c" at its commas; an empty text gives no items.
std::vector<std::string> CommaItems(const std::string& list) {
  std::vector<std::string> items;
  // Without this return the loop would yield one empty item, which ParseEvents and ParseMethods
  // reject, and an empty list could no longer mean "none".
  if (list.empty()) return items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // For the last item comma is npos; the count is then still huge and substr stops at the end of
    // the text. "1,2" gives "1" from start 0, then "2" from start 2. A trailing comma, as in "1,",
    // gives an empty last item, which the callers refuse.
    items.push_back(list.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// --events: an empty list selects no EventType (as unchecking both boxes does).
bool ParseEvents(const std::string& list, Selection& selection, std::string& problem) {
  // Both flags are cleared first, so the list replaces the defaults instead of adding to them, and
  // a repeated --events overrides the earlier one. A bad item can leave the selection half set;
  // the caller then discards the options.
  selection.primary = false;
  selection.secondary = false;
  for (const std::string& item : CommaItems(list)) {
    if (item == "1") {
      selection.primary = true;
    } else if (item == "2") {
      selection.secondary = true;
    } else {
      problem = "--events takes a comma list of 1 and 2, not '" + list + "'";
      return false;
    }
  }
  return true;
}

// --methods: an empty list runs no method (as unchecking the three boxes does).
bool ParseMethods(const std::string& list, Selection& selection, std::string& problem) {
  // Cleared for the same reason as in ParseEvents: only the methods named in the last --methods
  // run.
  selection.kwee = false;
  selection.fourier = false;
  selection.slidingIntegrations = false;
  for (const std::string& item : CommaItems(list)) {
    if (item == "kwee") {
      selection.kwee = true;
    } else if (item == "fourier") {
      selection.fourier = true;
    } else if (item == "si") {
      selection.slidingIntegrations = true;
    } else {
      problem = "--methods takes a comma list of kwee, fourier, si, not '" + list + "'";
      return false;
    }
  }
  return true;
}

// --phase E=START,END. START and END are kept as texts, as the phase boxes keep what is typed;
// the run reads them by the number-from-text rule. END is everything after the first comma.
bool ParsePhase(const std::string& value, PhaseTexts& texts, std::string& problem) {
  const std::size_t equals = value.find('=');
  // The search starts at the equals sign, so a comma before it does not count as the separator:
  // "1,=0.9" is refused.
  const std::size_t comma = value.find(',', equals == std::string::npos ? 0 : equals);
  const std::string eventType = value.substr(0, equals);
  if (equals == std::string::npos || comma == std::string::npos || eventType.size() != 1 ||
      eventType[0] < '1' || eventType[0] > '4') {
    problem = "--phase takes E=START,END with E from 1 to 4, not '" + value + "'";
    return false;
  }
  // The digit itself is the index, 1 to 4. For "1=0.9,0.1" equals is 1 and comma is 5, so start[1]
  // takes three characters, "0.9", and end[1] takes "0.1". The texts are not checked here, and
  // even "2=," passes with both empty. EventTypes not named keep their defaults.
  const int e = eventType[0] - '0';
  texts.start[e] = value.substr(equals + 1, comma - equals - 1);
  texts.end[e] = value.substr(comma + 1);
  return true;
}

// Makes the working directory what it was when the object was made, when it goes out of scope:
// the reader and the writer make their directories the working directory.
struct WorkingDirectoryKeeper {
  std::filesystem::path saved;
  // Stays false when the current directory could not be read; the destructor then leaves the
  // working directory alone.
  bool haveSaved = false;
  WorkingDirectoryKeeper() {
    // The error_code overload reports a failure instead of throwing, so a command can still run
    // from a directory that cannot be named.
    std::error_code failure;
    saved = std::filesystem::current_path(failure);
    haveSaved = !failure;
  }
  ~WorkingDirectoryKeeper() {
    std::error_code ignored;  // a directory that vanished meanwhile cannot be returned to
    if (haveSaved) std::filesystem::current_path(saved, ignored);
  }
  // A copy would change the working directory back a second time, at the end of its own life.
  WorkingDirectoryKeeper(const WorkingDirectoryKeeper&) = delete;
  WorkingDirectoryKeeper& operator=(const WorkingDirectoryKeeper&) = delete;
};

// The name as typed, made absolute against the working directory at the start of the command so
// that a relative name means what the user typed even after the reader has changed directory.
// Returns the name and puts its directory in `directory`.
std::string AbsoluteName(const std::string& typed, std::string& directory) {
  std::error_code failure;
  // The file need not exist yet, which matters for output names. Typed in /work, "data/a.csv"
  // becomes /work/data/a.csv with directory /work/data.
  const std::filesystem::path absolute = std::filesystem::absolute(typed, failure);
  if (failure) {
    directory.clear();  // leave the name to the working directory as it is
    return typed;
  }
  directory = absolute.parent_path().string();
  return absolute.string();
}

}  // namespace

// Reads the arguments once, left to right. On failure it returns nothing and puts the reason in
// problem. A repeated option replaces its earlier value, except that --phase settings for
// different EventTypes add up and a second data file is an error.
std::optional<BatchOptions> ParseBatchArguments(const std::vector<std::string>& arguments,
                                                std::string& problem) {
  BatchOptions options;
  bool haveDataFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After "--" even a name such as "-x.csv" is the data file. A lone "-" before it starts with a
    // dash and ends as an unknown option.
    if (optionsEnded || argument.empty() || argument[0] != '-') {
      if (haveDataFile) {
        problem =
            "only one DATAFILE may be given ('" + options.dataFile + "', then '" + argument + "')";
        return std::nullopt;
      }
      options.dataFile = argument;
      haveDataFile = true;
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      // Parsing goes on after this, so a mistake later in the line is still reported instead of
      // the help.
      options.showHelp = true;
      continue;
    }
    if (argument == "--version") {
      options.showVersion = true;
      continue;
    }

    // Options with a value: "-o FILE", "--name VALUE" or "--name=VALUE".
    std::string name = argument;
    std::optional<std::string> value;
    if (argument.rfind("--", 0) == 0) {
      // Split at the first equals sign only, so "--phase=1=0.9,0.1" gives the name "--phase" and
      // the value "1=0.9,0.1". Single-dash options are not split: "-o=FILE" is unknown.
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
    }
    if (name != "-o" && name != "--events" && name != "--methods" && name != "--phase" &&
        name != "--report" && name != "--plots") {
      problem = "unknown option '" + argument + "'";
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 >= arguments.size()) {
        problem = "option '" + name + "' needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, even with a leading dash, and advancing
      // i keeps the loop from reading it again.
      value = arguments[++i];
    }
    bool good = true;
    if (name == "-o") {
      // RunBatch reads an empty outputFile as standard output, so an empty name must not get
      // through as if -o had been left out. The report and plots options refuse empty values
      // likewise.
      if (value->empty()) {
        problem = "-o needs a file name";
        good = false;
      }
      options.outputFile = *value;
    } else if (name == "--events") {
      good = ParseEvents(*value, options.selection, problem);
    } else if (name == "--methods") {
      good = ParseMethods(*value, options.selection, problem);
    } else if (name == "--report") {
      if (value->empty()) {
        problem = "--report needs a file name";
        good = false;
      }
      options.reportFile = *value;
    } else if (name == "--plots") {
      if (value->empty()) {
        problem = "--plots needs a directory name";
        good = false;
      }
      options.plotsDirectory = *value;
    } else {
      good = ParsePhase(*value, options.phaseTexts, problem);
    }
    if (!good) return std::nullopt;
  }
  // Tested after the loop, so that --help and --version need no data file wherever they stand.
  if (!haveDataFile && !options.showHelp && !options.showVersion) {
    problem = "no DATAFILE given";
    return std::nullopt;
  }
  return options;
}

int RunBatch(const BatchOptions& options, ProgramState& state, std::ostream& out, std::ostream& err,
             const PlotWriter& writePlots) {
  // Refused before anything is loaded or written, so a command that cannot be completed leaves no
  // partial output.
  if (!options.plotsDirectory.empty() && !writePlots) {
    err << "kelvara-batch: --plots is not available: this kelvara-batch was built without the "
           "desktop program\n";
    return BatchExitUsage;
  }
  // Declared ahead of the stages that change directory, so every return below restores the
  // starting one.
  WorkingDirectoryKeeper keeper;
  FillStartTables(state);
  FoldedMessages messages;
  // Holds messages by reference, so the sink must not be kept beyond this call. Only the text of a
  // message is used.
  const MessageSink report = [&messages](const Message& message) { AddMessage(messages, message.text); };

  state.dataFileName = AbsoluteName(options.dataFile, state.dataDirectory);
  std::string outputDirectory;
  const std::string outputName = options.outputFile.empty()
                                     ? std::string()
                                     : AbsoluteName(options.outputFile, outputDirectory);
  std::string unused;
  const std::string reportName =
      options.reportFile.empty() ? std::string() : AbsoluteName(options.reportFile, unused);
  const std::string plotsDirectory =
      options.plotsDirectory.empty() ? std::string() : AbsoluteName(options.plotsDirectory, unused);
  // The report written over the results file just saved would lose the results.
  if (!reportName.empty() && !outputName.empty() &&
      std::filesystem::path(reportName).lexically_normal() ==
          std::filesystem::path(outputName).lexically_normal()) {
    err << "kelvara-batch: --report and -o name the same file\n" << BatchUsageLine << '\n';
    return BatchExitUsage;
  }

  // The result is kept until the messages are out; returning at once would lose the reason for the
  // failure.
  const bool loaded = ReadDataFile(state, report);
  FlushMessages(messages, err);
  if (!loaded) return BatchExitFailure;

  // What the run reports goes to the error stream but does not change the exit status.
  RunAll(state, options.phaseTexts, options.selection, report);
  FlushMessages(messages, err);

  if (options.outputFile.empty()) {
    const std::string bytes = ComposeResultsFile(state, options.selection);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the test, so that a failure to deliver buffered bytes shows in the stream's
    // state.
    out.flush();
    if (!out) {
      err << "kelvara-batch: could not write the results to standard output\n";
      return BatchExitFailure;
    }
  } else {
    state.resultsFileName = outputName;
    state.resultsDirectory = outputDirectory;
    const bool saved = WriteResultsFile(state, options.selection, report);
    FlushMessages(messages, err);
    if (!saved) return BatchExitFailure;
  }

  // The bootstrap errors, for the report and the plots' bands, are computed once; their solver
  // messages are not shown.
  if (!reportName.empty() || !plotsDirectory.empty()) ComputeBootstrapErrors(state);
  if (!reportName.empty()) {
    // A failure here skips the plots but leaves the results already written.
    const bool written = WriteEventReport(state, reportName, report);
    FlushMessages(messages, err);
    if (!written) return BatchExitFailure;
  }

  if (plotsDirectory.empty()) return BatchExitSuccess;
  // writePlots can be called here, because a plots directory without it was turned away at the
  // top.
  const bool drawn = writePlots(state, plotsDirectory, report);
  FlushMessages(messages, err);
  return drawn ? BatchExitSuccess : BatchExitFailure;
}

int BatchCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                 const PlotWriter& writePlots) {
  std::string problem;
  const std::optional<BatchOptions> options = ParseBatchArguments(arguments, problem);
  if (!options) {
    err << "kelvara-batch: " << problem << '\n' << BatchUsageLine << '\n';
    return BatchExitUsage;
  }
  // Help is tested before version, so it wins when both are given.
  if (options->showHelp) {
    out << BatchUsageLine << "\n\n" << HelpText;
    return BatchExitSuccess;
  }
  if (options->showVersion) {
    out << "kelvara-batch (Kelvara) " << KELVARA_VERSION << '\n';
    return BatchExitSuccess;
  }
  ProgramState state;
  return RunBatch(*options, state, out, err, writePlots);
}

}  // namespace kelvara
