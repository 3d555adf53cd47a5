#include "python/python_calls.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

#include "app/batch_command.h"
#include "app/batch_files.h"
#include "app/batch_options.h"
#include "app/batch_run.h"
#include "app/plot_plugin.h"
#include "core/timing_methods.h"
#include "format/message_text.h"
#include "import/import_light_curve.h"
#include "import/light_curve_formats.h"
#include "methods/profile_entries.h"
#include "oc/list_ephemeris.h"
#include "oc/model_minima.h"
#include "oc/models/fit_oc_model.h"
#include "oc/oc_points.h"

namespace kelvara::python {
namespace {

// The lines of the batch job's messages, each without the command's prefix.
std::vector<std::string> MessageLines(const std::string& printed) {
  std::vector<std::string> lines;
  std::istringstream stream(printed);
  std::string line;
  while (std::getline(stream, line)) {
    if (line.starts_with(BatchMessagePrefix)) {
      line.erase(0, std::string_view(BatchMessagePrefix).size());
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The command line of `options` and the DATAFILEs `paths` (several: one target's files,
// stitched), checked as the command checks it before it makes the job.
BatchCommandLine CheckedLine(const std::vector<std::string>& options,
                             const std::vector<std::string>& paths) {
  std::vector<std::string> arguments = options;
  arguments.push_back("--");  // a data file whose name begins with "-" is still the data file
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  std::string problem;
  std::optional<BatchCommandLine> line = ParseBatchArguments(arguments, problem);
  if (!line) throw CallFailure(FailureKind::Options, problem);
  if (std::string phase = PhaseTextsProblem(*line); !phase.empty()) {
    throw CallFailure(FailureKind::Options, phase);
  }
  return *line;
}

// Whether the data file can be opened for reading: a load that failed on a file that can be is a
// fault of its contents.
bool CanBeRead(const std::filesystem::path& path) {
  std::error_code unknown;
  if (!std::filesystem::is_regular_file(path, unknown)) return false;
  return std::ifstream(path, std::ios::binary).good();
}

std::vector<std::string> Concatenated(std::vector<std::string> first,
                                      const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace

CallFailure::CallFailure(FailureKind kind, const std::string& text)
    : std::runtime_error(text), kind(kind) {}

LoadedCurve LoadCurve(const std::vector<std::string>& paths,
                      const std::vector<std::string>& options,
                      const std::filesystem::path& startDirectory) {
  if (paths.empty()) throw CallFailure(FailureKind::Options, "no file to load");
  const BatchCommandLine line = CheckedLine(options, paths);
  const BatchJob job = MakeBatchJob(line, startDirectory);
  const auto state = std::make_shared<ProgramState>();
  std::ostringstream messages;
  const bool loaded = LoadBatchJobData(job, *state, messages);
  std::vector<std::string> lines = MessageLines(messages.str());
  if (!loaded) {
    throw CallFailure(CanBeRead(job.dataFile) ? FailureKind::Format : FailureKind::File,
                      Joined(lines));
  }
  return {paths, startDirectory, options, line.importFormat.has_value(), state, std::move(lines)};
}

TimedMinima TimeMinima(const LoadedCurve& curve, const std::vector<std::string>& options,
                       bool bootstrapErrors) {
  // What belongs to the load cannot change after it: the table was made with it. The options
  // are read after an import's so that those of the import are known as such.
  for (const std::string& option : options) {
    if (option == "--import" || option.starts_with("--import=")) {
      throw CallFailure(FailureKind::Options,
                        "--import belongs to the loading of the light curve, not to its timing");
    }
  }
  // The options alone are checked with the first file: a command line without --import takes
  // one DATAFILE.
  const std::vector<std::string> firstFile = {curve.paths.front()};
  const BatchCommandLine asImport = CheckedLine(
      Concatenated({"--import", "columns", "--ephemeris", "2451545,1"}, options), firstFile);
  if (!asImport.firstImportOption.empty()) {
    throw CallFailure(FailureKind::Options, asImport.firstImportOption +
                                                " belongs to the import of the light curve, "
                                                "not to its timing");
  }
  if (curve.imported && CheckedLine(options, firstFile).ephemeris) {
    throw CallFailure(FailureKind::Options,
                      "--ephemeris of an imported light curve belongs to its import: its phases "
                      "were computed with it");
  }
  const BatchCommandLine line = CheckedLine(Concatenated(curve.options, options), curve.paths);
  BatchJob job = MakeBatchJob(line, curve.startDirectory);
  // The table as the load left it, in place of loading the file again.
  job.load = [loaded = curve.state](ProgramState& state, const MessageSink&) {
    state = *loaded;
    return true;
  };
  job.bootstrapErrors = bootstrapErrors;
  // The module links the model method's fits (Ceres Solver is loaded with it anyway).
  job.profileFits = [](const MessageSink&) { return &LinkedProfileEntries(); };
  const auto state = std::make_shared<ProgramState>();
  std::ostringstream results;  // the results file's bytes, which the table does not need
  std::ostringstream messages;
  RunBatchJob(job, *state, results, messages);
  return {state, MessageLines(messages.str())};
}

namespace {

// The method whose times a fit takes: the request's, or as the batch command chooses from the
// methods its run ran (the Fourier fit's, else the first of the list's that timed any).
TimingMethod FitMethodOf(const FitRequest& request) {
  if (request.method) {
    const std::optional<TimingMethod> chosen = TimingMethodFromKey(*request.method);
    if (!chosen) {
      throw CallFailure(FailureKind::Options, "the method is one of " + TimingMethodKeys() +
                                                  ", not '" + *request.method + "'");
    }
    return *chosen;
  }
  Selection ran;
  ran.SetEveryMethod(false);
  for (const TimedMinimum& minimum : request.minima) {
    if (const std::optional<TimingMethod> m = TimingMethodFromKey(minimum.method)) {
      ran.SetMethod(*m, true);
    }
  }
  return DefaultFitMethod(ran).value_or(Fourier);
}

}  // namespace

FitAnswer FitMinima(const FitRequest& request) {
  if (!request.ephemeris.IsValid()) {
    throw CallFailure(FailureKind::Options,
                      "the ephemeris needs a finite epoch and a period of more than 0 days");
  }
  const std::string mixed =
      MixedStandardsProblem(request.minima, request.ephemeris.standard, std::string());
  if (!mixed.empty()) throw CallFailure(FailureKind::Options, mixed);
  const TimingMethod method = FitMethodOf(request);

  const std::vector<OcPoint> points = OcPointsOf(request.ephemeris, request.minima);
  const std::vector<FitPoint> fitPoints = FitPointsOf(points, method);
  const EphemerisFitOutcome outcome =
      FitEphemeris(fitPoints, request.model, request.ephemeris.epoch, request.ephemeris.period);
  if (!outcome.fit) {
    throw CallFailure(FailureKind::Fit,
                      FitProblemText(outcome.problem, request.model, UsableFitPoints(fitPoints)));
  }
  FitAnswer answer{*outcome.fit, method, {}};
  if (std::string note = FitWeightingNote(answer.fit); !note.empty()) {
    answer.notes.push_back(std::move(note));
  }
  return answer;
}

ModelFitAnswer FitModels(const FitRequest& request, const std::vector<oc::OcModel>& models,
                         const oc::OcFitOptions& options) {
  ModelFitAnswer answer;
  Ephemeris ephemeris = request.ephemeris;
  if (!ephemeris.IsValid()) {
    const std::optional<ListEphemeris> counted = EphemerisFromSpacing(request.minima);
    if (!counted) {
      throw CallFailure(FailureKind::Fit, ListEphemerisProblem("give ephemeris=(EPOCH, PERIOD)"));
    }
    ephemeris = counted->ephemeris;
    answer.notes.push_back(ListEphemerisNote(*counted, "give ephemeris=(EPOCH, PERIOD)"));
  }
  const std::string mixed =
      MixedStandardsProblem(request.minima, ephemeris.standard, std::string());
  if (!mixed.empty()) throw CallFailure(FailureKind::Options, mixed);
  const TimingMethod method = FitMethodOf(request);
  if (std::any_of(request.minima.begin(), request.minima.end(),
                  [](const TimedMinimum& m) { return m.fromRun; })) {
    answer.method = method;
  }
  const std::vector<OcPoint> points = OcPointsOf(ephemeris, request.minima);
  answer.outcomes = oc::FitOcModels(ModelMinimaOf(points, method, ephemeris), models, options);
  for (std::size_t i = 0; i < answer.outcomes.size(); ++i) {
    const oc::OcFitOutcome& outcome = answer.outcomes[i];
    if (!outcome.fit) {
      throw CallFailure(FailureKind::Fit, oc::OcFitProblemText(outcome.problem, models[i],
                                                               outcome.usablePoints, options));
    }
  }
  const oc::OcModelFit& first = *answer.outcomes.front().fit;
  if (std::string note = WeightingNote(first.weighted, first.withoutError); !note.empty()) {
    answer.notes.push_back(std::move(note));
  }
  return answer;
}

std::string DetectedFormat(const std::filesystem::path& path,
                           const std::filesystem::path& startDirectory) {
  return std::string(FormatEntry(DetectLightCurveFormat(startDirectory / path)).key);
}

namespace {

// The plots are drawn by the batch command's plug-in, from the build tree beside this module or
// from the install tree's library directory (the package's site directory lies three levels
// below the prefix: lib/python3/dist-packages, lib/python3.11/site-packages).
PlotPlugin PlotPluginBeside(const std::filesystem::path& moduleDirectory) {
  return PlotPlugin({moduleDirectory / KELVARA_PLOT_PLUGIN_FROM_BUILD_MODULE,
                     moduleDirectory / KELVARA_PLOT_PLUGIN_FROM_INSTALLED_MODULE});
}

}  // namespace

CommandRun RunBatchCommand(const std::vector<std::string>& arguments,
                           const std::filesystem::path& startDirectory,
                           const std::filesystem::path& moduleDirectory) {
  PlotPlugin plugin = PlotPluginBeside(moduleDirectory);
  std::ostringstream out;
  std::ostringstream err;
  // The module links the O - C models' fits: no plug-in to load for them.
  const OcModelFitter fitHere = [](const oc::MinimaList& list, std::span<const oc::OcModel> models,
                                   const oc::OcFitOptions& options,
                                   std::vector<oc::OcFitOutcome>& outcomes, const MessageSink&) {
    outcomes = oc::FitOcModels(list, models, options);
    return true;
  };
  const BatchExit status =
      BatchCommand(arguments, startDirectory, out, err, plugin.EventPlotWriter(),
                   plugin.OcDiagramWriter(), {}, fitHere);
  return {static_cast<int>(status), out.str(), err.str()};
}

ManyFilePlan PlanManyFiles(const std::vector<std::string>& arguments,
                           const std::filesystem::path& startDirectory) {
  ManyFilePlan plan;
  const std::optional<BatchCommandLine> line = ParseBatchArguments(arguments, plan.problem);
  if (!line) return plan;
  plan.problem = PhaseTextsProblem(*line);
  if (plan.problem.empty() && line->outputDirectory.empty()) {
    plan.problem = "--output-dir DIR is needed";
  }
  if (plan.problem.empty() && !line->targetsFile.empty()) {
    BatchExit status = BatchExit::Failure;
    std::vector<std::string> rowProblems;
    const std::optional<std::vector<BatchFile>> files =
        MakeTargetBatchFiles(*line, startDirectory, rowProblems, plan.problem, status);
    plan.problemStatus = files ? 0 : static_cast<int>(status);
    plan.problemLine = BatchMessagePrefix + PrintableText(plan.problem);
    for (const std::string& rowProblem : rowProblems) {
      plan.rowProblemLines.push_back(BatchMessagePrefix + PrintableText(rowProblem));
    }
    plan.targets = true;
    plan.targetsFile = line->targetsFile;
    plan.targetCount = files ? files->size() : 0;
  } else if (plan.problem.empty()) {
    MakeBatchFiles(*line, startDirectory, plan.problem);
  }
  if (plan.problem.empty()) {
    plan.options = line->optionArguments;
    plan.dataFiles = line->dataFiles;
  }
  return plan;
}

CommandRun RunTargetShareOf(const std::vector<std::string>& arguments,
                            const std::filesystem::path& startDirectory,
                            const std::filesystem::path& moduleDirectory, std::size_t first,
                            std::size_t count) {
  PlotPlugin plugin = PlotPluginBeside(moduleDirectory);
  std::ostringstream err;
  const BatchExit status =
      RunTargetShare(arguments, startDirectory, {first, count}, err, plugin.EventPlotWriter());
  return {static_cast<int>(status), {}, err.str()};
}

}  // namespace kelvara::python
