/*
 * Turns doubles into text through std::to_chars, after both number formatters have handed NaN and
 * the infinities to one shared function.
 */
#include "format/decimal_text.h"

#include <charconv>
#include <cmath>

namespace kelvara {

std::string NonFiniteNumberText(double value) {
  if (std::isnan(value)) return "NaN";
  // NaN has already returned, so the sign alone separates the infinities.
  return value > 0 ? "Inf" : "-Inf";
}

std::string ShortestNumberText(double value) {
  if (!std::isfinite(value)) return NonFiniteNumberText(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FixedNumberText(double value, int decimals) {
  if (!std::isfinite(value)) return NonFiniteNumberText(value);
  // The longest fixed-point double has 309 digits before the point; a sign, the point and the
  // decimals follow.
  const int places = decimals > 0 ? decimals : 0;
  // With 8 decimals this gives 320 characters; the part to_chars leaves unused is cut off below.
  std::string text(static_cast<std::size_t>(312 + places), '\0');
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, places);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

}  // namespace kelvara
