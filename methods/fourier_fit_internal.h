// The steps of the Fourier fit (methods/fourier_fit.h), for its tests, and its two models as
// callables for the Levenberg-Marquardt step's template (methods/levenberg_marquardt_internal.h),
// for the window curve's fits too; callers time windows through FourierFitTime alone.
#pragma once

#include "methods/fourier_fit.h"

namespace kelvara::detail {

// The start values of a fit: the amplitudes 0.2, 0.1, 0.05, 0.01, 0.005, the frequency 25 rad/day
// and the centre and its magnitude from the faintest observation (the earliest of the largest
// V-C; time 0 and magnitude -99 when no magnitude exceeds -99).
FourierParameters FourierStartValues(std::span<const double> time, std::span<const double> mag);

// The stopping rule of the iteration: the pass lowered chi-square, by less than a tenth.
bool ChiSquareSettled(double previous, double current);

struct ExactFourierModel {
  double operator()(double t, std::span<const double> a, std::span<double> d) const {
    return FourierModel(t, a, d);
  }
};
struct RecurrenceFourierModel {
  double operator()(double t, std::span<const double> a, std::span<double> d) const {
    return FourierModelByRecurrence(t, a, d);
  }
};

}  // namespace kelvara::detail
