// A minima list made ready for one model's fit: the usable minima with their weights, the
// reference ephemeris and times, the parameter layout and the bounds (the priors' support) of the
// nonlinear parameters. Used inside oc/models only.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_terms.h"

namespace kelvara::oc::internal {

struct FitProblem {
  OcModelEntry entry;
  ParameterLayout layout;
  ModelConstants constants;
  std::vector<PreparedPoint> points;
  double referenceEpoch = 0.0;  // E = 0 of the reference ephemeris
  double referenceTime = 0.0;   // the middle of the minima's times: tau = 0
  double timeSpan = 0.0;        // days from the first minimum to the last
  double cycleSpan = 0.0;       // cycles from the first minimum to the last
  bool weighted = true;
  int withoutError = 0;
  int primaries = 0, secondaries = 0;
  double binaryMass = 0.0;

  // The support of the priors (flat within it): A in [0, maxAmplitude], P3 in
  // [minLightPeriod, maxLightPeriod], e < maxEccentricity, dw/dE in [minRate, maxRate] (radians per
  // cycle), i in [minInclination, pi/2]. The mean longitude lambda of a body is taken on the turn
  // [lambdaCentre - pi, lambdaCentre + pi), which is the whole circle.
  double maxAmplitude = 0.0;
  double minLightPeriod = 0.0, maxLightPeriod = 0.0;
  double maxEccentricity = 0.95;
  double minRate = 0.0, maxRate = 0.0;
  double minInclination = 0.0;
  double startInclination = 0.5 * 3.141592653589793;  // the given inclination, radians
  double lambdaCentre[2] = {0.0, 0.0};
};

struct PreparedProblem {
  OcFitProblem problem = OcFitProblem::None;
  std::optional<FitProblem> fit;
  int usablePoints = 0;
};

// Makes `list` ready for a fit of `model` with `options`, or says why it cannot be fitted.
PreparedProblem PrepareFitProblem(const MinimaList& list, OcModel model,
                                  const OcFitOptions& options);

// chi^2 of the parameters `p` (with the points' weights).
double ChiSquare(const FitProblem& problem, const double* p);

// The logarithm of the priors' density within their support, up to a constant: -ln e for each
// eccentric orbit, which makes the density flat in e and omega for the fitted e cos w, e sin w.
double LogPrior(const FitProblem& problem, const double* p);

// Whether `p` lies within the priors' support.
bool WithinPriors(const FitProblem& problem, const double* p);

// The weighted linear least-squares solution of O - C = sum_j c_j f_j(point) for the columns
// `columns` (values at each point, one vector a column), with its chi^2; nothing when the columns
// cannot be separated.
struct LinearSolution {
  std::vector<double> coefficients;
  double chi2 = 0.0;
};
std::optional<LinearSolution> SolveLinear(const FitProblem& problem,
                                          std::span<const std::vector<double>> columns,
                                          std::span<const double> target);

}  // namespace kelvara::oc::internal
