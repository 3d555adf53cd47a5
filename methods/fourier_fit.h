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
//
// The fit's working storage (its data vectors, parameters, list of fitted parameters, matrices
// and the step's state) belongs to each call: arrays of the call's own, the data vectors left
// uninitialised until the window's points are copied in. Every fit fits all eight parameters and
// fills its own list; no caller prepares anything, no state outlives a call, and fits on several
// threads at once share nothing.
#pragma once

#include <array>
#include <span>
#include <vector>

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
// ... or once a fitted time lies this many radians of the first harmonic from the centre,
// |w (t - T0)|: the fit has left the window's time scale (ordinary fits stay below some ten
// radians; one absurd magnitude drives them beyond 1e20).
inline constexpr double MaxFourierPhase = 1.0e6;

// A1..A8, element 0 unused.
using FourierParameters = std::array<double, FourierParameterCount + 1>;

struct FourierFitOptions {
  // Receives the solver's messages ("Singular matrix 1", "Singular matrix 2") as they arise;
  // none is shown when empty.
  MessageSink report;
  // Fit every row of a window of more than MaxFitPoints rows (an imported light curve's dense
  // windows), not the MaxFitPoints about its faintest.
  bool everyRow = false;
  // Evaluate the model by FourierModelByRecurrence (the bootstrap's replicate fits): the same
  // curve to a few units in the last place, in a third of the time.
  bool fastHarmonics = false;
};

// The time of minimum and how the fit ended (summary.passes: the iteration passes after the
// initialising step), with the final parameters (the light-curve view draws the fitted curve
// from them, the bootstrap takes it as its model).
struct FourierFitResult : TimingResult {
  FourierParameters parameters{};
};

// The model: value at t for the parameters a[1..8], derivatives[1..8] its partial derivatives.
double FourierModel(double t, std::span<const double> a, std::span<double> derivatives);

// The same model with the harmonics' cosines and sines from one sine and cosine of theta by the
// angle-addition recurrences, cos (k+1)theta = cos k theta cos theta - sin k theta sin theta and
// sin (k+1)theta = sin k theta cos theta + cos k theta sin theta: five times fewer calls of the
// trigonometric functions, values within some 1e-15 of FourierModel's (the recurrence's rounding
// grows by about an ulp a step). Not the method's own model: its times stay FourierModel's.
double FourierModelByRecurrence(double t, std::span<const double> a, std::span<double> derivatives);

// Times the window whose rows' times and V-C magnitudes are `time` and `mag` (equal length; see
// methods/observation_window.h). Returns T0 and its standard error, in days on the scale of
// `time`; the fit itself shows nothing and always returns a time.
//
// The iteration stops at the first step that lowers chi-square by less than a tenth, after at
// most MaxFourierPasses + 1 passes, or once the fit has left the window's time scale (see
// MaxFourierPhase); the time is then wherever the fit left it, far outside the window.
//
// A window of more than MaxFitPoints observations is timed on the MaxFitPoints consecutive ones
// centred on its faintest observation, or on all of them with options.everyRow. A fit that ends
// with a time or an error that is not a finite number returns the start centre (the faintest
// observation's time) with error 0 and fellBack set; so does a call without rows (time 0).
FourierFitResult FourierFitTime(std::span<const double> time, std::span<const double> mag,
                                const FourierFitOptions& options = {});

// The Fourier fit of the bootstrap's replicates of one dense window (an imported light curve's,
// every row fitted, the harmonics by FourierModelByRecurrence). The replicates are curves about
// the window's model curve plus noise, so each fit starts from that curve instead of the typical
// profile, and the step's first evaluation there, the curvature matrix, depends on the rows'
// times and the curve alone, not on the magnitudes: it and the curve's values and derivatives
// at the rows are worked out once for all the replicates (a Gauss-Newton start shared by them).
// A replicate's fit costs its gradient at the start (the residuals times the stored
// derivatives) and one evaluation of the model a step; the steps are the method's
// Levenberg-Marquardt steps, and they stop by its rule (an accepted step lowers chi-square by
// less than a tenth) counted from the first one, which from a start this near lowers it by some
// eight parameters' worth of noise out of n rows' worth. On 1100-row windows the times lie
// within 0.12 of their error of the fits from the typical profile (which stop a little short of
// the least squares), at one evaluation a replicate where those took seven.
class FourierReplicateFit {
 public:
  // The fit of replicates of the rows `time` about `curve`.
  FourierReplicateFit(std::span<const double> time, const FourierParameters& curve);

  // The replicate magnitudes `mag` (one for each row) timed; the result as FourierFitTime's (its
  // error that of the fit's covariance, fellBack where the fit did not stay finite, the time then
  // the curve's centre). Safe to call from several threads at once.
  TimingResult Time(std::span<const double> mag) const;

 private:
  int rows_ = 0;
  FourierParameters curve_{};
  std::vector<double> x_;       // the rows' times, 1..n
  std::vector<double> sigma_;   // all FourierFitSigma, 1..n
  std::vector<double> values_;  // the curve at the rows, 1..n
  // The curve's derivatives at row i times the weight 1 / sigma^2, [(i - 1) * 8 + (j - 1)]:
  // row i's terms of the gradient at the start.
  std::vector<double> weightedDerivatives_;
  // The curvature matrix at the curve, [row][column] from 1 (stride MaxFitParameters).
  std::array<double, MaxFitParameters * MaxFitParameters> curvature_{};
};

}  // namespace kelvara
