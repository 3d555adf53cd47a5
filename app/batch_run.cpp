#include "app/batch_run.h"

#include <cassert>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch_oc.h"
#include "core/bootstrap_run.h"
#include "core/found_eclipse_windows.h"
#include "core/run_driver.h"
#include "core/run_summary.h"
#include "format/decimal_text.h"
#include "format/message_text.h"
#include "import/light_curve_formats.h"
#include "io/data_file_reader.h"
#include "io/data_file_writer.h"
#include "io/event_report.h"
#include "io/minima_list.h"
#include "io/results_writer.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

constexpr std::string_view Prefix = BatchMessagePrefix;

// The messages reported during one stage, in the order of their first appearance, each with the
// number of times it came.
struct FoldedMessages {
  std::vector<std::pair<Message, long>> messages;
};

bool SameMessage(const Message& a, const Message& b) {
  return a.text == b.text && a.file == b.file && a.line == b.line;
}

void AddMessage(FoldedMessages& folded, const Message& message) {
  for (auto& [seen, count] : folded.messages) {
    if (SameMessage(seen, message)) {
      ++count;
      return;
    }
  }
  folded.messages.emplace_back(message, 1);
}

// "kelvara-batch: data.csv:12: Error!!Error: Invalid file format.", with " (503 times)" for a
// repeated message.
void PrintMessage(const BatchJob& job, const Message& given, long count, std::ostream& out) {
  Message message = given;
  if (message.file.empty() && job.everyMessageNamesTheDataFile) {
    message.file = job.dataFile.string();
    message.line = 0;
  }
  std::string_view text = message.text;
  // A text that names its place itself ("/path/list.csv, line 3: ...", "lc.txt, line 1, column
  // 2: ...", as the readers write for the window) gets it in the same form as every other message.
  if (!message.file.empty()) {
    const std::string line =
        message.line > 0 ? ", line " + std::to_string(message.line) : std::string();
    const std::string name = std::filesystem::path(message.file).filename().string();
    // The readers name the file as printable text (format/message_text.h).
    for (const std::string& named :
         {message.file, name, PrintableText(message.file), PrintableText(name)}) {
      if (named.empty()) continue;
      for (const char* end : {": ", ", "}) {
        const std::string lead = named + line + end;
        if (text.starts_with(lead) && (line.size() > 0 || end[0] == ':')) {
          text.remove_prefix(lead.size());
          break;
        }
      }
      if (text.size() < message.text.size()) break;
    }
  }
  // A text that already says whose it is keeps its one prefix, at the start.
  if (text.starts_with(Prefix)) text.remove_prefix(Prefix.size());
  // One line of printable text, whatever a name or a file holds.
  out << Prefix;
  if (!message.file.empty()) {
    out << PrintableText(TypedName(job, message.file)) << ':';
    if (message.line > 0) out << message.line << ':';
    out << ' ';
  }
  out << PrintableText(text);
  if (count > 1) out << " (" << count << " times)";
  out << '\n';
}

void FlushMessages(const BatchJob& job, FoldedMessages& folded, std::ostream& out) {
  for (const auto& [message, count] : folded.messages) PrintMessage(job, message, count, out);
  out.flush();
  folded.messages.clear();
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// " name=12.3": one decimal, rounded to nearest, never in the locale's form.
void AppendStage(std::string& line, std::string_view name, double milliseconds) {
  char digits[64];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, milliseconds, std::chars_format::fixed, 1);
  line += ' ';
  line += name;
  line += '=';
  line.append(digits, end.ptr);
}

// A job under way: what it was given, its timings, and its messages, gathered during a stage
// (each repeat folded into a count) and printed when the stage ends.
struct JobRun {
  JobRun(const BatchJob& job, ProgramState& state, std::ostream& results, std::ostream& messages,
         BatchTimings& timings)
      : job(job), state(state), results(results), messages(messages), timings(timings) {
    timings = {};
  }
  JobRun(const JobRun&) = delete;
  JobRun& operator=(const JobRun&) = delete;

  // Prints the stage's messages and passes on whether it succeeded.
  bool EndStage(bool succeeded) {
    FlushMessages(job, folded, messages);
    return succeeded;
  }

  // Makes a write of the write stage (the results file, the report, the plots, the O - C
  // outputs) and counts its time there.
  template <typename Write>
  bool Written(Write write) {
    const Clock::time_point start = Clock::now();
    const bool written = write();
    timings.write += MillisecondsSince(start);
    return written;
  }

  const BatchJob& job;
  ProgramState& state;
  std::ostream& results;
  std::ostream& messages;
  BatchTimings& timings;
  PhaseWindows phaseWindows = job.phaseWindows;  // the job's, or about the found eclipses
  WindowChoice windowChoice = job.windowChoice;  // the job's, with the found ephemeris's
  FoldedMessages folded;
  const MessageSink report = [this](const Message& message) { AddMessage(folded, message); };
};

// An ephemeris the import found from the light curve: its lines printed first, the windows the
// user did not give set about its eclipses.
void UseTheFoundEphemeris(JobRun& run, const FoundEphemeris& found) {
  const BatchJob& job = run.job;
  const std::string lines = FoundEphemerisLines(found, job.ephemeris);
  if (!job.foundLinesToMessages) {
    run.results << lines;
    run.results.flush();
  } else if (!job.everyMessageNamesTheDataFile) {
    run.messages << lines;
    run.messages.flush();
  } else {
    // Among the messages of many files, each line names its own.
    for (std::size_t start = 0; start < lines.size();) {
      const std::size_t end = lines.find('\n', start);
      PrintMessage(job, {lines.substr(start, end - start)}, 1, run.messages);
      start = end + 1;
    }
  }
  // Phase windows about its eclipses, and windows from the ephemeris about the minima it
  // predicts, its secondary where it found it.
  const PhaseWindows about = ReadPhaseWindows(FoundEclipsePhaseTexts(found));
  for (int e = 1; e <= EventTypeCount; ++e) {
    if (!job.phaseWindowsGiven[e]) run.phaseWindows[e] = about[e];
  }
  run.windowChoice = WithFoundEphemeris(run.windowChoice, found, job.secondaryPhaseGiven);
}

// The data file (by the job's loader where it has one), and the star's ephemeris where the job
// gives one.
bool Load(JobRun& run) {
  const BatchJob& job = run.job;
  run.state.dataFileName = job.dataFile.filename().string();
  run.state.dataDirectory = job.dataFile.parent_path().string();
  const Clock::time_point start = Clock::now();
  const bool loaded =
      job.load ? job.load(run.state, run.report)
               : ReadDataFile(run.state, job.dataFile, run.report,
                              {.threadCount = job.threadCount, .lookAlike = ImportHintForDataFile});
  run.timings.read = MillisecondsSince(start);
  if (loaded && run.state.foundEphemeris) UseTheFoundEphemeris(run, *run.state.foundEphemeris);
  if (loaded && job.ephemeris) run.state.ephemeris = job.ephemeris;
  return loaded;
}

// The run, and what it found: a warning when it timed no minimum, the summary when asked.
void TimeTheMinima(JobRun& run) {
  const BatchJob& job = run.job;
  if (job.selection.RunsMethod(Model) && run.state.profileEntries == nullptr && job.profileFits) {
    run.state.profileEntries = job.profileFits(run.report);
  }
  RunTimings timings;
  RunAll(run.state, run.phaseWindows, run.windowChoice, job.selection, run.report,
         {.threadCount = job.threadCount, .timings = job.timings != nullptr ? &timings : nullptr});
  run.timings.windows = timings.windows;
  run.timings.run = timings.run;
  run.timings.method = timings.method;
  run.EndStage(true);
  const RunSummary summary = SummariseRun(run.state);
  if (summary.total == 0) {
    // What the run saw of the nights, for the user to set the phase windows by.
    const std::string seen = WhatTheRunSaw(run.state);
    PrintMessage(job, {"warning: " + RunSummaryText(summary) + (seen.empty() ? "" : "; " + seen)},
                 1, run.messages);
  } else if (job.verbose) {
    PrintMessage(job, {RunSummaryText(summary)}, 1, run.messages);
  }
}

// The results file, or its bytes to the results stream.
bool WriteResults(JobRun& run) {
  const BatchJob& job = run.job;
  if (job.resultsFile.empty()) {
    const bool written = run.Written([&] {
      const std::string bytes = ComposeResultsFile(run.state, job.selection);
      run.results.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      run.results.flush();
      return static_cast<bool>(run.results);
    });
    if (!written) {
      PrintMessage(job, {"could not write the results to standard output"}, 1, run.messages);
    }
    return written;
  }
  run.state.resultsFileName = job.resultsFile.filename().string();
  run.state.resultsDirectory = job.resultsFile.parent_path().string();
  return run.EndStage(run.Written(
      [&] { return WriteResultsFile(run.state, job.resultsFile, job.selection, run.report); }));
}

// The bootstrap errors, for the report, the plots' bands and the O - C analysis; their solver
// messages are not shown.
void ComputeTheBootstrapErrors(JobRun& run) {
  const Clock::time_point start = Clock::now();
  ComputeBootstrapErrors(run.state, run.job.threadCount);
  run.timings.bootstrap = MillisecondsSince(start);
}

// The event report, with the bootstrap errors.
bool WriteTheReport(JobRun& run) {
  return run.EndStage(
      run.Written([&] { return WriteEventReport(run.state, run.job.reportFile, run.report); }));
}

// The light-curve plots, by the program's writer.
bool DrawThePlots(JobRun& run, const PlotWriter& writePlots) {
  return run.EndStage(
      run.Written([&] { return writePlots(run.state, run.job.plotsDirectory, run.report); }));
}

// The O - C analysis's outputs: the fits, the merged list, the diagram and the fit's lines.
BatchOutcome WriteTheOc(JobRun& run, const OcInputs& inputs, const OcPlotWriter& writeOcPlot) {
  OcOutcome outcome = OcOutcome::Done;
  run.EndStage(run.Written([&] {
    outcome = FinishOc(run.job, !run.job.dataFile.empty(), run.state, inputs, run.results,
                       run.report, writeOcPlot);
    return outcome == OcOutcome::Done;
  }));
  switch (outcome) {
    case OcOutcome::Done:
      return BatchOutcome::Done;
    case OcOutcome::NotWritten:
      return BatchOutcome::NotWritten;
    case OcOutcome::NotFitted:
      break;
  }
  return BatchOutcome::NotFitted;
}

// What the O - C analysis needs, read before anything is written.
bool PrepareTheOc(JobRun& run, OcInputs& inputs) {
  return run.EndStage(PrepareOc(run.job, run.job.dataFile.empty(), run.job.ephemeris, run.state,
                                run.report, inputs));
}

}  // namespace

std::string TypedName(const BatchJob& job, const std::string& file) {
  for (const auto& [path, typed] : job.typedNames) {
    const std::string whole = path.string();
    if (whole.empty()) continue;
    if (file == whole) return typed;
    const std::string inside = whole.ends_with('/') ? whole : whole + '/';
    if (file.starts_with(inside)) {
      return (typed.ends_with('/') ? typed : typed + '/') + file.substr(inside.size());
    }
  }
  return file;
}

BatchTimings& BatchTimings::operator+=(const BatchTimings& other) {
  read += other.read;
  windows += other.windows;
  run += other.run;
  for (std::size_t m = 0; m < method.size(); ++m) method[m] += other.method[m];
  bootstrap += other.bootstrap;
  write += other.write;
  return *this;
}

std::string TimingsLine(const BatchTimings& timings, double totalMilliseconds) {
  std::string line = "timings:";
  AppendStage(line, "read", timings.read);
  AppendStage(line, "windows", timings.windows);
  AppendStage(line, "run", timings.run);
  // A method that runs only when asked for shows when it ran: a default run's line stays as it
  // was.
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (entry.runsByDefault || timings.method[entry.method] > 0.0) {
      AppendStage(line, entry.key, timings.method[entry.method]);
    }
  }
  AppendStage(line, "bootstrap", timings.bootstrap);
  AppendStage(line, "write", timings.write);
  AppendStage(line, "total", totalMilliseconds);
  return line + " ms";
}

namespace {

// "name=value ±error" and a line end.
std::string LineWithError(const char* name, double value, double error) {
  return std::string(name) + "=" + ShortestNumberText(value) + " \u00b1" +
         ShortestNumberText(error) + "\n";
}

std::string Line(const char* name, const std::string& value) {
  return std::string(name) + "=" + value + "\n";
}

}  // namespace

std::string FoundEphemerisLines(const FoundEphemeris& found,
                                const std::optional<Ephemeris>& given) {
  std::string text = LineWithError("period", found.ephemeris.period, found.periodError);
  text += LineWithError("epoch", found.ephemeris.epoch, found.epochError);
  text += Line("secondary_phase", ShortestNumberText(found.secondaryPhase));
  text += Line("primary_depth", ShortestNumberText(found.primaryDepth));
  text += Line("secondary_depth", ShortestNumberText(found.secondaryDepth));
  text += Line("depth_unit", found.depthsInMagnitudes ? "mag" : "flux");
  text += Line("primary_width", ShortestNumberText(found.primaryWidth));
  text += Line("secondary_width", ShortestNumberText(found.secondaryWidth));
  text += Line("method", found.method);
  std::string flags;
  for (const std::string& flag : found.flags) flags += (flags.empty() ? "" : ";") + flag;
  text += Line("flags", flags);
  if (given) {
    text += LineWithError("given_period_difference", found.ephemeris.period - given->period,
                          found.periodError);
    const std::optional<CycleAndOc> position =
        CycleAndOcOf(*given, ReducedJulianDate(found.ephemeris.epoch), MinimumType::Primary);
    if (position) {
      text += LineWithError("given_epoch_oc", position->oc, found.epochError);
      text += Line("given_epoch_cycle", ShortestNumberText(position->cycle));
    }
  }
  return text;
}

bool LoadBatchJobData(const BatchJob& job, ProgramState& state, std::ostream& messages) {
  BatchTimings unused;
  std::ostringstream noResults;
  JobRun run(job, state, noResults, messages, job.timings != nullptr ? *job.timings : unused);
  return run.EndStage(Load(run));
}

BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots,
                         const OcPlotWriter& writeOcPlot) {
  assert(job.plotsDirectory.empty() || writePlots);
  assert(job.ocPlotFile.empty() || writeOcPlot);
  BatchTimings unused;
  JobRun run(job, state, results, messages, job.timings != nullptr ? *job.timings : unused);

  // A minima list without a data file: its O - C analysis alone.
  if (job.dataFile.empty()) {
    OcInputs inputs;
    if (!PrepareTheOc(run, inputs)) return BatchOutcome::NotLoaded;
    return WriteTheOc(run, inputs, writeOcPlot);
  }

  // Reading: the data, then what the O - C analysis needs, so that a fault there writes nothing.
  if (!run.EndStage(Load(run))) return BatchOutcome::NotLoaded;
  OcInputs inputs;
  if (job.WantsOc() && !PrepareTheOc(run, inputs)) {
    return BatchOutcome::NotLoaded;
  }
  if (!job.dataOutputFile.empty() &&
      !run.EndStage(WriteDataFile(state, job.dataOutputFile, run.report))) {
    return BatchOutcome::NotWritten;
  }

  TimeTheMinima(run);

  // Writing: the results, then what needs the bootstrap errors (computed once, between).
  if (!WriteResults(run)) return BatchOutcome::NotWritten;
  const bool wantReport = !job.reportFile.empty();
  const bool wantPlots = !job.plotsDirectory.empty();
  if (wantReport || wantPlots || job.WantsOc() || job.bootstrapErrors) {
    ComputeTheBootstrapErrors(run);
  }
  if (wantReport && !WriteTheReport(run)) return BatchOutcome::NotWritten;
  if (wantPlots && !DrawThePlots(run, writePlots)) return BatchOutcome::NotWritten;
  if (!job.WantsOc()) return BatchOutcome::Done;
  return WriteTheOc(run, inputs, writeOcPlot);
}

}  // namespace kelvara
