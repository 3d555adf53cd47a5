#include "app/batch_command.h"

#include <optional>
#include <ostream>
#include <utility>

#include "app/batch_options.h"
#include "import/import_light_curve.h"
#include "kelvara_version.h"

namespace kelvara {
namespace {

BatchExit Refuse(std::ostream& err, const std::string& problem) {
  err << "kelvara-batch: " << problem << '\n' << BatchUsageLine << '\n';
  return BatchExit::Usage;
}

// A name as typed, taken from `startDirectory` when it is relative; empty stays empty.
std::filesystem::path Resolved(const std::filesystem::path& startDirectory,
                               const std::string& typed) {
  if (typed.empty()) return {};
  return startDirectory / typed;
}

BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory) {
  BatchJob job;
  job.dataFile = Resolved(startDirectory, line.dataFile);
  job.resultsFile = Resolved(startDirectory, line.outputFile);
  job.selection = line.selection;
  job.phaseWindows = ReadPhaseWindows(line.phaseTexts);
  job.reportFile = Resolved(startDirectory, line.reportFile);
  job.plotsDirectory = Resolved(startDirectory, line.plotsDirectory);
  job.ephemeris = line.ephemeris;
  job.minimaFile = Resolved(startDirectory, line.minimaFile);
  job.fit = line.fit;
  job.ocListFile = Resolved(startDirectory, line.ocListFile);
  job.ocPlotFile = Resolved(startDirectory, line.ocPlotFile);
  job.dataOutputFile = Resolved(startDirectory, line.saveDataFile);
  if (line.importFormat) {
    ImportSettings settings = line.import;
    settings.format = *line.importFormat;
    // The epoch is on the standard of the imported table.
    job.ephemeris->standard = settings.outputStandard;
    settings.ephemeris = job.ephemeris;
    const std::filesystem::path path = job.dataFile;
    // The import's notes (a filter taken, rows left out) go to standard error with the messages.
    job.load = [settings, path](ProgramState& state, const MessageSink& report) {
      std::vector<std::string> notes;
      const bool imported = ImportLightCurve(state, path, settings, report, &notes);
      for (const std::string& note : notes) {
        report({path.filename().string() + ": " + note, path.string()});
      }
      return imported;
    };
  }
  return job;
}

}  // namespace

BatchExit BatchCommand(const std::vector<std::string>& arguments,
                       const std::filesystem::path& startDirectory, std::ostream& out,
                       std::ostream& err, const PlotWriter& writePlots,
                       const OcPlotWriter& writeOcPlot) {
  std::string problem;
  const std::optional<BatchCommandLine> line = ParseBatchArguments(arguments, problem);
  if (!line) return Refuse(err, problem);
  if (line->showHelp) {
    out << BatchHelpText();
    return BatchExit::Success;
  }
  if (line->showVersion) {
    out << "kelvara-batch (Kelvara) " << Version << '\n';
    return BatchExit::Success;
  }
  if (!line->plotsDirectory.empty() && !writePlots) {
    err << "kelvara-batch: --plots is not available: this kelvara-batch was built without the "
           "desktop program\n";
    return BatchExit::Usage;
  }
  if (!line->ocPlotFile.empty() && !writeOcPlot) {
    err << "kelvara-batch: --oc-plot is not available: this kelvara-batch was built without the "
           "desktop program\n";
    return BatchExit::Usage;
  }
  const BatchJob job = MakeBatchJob(*line, startDirectory);
  // The report written over the results file just saved would lose the results.
  if (!job.reportFile.empty() && !job.resultsFile.empty() &&
      job.reportFile.lexically_normal() == job.resultsFile.lexically_normal()) {
    return Refuse(err, "--report and -o name the same file");
  }
  // Nor may the O-C list or diagram replace a file the job has just written.
  for (const auto& [file, name] :
       {std::pair{job.ocListFile, "--oc-list"}, std::pair{job.ocPlotFile, "--oc-plot"}}) {
    if (file.empty()) continue;
    for (const auto& [other, otherName] :
         {std::pair{job.resultsFile, "-o"}, std::pair{job.reportFile, "--report"},
          std::pair{job.ocListFile == file ? std::filesystem::path() : job.ocListFile,
                    "--oc-list"}}) {
      if (!other.empty() && other.lexically_normal() == file.lexically_normal()) {
        return Refuse(err, std::string(name) + " and " + otherName + " name the same file");
      }
    }
  }

  ProgramState state;
  switch (RunBatchJob(job, state, out, err, writePlots, writeOcPlot)) {
    case BatchOutcome::Done:
      return BatchExit::Success;
    case BatchOutcome::NotLoaded:
    case BatchOutcome::NotWritten:
    case BatchOutcome::NotFitted:
      break;
  }
  return BatchExit::Failure;
}

}  // namespace kelvara
