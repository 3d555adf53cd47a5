// A new ephemeris fitted to the O - C of times of minimum: weighted least squares (weights
// 1/sigma^2) of
//   linear     O - C = dT0 + dP E                  (a new epoch and period)
//   quadratic  O - C = dT0 + dP E + Q E^2          (and a steady change of the period)
// relative to the ephemeris the O - C were formed with, so the new elements are epoch + dT0 and
// period + dP, and T(E) = epoch' + period' E + Q E^2 (Sterken 2005, ASP Conf. Ser. 335, 3; the
// "O - C diagram" of minima timings). The period then changes by dP/dE = 2Q per cycle, or by
// dP/dt = 2Q / period' (days per day), given here in seconds per year of 365.25 days.
//
// The errors are the square roots of the covariance matrix's diagonal, (A^T W A)^-1, formed from
// a column-pivoting QR decomposition of the weighted design (Eigen 3); they are multiplied by
// sqrt(chi^2 / dof) when that exceeds 1, since a scatter larger than the points' errors says
// those errors are too small. When no point has an error the fit is unweighted and the errors
// always come from the scatter. Points without an error amid points with one are left out.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace kelvara {

enum class EphemerisModel { Linear, Quadratic };

// "linear", "quadratic".
const char* EphemerisModelName(EphemerisModel model);
int ParameterCount(EphemerisModel model);

struct FitPoint {
  double cycle = 0.0;
  double oc = 0.0;     // days
  double error = 0.0;  // days; 0 (or not a positive finite number): the point has none
};

enum class FitProblem {
  None,
  TooFewPoints,    // fewer points (with errors, where any has one) than the model's parameters
  SingularDesign,  // the cycles cannot separate the parameters (all at one or two cycles)
};

struct EphemerisFit {
  EphemerisModel model = EphemerisModel::Linear;
  // The O - C curve dT0 + dP E + Q E^2 (Q = 0 for the linear model) and the errors of its terms.
  double dT0 = 0.0, dT0Error = 0.0;
  double dP = 0.0, dPError = 0.0;
  double q = 0.0, qError = 0.0;
  // The new elements: epoch (full Julian date) and period (days), their errors; for the quadratic
  // model also dP/dE (days per cycle) and dP/dt (seconds per year).
  double epoch = 0.0, epochError = 0.0;
  double period = 0.0, periodError = 0.0;
  double dPdE = 0.0, dPdEError = 0.0;
  double dPdtSecondsPerYear = 0.0, dPdtError = 0.0;
  // The goodness of fit: chi^2 (with the points' own errors, or unit weights), dof = points -
  // parameters, chi^2 / dof (not a number when dof = 0) and the factor the errors were
  // multiplied by (1 when they were not).
  double chi2 = 0.0;
  int points = 0;
  int dof = 0;
  double chi2PerDof = 0.0;
  double errorScale = 1.0;
  bool weighted = true;  // false: no point had an error, all were weighted alike
  int withoutError = 0;  // points without an error left out of a weighted fit

  // The fitted O - C at cycle E.
  double OcAt(double cycle) const { return dT0 + dP * cycle + q * cycle * cycle; }
};

struct EphemerisFitOutcome {
  FitProblem problem = FitProblem::None;
  std::optional<EphemerisFit> fit;  // present exactly when problem is None
};

inline constexpr double DaysPerJulianYear = 365.25;

// Fits `model` to `points` (O - C against `epoch` and `period`, the ephemeris they were formed
// with; epoch a full Julian date).
EphemerisFitOutcome FitEphemeris(std::span<const FitPoint> points, EphemerisModel model,
                                 double epoch, double period);

// The number of points a fit of `points` takes: those with an error where any has one, else all
// (of finite cycle and O - C).
int UsableFitPoints(std::span<const FitPoint> points);

// What a problem says to the user, e.g. "A linear ephemeris needs at least 2 minima with errors;
// there are 1.".
std::string FitProblemText(FitProblem problem, EphemerisModel model, int usablePoints);

// What the user should know of how the fit weighted the minima: that none had an error (all
// weighted alike, the errors from the scatter), or how many without one were left out; empty
// when every minimum had an error.
std::string FitWeightingNote(const EphemerisFit& fit);
// The same for any fit that was `weighted` and left out `withoutError` minima.
std::string WeightingNote(bool weighted, int withoutError);

// The fit as text for the window and the clipboard, one element per line, e.g.
//   Linear ephemeris, Fourier times, 12 minima
//   Epoch  = HJD 2461295.412712 +- 0.000043
//   Period = 0.37210012 +- 0.00000021 d
//   chi2/dof = 1.21 (errors scaled by 1.10)
std::string EphemerisFitText(const EphemerisFit& fit, const std::string& timeLabel);

}  // namespace kelvara
