#include "methods/sliding_integrations.h"

namespace kelvara {

double SlideGridTime[MaxSlidingGridIndex + 1];
double SlideGridMag[MaxSlidingGridIndex + 1];

// Placeholder until the method lands.
TimingResult SlidingIntegrationsTime(std::span<const double>, std::span<const double>, int) {
  return {};
}

}  // namespace kelvara
