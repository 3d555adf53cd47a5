// Fitting an O - C model (model_catalog.h) to a minima list: starting values found without the
// user, nonlinear least squares from several of them (Ceres Solver's Levenberg-Marquardt, the
// best kept), errors from the covariance matrix or from the posterior sampled by the ensemble
// sampler (ensemble_sampler.h), and the model's chi^2 and BIC for choosing among models.
//
// Weights and errors follow the linear ephemeris fit's rules: weights 1/sigma^2; minima without an
// error amid minima with one are left out; a list without any error is fitted unweighted and its
// errors come from the scatter. The covariance errors are those of (J^T W J)^-1 at the best fit,
// multiplied by s = sqrt(chi^2 / dof) when that exceeds 1 (a scatter larger than the errors says
// they are too small); the sampler's likelihood takes the errors multiplied by the same s.
//
// Priors (flat within their support): the ephemeris' epoch, period and dP/dE unbounded; A in
// [0, Amax] with Amax five times the range of the linear fit's residuals plus three typical
// errors; P3 from twice the mean spacing of the minima to twice their span; e in [0, 0.95) and
// omega flat (the density 1 / e in the fitted e cos w, e sin w); the phase flat on the circle;
// dw/dE in [2 pi / (100 cycle spans), 2 pi / (4 mean spacings)] (at most 0.5 radians per cycle); a
// fitted inclination in [60, 90] degrees.
//
// BIC = chi^2 + k ln n for a weighted fit (the likelihood's -2 ln L up to a constant), and
// n ln(chi^2 / n) + k ln n for an unweighted one (Schwarz 1978, Ann. Stat. 6, 461), k the fitted
// parameters and n the minima; the lower is preferred.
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

OcFitOutcome FitOcModel(const MinimaList& list, OcModel model, const OcFitOptions& options);

// Several models on the same list, side by side (each as FitOcModel).
std::vector<OcFitOutcome> FitOcModels(const MinimaList& list, std::span<const OcModel> models,
                                      const OcFitOptions& options);

// The fitted O - C (days, against the list's ephemeris) of a minimum of `kind` at `cycle` and
// `time` (for the light time; the model's own time of minimum would do as well to far below a
// second).
double ModelOcAt(const OcModelFit& fit, double cycle, double time, MinimumKind kind);

// What a problem says to the user, e.g. "The lite model needs at least 8 minima with errors;
// there are 5.".
std::string OcFitProblemText(OcFitProblem problem, OcModel model, int usablePoints,
                             const OcFitOptions& options);

}  // namespace kelvara::oc
