#include "app/batch_command.h"

#include <malloc.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "app/batch_files.h"
#include "app/batch_jobs.h"
#include "app/batch_options.h"
#include "app/batch_targets.h"
#include "app/file_clashes.h"
#include "format/message_text.h"
#include "io/file_error.h"
#include "kelvara_version.h"
#include "platform/machine_threads.h"

namespace kelvara {
namespace {

// A problem names what was typed: as one line of printable text (format/message_text.h).
BatchExit Refuse(std::ostream& err, const std::string& problem) {
  err << BatchMessagePrefix << PrintableText(problem) << '\n' << BatchUsageLine << '\n';
  return BatchExit::Usage;
}

// The exit status and message of a clash of files (app/file_clashes.h): two outputs that meet
// are a bad command line, an output over a file the call reads fails the call; nothing is read
// or written either way.
BatchExit RefuseClash(std::ostream& err, const FileClash& clash) {
  if (!clash.overAnInput) return Refuse(err, clash.problem);
  err << BatchMessagePrefix << PrintableText(clash.problem) << '\n';
  return BatchExit::Failure;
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

}  // namespace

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
  bool overAnInput = false;
  std::optional<std::vector<BatchFile>> files = MakeBatchFilesOf(
      TargetUnits(*targets, line.targetsFile), line, startDirectory, problem, &overAnInput);
  if (!files) status = overAnInput ? BatchExit::Failure : BatchExit::Usage;
  return files;
}

namespace {

// The output directories of --output-dir are made when missing; one that cannot be made shows
// as each file's failure to write into it.
void MakeOutputDirectories(const BatchCommandLine& line,
                           const std::filesystem::path& startDirectory) {
  for (const BatchOutput& output : BatchOutputs()) {
    if (output.directory == nullptr || (line.*output.directory).empty()) continue;
    std::error_code shownPerFile;
    std::filesystem::create_directories(Resolved(startDirectory, line.*output.directory),
                                        shownPerFile);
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
    bool overAnInput = false;
    files = MakeBatchFiles(line, startDirectory, problem, &overAnInput);
    if (!files) return RefuseClash(err, {overAnInput, problem});
  } else {
    BatchExit status = BatchExit::Failure;
    files = MakeTargetBatchFiles(line, startDirectory, rowProblems, problem, status);
    for (const std::string& rowProblem : rowProblems) {
      err << BatchMessagePrefix << PrintableText(rowProblem) << '\n';
    }
    if (!files) return RefuseClash(err, {status == BatchExit::Failure, problem});
  }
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
  for (BatchFile& file : jobs) file.job.profileFits = process.profileFits;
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
                       const OcPlotWriter& writeOcPlot, const BatchProcess& process,
                       const OcModelFitter& fitOcModels) {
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
  const BatchFile one{MakeBatchJob(*line, startDirectory), line->dataFile};
  if (const std::optional<FileClash> clash = FindFileClash({&one, 1})) {
    return RefuseClash(err, *clash);
  }
  BatchJob job = one.job;
  if (line->showTimings) job.timings = &timings;

  job.fitOcModels = fitOcModels;
  job.profileFits = process.profileFits;

  // The program's tables and every step allocate; with too little memory for them (a limit on
  // the process) the command says so and exits 1 rather than aborting.
  BatchOutcome outcome = BatchOutcome::NotLoaded;
  try {
    const auto state = std::make_unique<ProgramState>();
    outcome = RunBatchJob(job, *state, out, err, writePlots, writeOcPlot);
  } catch (const std::bad_alloc&) {
    // The message names the data file, as every other message of the job does.
    err << BatchMessagePrefix << PrintableText(line->dataFile) << ": "
        << FileErrorMessage(FileError::OutOfMemory) << '\n';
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

BatchExit RunTargetShare(const std::vector<std::string>& arguments,
                         const std::filesystem::path& startDirectory, TargetShare share,
                         std::ostream& err, const PlotWriter& writePlots) {
  std::string problem;
  std::optional<BatchCommandLine> line = ParseBatchArguments(arguments, problem);
  if (!line) return Refuse(err, problem);
  if (line->outputDirectory.empty() || line->targetsFile.empty()) {
    return Refuse(err, "a share of targets needs --output-dir DIR and --targets FILE");
  }
  if (const std::string phase = PhaseTextsProblem(*line); !phase.empty()) return Refuse(err, phase);
  std::vector<std::string> rowProblems;  // said by the sharer
  BatchExit status = BatchExit::Failure;
  std::optional<std::vector<BatchFile>> files =
      MakeTargetBatchFiles(*line, startDirectory, rowProblems, problem, status);
  if (!files) return RefuseClash(err, {status == BatchExit::Failure, problem});
  const std::size_t first = std::min(share.first, files->size());
  const std::size_t end = first + std::min(share.count, files->size() - first);
  std::vector<BatchFile> chosen(std::make_move_iterator(files->begin() + first),
                                std::make_move_iterator(files->begin() + end));
  for (BatchFile& file : chosen) file.job.threadCount = 1;
  MakeOutputDirectories(*line, startDirectory);
  KeepFreedTablesInTheProcess();
  const int failed = RunBatchFiles(chosen, err, {.threadCount = 1}, writePlots);
  return failed == 0 ? BatchExit::Success : BatchExit::Failure;
}

}  // namespace kelvara
