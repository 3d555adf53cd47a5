// Cycle numbers and O - C of times of minimum against a linear ephemeris.
//
// The calculated time of cycle E is C = epoch + period E. A primary minimum falls at a whole
// cycle, a secondary minimum (of a circular orbit) at a half cycle; a time T is given the nearest
// such cycle, and its O - C is T - C. Times are kept on the reduced scale of the observation
// table (Julian date less 2400000): taking 2400000 off a full Julian date is exact in double
// precision, so the reduced time keeps every digit of the full one, and the O - C is formed from
// numbers of the size of the times' span rather than of 2.4 million days. Cycle numbers are
// doubles holding whole or half numbers, found with a rounding rule: exact far beyond any real
// range (a period of 0.1 d over a century is 365250 cycles; a double is exact to 2^53).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ephemeris.h"

namespace kelvara {

enum class MinimumType { Primary, Secondary };

// "I" and "II", as minima lists write them.
std::string_view MinimumTypeName(MinimumType type);
std::optional<MinimumType> MinimumTypeFromName(std::string_view name);

// ReducedJulianDate, FullJulianDate and their constants: core/ephemeris.h.

// A reduced time as the text of a full Julian date with `decimals` decimals (fixed point, "."),
// the leading "24" put back in front of the digits, so that no digit of the reduced time is lost
// to the addition. Non-finite values are "NaN", "Inf" and "-Inf".
std::string FullJulianDateText(double reducedTime, int decimals);
// A full Julian date text that reads back (through ReducedJulianDate) as exactly the reduced
// time, in the fewest digits.
std::string FullJulianDateShortestText(double reducedTime);

// A minimum's cycle number and O - C.
struct CycleAndOc {
  double cycle = 0.0;  // a whole number for a primary minimum, a whole number + 0.5 for a secondary
  double oc = 0.0;     // days
};

// The cycle number of the nearest minimum of `type` to the reduced time `reducedTime`, and the
// time's O - C against it. Nothing when the ephemeris is not valid or the time is so far from
// the epoch that its cycle cannot be counted exactly (more than 2^52 cycles) or is not finite.
std::optional<CycleAndOc> CycleAndOcOf(const Ephemeris& ephemeris, double reducedTime,
                                       MinimumType type);

// The calculated time (reduced scale) of cycle E: epoch + period E.
double CalculatedTime(const Ephemeris& ephemeris, double cycle);

inline constexpr double MinutesPerDay = 1440.0;
inline constexpr double SecondsPerDay = 86400.0;

}  // namespace kelvara
