// A linear ephemeris of an eclipsing binary: the times of primary minimum T(E) = epoch + period E
// for whole cycle numbers E (secondary minima of a circular orbit at half cycles).
#pragma once

#include <cmath>

#include "timescales/time_standard.h"

namespace kelvara {

struct Ephemeris {
  double epoch = 0.0;   // a time of primary minimum, a full Julian date on `standard`
  double period = 0.0;  // days
  TimeStandard standard = TimeStandard::HjdUtc;

  // A period that is a positive finite number and a finite epoch.
  bool IsValid() const { return std::isfinite(epoch) && std::isfinite(period) && period > 0.0; }
};

}  // namespace kelvara
