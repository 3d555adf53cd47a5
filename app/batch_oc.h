// The batch job's O - C analysis (RunBatchJob's last stage, and the whole job for a minima list
// given without a data file): the ephemeris the O - C are formed with, the earlier minima list
// read as a list file or a table of columns, the fits (the ephemeris fit of oc/ephemeris_fit.h for
// linear or quadratic alone, the models of oc/models otherwise), and the outputs: the merged
// list, its LaTeX table, the O-C diagram, the sampled model's chain and the fitted elements.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ephemeris.h"
#include "core/program_state.h"
#include "io/minima_table.h"
#include "methods/message_sink.h"
#include "oc/ephemeris_fit.h"
#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"
#include "oc/oc_points.h"

namespace kelvara {

// Draws an O-C diagram into an image file, reporting a failure to the sink; false on failure.
using OcPlotWriter = std::function<bool(const OcDiagram& diagram, const std::filesystem::path& file,
                                        const MessageSink& report)>;

// Fits O - C models to a minima list (as oc/models/fit_oc_model.h's FitOcModels), reporting why
// it cannot (the fits' plug-in not found, no memory for them) to the sink; false then. The batch
// command loads the fits on demand (app/oc_fit_plugin.h): a run that fits no model never loads
// Ceres Solver; the desktop program and the Python module pass FitOcModels itself.
using OcModelFitter =
    std::function<bool(const oc::MinimaList& list, std::span<const oc::OcModel> models,
                       const oc::OcFitOptions& options, std::vector<oc::OcFitOutcome>& outcomes,
                       const MessageSink& report)>;

// The O - C analysis's part of a batch job (BatchJob is one).
struct OcJob {
  // The O - C analysis, against the state's ephemeris (this one, or a data file's comment line).
  // Without a data file (an empty dataFile) the job is the O - C analysis of the minima list
  // alone, against this ephemeris or, without one, the ephemeris the list's own spacing gives
  // (oc/list_ephemeris.h).
  std::filesystem::path minimaFile;  // empty: no earlier minima
  // Read as a table of these columns (io/minima_table.h); without them as a minima list file
  // (io/minima_list.h).
  std::optional<MinimaColumns> minimaColumns;
  // The models to fit, their elements printed to the results stream: linear or quadratic alone
  // is the ephemeris fit of oc/ephemeris_fit.h; any other choice, or several models, the fits of
  // oc/models (fitOcModels), each printed, then their BIC side by side.
  std::vector<oc::OcModel> fitModels;
  oc::OcFitOptions fitOptions;
  std::filesystem::path chainFile;    // empty: the sampled model's chain is not written
  std::filesystem::path ocListFile;   // empty: no merged minima list
  std::filesystem::path ocLatexFile;  // empty: no LaTeX table of the merged list
  std::filesystem::path ocPlotFile;   // empty: no O-C diagram

  // Whether the job asks for anything of the O - C analysis beyond the report's columns.
  bool WantsOc() const {
    return !minimaFile.empty() || !fitModels.empty() || !ocListFile.empty() ||
           !ocLatexFile.empty() || !ocPlotFile.empty() || !chainFile.empty();
  }
  // Whether the fit is the ephemeris fit of oc/ephemeris_fit.h (linear or quadratic alone, as
  // before the models), and which.
  std::optional<EphemerisModel> EphemerisFitModel() const;
  OcModelFitter fitOcModels;  // the models' fits (needed for fitModels beyond the ephemeris fit)
};

enum class OcOutcome { Done, NotWritten, NotFitted };

// What the analysis takes from the reading stage.
struct OcInputs {
  std::vector<TimedMinimum> earlier;   // the list's minima
  std::optional<Ephemeris> ephemeris;  // the O - C are formed with it
  std::vector<std::string> notes;      // for the user (the list's counted cycles, its standard)
};

// Reads what the analysis needs before anything is written: the ephemeris (the state's, or, for a
// list given without a data file (`alone`), `given` or the list's own), the earlier minima list,
// one time standard. False after saying what is missing or wrong.
bool PrepareOc(const OcJob& job, bool alone, const std::optional<Ephemeris>& given,
               const ProgramState& state, const MessageSink& report, OcInputs& inputs);

// The fits and the outputs, in this order: the fits; the merged list, its LaTeX table, the
// diagram, the chain; then the elements on `results`, with the method of the run's times where
// the job has a data file (`withRun`). The first failure to write ends them.
OcOutcome FinishOc(const OcJob& job, bool withRun, const ProgramState& state,
                   const OcInputs& inputs, std::ostream& results, const MessageSink& report,
                   const OcPlotWriter& writeOcPlot);

// The fitted elements as the batch command prints them, one "name=value" line each:
//   model=linear|quadratic, method=kwee|fourier|si (when the fit took a run's times),
//   epoch=E ±e (a full Julian date), period=P ±p (days),
//   quadratic only: dPdE=… ±… (days per cycle), dPdt_s_per_yr=… ±… (seconds per year),
//   chi2dof=…, error_scale=… (the factor the errors were multiplied by, 1 when none), points=N
// Numbers are the shortest texts that read back as the same doubles.
std::string EphemerisFitLines(const EphemerisFit& fit, std::optional<TimingMethod> method);

// The lines of the models' fits as the batch command prints them: each fit's OcFitLines (full
// Julian dates), with "method=KEY" after its model line where the fit took a run's times of that
// method; a blank line between fits; with two fits or more, a blank line and their BIC side by
// side (BicComparisonLines).
std::string ModelFitLines(const std::vector<oc::OcFitOutcome>& outcomes,
                          std::optional<TimingMethod> method);

}  // namespace kelvara
