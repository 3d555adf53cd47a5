#include "methods/fourier_fit.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kelvara {

constinit thread_local int LISTA[FourierParameterCount + 1];
constinit thread_local FourierFitState FitState;

namespace {

constexpr int HarmonicCount = 5;
constexpr double NoMagnitude = -99.0;  // the running maximum's start: below any real V-C

// Start values of the amplitudes A1..A5 (magnitudes) and of the angular frequency (radians per
// day): a typical eclipse profile, refined by the fit.
constexpr double StartAmplitudes[HarmonicCount + 1] = {0.0, 0.2, 0.1, 0.05, 0.01, 0.005};
constexpr double StartFrequency = 25.0;

// The rows first..last to fit: the whole window, or for a window too long for the data vectors
// the MaxFitPoints rows centred on the faintest observation (the middle of the window if there
// is none), kept inside the window. The core of the minimum, which fixes T0, is always kept.
void RowsToFit(int faintest, int& first, int& last) {
  if (last - first + 1 <= MaxFitPoints) return;
  const int centre = faintest != 0 ? faintest : first + (last - first) / 2;
  const int start = std::clamp(centre - MaxFitPoints / 2, first, last - MaxFitPoints + 1);
  first = start;
  last = start + MaxFitPoints - 1;
}

void Step(int n, const MessageSink& report) {
  FourierFitState& s = FitState;
  LevenbergMarquardtStep(s.x, s.y, s.sigma, n, s.a, FourierParameterCount, LISTA,
                         FourierParameterCount, View(s.covariance), View(s.curvature), s.chiSquare,
                         FourierModel, s.lambda, report);
}

}  // namespace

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

int FaintestObservation(std::span<const double> mag, int first, int last) {
  double largest = NoMagnitude;
  int row = 0;
  for (int i = first; i <= last; ++i) {
    if (mag[i] > largest) {
      largest = mag[i];
      row = i;
    }
  }
  return row;
}

bool ChiSquareSettled(double previous, double current) {
  return current < previous && current > 0.9 * previous;
}

TimingResult FourierFitTime(std::span<const double> time, std::span<const double> mag, int first,
                            int last, const MessageSink& report, FourierFitDetails* details) {
  assert(first >= 1);
  assert(last < static_cast<int>(time.size()) && last < static_cast<int>(mag.size()));
  FourierFitState& s = FitState;

  // Start values: a typical profile centred on the faintest observation.
  const int faintest = FaintestObservation(mag, first, last);
  const double startCentre = faintest != 0 ? time[faintest] : 0.0;
  for (int k = 1; k <= HarmonicCount; ++k) s.a[k] = StartAmplitudes[k];
  s.a[6] = faintest != 0 ? mag[faintest] : NoMagnitude;
  s.a[7] = StartFrequency;
  s.a[8] = startCentre;

  int fitFirst = first;
  int fitLast = last;
  RowsToFit(faintest, fitFirst, fitLast);
  const int n = fitLast - fitFirst + 1;
  for (int j = 1; j <= n; ++j) {
    s.x[j] = time[fitFirst + j - 1];
    s.y[j] = mag[fitFirst + j - 1];
    s.sigma[j] = FourierFitSigma;
  }

  // Initialise and take the first step, then step until chi-square settles or the passes run
  // out. A rejected step, or an accepted one that changes nothing, leaves chi-square as it was
  // and does not end the loop.
  s.lambda = -1.0;
  Step(n, report);
  int passes = 0;
  for (;;) {
    ++passes;
    const double previous = s.chiSquare;
    Step(n, report);
    if (ChiSquareSettled(previous, s.chiSquare)) break;
    if (passes > MaxFourierPasses) break;
  }

  // The covariance matrix at the final parameters; A and chi-square stay as they are.
  s.lambda = 0.0;
  Step(n, report);

  if (details != nullptr) {
    details->parameters = s.a;
    details->passes = passes;
  }

  TimingResult result;
  result.time = s.a[8];
  result.error = std::sqrt(std::abs(View(s.covariance)(8, 8)));
  // A fit driven into overflow or NaN (for instance by a non-finite input value) has no usable
  // time; hand back the start centre, the faintest observation's time, without an error rather
  // than a NaN or an infinity.
  if (!std::isfinite(result.time) || !std::isfinite(result.error)) {
    result.time = startCentre;
    result.error = 0.0;
    result.fellBack = true;
  }
  return result;
}

}  // namespace kelvara
