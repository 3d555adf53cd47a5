// Fitting an O - C model (model_catalog.h) to a minima list (the result: model_fit.h): starting
// values found without the user, nonlinear least squares from several of them (Ceres Solver's
// Levenberg-Marquardt, the best kept), errors from the covariance matrix or from the posterior
// sampled by the ensemble sampler (ensemble_sampler.h, on the posterior of posterior.h), and the
// model's chi^2 and BIC for choosing among models. The linear and quadratic ephemerides' posterior
// is normal, and their errors are the covariance's whichever method is asked for
// (OcModelFit::errors says so).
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

#include <span>
#include <vector>

#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"

namespace kelvara::oc {

OcFitOutcome FitOcModel(const MinimaList& list, OcModel model, const OcFitOptions& options);

// Several models on the same list, side by side (each as FitOcModel).
std::vector<OcFitOutcome> FitOcModels(const MinimaList& list, std::span<const OcModel> models,
                                      const OcFitOptions& options);

}  // namespace kelvara::oc
