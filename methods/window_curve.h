// The light curve of one event window as the bootstrap takes it for its model: the same
// five-harmonic cosine series as the Fourier fit (methods/fourier_fit.h), symmetric about a free
// centre, but fitted to convergence from several start values and the best fit kept, so that
// the model describes the window also where the Fourier method itself stops early or settles in
// a poor local minimum (a narrow eclipse in a long flat window, sampled by a few points).
//
// The fit: the series is linear in A1..A6 once the first harmonic's frequency A7 is fixed, and
// left free it crawls along the valley in which the amplitudes and the frequency trade off
// (hundreds of passes, from start to start to different ends). So the frequency is first held at
// each of a few values, the first-harmonic periods of CurveStartPeriods times the window's span
// and the Fourier method's own frequency where it gave a time (amplitudes scaled to the window's
// depth, the centre at its faintest observation, or the method's own parameters), and A1..A6 and
// T0 fitted by the Levenberg-Marquardt step (methods/levenberg_marquardt.h, unit weights, so
// chi-square is the sum of squared residuals); of these fits whose centre lies within the window,
// those faintest at their centre come first (a window of about eight rows, which the eight
// parameters interpolate, can swing past its centre), and the one with the smallest sum of
// squares is kept. That one is then fitted with every parameter free for a few passes more, which
// also gives the parameters' covariance. On the 288 windows of the 30000-row example this costs
// some 45 passes a window where fitting five starts to convergence cost 1100, and reaches a sum
// of squares as small (median ratio 1.000, 90th percentile 1.02). A window of more than
// MaxFitPoints rows is fitted on the MaxFitPoints rows centred on its faintest observation, as
// the Fourier method fits it (unless every row is asked for).
#pragma once

#include <array>
#include <span>

#include "methods/fourier_fit.h"

namespace kelvara {

// First-harmonic periods, in spans of the window, at which the frequency is held first.
inline constexpr double CurveStartPeriods[] = {1.0, 1.5, 2.0, 3.0};
// A fit with the frequency held ends after this many passes, or once an accepted step lowers the
// sum of squares by less than this part of it; the free fit that follows likewise.
inline constexpr int MaxHeldFrequencyPasses = 10;
inline constexpr double HeldFrequencyTolerance = 1e-6;
inline constexpr int MaxFreeCurvePasses = 20;
inline constexpr double FreeCurveTolerance = 1e-7;

// The eclipse's half-width at half depth of the curve `a` within [first, last]: the distance from
// its centre at which the curve has risen by half its range over that stretch, measured on the
// side of the centre with more room (the curve is symmetric). 0 when the curve does not rise
// there.
double HalfDepthHalfWidth(const FourierParameters& a, double first, double last);

struct WindowCurve {
  bool found = false;              // no fit kept: no model for this window
  FourierParameters parameters{};  // A1..A8 of the kept fit
  double sumOfSquares = 0.0;       // of its residuals over the rows fitted (magnitudes^2)
  int rowsFitted = 0;
  int passes = 0;  // Levenberg-Marquardt passes of all its fits (what the fit cost)
  // The inverse of the curvature matrix at the kept parameters, unit weights ([row][column]
  // from 1, parameter order): times the noise variance, the covariance of the parameters.
  std::array<double, MaxFitParameters * MaxFitParameters> inverseCurvature{};
  // false where the solver met a singular matrix, or where the free fit left the window (the
  // fit with the frequency held is kept, without a covariance)
  bool haveInverseCurvature = false;
};

// `methodParameters`: the Fourier method's own final parameters on this window, tried as a
// start (nothing when it fell back or was not run). `everyRow`: fit every row of a window of
// more than MaxFitPoints rows, as the Fourier method fits an imported light curve's.
// `fastHarmonics`: the fits' model by FourierModelByRecurrence (an imported light curve's dense
// windows: the same curve to some 1e-15, in a third of the time).
WindowCurve FitWindowCurve(std::span<const double> time, std::span<const double> mag,
                           const FourierParameters* methodParameters, bool everyRow = false,
                           bool fastHarmonics = false);

}  // namespace kelvara
