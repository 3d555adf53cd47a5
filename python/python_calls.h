// What the Python module does, in C++ and without Python: the batch job's load and run, the
// ephemeris fit and the batch command itself, each called with the batch command's options as
// texts (the module makes them from keyword arguments, so a new batch option reaches Python
// without code of its own here). Every call is the batch command's own code; failures are thrown
// as CallFailure, whose kind the module turns into one of its exceptions.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "oc/ephemeris_fit.h"
#include "oc/models/fit_options.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"
#include "oc/timed_minimum.h"

namespace kelvara::python {

enum class FailureKind {
  Options,  // an option or its value is not good (the batch command's status 2)
  File,     // a file could not be read (or written)
  Format,   // a file was read but cannot be loaded: its lines, rows or columns are wrong
  Fit,      // the ephemeris could not be fitted
};

// A failure and the message lines that tell it, as the batch command prints them without its
// "kelvara-batch: " prefix.
class CallFailure : public std::runtime_error {
 public:
  CallFailure(FailureKind kind, const std::string& text);
  FailureKind kind;
};

// A light curve loaded as the batch job loads its data file (by the data-file reader, or by the
// import of --import), with the options it was loaded with, for the runs that time it.
struct LoadedCurve {
  std::vector<std::string> paths;        // as given: one file, or one target's files
  std::filesystem::path startDirectory;  // relative names are taken from it
  std::vector<std::string> options;      // the load's batch options, without the DATAFILE
  bool imported = false;
  std::shared_ptr<const ProgramState> state;  // as the load left it
  std::vector<std::string> notes;             // the load's messages (the import's notes)
};

// Loads `paths` as `kelvara-batch OPTIONS... PATH...` loads them (an import of several files
// stitches them into one star's light curve).
LoadedCurve LoadCurve(const std::vector<std::string>& paths,
                      const std::vector<std::string>& options,
                      const std::filesystem::path& startDirectory);

struct TimedMinima {
  std::shared_ptr<const ProgramState> state;  // after the run and, where asked, the bootstrap
  std::vector<std::string> messages;          // the run's message lines
};

// Times `curve` as `kelvara-batch LOADOPTIONS... OPTIONS... PATH` times it, the loaded table
// taken in place of a second load; with `bootstrapErrors` also the bootstrap errors that
// --report computes. The options of the import (and an imported curve's ephemeris, on which its
// phases rest) belong to the load and are refused here.
TimedMinima TimeMinima(const LoadedCurve& curve, const std::vector<std::string>& options,
                       bool bootstrapErrors);

// Minima for an ephemeris fit, as the O - C analysis takes them.
struct FitRequest {
  std::vector<TimedMinimum> minima;
  Ephemeris ephemeris;
  EphemerisModel model = EphemerisModel::Linear;
  std::optional<std::string> method;  // the method whose times are fitted (with a list's minima)
};

struct FitAnswer {
  EphemerisFit fit;
  TimingMethod method;
  std::vector<std::string> notes;  // how the minima were weighted, as the batch command says it
};

// The fit of `kelvara-batch --fit`: the chosen method's times (by default the Fourier fit's, else
// the first method of the list that timed any) and every minimum of no method (a list's).
FitAnswer FitMinima(const FitRequest& request);

// The O - C models of `kelvara-batch --fit MODEL,...` fitted to the same minima as FitMinima takes
// (a request's ephemeris may be left invalid: the minima then count their own cycles, as a list
// alone does, and a note says how). Throws a fit failure naming the first model that could not
// be fitted.
struct ModelFitAnswer {
  std::vector<oc::OcFitOutcome> outcomes;  // each with its fit
  std::optional<TimingMethod> method;      // where the minima hold a run's times
  std::vector<std::string> notes;
};
ModelFitAnswer FitModels(const FitRequest& request, const std::vector<oc::OcModel>& models,
                         const oc::OcFitOptions& options);

// The name of the import format (--import) that the file at `path` looks like.
std::string DetectedFormat(const std::filesystem::path& path,
                           const std::filesystem::path& startDirectory);

// The batch command run as `kelvara-batch ARGUMENTS...` from `startDirectory`, its standard
// output and error kept.
struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};
CommandRun RunBatchCommand(const std::vector<std::string>& arguments,
                           const std::filesystem::path& startDirectory,
                           const std::filesystem::path& moduleDirectory);

// A many-file command line (--output-dir) split for sharing out: its options (the same for every
// share of the files) and its data files, or what the batch command would refuse in it (status
// 2) before it times any file: a bad option, two files of one name, outputs that meet.
struct ManyFilePlan {
  std::string problem;    // empty when the command line is good
  int problemStatus = 2;  // the exit status `problem` means (1: a targets file that cannot be read)
  std::string problemLine;  // `problem` as the command prints it when its status is 1
  std::vector<std::string> options;
  std::vector<std::string> dataFiles;
  // With --targets FILE: the number of targets (shared out by number, RunTargetShareOf) and the
  // message of each row that cannot be one, as the command prints it.
  bool targets = false;
  std::string targetsFile;  // as typed
  std::size_t targetCount = 0;
  std::vector<std::string> rowProblemLines;
};
ManyFilePlan PlanManyFiles(const std::vector<std::string>& arguments,
                           const std::filesystem::path& startDirectory);

// The share of `count` targets from `first` of the --targets command line `arguments`, timed as
// `kelvara-batch` times them (app/batch_command.h, RunTargetShare): status and standard error.
CommandRun RunTargetShareOf(const std::vector<std::string>& arguments,
                            const std::filesystem::path& startDirectory,
                            const std::filesystem::path& moduleDirectory, std::size_t first,
                            std::size_t count);

}  // namespace kelvara::python
