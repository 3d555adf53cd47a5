/*
 * Runs one batch job from a data file to its outputs: load, timing run, results, then the optional
 * event report and plots. Core calls report through one sink that folds repeated texts, and the
 * folded lines are flushed to the message stream after a stage, before its failure can end the
 * job. The first failure returns at once, so outputs already written stay in place. The caller's
 * state carries the data from step to step, which fixes their order, and stage times gather in the
 * job's timings when it has them.
 */
#include "core/batch_run.h"

#include <cassert>
#include <charconv>
#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/data_file_reader.h"
#include "core/event_report.h"
#include "core/results_writer.h"
#include "core/run_driver.h"

namespace kelvara {
namespace {

// The texts reported during one stage, in the order of their first appearance, each with the
// number of times it came.
struct FoldedMessages {
  // Searched linearly, so the cost of a message grows with the number of distinct texts, not with
  // the repeats.
  std::vector<std::pair<std::string, long>> texts;
};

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
void FlushMessages(FoldedMessages& messages, std::ostream& out) {
  for (const auto& [text, count] : messages.texts) {
    out << text;
    if (count > 1) out << " (" << count << " times)";
    out << '\n';
  }
  out.flush();
  // Emptying the list restarts the counts, so a text seen in both the load and the run is printed
  // once for each.
  messages.texts.clear();
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// " name=12.3": one decimal, rounded to nearest, never in the locale's form.
void AppendStage(std::string& line, const char* name, double milliseconds) {
  char digits[64];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, milliseconds, std::chars_format::fixed, 1);
  line += ' ';
  line += name;
  line += '=';
  // to_chars writes no terminating zero, so the end pointer alone marks where the digits stop.
  line.append(digits, end.ptr);
}

}  // namespace

BatchTimings& BatchTimings::operator+=(const BatchTimings& other) {
  read += other.read;
  windows += other.windows;
  run += other.run;
  kwee += other.kwee;
  fourier += other.fourier;
  si += other.si;
  bootstrap += other.bootstrap;
  write += other.write;
  return *this;
}

// The total comes from the caller and is printed as given; it is not the sum of the stages.
std::string TimingsLine(const BatchTimings& timings, double totalMilliseconds) {
  std::string line = "timings:";
  AppendStage(line, "read", timings.read);
  AppendStage(line, "windows", timings.windows);
  AppendStage(line, "run", timings.run);
  AppendStage(line, "kwee", timings.kwee);
  AppendStage(line, "fourier", timings.fourier);
  AppendStage(line, "si", timings.si);
  AppendStage(line, "bootstrap", timings.bootstrap);
  AppendStage(line, "write", timings.write);
  AppendStage(line, "total", totalMilliseconds);
  return line + " ms";
}

BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots) {
  // A plots directory requires a writer, since calling an empty std::function throws.
  assert(job.plotsDirectory.empty() || writePlots);
  FoldedMessages folded;
  const MessageSink report = [&folded](const Message& message) {
    AddMessage(folded, message.text);
  };

  BatchTimings unused;
  // Binding to a local when the caller wants no timings lets the code below store them without a
  // check. The reset matters because the write time is added up, and it leaves stages that an
  // early return skips at zero.
  BatchTimings& timings = job.timings != nullptr ? *job.timings : unused;
  timings = {};

  state.dataFileName = job.dataFile.filename().string();
  state.dataDirectory = job.dataFile.parent_path().string();
  const Clock::time_point readStart = Clock::now();
  const bool loaded = ReadDataFile(state, job.dataFile, report);
  timings.read = MillisecondsSince(readStart);
  FlushMessages(folded, messages);
  if (!loaded) return BatchOutcome::NotLoaded;
  // A job without an ephemeris leaves the state's own as it is after the load.
  if (job.ephemeris) state.ephemeris = job.ephemeris;

  RunTimings run;
  RunAll(state, job.phaseWindows, job.selection, report,
         {.threadCount = job.threadCount, .timings = job.timings != nullptr ? &run : nullptr});
  timings.windows = run.windows;
  timings.run = run.run;
  timings.kwee = run.method[Kwee];
  timings.fourier = run.method[Fourier];
  timings.si = run.method[SI];
  FlushMessages(folded, messages);

  // The write stage: the results file, the report and the plots, not the bootstrap between.
  Clock::time_point writeStart = Clock::now();
  // Captures writeStart by reference, so each later reassignment starts a new interval: 12 ms for
  // the results and 3 ms for the report give 15.
  const auto writeDone = [&] { timings.write += MillisecondsSince(writeStart); };

  if (job.resultsFile.empty()) {
    const std::string bytes = ComposeResultsFile(state, job.selection);
    results.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed before the stream is tested, so that an error in passing on buffered bytes also
    // counts as a failed write.
    results.flush();
    writeDone();
    if (!results) {
      messages << "kelvara-batch: could not write the results to standard output\n";
      return BatchOutcome::NotWritten;
    }
  } else {
    state.resultsFileName = job.resultsFile.filename().string();
    state.resultsDirectory = job.resultsFile.parent_path().string();
    const bool saved = WriteResultsFile(state, job.resultsFile, job.selection, report);
    writeDone();
    FlushMessages(folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  // The bootstrap errors, for the report and the plots' bands, are computed once; their solver
  // messages are not shown.
  const bool wantReport = !job.reportFile.empty();
  const bool wantPlots = !job.plotsDirectory.empty();
  if (wantReport || wantPlots) {
    const Clock::time_point bootstrapStart = Clock::now();
    // Must follow RunAll, whose results in the state it works from, and precede both the report
    // and the plots.
    ComputeBootstrapErrors(state, job.threadCount);
    timings.bootstrap = MillisecondsSince(bootstrapStart);
  }
  if (wantReport) {
    writeStart = Clock::now();
    const bool written = WriteEventReport(state, job.reportFile, report);
    writeDone();
    FlushMessages(folded, messages);
    if (!written) return BatchOutcome::NotWritten;
  }
  if (!wantPlots) return BatchOutcome::Done;
  writeStart = Clock::now();
  const bool drawn = writePlots(state, job.plotsDirectory, report);
  writeDone();
  FlushMessages(folded, messages);
  return drawn ? BatchOutcome::Done : BatchOutcome::NotWritten;
}

}  // namespace kelvara
