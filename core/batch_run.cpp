#include "core/batch_run.h"

#include <cassert>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/data_file_reader.h"
#include "core/event_report.h"
#include "core/results_writer.h"
#include "core/run_driver.h"
#include "core/run_summary.h"
#include "core/same_file.h"

namespace kelvara {
namespace {

constexpr const char* Prefix = "kelvara-batch: ";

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

// A file as the user typed it: the typed name of the job's path it is, or of the directory it
// lies in; otherwise as the message names it.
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

// "kelvara-batch: data.csv:12: Error!!Error: Invalid file format.", with " (503 times)" for a
// repeated message.
void PrintMessage(const BatchJob& job, const Message& message, long count, std::ostream& out) {
  out << Prefix;
  if (!message.file.empty()) {
    out << TypedName(job, message.file) << ':';
    if (message.line > 0) out << message.line << ':';
    out << ' ';
  }
  out << message.text;
  if (count > 1) out << " (" << count << " times)";
  out << '\n';
}

void FlushMessages(const BatchJob& job, FoldedMessages& folded, std::ostream& out) {
  for (const auto& [message, count] : folded.messages) PrintMessage(job, message, count, out);
  out.flush();
  folded.messages.clear();
}

// The results file or the report named as the data file itself would replace the observations
// with what was computed from them.
bool NamesTheDataFile(const BatchJob& job, const std::filesystem::path& output, const char* what,
                      std::ostream& out) {
  if (!SameFile(output, job.dataFile)) return false;
  PrintMessage(job,
               {std::string("this is the data file: the ") + what +
                    " would replace the observations. Nothing was written.",
                output.string()},
               1, out);
  return true;
}

}  // namespace

BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots) {
  assert(job.plotsDirectory.empty() || writePlots);
  FoldedMessages folded;
  const MessageSink report = [&folded](const Message& message) { AddMessage(folded, message); };
  if (NamesTheDataFile(job, job.resultsFile, "results", messages) ||
      NamesTheDataFile(job, job.reportFile, "report", messages)) {
    messages.flush();
    return BatchOutcome::NotWritten;
  }

  state.dataFileName = job.dataFile.filename().string();
  state.dataDirectory = job.dataFile.parent_path().string();
  const bool loaded = ReadDataFile(state, job.dataFile, report);
  FlushMessages(job, folded, messages);
  if (!loaded) return BatchOutcome::NotLoaded;
  if (job.ephemeris) state.ephemeris = job.ephemeris;

  RunAll(state, job.phaseWindows, job.selection, report);
  FlushMessages(job, folded, messages);
  const RunSummary summary = SummariseRun(state);
  if (summary.total == 0) {
    messages << Prefix << "warning: " << RunSummaryText(summary) << '\n';
  } else if (job.verbose) {
    messages << Prefix << RunSummaryText(summary) << '\n';
  }

  if (job.resultsFile.empty()) {
    const std::string bytes = ComposeResultsFile(state, job.selection);
    results.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    results.flush();
    if (!results) {
      messages << Prefix << "could not write the results to standard output\n";
      return BatchOutcome::NotWritten;
    }
  } else {
    state.resultsFileName = job.resultsFile.filename().string();
    state.resultsDirectory = job.resultsFile.parent_path().string();
    const bool saved = WriteResultsFile(state, job.resultsFile, job.selection, report);
    FlushMessages(job, folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  // The bootstrap errors, for the report and the plots' bands, are computed once; their solver
  // messages are not shown.
  const bool wantReport = !job.reportFile.empty();
  const bool wantPlots = !job.plotsDirectory.empty();
  if (wantReport || wantPlots) ComputeBootstrapErrors(state);
  if (wantReport) {
    const bool written = WriteEventReport(state, job.reportFile, report);
    FlushMessages(job, folded, messages);
    if (!written) return BatchOutcome::NotWritten;
  }
  if (!wantPlots) return BatchOutcome::Done;
  const bool drawn = writePlots(state, job.plotsDirectory, report);
  FlushMessages(job, folded, messages);
  return drawn ? BatchOutcome::Done : BatchOutcome::NotWritten;
}

}  // namespace kelvara
