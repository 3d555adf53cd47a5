// The batch command `kelvara-batch [options] DATAFILE` as a whole: reads the command line
// (app/batch_options.h), answers --help and --version, and otherwise runs one batch job
// (app/batch_run.h) and turns its outcome into the exit status.
#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_files.h"
#include "app/batch_jobs.h"
#include "app/batch_options.h"
#include "app/batch_run.h"

namespace kelvara {

// The exit status of the command.
enum class BatchExit : int {
  Success = 0,
  Failure = 1,  // the data file could not be loaded, or a file could not be written
  Usage = 2,    // a bad command line (printed with the usage line)
};

// What the command takes from the process it runs in, besides its arguments (main reads them).
struct BatchProcess {
  // The value of KELVARA_THREADS, when it is set: the threads to use unless --threads is given.
  std::optional<std::string> threadsVariable;
  // When the process's main began: --timings counts its total from there.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  bool errorIsTerminal = false;  // standard error is a terminal: --output-dir shows progress
  // The model method's fits (app/profile_plugin.h: the plug-in, loaded on first use); without
  // them a run by the model method says so and its times fall back.
  ProfileFitsSource profileFits;
};

// Runs the command for `arguments` (those after the program name). Relative names are taken from
// `startDirectory`, the directory the command was started in. The results file's bytes go to
// `out` when no -o is given; messages go to `err`. Without `writePlots` (a build without the
// desktop program) --plots is refused with status 2 before anything is read, and so is
// --oc-plot without `writeOcPlot`. The O - C models (--fit beyond linear or quadratic alone) are
// fitted by `fitOcModels`; without it such a fit fails with a message (status 1).
BatchExit BatchCommand(const std::vector<std::string>& arguments,
                       const std::filesystem::path& startDirectory, std::ostream& out,
                       std::ostream& err, const PlotWriter& writePlots = {},
                       const OcPlotWriter& writeOcPlot = {}, const BatchProcess& process = {},
                       const OcModelFitter& fitOcModels = {});

// The jobs of a command line, MakeBatchJob and MakeBatchFiles: app/batch_jobs.h.

// The jobs of --output-dir --targets FILE (app/batch_targets.h): one a target, named by it as
// MakeBatchFiles names a file's. `rowProblems` receives the message of each row that cannot be a
// target. Nothing with `problem` set and `status` the exit status it means: Failure when the
// targets file cannot be read or holds no target, or a target's output would reach a file the
// call reads (app/file_clashes.h), Usage when two targets would write the same names or two
// outputs meet.
std::optional<std::vector<BatchFile>> MakeTargetBatchFiles(
    const BatchCommandLine& line, const std::filesystem::path& startDirectory,
    std::vector<std::string>& rowProblems, std::string& problem, BatchExit& status);

// A share of the targets of one targets file, as a survey hands them to its workers: the targets
// numbered `first` to `first + count - 1` in the order of the file's good rows.
struct TargetShare {
  std::size_t first = 0;
  std::size_t count = 0;
};

// The share `share` of `kelvara-batch --output-dir DIR --targets FILE OPTIONS...`, each target
// timed and written on one thread as that command times and writes it. The rows that cannot be
// targets are left to whoever shares the file out (they are said by MakeTargetBatchFiles), and
// so is the progress line. Status Failure when a target of the share failed, or the command line
// as BatchCommand refuses it.
BatchExit RunTargetShare(const std::vector<std::string>& arguments,
                         const std::filesystem::path& startDirectory, TargetShare share,
                         std::ostream& err, const PlotWriter& writePlots = {});

// Why the command refuses the phases of `line` ("--phase 1: The start phase ..."), or empty.
std::string PhaseTextsProblem(const BatchCommandLine& line);

}  // namespace kelvara
