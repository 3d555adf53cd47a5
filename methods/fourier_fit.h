// Time of minimum by a fitted five-harmonic cosine series symmetric about a free centre time,
//   m(t) = A6 + sum_k Ak (cos(k w (t - T0)) - 1),   k = 1..5,
// fitted by Levenberg-Marquardt least squares (methods/levenberg_marquardt.h) with a scatter of
// 0.01 magnitudes assumed for every point; the standard error of T0 is the square root of its
// diagonal element of the covariance matrix of the fit.
//
// Parameters, numbered 1..8: A1..A5 the harmonic amplitudes (magnitudes), A6 the magnitude at
// the centre, A7 = w the angular frequency of the first harmonic (radians per day, fitted freely,
// not tied to the period) and A8 = T0 the centre (days on the scale of the time column). With
// positive amplitudes T0 is the faintest point (largest V-C) of the fitted curve.
#pragma once

#include <array>
#include <span>

#include "methods/levenberg_marquardt.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxFitPoints = 1000;
inline constexpr int FourierParameterCount = 8;
static_assert(FourierParameterCount <= MaxFitParameters);

// Every observation is weighed as if it scattered by this much (magnitudes); the error of T0 is
// not rescaled by the actual residuals.
inline constexpr double FourierFitSigma = 0.01;
// Iteration passes after the initialising step end once the pass counter exceeds this.
inline constexpr int MaxFourierPasses = 500;

// The fitted-parameter list of the fit (entries 1..8, element 0 unused). The run driver fills it
// with 1..8 before its Fourier loop; the fit relies on that and does not change it. Like the
// fit's state below, there is one per thread.
extern constinit thread_local int LISTA[FourierParameterCount + 1];

// The fit's working storage, one set for the whole program (per thread), overwritten by every fit.
// Data entries above the current window's point count are left from earlier fits and never read.
struct FourierFitState {
  std::array<double, MaxFitPoints + 1> x{};           // times, entries 1..n
  std::array<double, MaxFitPoints + 1> y{};           // V-C magnitudes
  std::array<double, MaxFitPoints + 1> sigma{};       // standard deviations, all FourierFitSigma
  std::array<double, FourierParameterCount + 1> a{};  // A1..A8
  // 8 x 8, [row][column] from 1 through View(): the curvature matrix of the accepted parameters,
  // and the step's work matrix which ends as the covariance matrix.
  std::array<double, MaxFitParameters * MaxFitParameters> curvature{};
  std::array<double, MaxFitParameters * MaxFitParameters> covariance{};
  double chiSquare = 0.0;
  double lambda = 0.0;
};

extern constinit thread_local FourierFitState FitState;

inline MatrixView View(std::array<double, MaxFitParameters * MaxFitParameters>& cells) {
  return MatrixView{cells.data(), MaxFitParameters};
}

// What a caller may want to see of a finished fit besides the time (the light-curve view draws
// the fitted curve from the parameters).
struct FourierFitDetails {
  std::array<double, FourierParameterCount + 1> parameters{};  // A1..A8, element 0 unused
  int passes = 0;  // iteration passes after the initialising step
};

// The model: value at t for the parameters a[1..8], derivatives[1..8] its partial derivatives.
double FourierModel(double t, std::span<const double> a, std::span<double> derivatives);

// The row of the earliest observation with the largest V-C among rows first..last (values not
// above -99 never count); 0 if there is none.
int FaintestObservation(std::span<const double> mag, int first, int last);

// The stopping rule of the iteration: the pass lowered chi-square, by less than a tenth.
bool ChiSquareSettled(double previous, double current);

// Times the minimum in rows first..last of the columns (indexed by row number, element 0 unused;
// only read). Returns T0 and its standard error, in days on the scale of the time column. Solver
// messages reach `report` as they arise; the fit itself shows nothing and always returns a time.
// `details`, when given, receives the final parameters and the number of passes.
//
// A window of more than MaxFitPoints observations is timed on the MaxFitPoints consecutive ones
// centred on its faintest observation. A fit that ends with a time or an error that is not a
// finite number returns the start centre (the faintest observation's time) with error 0 and
// fellBack set.
TimingResult FourierFitTime(std::span<const double> time, std::span<const double> mag, int first,
                            int last, const MessageSink& report,
                            FourierFitDetails* details = nullptr);

}  // namespace kelvara
