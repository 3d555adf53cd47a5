#include "app/batch_run.h"

#include <cassert>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/run_driver.h"
#include "core/run_summary.h"
#include "format/decimal_text.h"
#include "io/data_file_reader.h"
#include "io/data_file_writer.h"
#include "io/event_report.h"
#include "io/minima_list.h"
#include "io/results_writer.h"

namespace kelvara {
namespace {

constexpr std::string_view Prefix = BatchMessagePrefix;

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

// "kelvara-batch: data.csv:12: Error!!Error: Invalid file format.", with " (503 times)" for a
// repeated message.
void PrintMessage(const BatchJob& job, const Message& given, long count, std::ostream& out) {
  Message message = given;
  if (message.file.empty() && job.everyMessageNamesTheDataFile) {
    message.file = job.dataFile.string();
    message.line = 0;
  }
  std::string_view text = message.text;
  // A text that names its place itself ("/path/list.csv, line 3: ...", "lc.txt, line 1, column
  // 2: ...", as the readers write for the window) gets it in the same form as every other message.
  if (!message.file.empty()) {
    const std::string line =
        message.line > 0 ? ", line " + std::to_string(message.line) : std::string();
    const std::string name = std::filesystem::path(message.file).filename().string();
    for (const std::string& named : {message.file, name}) {
      if (named.empty()) continue;
      for (const char* end : {": ", ", "}) {
        const std::string lead = named + line + end;
        if (text.starts_with(lead) && (line.size() > 0 || end[0] == ':')) {
          text.remove_prefix(lead.size());
          break;
        }
      }
      if (text.size() < message.text.size()) break;
    }
  }
  // A text that already says whose it is keeps its one prefix, at the start.
  if (text.starts_with(Prefix)) text.remove_prefix(Prefix.size());
  out << Prefix;
  if (!message.file.empty()) {
    out << TypedName(job, message.file) << ':';
    if (message.line > 0) out << message.line << ':';
    out << ' ';
  }
  out << text;
  if (count > 1) out << " (" << count << " times)";
  out << '\n';
}

void FlushMessages(const BatchJob& job, FoldedMessages& folded, std::ostream& out) {
  for (const auto& [message, count] : folded.messages) PrintMessage(job, message, count, out);
  out.flush();
  folded.messages.clear();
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
  line.append(digits, end.ptr);
}

// What the O - C analysis needs before anything is written: the ephemeris, the earlier minima
// list, one time standard. False after saying what is missing or wrong.
bool PrepareOc(const BatchJob& job, const ProgramState& state, const MessageSink& report,
               std::vector<TimedMinimum>& earlier) {
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state);
  if (!ephemeris) {
    report(
        {"kelvara-batch: --minima, --fit, --oc-list and --oc-plot need the star's ephemeris: "
         "give --ephemeris EPOCH,PERIOD, or state it in a comment line of the data file "
         "(such as \"Epoch (HJD): 2451571.1676, Period (d): 0.4967951\")"});
    return false;
  }
  if (job.minimaFile.empty()) return true;
  std::optional<std::vector<TimedMinimum>> list = ReadMinimaList(job.minimaFile, report);
  if (!list) return false;
  const std::string mixed =
      MixedStandardsProblem(*list, ephemeris->standard, job.minimaFile.string());
  if (!mixed.empty()) {
    report({mixed, job.minimaFile.string()});
    return false;
  }
  earlier = std::move(*list);
  return true;
}

// The merged list, the diagram and the fit, in that order; the first failure ends them.
BatchOutcome FinishOc(const BatchJob& job, const ProgramState& state,
                      const std::vector<TimedMinimum>& earlier, std::ostream& results,
                      const MessageSink& report, const OcPlotWriter& writeOcPlot) {
  const Ephemeris ephemeris = *StateEphemeris(state);
  const TimingMethod method = DefaultFitMethod(state.lastRunSelection).value_or(Fourier);
  std::vector<TimedMinimum> minima = RunMinima(state);
  minima.insert(minima.end(), earlier.begin(), earlier.end());

  OcDiagram diagram;
  diagram.ephemeris = ephemeris;
  diagram.points = OcPointsOf(ephemeris, minima);
  diagram.fitMethod = method;
  diagram.title = state.targetName.empty() ? state.dataFileName : state.targetName;
  EphemerisFitOutcome outcome;
  if (job.fit) {
    const std::vector<FitPoint> points = FitPointsOf(diagram.points, method);
    outcome = FitEphemeris(points, *job.fit, ephemeris.epoch, ephemeris.period);
    diagram.fit = outcome.fit;
  }

  if (!job.ocListFile.empty()) {
    // One time per minimum of this run, by the fit's method, beside the earlier minima.
    std::vector<TimedMinimum> list;
    for (const TimedMinimum& minimum : minima) {
      if (!minimum.fromRun || minimum.method == TimingMethodKey(method)) list.push_back(minimum);
    }
    if (!WriteMinimaList(list, ephemeris, job.ocListFile, report)) return BatchOutcome::NotWritten;
  }
  if (!job.ocPlotFile.empty() && !writeOcPlot(diagram, job.ocPlotFile, report)) {
    return BatchOutcome::NotWritten;
  }
  if (!job.fit) return BatchOutcome::Done;
  if (!outcome.fit) {
    const int usable = UsableFitPoints(FitPointsOf(diagram.points, method));
    report({"kelvara-batch: " + FitProblemText(outcome.problem, *job.fit, usable)});
    return BatchOutcome::NotFitted;
  }
  const EphemerisFit& fit = *outcome.fit;
  if (!fit.weighted) {
    report(
        {"kelvara-batch: no minimum has an error: the fit weights them alike and takes its "
         "errors from the scatter"});
  } else if (fit.withoutError > 0) {
    report({"kelvara-batch: " + std::to_string(fit.withoutError) +
            " minima without an error are left out of the fit"});
  }
  const std::string lines = EphemerisFitLines(fit, method);
  results.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  results.flush();
  return BatchOutcome::Done;
}

}  // namespace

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

std::string EphemerisFitLines(const EphemerisFit& fit, TimingMethod method) {
  const auto withError = [](const char* name, double value, double error) {
    return std::string(name) + "=" + ShortestNumberText(value) + " \u00b1" +
           ShortestNumberText(error) + "\n";
  };
  std::string text = std::string("model=") + EphemerisModelName(fit.model) + "\n";
  text += "method=" + std::string(TimingMethodKey(method)) + "\n";
  text += withError("epoch", fit.epoch, fit.epochError);
  text += withError("period", fit.period, fit.periodError);
  if (fit.model == EphemerisModel::Quadratic) {
    text += withError("dPdE", fit.dPdE, fit.dPdEError);
    text += withError("dPdt_s_per_yr", fit.dPdtSecondsPerYear, fit.dPdtError);
  }
  text += "chi2dof=" + ShortestNumberText(fit.chi2PerDof) + "\n";
  text += "error_scale=" + ShortestNumberText(fit.errorScale) + "\n";
  text += "points=" + std::to_string(fit.points) + "\n";
  return text;
}

BatchOutcome RunBatchJob(const BatchJob& job, ProgramState& state, std::ostream& results,
                         std::ostream& messages, const PlotWriter& writePlots,
                         const OcPlotWriter& writeOcPlot) {
  assert(job.plotsDirectory.empty() || writePlots);
  assert(job.ocPlotFile.empty() || writeOcPlot);
  FoldedMessages folded;
  const MessageSink report = [&folded](const Message& message) { AddMessage(folded, message); };
  BatchTimings unused;
  BatchTimings& timings = job.timings != nullptr ? *job.timings : unused;
  timings = {};

  state.dataFileName = job.dataFile.filename().string();
  state.dataDirectory = job.dataFile.parent_path().string();
  const Clock::time_point readStart = Clock::now();
  const bool loaded =
      job.load ? job.load(state, report)
               : ReadDataFile(state, job.dataFile, report, {.threadCount = job.threadCount});
  timings.read = MillisecondsSince(readStart);
  FlushMessages(job, folded, messages);
  if (!loaded) return BatchOutcome::NotLoaded;
  if (job.ephemeris) state.ephemeris = job.ephemeris;
  std::vector<TimedMinimum> earlier;
  if (job.WantsOc()) {
    const bool ready = PrepareOc(job, state, report, earlier);
    FlushMessages(job, folded, messages);
    if (!ready) return BatchOutcome::NotLoaded;
  }
  if (!job.dataOutputFile.empty()) {
    const bool saved = WriteDataFile(state, job.dataOutputFile, report);
    FlushMessages(job, folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  RunTimings run;
  RunAll(state, job.phaseWindows, job.selection, report,
         {.threadCount = job.threadCount, .timings = job.timings != nullptr ? &run : nullptr});
  timings.windows = run.windows;
  timings.run = run.run;
  timings.kwee = run.method[Kwee];
  timings.fourier = run.method[Fourier];
  timings.si = run.method[SI];
  FlushMessages(job, folded, messages);
  const RunSummary summary = SummariseRun(state);
  if (summary.total == 0) {
    PrintMessage(job, {"warning: " + RunSummaryText(summary)}, 1, messages);
  } else if (job.verbose) {
    PrintMessage(job, {RunSummaryText(summary)}, 1, messages);
  }

  // The write stage: the results file, the report and the plots, not the bootstrap between.
  Clock::time_point writeStart = Clock::now();
  const auto writeDone = [&] { timings.write += MillisecondsSince(writeStart); };

  if (job.resultsFile.empty()) {
    const std::string bytes = ComposeResultsFile(state, job.selection);
    results.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    results.flush();
    writeDone();
    if (!results) {
      PrintMessage(job, {"could not write the results to standard output"}, 1, messages);
      return BatchOutcome::NotWritten;
    }
  } else {
    state.resultsFileName = job.resultsFile.filename().string();
    state.resultsDirectory = job.resultsFile.parent_path().string();
    const bool saved = WriteResultsFile(state, job.resultsFile, job.selection, report);
    writeDone();
    FlushMessages(job, folded, messages);
    if (!saved) return BatchOutcome::NotWritten;
  }

  // The bootstrap errors, for the report and the plots' bands, are computed once; their solver
  // messages are not shown.
  const bool wantReport = !job.reportFile.empty();
  const bool wantPlots = !job.plotsDirectory.empty();
  if (wantReport || wantPlots || job.WantsOc()) {
    const Clock::time_point bootstrapStart = Clock::now();
    ComputeBootstrapErrors(state, job.threadCount);
    timings.bootstrap = MillisecondsSince(bootstrapStart);
  }
  if (wantReport) {
    writeStart = Clock::now();
    const bool written = WriteEventReport(state, job.reportFile, report);
    writeDone();
    FlushMessages(job, folded, messages);
    if (!written) return BatchOutcome::NotWritten;
  }
  if (wantPlots) {
    writeStart = Clock::now();
    const bool drawn = writePlots(state, job.plotsDirectory, report);
    writeDone();
    FlushMessages(job, folded, messages);
    if (!drawn) return BatchOutcome::NotWritten;
  }
  if (!job.WantsOc()) return BatchOutcome::Done;
  // The merged list, the diagram and the fit's lines are written too.
  writeStart = Clock::now();
  const BatchOutcome outcome = FinishOc(job, state, earlier, results, report, writeOcPlot);
  writeDone();
  FlushMessages(job, folded, messages);
  return outcome;
}

}  // namespace kelvara
