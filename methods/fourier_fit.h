// Time of minimum by a fitted five-harmonic cosine series symmetric about a free centre time,
//   m(t) = A6 + sum_k Ak (cos(k w (t - T0)) - 1),   k = 1..5,
// fitted by Levenberg-Marquardt least squares; the standard error of T0 comes from the
// covariance matrix of the fit.
#pragma once

#include <array>
#include <span>

#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxFitPoints = 1000;
inline constexpr int FourierParameterCount = 8;

// The fitted-parameter list of the fit (entries 1..8, element 0 unused). The run driver fills it
// with 1..8 before its Fourier loop; the fit relies on that and does not change it.
extern int LISTA[FourierParameterCount + 1];

// What a caller may want to see of a finished fit besides the time (the light-curve view draws
// the fitted curve from the parameters).
struct FourierFitDetails {
  std::array<double, FourierParameterCount + 1> parameters{};  // A1..A8, element 0 unused
  int passes = 0;  // iteration passes after the initialising step
};

TimingResult FourierFitTime(std::span<const double> time, std::span<const double> mag, int first,
                            int last, const MessageSink& report,
                            FourierFitDetails* details = nullptr);

}  // namespace kelvara
