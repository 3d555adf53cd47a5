#include "oc/models/fit_oc_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "oc/models/fit_problem.h"
#include "oc/models/least_squares.h"
#include "oc/models/light_time.h"
#include "oc/models/posterior.h"
#include "oc/models/random_stream.h"
#include "oc/models/start_values.h"

namespace kelvara::oc {
namespace {

using internal::FitProblem;

constexpr double Degrees = 180.0 / std::numbers::pi;
constexpr double DaysPerJulianYear = 365.25;

// `value` moved by whole multiples of `turn` to within half a turn of `centre`.
double Unwrapped(double value, double centre, double turn) {
  return centre + std::remainder(value - centre, turn);
}

// An angle in degrees in [0, 360).
double WithinTurn(double degrees) {
  const double angle = std::fmod(degrees, 360.0);
  return angle < 0.0 ? angle + 360.0 : angle;
}

// The reported parameters of the internal vector `p`; angles and periastron times unwrapped to lie
// within half a turn of those of `centre` (the best fit), so that a sample's values lie beside the
// best fit's and not a turn away. `relative`: the epoch, period and periastron times less the
// reference ephemeris' epoch and period and the reference time, which the numerical derivatives
// take so as not to lose the digits of a small step to the large constant.
std::vector<double> ReportedValues(const FitProblem& problem, const double* p, const double* centre,
                                   bool relative = false) {
  const internal::ParameterLayout& layout = problem.layout;
  const double scale = problem.constants.cycleScale;
  std::vector<double> values;
  const double period = problem.constants.referencePeriod + p[1] / scale;
  values.push_back(relative ? p[0] : problem.referenceEpoch + p[0]);
  values.push_back(relative ? p[1] / scale : period);
  if (layout.quadratic >= 0) {
    const double dPdE = 2.0 * p[layout.quadratic] / (scale * scale);
    values.push_back(dPdE);
    values.push_back(dPdE / period * DaysPerJulianYear * 86400.0);
  }
  std::vector<double> derived;
  for (const int b : layout.lightTime) {
    if (b < 0) continue;
    const auto elements = [&](const double* q, double& e, double& omega, double& periastron) {
      e = std::hypot(q[b + 2], q[b + 3]);
      omega = e > 0.0 ? std::atan2(q[b + 3], q[b + 2]) : 0.0;
      // Mean anomaly at the reference time, within (-pi, pi]: the periastron passage nearest it.
      const double meanAnomaly = std::remainder(q[b + 4] - omega, 2.0 * std::numbers::pi);
      periastron = (relative ? 0.0 : problem.referenceTime) -
                   meanAnomaly * q[b + 1] / (2.0 * std::numbers::pi);
    };
    double e, omega, periastron, eCentre, omegaCentre, periastronCentre;
    elements(p, e, omega, periastron);
    elements(centre, eCentre, omegaCentre, periastronCentre);
    const double omegaReported =
        Unwrapped(omega * Degrees, WithinTurn(omegaCentre * Degrees), 360.0);
    values.push_back(p[b]);
    values.push_back(p[b + 1]);
    values.push_back(e);
    values.push_back(omegaReported);
    values.push_back(Unwrapped(periastron, periastronCentre, p[b + 1]));
    const double massFunction = MassFunction(p[b], p[b + 1]);
    derived.push_back(massFunction);
    if (problem.binaryMass > 0.0) {
      derived.push_back(MinimumThirdMass(massFunction, problem.binaryMass));
    }
  }
  if (layout.apsidal >= 0) {
    const int a = layout.apsidal;
    const auto omegaOf = [&](const double* q) { return std::atan2(q[a + 1], q[a]) * Degrees; };
    const double omegaCentre = WithinTurn(omegaOf(centre));
    const double rate = p[a + 2] / scale;  // radians per cycle
    values.push_back(std::hypot(p[a], p[a + 1]));
    values.push_back(Unwrapped(omegaOf(p), omegaCentre, 360.0));
    values.push_back(rate * Degrees);
    values.push_back(2.0 * std::numbers::pi * period / rate / DaysPerJulianYear);
    if (layout.inclination >= 0) values.push_back(p[layout.inclination] * Degrees);
  }
  values.insert(values.end(), derived.begin(), derived.end());
  return values;
}

std::vector<std::string> ReportedNames(const FitProblem& problem, OcModel model) {
  std::vector<std::string> names = ReportedParameterNames(model, problem.layout.inclination >= 0);
  for (int body = 0; body < problem.entry.lightTimeBodies; ++body) {
    const std::string prefix = body == 0 ? "lite_" : "lite" + std::to_string(body + 1) + "_";
    names.push_back(prefix + "mass_function");
    if (problem.binaryMass > 0.0) names.push_back(prefix + "min_mass");
  }
  return names;
}

// The errors of the reported values from the covariance of the internal parameters, through the
// derivatives of the reporting (central differences, steps a thousandth of each parameter's error).
std::vector<double> PropagatedErrors(const FitProblem& problem, const std::vector<double>& best,
                                     const Eigen::MatrixXd& covariance) {
  const int k = problem.layout.count;
  const std::vector<double> values = ReportedValues(problem, best.data(), best.data(), true);
  const int m = static_cast<int>(values.size());
  Eigen::MatrixXd jacobian(m, k);
  for (int j = 0; j < k; ++j) {
    const double step = 1e-3 * std::sqrt(covariance(j, j));
    std::vector<double> up = best, down = best;
    up[static_cast<std::size_t>(j)] += step;
    down[static_cast<std::size_t>(j)] -= step;
    const std::vector<double> high = ReportedValues(problem, up.data(), best.data(), true);
    const std::vector<double> low = ReportedValues(problem, down.data(), best.data(), true);
    for (int i = 0; i < m; ++i) {
      jacobian(i, j) =
          step > 0.0 ? (high[static_cast<std::size_t>(i)] - low[static_cast<std::size_t>(i)]) /
                           (2.0 * step)
                     : 0.0;
    }
  }
  const Eigen::MatrixXd reported = jacobian * covariance * jacobian.transpose();
  std::vector<double> errors;
  for (int i = 0; i < m; ++i) errors.push_back(std::sqrt(std::max(reported(i, i), 0.0)));
  return errors;
}

// The q-th quantile (0..1) of sorted values, interpolated linearly.
double Quantile(const std::vector<double>& sorted, double q) {
  const double position = q * static_cast<double>(sorted.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return sorted[below] + fraction * (sorted[above] - sorted[below]);
}

// The sampler's starting walkers: draws from the covariance's normal distribution about the best
// fit (a tenth of its width, within the priors), or a tiny ball where there is no covariance.
std::vector<double> StartingWalkers(const FitProblem& problem, const std::vector<double>& best,
                                    const Eigen::MatrixXd& covariance, int walkers,
                                    std::uint64_t seed) {
  const int k = problem.layout.count;
  const Eigen::LLT<Eigen::MatrixXd> cholesky(covariance);
  const Eigen::MatrixXd lower = cholesky.matrixL();
  RandomStream stream(seed, 0xba11u);
  std::vector<double> start;
  for (int w = 0; w < walkers; ++w) {
    std::vector<double> p = best;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      Eigen::VectorXd z(k);
      for (int j = 0; j < k; ++j) z(j) = stream.Normal();
      const Eigen::VectorXd offset = 0.1 * (lower * z);
      for (int j = 0; j < k; ++j) {
        p[static_cast<std::size_t>(j)] =
            best[static_cast<std::size_t>(j)] + offset(j) / std::pow(10.0, attempt / 100);
      }
      if (internal::WithinPriors(problem, p.data())) break;
      p = best;
    }
    start.insert(start.end(), p.begin(), p.end());
  }
  return start;
}

}  // namespace

OcFitOutcome FitOcModel(const MinimaList& list, OcModel model, const OcFitOptions& options) {
  OcFitOutcome outcome;
  internal::PreparedProblem prepared = internal::PrepareFitProblem(list, model, options);
  outcome.usablePoints = prepared.usablePoints;
  if (!prepared.fit) {
    outcome.problem = prepared.problem;
    return outcome;
  }
  FitProblem& problem = *prepared.fit;
  const std::vector<std::vector<double>> starts = internal::StartingValues(problem);
  const bool nonlinear = problem.entry.lightTimeBodies > 0 || problem.entry.apsidal;

  // The best of the starts' fits (the lowest chi^2; the earlier start on a tie).
  std::optional<internal::LeastSquaresResult> best;
  for (const std::vector<double>& start : starts) {
    internal::LeastSquaresResult fitted;
    if (nonlinear) {
      fitted = internal::FitFromStart(problem, start);
    } else {
      fitted.parameters = start;
      fitted.chi2 = internal::ChiSquare(problem, start.data());
      fitted.usable = std::isfinite(fitted.chi2);
    }
    if (fitted.usable && (!best || fitted.chi2 < best->chi2)) best = std::move(fitted);
  }
  if (!best) {
    outcome.problem = starts.empty() ? OcFitProblem::DegenerateList : OcFitProblem::NoConvergence;
    return outcome;
  }
  // A nonlinear model the minima do not determine (a light-time orbit of no amplitude, say) is
  // still a fit, with its chi^2 and BIC for the comparison of models, but without covariance
  // errors; a linear model whose cycles cannot separate its terms is no fit.
  const std::optional<Eigen::MatrixXd> covariance =
      internal::CovarianceAt(problem, best->parameters);
  if (!covariance && !nonlinear) {
    outcome.problem = OcFitProblem::DegenerateList;
    return outcome;
  }

  OcModelFit fit;
  fit.model = model;
  fit.errors = options.errors;
  fit.points = static_cast<int>(problem.points.size());
  fit.fittedParameters = problem.layout.count;
  fit.dof = fit.points - fit.fittedParameters;
  fit.chi2 = best->chi2;
  fit.chi2PerDof = fit.dof > 0 ? fit.chi2 / fit.dof : std::numeric_limits<double>::quiet_NaN();
  fit.weighted = problem.weighted;
  fit.withoutError = problem.withoutError;
  fit.starts = static_cast<int>(starts.size());
  if (!fit.weighted) {
    fit.errorScale = fit.dof > 0 ? std::sqrt(fit.chi2PerDof) : 0.0;
  } else if (fit.dof > 0 && fit.chi2PerDof > 1.0) {
    fit.errorScale = std::sqrt(fit.chi2PerDof);
  }
  const double n = fit.points;
  fit.bic = fit.weighted ? fit.chi2 + fit.fittedParameters * std::log(n)
                         : n * std::log(fit.chi2 / n) + fit.fittedParameters * std::log(n);
  fit.bestParameters = best->parameters;
  fit.referenceEpoch = problem.referenceEpoch;
  fit.referencePeriod = problem.constants.referencePeriod;
  fit.referenceTime = problem.referenceTime;
  fit.cycleScale = problem.constants.cycleScale;
  fit.fixedCotSquared = problem.constants.fixedCotSquared;
  fit.fitInclination = problem.layout.inclination >= 0;

  const std::vector<std::string> names = ReportedNames(problem, model);
  const std::vector<double> values =
      ReportedValues(problem, best->parameters.data(), best->parameters.data());
  const double variance = fit.errorScale * fit.errorScale;
  fit.determined = covariance.has_value();
  // Without a covariance the sampler starts from a small ball about the best fit.
  Eigen::MatrixXd scaledCovariance(problem.layout.count, problem.layout.count);
  std::vector<double> errors(names.size(), std::numeric_limits<double>::quiet_NaN());
  if (covariance) {
    scaledCovariance = *covariance * variance;
    errors = PropagatedErrors(problem, best->parameters, scaledCovariance);
  } else {
    scaledCovariance.setZero();
    for (int j = 0; j < problem.layout.count; ++j) {
      const double size =
          1e-3 * std::max(std::fabs(best->parameters[static_cast<std::size_t>(j)]), 1e-3);
      scaledCovariance(j, j) = size * size;
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    FittedParameter p;
    p.name = names[i];
    p.value = values[i];
    p.error = errors[i];
    p.lower = p.value - p.error;
    p.upper = p.value + p.error;
    p.lower95 = p.value - 1.959963984540054 * p.error;
    p.upper95 = p.value + 1.959963984540054 * p.error;
    fit.parameters.push_back(std::move(p));
  }

  // The posterior of a linear or quadratic ephemeris is normal (flat priors, a model linear in
  // its parameters): its covariance errors are exact, and the sampler has nothing to add.
  const bool sample =
      options.errors == ErrorMethod::Mcmc && nonlinear && fit.dof > 0 && fit.errorScale > 0.0;
  if (sample) {
    const internal::SampledPosterior posterior(problem, best->parameters, variance);
    FitProblem centred = problem;
    for (int body = 0; body < 2; ++body) {
      const int b = problem.layout.lightTime[body];
      if (b >= 0) centred.lambdaCentre[body] = best->parameters[static_cast<std::size_t>(b + 4)];
    }
    const int k = posterior.dimension();
    const int walkers = WalkerCount(options.sampler, k);
    const std::vector<double> startingParameters =
        StartingWalkers(centred, best->parameters, scaledCovariance, walkers, options.sampler.seed);
    std::vector<double> start;
    for (int w = 0; w < walkers; ++w) {
      const std::vector<double> theta = posterior.Coordinates(
          startingParameters.data() + static_cast<std::size_t>(w * problem.layout.count));
      start.insert(start.end(), theta.begin(), theta.end());
    }
    const LogDensityWithBlob logPosterior = [&posterior](std::span<const double> theta,
                                                         std::span<double> blob) {
      return posterior.LogDensity(theta, blob);
    };
    const SamplerRun run =
        RunEnsembleSampler(logPosterior, k, posterior.blobSize(), start, options.sampler);

    ChainSummary chain;
    chain.walkers = run.walkers;
    chain.steps = run.steps;
    chain.acceptanceFraction = run.acceptanceFraction;
    chain.maxAutocorrelationTime = run.maxAutocorrelationTime;
    chain.converged = run.converged;
    const std::size_t samples = static_cast<std::size_t>(run.steps) * run.walkers;
    std::vector<std::vector<double>> columns(names.size());
    for (std::vector<double>& c : columns) c.reserve(samples);
    posterior.ForEachSample(run, options.sampler.seed, [&](std::span<const double> p) {
      const std::vector<double> reported =
          ReportedValues(problem, p.data(), best->parameters.data());
      for (std::size_t i = 0; i < names.size(); ++i) columns[i].push_back(reported[i]);
      if (options.keepChain) {
        chain.samples.insert(chain.samples.end(), reported.begin(), reported.end());
      }
    });
    if (options.keepChain) chain.logPosterior = run.logDensity;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<double>& sorted = columns[i];
      std::sort(sorted.begin(), sorted.end());
      FittedParameter& p = fit.parameters[i];
      p.value = Quantile(sorted, 0.5);
      p.lower = Quantile(sorted, 0.158655253931457);
      p.upper = Quantile(sorted, 0.841344746068543);
      p.lower95 = Quantile(sorted, 0.025);
      p.upper95 = Quantile(sorted, 0.975);
      p.error = 0.5 * (p.upper - p.lower);
    }
    fit.chain = std::move(chain);
  } else {
    fit.errors = ErrorMethod::Covariance;
  }
  outcome.fit = std::move(fit);
  return outcome;
}

std::vector<OcFitOutcome> FitOcModels(const MinimaList& list, std::span<const OcModel> models,
                                      const OcFitOptions& options) {
  std::vector<OcFitOutcome> outcomes;
  for (const OcModel model : models) outcomes.push_back(FitOcModel(list, model, options));
  return outcomes;
}

}  // namespace kelvara::oc
