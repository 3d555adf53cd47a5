#include "format/number_from_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace kelvara {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal order of magnitude of the digits text "ddd.ddd" scaled by 10^exponent, used only to
// tell an overflow from an underflow when the value leaves the double range.
long OrderOfMagnitude(std::string_view digits, long exponent) {
  long beforePoint = 0;
  bool seenPoint = false;
  long leadingZerosAfterPoint = 0;
  bool seenNonZero = false;
  for (char c : digits) {
    if (c == '.') {
      seenPoint = true;
    } else if (!seenNonZero && c == '0') {
      if (seenPoint) ++leadingZerosAfterPoint;
    } else if (IsDigit(c)) {
      seenNonZero = true;
      if (!seenPoint) ++beforePoint;
    } else {
      break;
    }
  }
  if (!seenNonZero) return std::numeric_limits<long>::min();
  return (beforePoint > 0 ? beforePoint : -leadingZerosAfterPoint) + exponent;
}

}  // namespace

double NumberFromText(std::string_view text, std::size_t& consumed) {
  consumed = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  std::size_t digitCount = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digitCount;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digitCount;
  }
  if (digitCount == 0) return 0.0;  // no digit: the text does not begin with a number
  std::size_t end = i;

  // An exponent counts only when at least one digit follows the "e" and its sign.
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      negativeExponent = text[j] == '-';
      ++j;
    }
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) {
        if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
        ++j;
      }
      if (negativeExponent) exponent = -exponent;
      end = j;
    }
  }

  // from_chars is locale-independent and correctly rounded; it takes no leading "+".
  const std::string_view number = text.substr(mantissaStart, end - mantissaStart);
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                         std::chars_format::general);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    value = OrderOfMagnitude(number, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  consumed = end;
  return negative ? -value : value;
}

double NumberFromText(std::string_view text) {
  std::size_t consumed = 0;
  return NumberFromText(text, consumed);
}

std::optional<double> WholeNumber(std::string_view text) {
  std::size_t consumed = 0;
  const double value = NumberFromText(text, consumed);
  if (text.empty() || consumed != text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> FieldNumber(std::string_view field) {
  // from_chars takes no leading "+", which photometry programs write ("+0.0056").
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() || field.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace kelvara
