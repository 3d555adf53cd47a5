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
#include "app/batch_targets.h"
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

// The file a note of a stitched import is about: the target's file whose name begins it ("s15.fits:
// 3 rows ..."), else the first file.
const std::filesystem::path& FileOfNote(const std::string& note,
                                        const std::vector<std::filesystem::path>& paths) {
  for (const std::filesystem::path& path : paths) {
    if (note.starts_with(path.filename().string() + ": ")) return path;
  }
  return paths.front();
}

}  // namespace

BatchJob MakeBatchJob(const BatchCommandLine& line, const std::filesystem::path& startDirectory) {
  BatchJob job;
  job.dataFile = Resolved(startDirectory, line.dataFile);
  // Further files of an import are one target's, stitched with the first.
  for (std::size_t k = 1; k < line.dataFiles.size() && line.importFormat; ++k) {
    job.moreDataFiles.push_back(Resolved(startDirectory, line.dataFiles[k]));
  }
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
    std::vector<std::filesystem::path> paths = {job.dataFile};
    paths.insert(paths.end(), job.moreDataFiles.begin(), job.moreDataFiles.end());
    // The import's notes (a filter taken, rows left out) go to standard error with the messages,
    // each naming its file.
    job.load = [settings, paths](ProgramState& state, const MessageSink& report) {
      std::vector<std::string> notes;
      const bool imported = ImportLightCurve(state, paths, settings, report, &notes);
      for (const std::string& note : notes) {
        const std::filesystem::path& file = FileOfNote(note, paths);
        const std::string named = file.filename().string() + ": ";
        report({note.starts_with(named) ? note : named + note, file.string()});
      }
      return imported;
    };
  }
  job.verbose = line.verbose;
  job.typedNames = {{job.dataFile, line.dataFile},     {job.resultsFile, line.outputFile},
                    {job.reportFile, line.reportFile}, {job.plotsDirectory, line.plotsDirectory},
                    {job.minimaFile, line.minimaFile}, {job.ocListFile, line.ocListFile},
                    {job.ocPlotFile, line.ocPlotFile}, {job.dataOutputFile, line.saveDataFile}};
  for (std::size_t k = 0; k < job.moreDataFiles.size(); ++k) {
    job.typedNames.emplace_back(job.moreDataFiles[k], line.dataFiles[k + 1]);
  }
  return job;
}

namespace {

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
  for (const std::filesystem::path& input : job.InputFiles()) {
    if (SameDestination(job.plotsDirectory, input)) return "--plots names the data file";
    // The saved data file is written first: over the file it was read from it would replace the
    // observations as they were given.
    if (SameDestination(job.dataOutputFile, input)) return "--save-data names the data file";
  }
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

// One job of --output-dir: the name its outputs are named by, its command line (its DATAFILEs),
// and how messages about it name it.
struct OutputUnit {
  std::string name;
  BatchCommandLine line;
  std::string where;  // 'sky.csv', or 'targets.csv:3'
};

// The units of the DATAFILEs: one a file, named by the file's name without the extension.
std::vector<OutputUnit> FileUnits(const BatchCommandLine& line) {
  // Each file's command line is the common one with that file alone (not a copy of every file's
  // name for each of them).
  BatchCommandLine common = line;
  common.dataFiles.clear();
  std::vector<OutputUnit> units;
  for (const std::string& typed : line.dataFiles) {
    OutputUnit unit{std::filesystem::path(typed).stem().string(), common, "'" + typed + "'"};
    unit.line.dataFile = typed;
    unit.line.dataFiles = {typed};
    units.push_back(std::move(unit));
  }
  return units;
}

// The units of a targets file, each named by its target.
std::vector<OutputUnit> TargetUnits(TargetsFile& targets, const std::string& typed) {
  std::vector<OutputUnit> units;
  for (BatchTarget& target : targets.targets) {
    units.push_back({target.outputName, std::move(target.commandLine),
                     "'" + typed + ":" + std::to_string(target.line) + "'"});
  }
  return units;
}

// The jobs of --output-dir: for a unit NAME, DIR/NAME.results.csv, and where asked
// REPORTDIR/NAME.report.csv and PLOTSDIR/NAME-plots/. Nothing with `problem` set when two units
// would write the same names.
std::optional<std::vector<BatchFile>> MakeBatchFilesOf(std::vector<OutputUnit> units,
                                                       const BatchCommandLine& line,
                                                       const std::filesystem::path& startDirectory,
                                                       std::string& problem) {
  const std::filesystem::path outputDirectory = Resolved(startDirectory, line.outputDirectory);
  const std::filesystem::path reportDirectory = Resolved(startDirectory, line.reportFile);
  const std::filesystem::path plotsDirectory = Resolved(startDirectory, line.plotsDirectory);
  const std::filesystem::path targetsFile = Resolved(startDirectory, line.targetsFile);
  std::vector<BatchFile> files;
  std::map<std::string, std::string> whereByName;
  for (OutputUnit& unit : units) {
    const std::string& name = unit.name;
    const auto [seen, isNew] = whereByName.emplace(name, unit.where);
    if (!isNew || name.empty()) {
      problem = name.empty() ? unit.where + " has no file name to name its results by"
                             : seen->second + " and " + unit.where + " would both write " + name +
                                   ".results.csv";
      return std::nullopt;
    }
    BatchFile file{MakeBatchJob(unit.line, startDirectory), unit.line.dataFile};
    file.job.everyMessageNamesTheDataFile = true;
    file.job.targetsFile = targetsFile;
    file.job.resultsFile = outputDirectory / (name + ".results.csv");
    if (!line.reportFile.empty()) file.job.reportFile = reportDirectory / (name + ".report.csv");
    if (!line.plotsDirectory.empty()) file.job.plotsDirectory = plotsDirectory / (name + "-plots");
    // A message about an output names it inside its directory as typed.
    for (const auto& [directory, typed] : {std::pair{outputDirectory, line.outputDirectory},
                                           std::pair{reportDirectory, line.reportFile},
                                           std::pair{plotsDirectory, line.plotsDirectory}}) {
      if (!typed.empty()) file.job.typedNames.emplace_back(directory, typed);
    }
    if (const char* meet = OutputsThatMeet(file.job)) {
      problem = unit.where + ": " + meet;
      return std::nullopt;
    }
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace

std::optional<std::vector<BatchFile>> MakeBatchFiles(const BatchCommandLine& line,
                                                     const std::filesystem::path& startDirectory,
                                                     std::string& problem) {
  return MakeBatchFilesOf(FileUnits(line), line, startDirectory, problem);
}

std::optional<std::vector<BatchFile>> MakeTargetBatchFiles(
    const BatchCommandLine& line, const std::filesystem::path& startDirectory,
    std::vector<std::string>& rowProblems, std::string& problem, BatchExit& status) {
  status = BatchExit::Failure;
  std::optional<TargetsFile> targets =
      ReadTargetsFile(line.targetsFile, startDirectory, line, problem);
  if (!targets) return std::nullopt;
  rowProblems = std::move(targets->rowProblems);
  if (targets->targets.empty()) {
    problem = line.targetsFile + ": no target to time";
    return std::nullopt;
  }
  status = BatchExit::Usage;
  return MakeBatchFilesOf(TargetUnits(*targets, line.targetsFile), line, startDirectory, problem);
}

namespace {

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
  // The DATAFILEs, or the targets of the targets file, whose rows that cannot be targets are said
  // first and count as failed.
  std::optional<std::vector<BatchFile>> files;
  std::vector<std::string> rowProblems;
  if (line.targetsFile.empty()) {
    files = MakeBatchFiles(line, startDirectory, problem);
  } else {
    BatchExit status = BatchExit::Failure;
    files = MakeTargetBatchFiles(line, startDirectory, rowProblems, problem, status);
    for (const std::string& rowProblem : rowProblems) {
      err << BatchMessagePrefix << rowProblem << '\n';
    }
    if (!files && status == BatchExit::Failure) {
      err << BatchMessagePrefix << problem << '\n';
      return BatchExit::Failure;
    }
  }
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
  return failed == 0 && rowProblems.empty() ? BatchExit::Success : BatchExit::Failure;
}

}  // namespace

std::string PhaseTextsProblem(const BatchCommandLine& line) {
  // A phase text that is no number from 0 to 1 ("0,92", "abc") would silently read as 0 and
  // drop the events of its window: it is a bad command line.
  const std::optional<PhaseTextFault> fault = FindPhaseTextFault(line.phaseTexts);
  if (!fault) return {};
  return "--phase " + std::to_string(fault->eventType) + ": " + PhaseTextFaultMessage(*fault);
}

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
  if (const std::string phase = PhaseTextsProblem(*line); !phase.empty()) return Refuse(err, phase);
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
