// A linear ephemeris of an eclipsing binary: the times of primary minimum T(E) = epoch + period E
// for whole cycle numbers E (secondary minima of a circular orbit at half cycles).
#pragma once

#include <cmath>

#include "timescales/time_standard.h"

namespace kelvara {

// The offset between a full Julian date and the reduced scale of the observation table (the
// data file's column I drops the leading "24").
inline constexpr double ReducedJulianDateOffset = 2400000.0;

// Julian dates below this are taken as written with the leading "24" removed: a full Julian date
// that small lies before the year -2000, and a reduced one this large after the year 4500.
inline constexpr double ReducedJulianDateLimit = 1000000.0;

// A time as written, a full Julian date or one with the leading "24" removed, on the reduced
// scale (exact for a full date: both lie within a factor of two of each other's magnitude).
inline double ReducedJulianDate(double writtenTime) {
  return writtenTime < ReducedJulianDateLimit ? writtenTime : writtenTime - ReducedJulianDateOffset;
}
// A time as written, either way, as a full Julian date (the nearest double).
inline double FullJulianDate(double writtenTime) {
  return writtenTime < ReducedJulianDateLimit ? writtenTime + ReducedJulianDateOffset : writtenTime;
}

struct Ephemeris {
  double epoch = 0.0;   // a time of primary minimum, a full Julian date on `standard`
  double period = 0.0;  // days
  TimeStandard standard = TimeStandard::HjdUtc;

  // A period that is a positive finite number and a finite epoch.
  bool IsValid() const { return std::isfinite(epoch) && std::isfinite(period) && period > 0.0; }
};

}  // namespace kelvara
