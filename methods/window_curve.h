// The light curve of one event window as the bootstrap takes it for its model: the same
// five-harmonic cosine series as the Fourier fit (methods/fourier_fit.h), symmetric about a free
// centre, but fitted to convergence from several start values and the best fit kept, so that
// the model describes the window also where the Fourier method itself stops early or settles in
// a poor local minimum (a narrow eclipse in a long flat window, sampled by a few points).
//
// The starts: the Fourier method's own final parameters, where it gave a time, and start values
// made from the window (amplitudes scaled to its depth, the centre at its faintest observation)
// with first-harmonic periods of 1, 1.5, 2 and 3 times the window's span. Each start is iterated
// by the Levenberg-Marquardt step (methods/levenberg_marquardt.h, unit weights, so chi-square is
// the sum of squared residuals) until a step lowers the sum by less than a part in 10^9, the
// damping has grown past any use, or 300 passes are made. Of the fits whose centre lies within
// the window and whose curve is faintest at it, the one with the smallest sum of squares is
// kept; where none is faintest at its centre (a window of about eight rows, which the eight
// parameters interpolate), the best of those centred within the window. A window of more than
// MaxFitPoints rows is fitted on the MaxFitPoints rows centred on its faintest observation, as the
// Fourier method fits it.
#pragma once

#include <array>
#include <span>

#include "methods/fourier_fit.h"

namespace kelvara {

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
  // The inverse of the curvature matrix at the kept parameters, unit weights ([row][column]
  // from 1, parameter order): times the noise variance, the covariance of the parameters.
  std::array<double, MaxFitParameters * MaxFitParameters> inverseCurvature{};
  bool haveInverseCurvature = false;  // false where the solver met a singular matrix
};

// `methodParameters`: the Fourier method's own final parameters on this window, tried as a
// start (nothing when it fell back or was not run).
WindowCurve FitWindowCurve(std::span<const double> time, std::span<const double> mag,
                           const FourierParameters* methodParameters);

}  // namespace kelvara
