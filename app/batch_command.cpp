#include "app/batch_command.h"

#include <malloc.h>

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "app/batch_files.h"
#include "app/batch_options.h"
#include "import/import_light_curve.h"
#include "io/file_error.h"
#include "kelvara_version.h"
#include "platform/machine_threads.h"
#include "platform/same_file.h"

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
  job.threadCount = line.threadCount;
  job.resultsFile = Resolved(startDirectory, line.outputFile);
  job.selection = line.selection;
  job.phaseWindows = ReadPhaseWindows(line.phaseTexts);
  job.windowChoice = MakeWindowChoice(line);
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
  job.verbose = line.verbose;
  job.typedNames = {{job.dataFile, line.dataFile},     {job.resultsFile, line.outputFile},
                    {job.reportFile, line.reportFile}, {job.plotsDirectory, line.plotsDirectory},
                    {job.minimaFile, line.minimaFile}, {job.ocListFile, line.ocListFile},
                    {job.ocPlotFile, line.ocPlotFile}, {job.dataOutputFile, line.saveDataFile}};
  return job;
}

// Which of the job's outputs would be written over another output or into the data file, compared
// as the files the names reach (platform/same_file.h), or null. The report written over the results
// file just saved would lose the results; a plots directory that is a file cannot be made.
const char* OutputsThatMeet(const BatchJob& job) {
  if (SameDestination(job.reportFile, job.resultsFile)) return "--report and -o name the same file";
  if (SameDestination(job.plotsDirectory, job.resultsFile)) {
    return "--plots and -o name the same file";
  }
  if (SameDestination(job.plotsDirectory, job.reportFile)) {
    return "--plots and --report name the same file";
  }
  if (SameDestination(job.plotsDirectory, job.dataFile)) return "--plots names the data file";
  // The saved data file is written first: over the file it was read from it would replace the
  // observations as they were given.
  if (SameDestination(job.dataOutputFile, job.dataFile)) return "--save-data names the data file";
  if (SameDestination(job.dataOutputFile, job.resultsFile)) {
    return "--save-data and -o name the same file";
  }
  if (SameDestination(job.dataOutputFile, job.reportFile)) {
    return "--save-data and --report name the same file";
  }
  if (SameDestination(job.dataOutputFile, job.plotsDirectory)) {
    return "--save-data and --plots name the same file";
  }
  return nullptr;
}

// The jobs of --output-dir: for DATAFILE ".../NAME.EXT", DIR/NAME.results.csv, and where asked
// REPORTDIR/NAME.report.csv and PLOTSDIR/NAME-plots/. Nothing with `problem` set when two files
// would write the same names.
std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem) {
  const std::filesystem::path outputDirectory = Resolved(startDirectory, line.outputDirectory);
  const std::filesystem::path reportDirectory = Resolved(startDirectory, line.reportFile);
  const std::filesystem::path plotsDirectory = Resolved(startDirectory, line.plotsDirectory);
  std::vector<BatchFile> files;
  std::map<std::string, std::string> typedByName;
  for (const std::string& typed : line.dataFiles) {
    const std::string name = std::filesystem::path(typed).stem().string();
    const auto [seen, isNew] = typedByName.emplace(name, typed);
    if (!isNew || name.empty()) {
      problem = name.empty() ? "'" + typed + "' has no file name to name its results by"
                             : "'" + seen->second + "' and '" + typed + "' would both write " +
                                   name + ".results.csv";
      return std::nullopt;
    }
    BatchCommandLine one = line;
    one.dataFile = typed;
    BatchFile file{MakeBatchJob(one, startDirectory), typed};
    file.job.everyMessageNamesTheDataFile = true;
    file.job.resultsFile = outputDirectory / (name + ".results.csv");
    if (!line.reportFile.empty()) file.job.reportFile = reportDirectory / (name + ".report.csv");
    if (!line.plotsDirectory.empty()) file.job.plotsDirectory = plotsDirectory / (name + "-plots");
    if (const char* meet = OutputsThatMeet(file.job)) {
      problem = "'" + typed + "': " + meet;
      return std::nullopt;
    }
    files.push_back(std::move(file));
  }
  return files;
}

// The output directories of --output-dir are made when missing; one that cannot be made shows
// as each file's failure to write into it.
void MakeOutputDirectories(const BatchCommandLine& line,
                           const std::filesystem::path& startDirectory) {
  for (const std::string* typed : {&line.outputDirectory, &line.reportFile, &line.plotsDirectory}) {
    if (typed->empty()) continue;
    std::error_code shownPerFile;
    std::filesystem::create_directories(Resolved(startDirectory, *typed), shownPerFile);
  }
}

// Every file gets fresh tables of the full capacity (some megabytes, of which a small file uses
// a few pages). The C library would hand each large table back to the system when it is freed
// and map it afresh for the next file: two system calls and a page fault for every page used, and
// with several threads a flush of every processor's address cache at each unmapping, which on a
// virtual machine made a thousand one-night files take seven times longer. Large blocks are
// therefore taken from the heap and freed memory is kept there for the next file.
void KeepFreedTablesInTheProcess() {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

BatchExit RunManyFiles(const BatchCommandLine& line, const std::filesystem::path& startDirectory,
                       std::ostream& err, const PlotWriter& writePlots,
                       const BatchProcess& process) {
  std::string problem;
  std::optional<std::vector<BatchFile>> files = MakeBatchFiles(line, startDirectory, problem);
  if (!files) return Refuse(err, problem);
  MakeOutputDirectories(line, startDirectory);
  KeepFreedTablesInTheProcess();

  // The files are shared out over the threads; each file is then timed on one thread, unless
  // only one thread works on the files.
  const int machine = MachineThreads();
  const int threads = line.threadCount > 0 ? line.threadCount : machine;
  std::vector<BatchFile> jobs = std::move(*files);
  if (threads > 1 && jobs.size() > 1) {
    for (BatchFile& file : jobs) file.job.threadCount = 1;
  }
  BatchTimings timings;
  const int failed = RunBatchFiles(jobs, err,
                                   {.threadCount = threads,
                                    .showProgress = process.errorIsTerminal,
                                    .timings = line.showTimings ? &timings : nullptr},
                                   writePlots);
  if (line.showTimings) {
    err << TimingsLine(timings, MillisecondsSince(process.started)) << '\n';
  }
  return failed == 0 ? BatchExit::Success : BatchExit::Failure;
}

}  // namespace

BatchExit BatchCommand(const std::vector<std::string>& arguments,
                       const std::filesystem::path& startDirectory, std::ostream& out,
                       std::ostream& err, const PlotWriter& writePlots,
                       const OcPlotWriter& writeOcPlot, const BatchProcess& process) {
  std::string problem;
  std::optional<BatchCommandLine> line = ParseBatchArguments(arguments, problem);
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
  // A phase text that is no number from 0 to 1 ("0,92", "abc") would silently read as 0 and
  // drop the events of its window: it is a bad command line.
  if (const std::optional<PhaseTextFault> fault = FindPhaseTextFault(line->phaseTexts)) {
    return Refuse(
        err, "--phase " + std::to_string(fault->eventType) + ": " + PhaseTextFaultMessage(*fault));
  }
  if (!line->ocPlotFile.empty() && !writeOcPlot) {
    err << "kelvara-batch: --oc-plot is not available: this kelvara-batch was built without the "
           "desktop program\n";
    return BatchExit::Usage;
  }
  // --threads wins over KELVARA_THREADS; an empty variable is as if it were not set.
  if (line->threadCount == 0 && process.threadsVariable && !process.threadsVariable->empty()) {
    const std::optional<int> count = ThreadCountFromText(*process.threadsVariable);
    if (!count) {
      return Refuse(err, "KELVARA_THREADS takes a whole number from 1 to " +
                             std::to_string(MaxBatchThreads) + ", not '" +
                             *process.threadsVariable + "'");
    }
    line->threadCount = *count;
  }
  if (!line->outputDirectory.empty()) {
    return RunManyFiles(*line, startDirectory, err, writePlots, process);
  }

  BatchTimings timings;
  BatchJob job = MakeBatchJob(*line, startDirectory);
  if (line->showTimings) job.timings = &timings;
  if (const char* problem = OutputsThatMeet(job)) return Refuse(err, problem);
  // Nor may the O-C list or diagram replace a file the job has just written.
  for (const auto& [file, name] :
       {std::pair{job.ocListFile, "--oc-list"}, std::pair{job.ocPlotFile, "--oc-plot"}}) {
    if (file.empty()) continue;
    for (const auto& [other, otherName] :
         {std::pair{job.resultsFile, "-o"}, std::pair{job.reportFile, "--report"},
          std::pair{job.ocListFile == file ? std::filesystem::path() : job.ocListFile,
                    "--oc-list"}}) {
      if (SameDestination(other, file)) {
        return Refuse(err, std::string(name) + " and " + otherName + " name the same file");
      }
    }
  }

  // The program's tables and every step allocate; with too little memory for them (a limit on
  // the process) the command says so and exits 1 rather than aborting.
  BatchOutcome outcome = BatchOutcome::NotLoaded;
  try {
    const auto state = std::make_unique<ProgramState>();
    outcome = RunBatchJob(job, *state, out, err, writePlots, writeOcPlot);
  } catch (const std::bad_alloc&) {
    err << FileErrorMessage(FileError::OutOfMemory) << '\n';
  }
  if (line->showTimings) {
    err << TimingsLine(timings, MillisecondsSince(process.started)) << '\n';
  }
  switch (outcome) {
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
