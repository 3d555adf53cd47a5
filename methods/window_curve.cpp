#include "methods/window_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "methods/observation_window.h"

namespace kelvara {
namespace {

constexpr double TwoPi = 6.28318530717958647692;
constexpr int MaxCurvePasses = 300;
// The Fourier method's start amplitudes, made for an eclipse of some 0.5 mag (at half a
// first-harmonic period from the centre the series lies 2 (A1 + A3 + A5) = 0.51 mag higher).
constexpr double StartShape[6] = {0.0, 0.2, 0.1, 0.05, 0.01, 0.005};
constexpr double StartShapeDepth = 0.51;
// First-harmonic periods, in spans of the window, of the made-up starts.
constexpr double StartPeriods[] = {1.0, 1.5, 2.0, 3.0};

struct Workspace {
  std::array<double, MaxFitPoints + 1> x;
  std::array<double, MaxFitPoints + 1> y;
  std::array<double, MaxFitPoints + 1> sigma;
  std::array<double, MaxFitParameters * MaxFitParameters> curvature{};
  std::array<double, MaxFitParameters * MaxFitParameters> covariance{};
};

MatrixView View(std::array<double, MaxFitParameters * MaxFitParameters>& cells) {
  return MatrixView{cells.data(), MaxFitParameters};
}

void Silent(const Message&) {}

// Iterates one start to convergence; the sum of squares of the parameters reached. Leaves the
// inverse curvature matrix at them in w.covariance; `singular` tells whether its solver met a
// singular matrix.
double Converge(Workspace& w, int n, FourierParameters& a, bool& singular) {
  std::array<int, FourierParameterCount + 1> lista{};
  for (int k = 1; k <= FourierParameterCount; ++k) lista[k] = k;
  LevenbergMarquardtState state;
  double chiSquare = 0.0;
  double lambda = -1.0;
  const auto step = [&] {
    LevenbergMarquardtStep(w.x, w.y, w.sigma, n, a, FourierParameterCount, lista,
                           FourierParameterCount, View(w.covariance), View(w.curvature), chiSquare,
                           FourierModel, lambda, state, Silent);
  };
  step();
  for (int pass = 1; pass <= MaxCurvePasses; ++pass) {
    const double previous = chiSquare;
    step();
    if (!std::isfinite(chiSquare)) return chiSquare;
    const bool accepted = chiSquare < previous;
    if (accepted && previous - chiSquare <= 1e-9 * previous) break;
    if (lambda > 1e12) break;
  }
  bool met = false;
  const MessageSink watch = [&met](const Message&) { met = true; };
  lambda = 0.0;
  LevenbergMarquardtStep(w.x, w.y, w.sigma, n, a, FourierParameterCount, lista,
                         FourierParameterCount, View(w.covariance), View(w.curvature), chiSquare,
                         FourierModel, lambda, state, watch);
  singular = met;
  return chiSquare;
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

WindowCurve FitWindowCurve(std::span<const double> time, std::span<const double> mag,
                           const FourierParameters* methodParameters) {
  WindowCurve curve;
  if (time.empty() || time.size() != mag.size()) return curve;
  const std::optional<int> faintest = window::FaintestIndex(mag);
  if (!faintest) return curve;
  int first = 0;
  int last = static_cast<int>(time.size()) - 1;
  if (last - first + 1 > MaxFitPoints) {
    first = std::clamp(*faintest - MaxFitPoints / 2, 0, last - MaxFitPoints + 1);
    last = first + MaxFitPoints - 1;
  }
  const int n = last - first + 1;
  Workspace w;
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

  std::array<FourierParameters, 6> starts{};
  int startCount = 0;
  if (methodParameters != nullptr) starts[startCount++] = *methodParameters;
  for (double periods : StartPeriods) {
    FourierParameters& a = starts[startCount++];
    for (int k = 1; k <= 5; ++k) a[k] = StartShape[k] * depth / StartShapeDepth;
    a[6] = window::At(mag, *faintest);
    a[7] = TwoPi / (periods * span);
    a[8] = window::At(time, *faintest);
  }

  // The fits faintest at their centre come first; where none is (a window of about eight rows,
  // which the eight parameters interpolate, can swing past its centre), the best of those
  // centred within the window.
  WindowCurve centred;
  for (int s = 0; s < startCount; ++s) {
    FourierParameters a = starts[s];
    bool singular = false;
    const double sum = Converge(w, n, a, singular);
    if (!std::isfinite(sum) || !CentredInWindow(a, w.x[1], w.x[n])) continue;
    WindowCurve& kept = FaintestAtCentre(w, n, a) ? curve : centred;
    if (!kept.found || sum < kept.sumOfSquares) {
      kept.found = true;
      kept.parameters = a;
      kept.sumOfSquares = sum;
      kept.rowsFitted = n;
      kept.inverseCurvature = w.covariance;
      kept.haveInverseCurvature = !singular;
    }
  }
  if (!curve.found) return centred;
  return curve;
}

}  // namespace kelvara
