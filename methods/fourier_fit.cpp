#include "methods/fourier_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "methods/fourier_fit_internal.h"
#include "methods/levenberg_marquardt_internal.h"
#include "methods/observation_window.h"

namespace kelvara {
namespace {

constexpr int HarmonicCount = 5;

// Start values of the amplitudes A1..A5 (magnitudes) and of the angular frequency (radians per
// day): a typical eclipse profile, refined by the fit.
constexpr double StartAmplitudes[HarmonicCount + 1] = {0.0, 0.2, 0.1, 0.05, 0.01, 0.005};
constexpr double StartFrequency = 25.0;

// Everything one fit works on, [1..] as the step takes it (element 0 unused).
struct FitWorkspace {
  // The fit's data, entries 1..n; written for the window's points before any is read. A window
  // fitted on more than MaxFitPoints rows has them in the `longer` vectors instead.
  std::array<double, MaxFitPoints + 1> shortX;      // times
  std::array<double, MaxFitPoints + 1> shortY;      // V-C magnitudes
  std::array<double, MaxFitPoints + 1> shortSigma;  // standard deviations, all FourierFitSigma
  std::vector<double> longerX, longerY, longerSigma;
  std::span<double> x, y, sigma;                       // the ones in use
  FourierParameters a{};                               // A1..A8
  std::array<int, FourierParameterCount + 1> lista{};  // the fitted parameters: all, in order
  // 8 x 8, [row][column] from 1 through View(): the curvature matrix of the accepted parameters,
  // and the step's work matrix which ends as the covariance matrix.
  std::array<double, MaxFitParameters * MaxFitParameters> curvature{};
  std::array<double, MaxFitParameters * MaxFitParameters> covariance{};
  double chiSquare = 0.0;
  double lambda = 0.0;
  LevenbergMarquardtState state;
};

MatrixView View(std::array<double, MaxFitParameters * MaxFitParameters>& cells) {
  return MatrixView{cells.data(), MaxFitParameters};
}

// The rows first..last (from 0) to fit: the whole window, or for a window too long for the data
// vectors the MaxFitPoints rows centred on the faintest observation (the middle of the window if
// there is none), kept inside the window. The core of the minimum, which fixes T0, is always
// kept.
void RowsToFit(std::optional<int> faintest, bool everyRow, int& first, int& last) {
  if (everyRow || last - first + 1 <= MaxFitPoints) return;
  const int centre = faintest ? *faintest : first + (last - first) / 2;
  const int start = std::clamp(centre - MaxFitPoints / 2, first, last - MaxFitPoints + 1);
  first = start;
  last = start + MaxFitPoints - 1;
}

// Whether the accepted parameters have left the window's time scale: some fitted time lies more
// than MaxFourierPhase radians of the first harmonic from the centre, |w (t - T0)| >
// MaxFourierPhase (or that is no number). The curve then turns many thousands of times between
// neighbouring observations, with the centre far outside the window: no step leads back from
// there, and every model value needs the slow reduction of an enormous trigonometric argument.
// Ordinary fits keep |w (t - T0)| below some ten radians.
bool FitHasLeftTheWindow(std::span<const double> x, int n, const FourierParameters& a) {
  for (int j = 1; j <= n; ++j) {
    if (!(std::fabs((x[j] - a[8]) * a[7]) <= MaxFourierPhase)) return true;
  }
  return false;
}

// The step with the model handed in as a callable, for the compiler to put into the sums' loop.
template <typename Model>
void Step(FitWorkspace& s, int n, const Model& model, const MessageSink& report) {
  LevenbergMarquardtStepOf(s.x, s.y, s.sigma, n, s.a, FourierParameterCount, s.lista,
                           FourierParameterCount, View(s.covariance), View(s.curvature),
                           s.chiSquare, model, s.lambda, s.state, report);
}

using detail::ExactFourierModel;
using detail::RecurrenceFourierModel;

// Initialises and takes the first step, then steps until chi-square settles or the passes run
// out, then leaves the covariance matrix at the final parameters (A and chi-square stay as they
// are); returns the passes. A rejected step, or an accepted one that changes nothing, leaves
// chi-square as it was and does not end the loop. A fit that has left the window's time scale (an
// absurd magnitude drives it there) ends at once: it has nothing left to find.
template <typename Model>
int Iterate(FitWorkspace& s, int n, const Model& model, const MessageSink& report) {
  s.lambda = -1.0;
  Step(s, n, model, report);
  int passes = 0;
  for (;;) {
    ++passes;
    const double previous = s.chiSquare;
    Step(s, n, model, report);
    if (detail::ChiSquareSettled(previous, s.chiSquare)) break;
    if (passes > MaxFourierPasses) break;
    if (FitHasLeftTheWindow(s.x, n, s.a)) break;
  }
  s.lambda = 0.0;
  Step(s, n, model, report);
  return passes;
}

}  // namespace

namespace detail {

FourierParameters FourierStartValues(std::span<const double> time, std::span<const double> mag) {
  const std::optional<int> faintest = window::FaintestIndex(mag);
  FourierParameters a{};
  for (int k = 1; k <= HarmonicCount; ++k) a[k] = StartAmplitudes[k];
  a[6] = faintest ? window::At(mag, *faintest) : window::NoMagnitude;
  a[7] = StartFrequency;
  a[8] = faintest ? window::At(time, *faintest) : 0.0;
  return a;
}

bool ChiSquareSettled(double previous, double current) {
  return current < previous && current > 0.9 * previous;
}

}  // namespace detail

double FourierModel(double t, std::span<const double> a, std::span<double> derivatives) {
  const double theta = (t - a[8]) * a[7];
  double value = a[6];
  double s = 0.0;
  for (int k = 1; k <= HarmonicCount; ++k) {
    const double angle = static_cast<double>(k) * theta;
    derivatives[k] = std::cos(angle) - 1.0;
    value = value + derivatives[k] * a[k];
    s = s + std::sin(angle) * (a[k] * static_cast<double>(k));
  }
  derivatives[6] = 1.0;
  derivatives[7] = -(t - a[8]) * s;
  derivatives[8] = a[7] * s;
  return value;
}

double FourierModelByRecurrence(double t, std::span<const double> a,
                                std::span<double> derivatives) {
  const double theta = (t - a[8]) * a[7];
  const double c1 = std::cos(theta);
  const double s1 = std::sin(theta);
  double c = c1, sn = s1;
  double value = a[6];
  double s = 0.0;
  for (int k = 1; k <= HarmonicCount; ++k) {
    if (k > 1) {
      const double next = c * c1 - sn * s1;
      sn = sn * c1 + c * s1;
      c = next;
    }
    derivatives[k] = c - 1.0;
    value = value + derivatives[k] * a[k];
    s = s + sn * (a[k] * static_cast<double>(k));
  }
  derivatives[6] = 1.0;
  derivatives[7] = -(t - a[8]) * s;
  derivatives[8] = a[7] * s;
  return value;
}

FourierFitResult FourierFitTime(std::span<const double> time, std::span<const double> mag,
                                const FourierFitOptions& options) {
  FourierFitResult result;
  if (time.empty() || time.size() != mag.size()) {
    result.fellBack = true;
    result.summary.fallback = FallbackReason::NoRows;
    return result;
  }
  FitWorkspace s;
  // All eight parameters fitted, in their own order.
  for (int k = 1; k <= FourierParameterCount; ++k) s.lista[k] = k;

  // Start values: a typical profile centred on the faintest observation.
  s.a = detail::FourierStartValues(time, mag);
  const double startCentre = s.a[8];

  int fitFirst = 0;
  int fitLast = static_cast<int>(time.size()) - 1;
  RowsToFit(window::FaintestIndex(mag), options.everyRow, fitFirst, fitLast);
  const int n = fitLast - fitFirst + 1;
  if (n <= MaxFitPoints) {
    s.x = s.shortX;
    s.y = s.shortY;
    s.sigma = s.shortSigma;
  } else {
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    s.longerX.resize(size);
    s.longerY.resize(size);
    s.longerSigma.resize(size);
    s.x = s.longerX;
    s.y = s.longerY;
    s.sigma = s.longerSigma;
  }
  for (int j = 1; j <= n; ++j) {
    s.x[j] = window::At(time, fitFirst + j - 1);
    s.y[j] = window::At(mag, fitFirst + j - 1);
    s.sigma[j] = FourierFitSigma;
  }

  const int passes = options.fastHarmonics ? Iterate(s, n, RecurrenceFourierModel{}, options.report)
                                           : Iterate(s, n, ExactFourierModel{}, options.report);

  result.parameters = s.a;
  result.summary.passes = passes;
  result.time = s.a[8];
  result.error = std::sqrt(std::abs(View(s.covariance)(8, 8)));
  // A fit driven into overflow or NaN (for instance by a non-finite input value) has no usable
  // time; hand back the start centre, the faintest observation's time, without an error rather
  // than a NaN or an infinity.
  if (!std::isfinite(result.time) || !std::isfinite(result.error)) {
    result.time = startCentre;
    result.error = 0.0;
    result.fellBack = true;
    result.summary.fallback = FallbackReason::FitNotFinite;
  }
  return result;
}

FourierReplicateFit::FourierReplicateFit(std::span<const double> time,
                                         const FourierParameters& curve)
    : rows_(static_cast<int>(time.size())), curve_(curve) {
  const std::size_t size = time.size() + 1;
  x_.assign(size, 0.0);
  sigma_.assign(size, FourierFitSigma);
  values_.assign(size, 0.0);
  weightedDerivatives_.assign(time.size() * FourierParameterCount, 0.0);
  std::array<double, FourierParameterCount + 1> d{};
  for (int i = 1; i <= rows_; ++i) {
    x_[i] = window::At(time, i - 1);
    values_[i] = FourierModelByRecurrence(x_[i], curve_, d);
    const double w = 1.0 / (sigma_[i] * sigma_[i]);
    for (int j = 1; j <= FourierParameterCount; ++j) {
      weightedDerivatives_[static_cast<std::size_t>((i - 1) * FourierParameterCount + j - 1)] =
          w * d[j];
    }
  }
  if (rows_ == 0) return;
  // The curvature as the step's initialising call forms it (magnitudes on the curve: the
  // residuals do not enter it).
  std::array<int, FourierParameterCount + 1> lista{};
  for (int k = 1; k <= FourierParameterCount; ++k) lista[k] = k;
  std::array<double, MaxFitParameters + 1> gradient{};
  double chiSquare = 0.0;
  CurvatureAndGradientOf(x_, values_, sigma_, rows_, curve_, FourierParameterCount, lista,
                         FourierParameterCount, View(curvature_), gradient, chiSquare,
                         RecurrenceFourierModel{});
}

TimingResult FourierReplicateFit::Time(std::span<const double> mag) const {
  TimingResult result;
  if (rows_ == 0 || mag.size() != static_cast<std::size_t>(rows_)) {
    return FallbackResult(curve_[8], FallbackReason::NoRows);
  }
  std::vector<double> y(static_cast<std::size_t>(rows_) + 1);
  // The step's initialising call at the curve, its curvature the stored one: the gradient and
  // chi-square of the replicate's residuals, in row order as the call sums them.
  LevenbergMarquardtState state;
  double chiSquare = 0.0;
  for (int i = 1; i <= rows_; ++i) {
    y[i] = window::At(mag, i - 1);
    const double w = 1.0 / (sigma_[i] * sigma_[i]);
    const double r = y[i] - values_[i];
    const double* t =
        weightedDerivatives_.data() + static_cast<std::size_t>((i - 1) * FourierParameterCount);
    for (int j = 1; j <= FourierParameterCount; ++j) {
      state.gradient[j] = state.gradient[j] + r * t[j - 1];
    }
    chiSquare = chiSquare + w * (r * r);
  }
  state.previousChiSquare = chiSquare;
  FourierParameters a = curve_;
  std::array<int, FourierParameterCount + 1> lista{};
  for (int k = 1; k <= FourierParameterCount; ++k) lista[k] = k;
  auto alpha = curvature_;  // the accepted parameters' curvature, as the step leaves it
  std::array<double, MaxFitParameters * MaxFitParameters> covariance{};
  double lambda = 0.001;
  const auto step = [&] {
    LevenbergMarquardtStepOf(x_, y, sigma_, rows_, a, FourierParameterCount, lista,
                             FourierParameterCount, View(covariance), View(alpha), chiSquare,
                             RecurrenceFourierModel{}, lambda, state, MessageSink{});
  };
  // The method's iteration from there, its stopping rule applied from the first step on; an
  // accepted step that lowers chi-square not at all ends it too (a replicate without noise lies
  // on its curve, where the method's own rule would step on to the last pass).
  int passes = 0;
  for (;;) {
    ++passes;
    const double previous = chiSquare;
    const double damping = lambda;
    step();
    if (detail::ChiSquareSettled(previous, chiSquare)) break;
    if (lambda < damping && chiSquare == previous) break;
    if (passes > MaxFourierPasses) break;
    if (FitHasLeftTheWindow(x_, rows_, a)) break;
  }
  lambda = 0.0;
  step();
  result.summary.passes = passes;
  result.time = a[8];
  result.error = std::sqrt(std::abs(View(covariance)(8, 8)));
  if (!std::isfinite(result.time) || !std::isfinite(result.error)) {
    return FallbackResult(curve_[8], FallbackReason::FitNotFinite);
  }
  return result;
}

}  // namespace kelvara
