/*
 * Fits corrections to a reference epoch and period, and optionally a quadratic term, to O-C values
 * against cycle number by weighted least squares, and puts the result into words. Points are first
 * filtered and given their sigmas, and the same filter serves both the fit and the count of usable
 * points, so the two agree. The fit solves on scaled cycles with a rank-revealing QR
 * decomposition, undoes the scaling, then derives chi-square, the errors and the period's rate of
 * change. The text functions format a finished fit or explain a refusal without computing anything
 * anew.
 */
#include "oc/ephemeris_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "format/decimal_text.h"

namespace kelvara {
namespace {

// Turns a rate in days per day, a pure number, into seconds per year: a rate of 1e-9 comes to
// about 0.0316 s/yr.
constexpr double SecondsPerJulianYear = DaysPerJulianYear * 86400.0;

// A zero, negative, infinite or NaN error counts as none, because the fit divides by it.
bool HasError(const FitPoint& point) {
  return std::isfinite(point.error) && point.error > 0.0;
}

bool IsFinitePoint(const FitPoint& point) {
  return std::isfinite(point.cycle) && std::isfinite(point.oc);
}

// The points that take part, with the sigma each is weighted by (1 for all when none has an
// error), and how many were left out for want of one.
struct FitData {
  std::vector<FitPoint> points;
  // True as soon as one finite point has an error; every point without one is then left out.
  bool weighted = false;
  // Stays 0 in an unweighted fit, and points with a non-finite cycle or O-C are not counted here.
  int withoutError = 0;
};

FitData UsablePoints(std::span<const FitPoint> points) {
  FitData data;
  // An error on a point that cannot take part must not switch weighting on, hence the finiteness
  // test. Of five finite points with one error among them, just that one remains, too few even for
  // a line.
  data.weighted = std::any_of(points.begin(), points.end(),
                              [](const FitPoint& p) { return IsFinitePoint(p) && HasError(p); });
  for (const FitPoint& point : points) {
    if (!IsFinitePoint(point)) continue;
    if (data.weighted && !HasError(point)) {
      ++data.withoutError;
      continue;
    }
    FitPoint used = point;
    if (!data.weighted) used.error = 1.0;
    data.points.push_back(used);
  }
  return data;
}

// The decimals that show an error to two significant digits (at least `least`).
int DecimalsForError(double error, int least) {
  if (!(std::isfinite(error) && error > 0.0)) return least;
  // For 0.00000021 the logarithm's floor is -7, which gives 8 decimals and shows the digits 21.
  // For 250 the result is -1, which the clamp raises to `least`.
  const int decimals = 1 - static_cast<int>(std::floor(std::log10(error)));
  return std::clamp(decimals, least, 20);
}

// A value with its error, both to the error's second significant digit: "0.37210012 +- 0.00000021".
std::string WithError(double value, double error, int least = 0) {
  const int decimals = DecimalsForError(error, least);
  return FixedNumberText(value, decimals) + " +- " + FixedNumberText(error, decimals);
}

// The same in scientific notation for the small rates: "-1.23e-10 +- 4.5e-11".
std::string WithErrorScientific(double value, double error) {
  char buffer[64];
  const auto a =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 3);
  // The text is copied out by its end pointer, since to_chars writes no terminating null and the
  // buffer is used again for the error.
  std::string text(buffer, a.ptr);
  const auto b =
      std::to_chars(buffer, buffer + sizeof buffer, error, std::chars_format::scientific, 1);
  return text + " +- " + std::string(buffer, b.ptr);
}

}  // namespace

int UsableFitPoints(std::span<const FitPoint> points) {
  return static_cast<int>(UsablePoints(points).points.size());
}

const char* EphemerisModelName(EphemerisModel model) {
  return model == EphemerisModel::Linear ? "linear" : "quadratic";
}

int ParameterCount(EphemerisModel model) {
  return model == EphemerisModel::Linear ? 2 : 3;
}

EphemerisFitOutcome FitEphemeris(std::span<const FitPoint> points, EphemerisModel model,
                                 double epoch, double period) {
  EphemerisFitOutcome outcome;
  const FitData data = UsablePoints(points);
  const int k = ParameterCount(model);
  const int n = static_cast<int>(data.points.size());
  // With exactly k points the fit goes ahead and leaves no degrees of freedom.
  if (n < k) {
    outcome.problem = FitProblem::TooFewPoints;
    return outcome;
  }

  // The cycles are scaled to at most 1 in size, so that the columns 1, E, E^2 of the design are
  // of like size and the decomposition's rank test sees a real degeneracy, not a scale.
  double scale = 1.0;
  // Starting from 1 keeps the divisor nonzero when all cycles are 0.
  for (const FitPoint& p : data.points) scale = std::max(scale, std::fabs(p.cycle));
  Eigen::MatrixXd design(n, k);
  Eigen::VectorXd target(n);
  for (int i = 0; i < n; ++i) {
    const FitPoint& p = data.points[static_cast<std::size_t>(i)];
    const double x = p.cycle / scale;
    // Each row is divided by its sigma, so plain least squares on these rows minimises chi-square
    // and the inverse of A^T A is the covariance for the given sigmas.
    design(i, 0) = 1.0 / p.error;
    design(i, 1) = x / p.error;
    if (k == 3) design(i, 2) = x * x / p.error;
    target(i) = p.oc / p.error;
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
  // Enough points can still lie at too few cycles: three minima at two different cycles give a
  // quadratic design of rank 2.
  if (qr.rank() < k) {
    outcome.problem = FitProblem::SingularDesign;
    return outcome;
  }
  const Eigen::VectorXd scaled = qr.solve(target);
  // (A^T A)^-1 = P R^-1 R^-T P^T for A P = Q R.
  const Eigen::MatrixXd r = qr.matrixR().topLeftCorner(k, k).triangularView<Eigen::Upper>();
  const Eigen::MatrixXd rInverse =
      r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(k, k));
  const Eigen::MatrixXd permuted = rInverse * rInverse.transpose();
  const Eigen::MatrixXd covarianceScaled =
      qr.colsPermutation() * permuted * qr.colsPermutation().transpose();

  // Back to unscaled cycles: coefficient j was multiplied by scale^j.
  const double power[3] = {1.0, scale, scale * scale};
  Eigen::VectorXd coefficient(k);
  Eigen::MatrixXd covariance(k, k);
  for (int i = 0; i < k; ++i) {
    // With cycles up to 2000 the solved quadratic term belongs to (E/2000)^2 and is divided by 4e6
    // here.
    coefficient(i) = scaled(i) / power[i];
    for (int j = 0; j < k; ++j) {
      covariance(i, j) = covarianceScaled(i, j) / (power[i] * power[j]);
    }
  }

  EphemerisFit fit;
  fit.model = model;
  fit.weighted = data.weighted;
  fit.withoutError = data.withoutError;
  fit.points = n;
  fit.dof = n - k;
  fit.dT0 = coefficient(0);
  fit.dP = coefficient(1);
  fit.q = k == 3 ? coefficient(2) : 0.0;
  fit.chi2 = 0.0;
  for (const FitPoint& p : data.points) {
    // Uses the unscaled cycle, so the coefficients must already be set in `fit` in unscaled form.
    const double residual = (p.oc - fit.OcAt(p.cycle)) / p.error;
    fit.chi2 += residual * residual;
  }
  // NaN without degrees of freedom: unweighted errors then become NaN too, while a weighted fit
  // fails the comparison below and leaves its scale alone.
  fit.chi2PerDof = fit.dof > 0 ? fit.chi2 / fit.dof : std::numeric_limits<double>::quiet_NaN();
  if (!fit.weighted) {
    // Here the scale may also be below 1, as unit sigmas say nothing about the true scatter.
    // Weighted errors are enlarged but not shrunk: chi2/dof of 4 doubles them, 0.5 changes
    // nothing.
    fit.errorScale = std::sqrt(fit.chi2PerDof);  // unit weights: the scatter is the only error
  } else if (fit.chi2PerDof > 1.0) {
    fit.errorScale = std::sqrt(fit.chi2PerDof);
  }
  const double variance = fit.errorScale * fit.errorScale;
  fit.dT0Error = std::sqrt(covariance(0, 0) * variance);
  fit.dPError = std::sqrt(covariance(1, 1) * variance);
  fit.qError = k == 3 ? std::sqrt(covariance(2, 2) * variance) : 0.0;

  // The O-C values are measured against the given epoch and period, so the coefficients are
  // corrections to add. Both inputs count as exact, which lets the corrections' errors stand for
  // the sums.
  fit.epoch = epoch + fit.dT0;
  fit.epochError = fit.dT0Error;
  fit.period = period + fit.dP;
  fit.periodError = fit.dPError;
  if (k == 3) {
    // The period at cycle E is the derivative of the time of minimum, P + 2QE, so it changes by 2Q
    // per cycle.
    fit.dPdE = 2.0 * fit.q;
    fit.dPdEError = 2.0 * fit.qError;
    // dP/dt = 2Q / P in days per day; its variance from those of Q and P and their covariance.
    const double rate = 2.0 * fit.q / fit.period;
    const double byQ = 2.0 / fit.period;
    // The derivative of 2Q/P with respect to P is -2Q/P^2, which is -rate/P.
    const double byP = -rate / fit.period;
    const double rateVariance = (byQ * byQ * covariance(2, 2) + byP * byP * covariance(1, 1) +
                                 2.0 * byQ * byP * covariance(1, 2)) *
                                variance;
    fit.dPdtSecondsPerYear = rate * SecondsPerJulianYear;
    // Rounding could leave a tiny negative variance where the terms cancel; the floor at 0 keeps
    // the root a number.
    fit.dPdtError = std::sqrt(std::max(rateVariance, 0.0)) * SecondsPerJulianYear;
  }
  outcome.fit = fit;
  return outcome;
}

std::string FitWeightingNote(const EphemerisFit& fit) {
  return WeightingNote(fit.weighted, fit.withoutError);
}

std::string WeightingNote(bool weighted, int withoutError) {
  if (!weighted) {
    return "no minimum has an error: the fit weights them alike and takes its errors from the "
           "scatter";
  }
  if (withoutError > 0) {
    return std::to_string(withoutError) + " minima without an error are left out of the fit";
  }
  return {};
}

std::string FitProblemText(FitProblem problem, EphemerisModel model, int usablePoints) {
  const std::string name = model == EphemerisModel::Linear ? "A linear" : "A quadratic";
  switch (problem) {
    case FitProblem::None:
      return {};
    case FitProblem::TooFewPoints:
      return name + " ephemeris needs at least " + std::to_string(ParameterCount(model)) +
             " minima; there " + (usablePoints == 1 ? "is " : "are ") +
             std::to_string(usablePoints) + ".";
    case FitProblem::SingularDesign:
      return name +
             " ephemeris cannot be fitted: the minima lie at too few different cycles to "
             "separate its elements.";
  }
  return {};
}

std::string EphemerisFitText(const EphemerisFit& fit, const std::string& timeLabel) {
  std::string text = fit.model == EphemerisModel::Linear ? "Linear" : "Quadratic";
  text += " ephemeris from " + std::to_string(fit.points) + " minima";
  text += fit.weighted ? ", weights 1/sigma^2\n" : ", unweighted (no minimum has an error)\n";
  text += "Epoch  = " + timeLabel + " " + WithError(fit.epoch, fit.epochError, 4) + "\n";
  text += "Period = " + WithError(fit.period, fit.periodError, 6) + " d\n";
  if (fit.model == EphemerisModel::Quadratic) {
    text += "Q      = " + WithErrorScientific(fit.q, fit.qError) + " d\n";
    text += "dP/dE  = " + WithErrorScientific(fit.dPdE, fit.dPdEError) + " d/cycle\n";
    text += "dP/dt  = " + WithErrorScientific(fit.dPdtSecondsPerYear, fit.dPdtError) + " s/yr\n";
  }
  text +=
      "chi2/dof = " + FixedNumberText(fit.chi2PerDof, 3) + " (dof " + std::to_string(fit.dof) + ")";
  if (!fit.weighted) {
    text += ", errors from the scatter";
  } else if (fit.errorScale > 1.0) {
    // The same threshold as in the fit, so the note appears just when weighted errors were
    // enlarged.
    text += ", errors scaled by sqrt(chi2/dof) = " + FixedNumberText(fit.errorScale, 3);
  }
  text += "\n";
  if (fit.withoutError > 0) {
    text += std::to_string(fit.withoutError) + " minima without an error left out\n";
  }
  return text;
}

}  // namespace kelvara
