#include "core/batch_run.h"

#include <cassert>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/data_file_reader.h"
#include "core/data_file_writer.h"
#include "core/event_report.h"
#include "core/results_writer.h"
#include "core/run_driver.h"

namespace kelvara {
namespace {

// The texts reported during one stage, in the order of their first appearance, each with the
// number of times it came.
struct FoldedMessages {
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
  messages.texts.clear();
}

}  // namespace

BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots) {
  assert(job.plotsDirectory.empty() || writePlots);
  FoldedMessages folded;
  const MessageSink report = [&folded](const Message& message) {
    AddMessage(folded, message.text);
  };

  state.dataFileName = job.dataFile.filename().string();
  state.dataDirectory = job.dataFile.parent_path().string();
  const bool loaded =
      job.load ? job.load(state, report) : ReadDataFile(state, job.dataFile, report);
  FlushMessages(folded, messages);
  if (!loaded) return BatchOutcome::NotLoaded;
  if (job.ephemeris) state.ephemeris = job.ephemeris;
  if (!job.dataOutputFile.empty()) {
    const bool saved = WriteDataFile(state, job.dataOutputFile, report);
    FlushMessages(folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  RunAll(state, job.phaseWindows, job.selection, report);
  FlushMessages(folded, messages);

  if (job.resultsFile.empty()) {
    const std::string bytes = ComposeResultsFile(state, job.selection);
    results.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    results.flush();
    if (!results) {
      messages << "kelvara-batch: could not write the results to standard output\n";
      return BatchOutcome::NotWritten;
    }
  } else {
    state.resultsFileName = job.resultsFile.filename().string();
    state.resultsDirectory = job.resultsFile.parent_path().string();
    const bool saved = WriteResultsFile(state, job.resultsFile, job.selection, report);
    FlushMessages(folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  // The bootstrap errors, for the report and the plots' bands, are computed once; their solver
  // messages are not shown.
  const bool wantReport = !job.reportFile.empty();
  const bool wantPlots = !job.plotsDirectory.empty();
  if (wantReport || wantPlots) ComputeBootstrapErrors(state);
  if (wantReport) {
    const bool written = WriteEventReport(state, job.reportFile, report);
    FlushMessages(folded, messages);
    if (!written) return BatchOutcome::NotWritten;
  }
  if (!wantPlots) return BatchOutcome::Done;
  const bool drawn = writePlots(state, job.plotsDirectory, report);
  FlushMessages(folded, messages);
  return drawn ? BatchOutcome::Done : BatchOutcome::NotWritten;
}

}  // namespace kelvara
