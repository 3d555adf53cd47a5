#include "methods/kwee_van_woerden.h"

namespace kelvara {

double GridTime[MaxKweeGridIndex + 1];
double GridMag[MaxKweeGridIndex + 1];

// Placeholder until the method lands.
void ResampleWindow(std::span<const double>, std::span<const double>, int, int) {}
TimingResult KweeVanWoerdenTime(std::span<const double>, std::span<const double>, int, int) {
  return {};
}

}  // namespace kelvara
