// A fit of an O - C model (model_catalog.h) to a minima list, as fit_oc_model.h makes it: the
// reported parameters with their errors, the chain's summary, chi^2, BIC, and the best fit as the
// model sees it, which ModelOcAt draws; and the texts of the problems that stop a fit. This part
// needs no least-squares solver: the batch command, which loads the fitting on demand
// (fit_plugin.h), the O-C diagram and the texts take it alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "oc/models/ensemble_sampler.h"
#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"

namespace kelvara::oc {

// A reported parameter. Covariance errors: value +- error (lower/upper = value -+ error, the 95 %
// bounds at 1.96 errors). Sampler errors: value the median, lower/upper the 16th and 84th
// percentiles, error half their distance, lower95/upper95 the 2.5th and 97.5th percentiles.
struct FittedParameter {
  std::string name;
  double value = 0.0;
  double error = 0.0;
  double lower = 0.0, upper = 0.0;
  double lower95 = 0.0, upper95 = 0.0;
};

struct ChainSummary {
  int walkers = 0;
  int steps = 0;
  double acceptanceFraction = 0.0;
  double maxAutocorrelationTime = 0.0;  // steps
  bool converged = false;               // the chain is at least 50 autocorrelation times long
  // With OcFitOptions::keepChain: the reported parameters of every kept sample,
  // samples[(step * walkers + walker) * parameters + j], and each sample's log posterior.
  std::vector<double> samples;
  std::vector<double> logPosterior;
};

struct OcModelFit {
  OcModel model = OcModel::Linear;
  ErrorMethod errors = ErrorMethod::Covariance;
  std::vector<FittedParameter> parameters;  // ReportedParameterNames order, then derived values
  double chi2 = 0.0;
  int points = 0;
  int fittedParameters = 0;
  int dof = 0;
  double chi2PerDof = 0.0;  // not a number when dof = 0
  double bic = 0.0;
  double errorScale = 1.0;
  bool weighted = true;
  int withoutError = 0;
  int starts = 0;  // least-squares starts tried
  // False when the minima do not determine every parameter at the best fit (its Jacobian has a
  // lower rank): the covariance errors are then not a number; the sampler's are still given.
  bool determined = true;
  std::optional<ChainSummary> chain;

  // The best fit as the model sees it, for drawing (ModelOcAt).
  std::vector<double> bestParameters;
  double referenceEpoch = 0.0, referencePeriod = 0.0, referenceTime = 0.0, cycleScale = 1.0;
  double fixedCotSquared = 0.0;
  bool fitInclination = false;

  // The parameter `name`, or nothing.
  const FittedParameter* Find(std::string_view name) const;
};

struct OcFitOutcome {
  OcFitProblem problem = OcFitProblem::None;
  std::optional<OcModelFit> fit;  // present exactly when problem is None
  int usablePoints = 0;
};

// The fitted O - C (days, against the list's ephemeris) of a minimum of `kind` at `cycle` and
// `time` (for the light time; the model's own time of minimum would do as well to far below a
// second).
double ModelOcAt(const OcModelFit& fit, double cycle, double time, MinimumKind kind);

// What a problem says to the user, e.g. "The lite model needs at least 8 minima with errors;
// there are 5.".
std::string OcFitProblemText(OcFitProblem problem, OcModel model, int usablePoints,
                             const OcFitOptions& options);

}  // namespace kelvara::oc
