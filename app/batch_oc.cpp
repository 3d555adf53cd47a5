/*
 * Carries out the O - C part of a batch run in two steps that share an OcInputs. PrepareOc settles
 * the ephemeris and reads the list of earlier minima, refusing what cannot be combined. FinishOc
 * then merges those minima with the run's, fits the models asked for, writes the list, table,
 * diagram and chain, and prints the fitted elements last. It dereferences the ephemeris without a
 * test, so PrepareOc must have succeeded and set one first. Elements go to the results stream,
 * while notes and problems go to the message sink.
 */
#include "app/batch_oc.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "format/decimal_text.h"
#include "io/minima_latex.h"
#include "io/minima_list.h"
#include "io/save_file.h"
#include "oc/list_ephemeris.h"
#include "oc/model_minima.h"
#include "oc/models/fit_lines.h"

namespace kelvara {
namespace {

// Completes both the problem and the note about an ephemeris counted from the list, so that both
// give the same advice.
constexpr const char* GiveAnEphemeris = "give --ephemeris EPOCH,PERIOD";

// The minima list of the job, read as a list file or as a table of the given columns.
std::optional<std::vector<TimedMinimum>> ReadTheList(const OcJob& job, TimeStandard assumed,
                                                     const MessageSink& report,
                                                     std::vector<std::string>& notes) {
  // The assumed standard and the notes serve only the table form; a list file leaves `notes`
  // empty.
  if (job.minimaColumns) {
    return ReadMinimaTable(job.minimaFile, *job.minimaColumns, assumed, report, &notes);
  }
  return ReadMinimaList(job.minimaFile, report);
}

// The fit with the lowest BIC (the first of equals), or nothing.
const oc::OcModelFit* PreferredFit(const std::vector<oc::OcFitOutcome>& outcomes) {
  const oc::OcModelFit* preferred = nullptr;
  for (const oc::OcFitOutcome& outcome : outcomes) {
    // The strict comparison keeps the earlier of equals: BICs of 41.2, 39.8 and 39.8 give the
    // second. Models that were not fitted are passed over, and the pointer returned is valid only
    // as long as `outcomes`.
    if (outcome.fit && (preferred == nullptr || outcome.fit->bic < preferred->bic)) {
      preferred = &*outcome.fit;
    }
  }
  return preferred;
}

// The one fit with a sampled chain, or nothing.
const oc::OcModelFit* SampledFit(const std::vector<oc::OcFitOutcome>& outcomes) {
  for (const oc::OcFitOutcome& outcome : outcomes) {
    // A fit whose chain is present but empty counts as not sampled.
    if (outcome.fit && outcome.fit->chain && !outcome.fit->chain->samples.empty()) {
      return &*outcome.fit;
    }
  }
  return nullptr;
}

// For messages about the command as a whole; those about the list are sent to the sink directly
// with the file's name.
void Report(const MessageSink& report, const std::string& text) {
  report({"kelvara-batch: " + text});
}

}  // namespace

std::optional<EphemerisModel> OcJob::EphemerisFitModel() const {
  // Only a linear or quadratic model asked for alone takes the plain ephemeris fit. Linear and
  // quadratic together go to the O - C fitter instead, where their BICs can be compared.
  if (fitModels.size() != 1) return std::nullopt;
  if (fitModels.front() == oc::OcModel::Linear) return EphemerisModel::Linear;
  if (fitModels.front() == oc::OcModel::Quadratic) return EphemerisModel::Quadratic;
  return std::nullopt;
}

bool PrepareOc(const OcJob& job, bool alone, const std::optional<Ephemeris>& given,
               const ProgramState& state, const MessageSink& report, OcInputs& inputs) {
  // A list alone uses just the typed ephemeris, which may be absent here and is then counted from
  // the list below; a run uses the one held by the loaded state.
  std::optional<Ephemeris> ephemeris = alone ? given : StateEphemeris(state);
  if (!alone && !ephemeris) {
    Report(report,
           "--minima, --fit, --oc-list and --oc-plot need the star's ephemeris: give --ephemeris "
           "EPOCH,PERIOD, or state it in a comment line of the data file (such as \"Epoch (HJD): "
           "2451571.1676, Period (d): 0.4967951\")");
    return false;
  }
  if (job.minimaFile.empty()) {
    inputs.ephemeris = ephemeris;
    return true;
  }
  // Needed before the list is read, since a table is read on this standard.
  const TimeStandard assumed = ephemeris ? ephemeris->standard : TimeStandard::HjdUtc;
  std::vector<std::string> tableNotes;
  std::optional<std::vector<TimedMinimum>> list = ReadTheList(job, assumed, report, tableNotes);
  if (!list) return false;
  for (std::string& note : tableNotes) {
    report({std::move(note), job.minimaFile.string()});
  }
  if (alone) {
    // An empty list is refused only when it stands alone: the branch below reads its first entry.
    if (list->empty()) {
      report({"the list holds no minima.", job.minimaFile.string()});
      return false;
    }
    // A list alone is on its own standard; the ephemeris typed for it is on the same one.
    if (ephemeris) {
      // Only the label of the standard changes; the epoch keeps its value.
      ephemeris->standard = list->front().standard;
    } else {
      const std::optional<ListEphemeris> counted = EphemerisFromSpacing(*list);
      if (!counted) {
        report({ListEphemerisProblem(GiveAnEphemeris), job.minimaFile.string()});
        return false;
      }
      ephemeris = counted->ephemeris;
      // Kept in the inputs and reported by FinishOc, not here.
      inputs.notes.push_back(ListEphemerisNote(*counted, GiveAnEphemeris));
    }
  }
  // By now an ephemeris is certain: a run without one was turned away at the top, and a list alone
  // has either the typed or the counted one.
  const std::string mixed =
      MixedStandardsProblem(*list, ephemeris->standard, job.minimaFile.string());
  if (!mixed.empty()) {
    report({mixed, job.minimaFile.string()});
    return false;
  }
  // The list and the ephemeris are handed over only after the checks have passed.
  inputs.earlier = std::move(*list);
  inputs.ephemeris = ephemeris;
  return true;
}

std::string EphemerisFitLines(const EphemerisFit& fit, std::optional<TimingMethod> method) {
  // Gives lines such as "period=0.5 ±0.25", value and error each in their shortest form.
  const auto withError = [](const char* name, double value, double error) {
    return std::string(name) + "=" + ShortestNumberText(value) + " \u00b1" +
           ShortestNumberText(error) + "\n";
  };
  std::string text = std::string("model=") + EphemerisModelName(fit.model) + "\n";
  if (method) text += "method=" + std::string(TimingMethodKey(*method)) + "\n";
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

std::string ModelFitLines(const std::vector<oc::OcFitOutcome>& outcomes,
                          std::optional<TimingMethod> method) {
  std::string text;
  int fitted = 0;
  for (const oc::OcFitOutcome& outcome : outcomes) {
    if (!outcome.fit) continue;
    std::string lines = oc::OcFitLines(*outcome.fit, ReducedJulianDateOffset);
    // The method line goes in after the first line of the block. Were there no line break, npos +
    // 1 would wrap to 0 and put it at the front.
    if (method) {
      lines.insert(lines.find('\n') + 1, "method=" + std::string(TimingMethodKey(*method)) + "\n");
    }
    // The blank line goes before each block but the first, counting fitted models only: if the
    // second of three fails, two blocks are separated by one blank line.
    if (fitted++ > 0) text += "\n";
    text += lines;
  }
  // A comparison needs at least two fitted models.
  if (fitted >= 2) text += "\n" + oc::BicComparisonLines(outcomes);
  return text;
}

OcOutcome FinishOc(const OcJob& job, bool withRun, const ProgramState& state,
                   const OcInputs& inputs, std::ostream& results, const MessageSink& report,
                   const OcPlotWriter& writeOcPlot) {
  const Ephemeris ephemeris = *inputs.ephemeris;
  for (const std::string& note : inputs.notes) Report(report, note);
  // One method stands for the run in the fit, the diagram and the list; Fourier is used when the
  // last selection gives no default.
  const TimingMethod method = DefaultFitMethod(state.lastRunSelection).value_or(Fourier);
  std::vector<TimedMinimum> minima = RunMinima(state);
  const bool fromRun = withRun;
  minima.insert(minima.end(), inputs.earlier.begin(), inputs.earlier.end());

  OcDiagram diagram;
  diagram.ephemeris = ephemeris;
  diagram.points = OcPointsOf(ephemeris, minima);
  diagram.fitMethod = method;
  // The title falls back from the target's name to the data file's, then to the list's file name
  // without its extension. It heads the LaTeX table too.
  diagram.title = !state.targetName.empty()     ? state.targetName
                  : !state.dataFileName.empty() ? state.dataFileName
                                                : job.minimaFile.stem().string();

  // The fits.
  const std::optional<EphemerisModel> ephemerisModel = job.EphemerisFitModel();
  EphemerisFitOutcome ephemerisFit;
  std::vector<oc::OcFitOutcome> outcomes;
  bool allFitted = true;
  if (ephemerisModel) {
    const std::vector<FitPoint> points = FitPointsOf(diagram.points, method);
    ephemerisFit = FitEphemeris(points, *ephemerisModel, ephemeris.epoch, ephemeris.period);
    diagram.fit = ephemerisFit.fit;
    // A failed fit does not return yet: the list and the diagram are still written, and the
    // problem is reported further down.
    allFitted = ephemerisFit.fit.has_value();
  } else if (!job.fitModels.empty()) {
    // Unlike a model that fails to fit, a missing fitter ends the job before any output is
    // written.
    if (!job.fitOcModels) {
      Report(report, "--fit: this kelvara-batch cannot fit the O-C models");
      return OcOutcome::NotFitted;
    }
    const oc::MinimaList list = ModelMinimaOf(diagram.points, method, ephemeris);
    if (!job.fitOcModels(list, job.fitModels, job.fitOptions, outcomes, report)) {
      return OcOutcome::NotFitted;
    }
    // The diagram shows one model, the one with the lowest BIC, though the lines printed later
    // cover every fitted model.
    if (const oc::OcModelFit* preferred = PreferredFit(outcomes)) diagram.modelFit = *preferred;
  }

  // The outputs: the merged list (one time per minimum of this run, by the fit's method, beside
  // the earlier minima) and its LaTeX table, the diagram, the chain.
  std::vector<TimedMinimum> listed;
  for (const TimedMinimum& minimum : minima) {
    // Earlier minima all pass, while the run's pass only if timed by the fit's method: an eclipse
    // timed by three methods gives one entry, not three.
    if (!minimum.fromRun || minimum.method == TimingMethodKey(method)) listed.push_back(minimum);
  }
  // Each output is tried only when its path is set. The first failed write ends the job before the
  // elements are printed, and files written before it stay.
  if (!job.ocListFile.empty() && !WriteMinimaList(listed, ephemeris, job.ocListFile, report)) {
    return OcOutcome::NotWritten;
  }
  if (!job.ocLatexFile.empty() &&
      !WriteMinimaLatexTable(listed, ephemeris, diagram.title, job.ocLatexFile, report)) {
    return OcOutcome::NotWritten;
  }
  if (!job.ocPlotFile.empty() && !writeOcPlot(diagram, job.ocPlotFile, report)) {
    return OcOutcome::NotWritten;
  }
  if (!job.chainFile.empty()) {
    // The plain ephemeris fit leaves `outcomes` empty, so it has no chain to offer.
    const oc::OcModelFit* sampled = SampledFit(outcomes);
    if (sampled == nullptr) {
      Report(report, "--chain: no model's errors were sampled, so there is no chain to write");
      // A missing chain does not stop the job: fitted elements are still printed, but the job then
      // ends as NotFitted.
      allFitted = false;
    } else if (!SaveFileOrReport(job.chainFile,
                                 oc::ComposeChainCsv(*sampled, ReducedJulianDateOffset), report)) {
      return OcOutcome::NotWritten;
    }
  }
  if (job.fitModels.empty()) return OcOutcome::Done;

  // The elements, and what could not be fitted.
  std::string lines;
  if (ephemerisModel) {
    if (!ephemerisFit.fit) {
      // The points are gathered again only to tell the message how many were usable.
      const int usable = UsableFitPoints(FitPointsOf(diagram.points, method));
      Report(report, FitProblemText(ephemerisFit.problem, *ephemerisModel, usable));
      return OcOutcome::NotFitted;
    }
    if (const std::string note = FitWeightingNote(*ephemerisFit.fit); !note.empty()) {
      Report(report, note);
    }
    // The method is named only when the run supplied minima; a list alone has no single method of
    // this run.
    lines = EphemerisFitLines(*ephemerisFit.fit, fromRun ? std::optional(method) : std::nullopt);
  } else {
    bool noted = false;
    for (const oc::OcFitOutcome& outcome : outcomes) {
      if (!outcome.fit) {
        Report(report, oc::OcFitProblemText(
                           outcome.problem,
                           job.fitModels[static_cast<std::size_t>(&outcome - outcomes.data())],
                           outcome.usablePoints, job.fitOptions));
        allFitted = false;
      } else if (!noted) {
        // Set at the first fitted model even if its note is empty, so the weighting is described
        // at most once for the one list all the models share.
        noted = true;
        const std::string note = WeightingNote(outcome.fit->weighted, outcome.fit->withoutError);
        if (!note.empty()) Report(report, note);
      }
    }
    lines = ModelFitLines(outcomes, fromRun ? std::optional(method) : std::nullopt);
  }
  results.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  results.flush();
  // With several models one failure is enough for NotFitted, although the lines of the others have
  // been printed.
  return allFitted ? OcOutcome::Done : OcOutcome::NotFitted;
}

}  // namespace kelvara
