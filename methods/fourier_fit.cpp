#include "methods/fourier_fit.h"

namespace kelvara {

int LISTA[FourierParameterCount + 1];

// Placeholder until the method lands.
TimingResult FourierFitTime(std::span<const double>, std::span<const double>, int, int,
                            const MessageSink&, FourierFitDetails*) {
  return {};
}

}  // namespace kelvara
