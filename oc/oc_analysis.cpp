#include "oc/oc_analysis.h"

#include <charconv>
#include <cmath>

namespace kelvara {
namespace {

// Beyond 2^52 cycles a double no longer holds every half cycle.
constexpr double MaxCountableCycles = 4503599627370496.0;

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Inf" : "-Inf";
}

std::string FixedText(double value, int decimals) {
  char buffer[400];  // the longest fixed-point double has 309 digits before the point
  const auto result =
      decimals < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                   : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                   decimals);
  return std::string(buffer, result.ptr);
}

// "24" put in front of the five whole-day digits of a reduced time written in fixed point, where
// it has at most five of them and no sign; otherwise the full date written from the sum.
std::string WithLeadingDigits(double reducedTime, int decimals) {
  if (!std::isfinite(reducedTime)) return NonFiniteText(reducedTime);
  const std::string reduced = FixedText(reducedTime, decimals);
  const std::size_t point = reduced.find('.');
  const std::size_t wholeDigits = point == std::string::npos ? reduced.size() : point;
  if (reduced[0] != '-' && wholeDigits <= 5) {
    return "24" + std::string(5 - wholeDigits, '0') + reduced;
  }
  return FixedText(reducedTime + ReducedJulianDateOffset, decimals);
}

}  // namespace

std::string_view MinimumTypeName(MinimumType type) {
  return type == MinimumType::Primary ? "I" : "II";
}

std::optional<MinimumType> MinimumTypeFromName(std::string_view name) {
  if (name == "I") return MinimumType::Primary;
  if (name == "II") return MinimumType::Secondary;
  return std::nullopt;
}

std::string FullJulianDateText(double reducedTime, int decimals) {
  return WithLeadingDigits(reducedTime, decimals);
}

std::string FullJulianDateShortestText(double reducedTime) {
  // A reduced time that came from a full date (or any whose full date is a double) is written as
  // that date's shortest text, which reads back to the very same reduced time; a reduced time
  // finer than a full date can hold keeps all its digits behind the "24".
  const double full = reducedTime + ReducedJulianDateOffset;
  if (std::isfinite(full) && full - ReducedJulianDateOffset == reducedTime) {
    return FixedText(full, -1);
  }
  return WithLeadingDigits(reducedTime, -1);
}

double CalculatedTime(const Ephemeris& ephemeris, double cycle) {
  return ReducedJulianDate(ephemeris.epoch) + ephemeris.period * cycle;
}

std::optional<CycleAndOc> CycleAndOcOf(const Ephemeris& ephemeris, double reducedTime,
                                       MinimumType type) {
  if (!ephemeris.IsValid() || !std::isfinite(reducedTime)) return std::nullopt;
  const double cycles = (reducedTime - ReducedJulianDate(ephemeris.epoch)) / ephemeris.period;
  if (!(std::fabs(cycles) < MaxCountableCycles)) return std::nullopt;
  // The nearest whole cycle for a primary minimum, the nearest half cycle for a secondary one; a
  // time exactly midway between two goes to the even one (the default rounding of nearbyint).
  const double cycle =
      type == MinimumType::Primary ? std::nearbyint(cycles) : std::nearbyint(cycles - 0.5) + 0.5;
  CycleAndOc result;
  result.cycle = cycle;
  result.oc = reducedTime - CalculatedTime(ephemeris, cycle);
  return result;
}

}  // namespace kelvara
