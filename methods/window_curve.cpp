#include "methods/window_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "methods/fourier_fit_internal.h"
#include "methods/levenberg_marquardt_internal.h"
#include "methods/observation_window.h"

namespace kelvara {
namespace {

constexpr double TwoPi = 6.28318530717958647692;
// The Fourier method's start amplitudes, made for an eclipse of some 0.5 mag (at half a
// first-harmonic period from the centre the series lies 2 (A1 + A3 + A5) = 0.51 mag higher).
constexpr double StartShape[6] = {0.0, 0.2, 0.1, 0.05, 0.01, 0.005};
constexpr double StartShapeDepth = 0.51;

// The parameters of a fit at one first-harmonic frequency (all but A7), and of the free fit.
constexpr int HeldFrequencyParameters[] = {1, 2, 3, 4, 5, 6, 8};
constexpr int AllParameters[] = {1, 2, 3, 4, 5, 6, 7, 8};

struct Workspace {
  // The rows fitted, 1..n: in the arrays, or for more than MaxFitPoints rows in the vectors.
  std::array<double, MaxFitPoints + 1> shortX;
  std::array<double, MaxFitPoints + 1> shortY;
  std::array<double, MaxFitPoints + 1> shortSigma;
  std::vector<double> longerX, longerY, longerSigma;
  std::span<double> x, y, sigma;

  void UseRows(int n) {
    if (n <= MaxFitPoints) {
      x = shortX;
      y = shortY;
      sigma = shortSigma;
      return;
    }
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    longerX.resize(size);
    longerY.resize(size);
    longerSigma.resize(size);
    x = longerX;
    y = longerY;
    sigma = longerSigma;
  }
  std::array<double, MaxFitParameters * MaxFitParameters> curvature{};
  std::array<double, MaxFitParameters * MaxFitParameters> covariance{};
};

MatrixView View(std::array<double, MaxFitParameters * MaxFitParameters>& cells) {
  return MatrixView{cells.data(), MaxFitParameters};
}

void Silent(const Message&) {}

// How one run of Levenberg-Marquardt steps ended.
struct Refined {
  double sumOfSquares = 0.0;  // at the parameters reached
  int passes = 0;
  bool singular = false;  // the covariance call's solver met a singular matrix
};

// Iterates the parameters `fitted` of `a` (the others held) by the Levenberg-Marquardt step from
// its initialising call until an accepted step lowers the sum of squares by less than
// `tolerance` of it, the damping has grown past any use, or `maxPasses` passes are made; then,
// when `covariance` is set, leaves the inverse curvature matrix at the parameters reached in
// w.covariance. A step is accepted when it lowers the damping.
// The model is handed in as a callable for the compiler to put into the step's sums.
template <typename Model>
Refined Refine(Workspace& w, int n, FourierParameters& a, std::span<const int> fitted,
               int maxPasses, double tolerance, bool covariance, const Model& model) {
  std::array<int, FourierParameterCount + 1> lista{};
  const int mfit = static_cast<int>(fitted.size());
  for (int k = 1; k <= mfit; ++k) lista[k] = fitted[static_cast<std::size_t>(k - 1)];
  LevenbergMarquardtState state;
  Refined refined;
  double chiSquare = 0.0;
  double lambda = -1.0;
  const auto step = [&](const MessageSink& report) {
    LevenbergMarquardtStepOf(w.x, w.y, w.sigma, n, a, FourierParameterCount, lista, mfit,
                             View(w.covariance), View(w.curvature), chiSquare, model, lambda, state,
                             report);
  };
  step(Silent);
  for (int pass = 1; pass <= maxPasses; ++pass) {
    refined.passes = pass;
    const double previous = state.previousChiSquare;
    const double damping = lambda;
    step(Silent);
    if (!std::isfinite(state.previousChiSquare)) break;
    if (lambda < damping && previous - state.previousChiSquare <= tolerance * previous) break;
    if (lambda > 1e10) break;
  }
  refined.sumOfSquares = state.previousChiSquare;
  if (covariance) {
    bool met = false;
    const MessageSink watch = [&met](const Message&) { met = true; };
    lambda = 0.0;
    step(watch);
    refined.singular = met;
  }
  return refined;
}

bool CentredInWindow(const FourierParameters& a, double first, double last) {
  for (double value : a) {
    if (!std::isfinite(value)) return false;
  }
  return a[8] >= first && a[8] <= last;
}

// The curve's value at T0 is at least its value at every fitted row: a minimum at its centre.
bool FaintestAtCentre(const Workspace& w, int n, const FourierParameters& a) {
  std::array<double, FourierParameterCount + 1> derivatives{};
  const double centre = FourierModel(a[8], a, derivatives);
  for (int i = 1; i <= n; ++i) {
    if (FourierModel(w.x[i], a, derivatives) > centre + 1e-12) return false;
  }
  return true;
}

// The best candidate so far: a curve faintest at its centre beats one that is not, and of two
// alike the smaller sum of squares wins.
struct Candidate {
  bool found = false;
  bool faintest = false;
  FourierParameters parameters{};
  double sumOfSquares = 0.0;

  void Offer(const FourierParameters& a, double sum, bool faintestAtCentre) {
    if (found && faintest && !faintestAtCentre) return;
    if (!found || (faintestAtCentre && !faintest) || sum < sumOfSquares) {
      found = true;
      faintest = faintestAtCentre;
      parameters = a;
      sumOfSquares = sum;
    }
  }
};

}  // namespace

double HalfDepthHalfWidth(const FourierParameters& a, double first, double last) {
  const double centre = a[8];
  const double room = std::max(centre - first, last - centre);
  if (!(room > 0.0) || !std::isfinite(room)) return 0.0;
  const double direction = centre - first > last - centre ? -1.0 : 1.0;
  std::array<double, FourierParameterCount + 1> derivatives{};
  const double bottom = FourierModel(centre, a, derivatives);
  // The curve on 400 steps out to the window's end: its brightest value, then the first step at
  // which it has risen by half the range.
  constexpr int Steps = 400;
  double brightest = bottom;
  for (int i = 1; i <= Steps; ++i) {
    const double t = centre + direction * room * static_cast<double>(i) / Steps;
    brightest = std::min(brightest, FourierModel(t, a, derivatives));
  }
  const double half = (bottom + brightest) / 2.0;
  if (!(bottom - brightest > 0.0)) return 0.0;
  for (int i = 1; i <= Steps; ++i) {
    const double x = room * static_cast<double>(i) / Steps;
    if (FourierModel(centre + direction * x, a, derivatives) <= half) return x;
  }
  return room;
}

namespace {

template <typename Model>
WindowCurve FitWindowCurveWith(std::span<const double> time, std::span<const double> mag,
                               const FourierParameters* methodParameters, bool everyRow,
                               const Model& model) {
  WindowCurve curve;
  if (time.empty() || time.size() != mag.size()) return curve;
  const std::optional<int> faintest = window::FaintestIndex(mag);
  if (!faintest) return curve;
  int first = 0;
  int last = static_cast<int>(time.size()) - 1;
  if (!everyRow && last - first + 1 > MaxFitPoints) {
    first = std::clamp(*faintest - MaxFitPoints / 2, 0, last - MaxFitPoints + 1);
    last = first + MaxFitPoints - 1;
  }
  const int n = last - first + 1;
  Workspace w;
  w.UseRows(n);
  double brightest = window::At(mag, first);
  for (int j = 1; j <= n; ++j) {
    w.x[j] = window::At(time, first + j - 1);
    w.y[j] = window::At(mag, first + j - 1);
    w.sigma[j] = 1.0;
    brightest = std::min(brightest, w.y[j]);
  }
  const double span = w.x[n] - w.x[1];
  if (!(span > 0.0) || !std::isfinite(span)) return curve;
  const double depth = std::max(window::At(mag, *faintest) - brightest, 1e-4);

  // A fit at each first-harmonic period of the grid, and at the Fourier method's own frequency,
  // with that frequency held: with A7 fixed the series is linear in A1..A6 and the fit of them
  // and T0 settles within a few passes.
  Candidate best;
  int passes = 0;
  const auto tryHeldFrequency = [&](FourierParameters a) {
    const Refined r = Refine(w, n, a, HeldFrequencyParameters, MaxHeldFrequencyPasses,
                             HeldFrequencyTolerance, false, model);
    passes += r.passes;
    if (std::isfinite(r.sumOfSquares) && CentredInWindow(a, w.x[1], w.x[n])) {
      best.Offer(a, r.sumOfSquares, FaintestAtCentre(w, n, a));
    }
  };
  for (double periods : CurveStartPeriods) {
    FourierParameters a{};
    for (int k = 1; k <= 5; ++k) a[k] = StartShape[k] * depth / StartShapeDepth;
    a[6] = window::At(mag, *faintest);
    a[7] = TwoPi / (periods * span);
    a[8] = window::At(time, *faintest);
    tryHeldFrequency(a);
  }
  if (methodParameters != nullptr) tryHeldFrequency(*methodParameters);
  if (!best.found) return curve;

  // The best of them with every parameter free, and the inverse curvature at the end; kept when
  // it is still centred in the window (and still faintest there, if it was).
  FourierParameters a = best.parameters;
  const Refined polished =
      Refine(w, n, a, AllParameters, MaxFreeCurvePasses, FreeCurveTolerance, true, model);
  passes += polished.passes;
  curve.found = true;
  curve.rowsFitted = n;
  curve.passes = passes;
  if (std::isfinite(polished.sumOfSquares) && polished.sumOfSquares <= best.sumOfSquares &&
      CentredInWindow(a, w.x[1], w.x[n]) && (!best.faintest || FaintestAtCentre(w, n, a))) {
    curve.parameters = a;
    curve.sumOfSquares = polished.sumOfSquares;
    curve.inverseCurvature = w.covariance;
    curve.haveInverseCurvature = !polished.singular;
  } else {
    curve.parameters = best.parameters;
    curve.sumOfSquares = best.sumOfSquares;
  }
  return curve;
}

}  // namespace

WindowCurve FitWindowCurve(std::span<const double> time, std::span<const double> mag,
                           const FourierParameters* methodParameters, bool everyRow,
                           bool fastHarmonics) {
  return fastHarmonics ? FitWindowCurveWith(time, mag, methodParameters, everyRow,
                                            detail::RecurrenceFourierModel{})
                       : FitWindowCurveWith(time, mag, methodParameters, everyRow,
                                            detail::ExactFourierModel{});
}

}  // namespace kelvara
