// Time of minimum by the method of sliding integrations: the integral of the light curve over an
// interval is compared with the integral over the interval of the same width that follows it;
// their difference crosses zero where the curve is symmetric about the common boundary.
#pragma once

#include <span>

#include "methods/timing_result.h"

namespace kelvara {

inline constexpr int MaxSlidingGridIndex = 1000;  // the work grid holds indexes 0..1000

extern double SlideGridTime[MaxSlidingGridIndex + 1];
extern double SlideGridMag[MaxSlidingGridIndex + 1];

// t[1..n] and y[1..n] are the window's times and magnitudes (element 0 unused).
TimingResult SlidingIntegrationsTime(std::span<const double> t, std::span<const double> y, int n);

}  // namespace kelvara
