// Fuzz target: the number texts, FormatFixed and FormatExponent on arbitrary doubles with widths
// and decimals in their range (width >= 6, decimals >= 0), PlainNumberText on the same double
// and PadIntegerLeft on a 16-bit number.
//
// Byte layout: bytes 0-7 the double as it stands; bytes 8-9 and 10-11 two unsigned 16-bit
// numbers for the width and the decimals; byte 12 flags: bit 0 set takes width 6..32767 and
// decimals 0..32767, clear takes width 6..40 and decimals 0..34 (the fields that files use and
// their neighbours); bytes 13-14 a 16-bit number for PadIntegerLeft, byte 15 its width (0..15),
// the bytes from 16 on its fill. Missing bytes read as 0.
//
// Invariants (for a finite double):
// - PlainNumberText: a blank or "-" (by the sign; either zero is " 0"), then digits with at
//   most one point, no leading zero before the point but the single 0 of zero, no trailing zero
//   after it nor a bare point, at most 15 significant digits, and it reads back as the double
//   nearest to the value rounded to 15 significant digits (the C library's "%.14e" as the
//   reference); the text of that read-back double is the same text.
// - FormatFixed: exactly `width` characters, one more only for a "D" exponent of three digits;
//   only digits, blanks, "-", ".", "D" and "+"; a field with room to spare (at least two
//   leading blanks, so nothing was cut) reads back as the value to within half a unit of the
//   last decimal asked for (and the rounding of 15 significant digits).
// - FormatExponent: at least `width` characters; exactly `width` with a two-digit exponent when
//   decimals >= width - 6; a mantissa then "D+" or "D-"
//   and two or three digits; it reads back as the value to within half a unit of the
//   mantissa's last decimal.
// - Not a finite number: "NaN", "Inf" or "-Inf", right-aligned in the field.
// - Each operation either returns a text or throws std::overflow_error, and throws only where
//   its header says it may: a 16-bit sum beyond 32767 (decimals + 3 or a text longer than
//   32767 characters), or 10^decimals or 10^decimals times the value beyond the double range.
//   With width 6..32767 that is possible in FormatExponent only for a text of more than 32767
//   characters.
#include <locale.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "format/number_from_text.h"
#include "format/number_text.h"

namespace kelvara::fuzz {
namespace {

double g_value = 0.0;
int g_width = 0;
int g_decimals = 0;

[[noreturn]] void Violated(const char* what, const std::string& text = {}) {
  std::fprintf(stderr, "invariant violated: %s: value %.17g width %d decimals %d text \"%s\"\n",
               what, g_value, g_width, g_decimals, text.substr(0, 400).c_str());
  std::abort();
}

void Check(bool holds, const char* what, const std::string& text = {}) {
  if (!holds) Violated(what, text);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value a text of the formatters stands for: a fixed-point text, or mantissa "D" exponent.
// In long double, so that the 15-digit text of a value at the top of the double range, and a
// mantissa times 10^309, are still numbers.
long double ReadBack(const std::string& text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::size_t d = text.find('D');
  if (d == std::string::npos) return strtold_l(text.c_str(), nullptr, c);
  const long double mantissa = strtold_l(text.substr(0, d).c_str(), nullptr, c);
  return mantissa * std::pow(10.0L, static_cast<long double>(std::atoi(text.c_str() + d + 1)));
}

// The exponent's digit count of a "D" text (0 when there is none).
int ExponentDigits(const std::string& text) {
  const std::size_t d = text.find('D');
  if (d == std::string::npos) return 0;
  return static_cast<int>(text.size() - d - 2);
}

void CheckPlainNumberText(double value) {
  const std::string t = PlainNumberText(value);
  Check(t.size() >= 2, "plain text has a sign place and a digit", t);
  if (value == 0.0) {
    Check(t == " 0", "zero of either sign is \" 0\"", t);
    return;
  }
  Check(t[0] == (value < 0 ? '-' : ' '), "plain text starts with its sign place", t);
  const std::string body = t.substr(1);
  const std::size_t point = body.find('.');
  int significant = 0;
  bool seenNonZero = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (i == point) continue;
    Check(IsDigit(body[i]), "plain text holds digits and one point", t);
    if (body[i] != '0') seenNonZero = true;
    if (seenNonZero) ++significant;
  }
  if (point == std::string::npos) {
    Check(body[0] != '0', "no leading zero", t);
  } else {
    Check(point == 0 || body[0] != '0', "no leading zero before the point", t);
    Check(point + 1 < body.size() && body.back() != '0', "no trailing zero nor a bare point", t);
    Check(point == 0 || point < 16, "a number with a fraction has at most 15 whole digits", t);
  }
  // Trailing zeros of a whole number stand for the magnitude, not for digits.
  std::size_t trailingZeros = 0;
  if (point == std::string::npos) {
    while (trailingZeros < body.size() && body[body.size() - 1 - trailingZeros] == '0') {
      ++trailingZeros;
    }
  }
  Check(significant - static_cast<int>(trailingZeros) <= 15, "at most 15 significant digits", t);

  char reference[64];
  std::snprintf(reference, sizeof reference, "%.14e", std::fabs(value));
  const double rounded = std::strtod(reference, nullptr);
  const double back = NumberFromText(t);
  Check(back == (value < 0 ? -rounded : rounded), "plain text reads back as the rounded value", t);
  // (The 15-digit rounding of a value next to the top of the double range reads as infinite.)
  if (std::isfinite(back)) {
    Check(PlainNumberText(back) == t, "the read-back value has the same text", t);
  }
}

void CheckCharacters(const std::string& text) {
  for (char c : text) {
    Check(IsDigit(c) || c == ' ' || c == '-' || c == '.' || c == 'D' || c == '+',
          "only digits, blanks, \"-\", \".\", \"D\" and \"+\"", text);
  }
}

// Half a unit of the `decimals`-th decimal, and a little more for the rounding of the doubles.
double Tolerance(double value, int decimals) {
  return 0.5 * std::pow(10.0, -decimals) * (1.0 + 1e-9) + 2e-14 * std::fabs(value) +
         8 * DBL_TRUE_MIN;
}

void CheckFormatFixed(double value, int width, int decimals, const std::string& t) {
  if (!std::isfinite(value)) {
    Check(t.size() >= static_cast<std::size_t>(width) &&
              t.substr(t.find_first_not_of(' ')) == (std::isnan(value) ? "NaN"
                                                     : value < 0       ? "-Inf"
                                                                       : "Inf"),
          "a value that is not finite is named, right-aligned", t);
    return;
  }
  const bool longExponent = ExponentDigits(t) == 3;
  Check(t.size() == static_cast<std::size_t>(width) ||
            (longExponent && t.size() == static_cast<std::size_t>(width) + 1),
        "FormatFixed gives width characters", t);
  CheckCharacters(t);
  if (t.find('D') == std::string::npos && t.size() >= 2 && t[0] == ' ' && t[1] == ' ') {
    Check(std::fabs(ReadBack(t) - static_cast<long double>(value)) <= Tolerance(value, decimals),
          "FormatFixed reads back as the value", t);
  }
}

void CheckFormatExponent(double value, int width, int decimals, const std::string& t) {
  if (!std::isfinite(value)) {
    CheckFormatFixed(value, width, decimals, t);  // the same named, right-aligned text
    return;
  }
  CheckCharacters(t);
  Check(t.size() >= static_cast<std::size_t>(width), "FormatExponent fills the width", t);
  const std::size_t d = t.find('D');
  Check(d != std::string::npos && d + 2 < t.size() && (t[d + 1] == '+' || t[d + 1] == '-'),
        "an exponent text has \"D+\" or \"D-\"", t);
  const int digits = ExponentDigits(t);
  Check(digits == 2 || digits == 3, "two or three exponent digits", t);
  for (std::size_t i = d + 2; i < t.size(); ++i) Check(IsDigit(t[i]), "exponent digits", t);
  const int usedDecimals = std::min(decimals, width - 6);
  if (digits == 2 && decimals >= width - 6) {
    Check(t.size() == static_cast<std::size_t>(width), "exactly width characters", t);
  }
  const int exponent = std::atoi(t.c_str() + d + 1);
  const long double tolerance =
      0.5L * std::pow(10.0L, static_cast<long double>(exponent - usedDecimals)) * (1.0L + 1e-9L) +
      2e-14L * std::fabs(value) + 8 * DBL_TRUE_MIN;
  if (std::fabs(value) > 1e-16) {
    Check(std::fabs(ReadBack(t) - static_cast<long double>(value)) <= tolerance,
          "FormatExponent reads back as the value", t);
  } else {
    Check(ReadBack(t) == 0.0, "a magnitude at or below 1e-16 is written as zero", t);
  }
}

// May an overflow error come from FormatFixed(value, width, decimals)? Where the header says
// so, with a margin at the double range's edge.
bool FixedMayOverflow(double value, int width, int decimals) {
  if (decimals + 3 > 32767) return true;
  if (width + 1 > 32767) return true;  // the exponent form with a three-digit exponent
  if (PlainNumberText(value).size() + static_cast<std::size_t>(decimals) + 2 > 32767) return true;
  if (decimals > 308) return true;
  return std::fabs(value) >= 0.5 * DBL_MAX / std::pow(10.0, decimals);
}

void CheckPadIntegerLeft(std::int16_t number, std::int16_t width, const std::string& fill) {
  const std::string t = PadIntegerLeft(number, width, fill);
  const std::string digits = std::to_string(number);
  const int count = std::max(0, width - static_cast<int>(digits.size()));
  std::string expected;
  for (int i = 0; i < count; ++i) expected += fill;
  expected += digits;
  Check(t == expected, "PadIntegerLeft puts the fill in front of the digits", t);
}

std::uint16_t U16(const std::uint8_t* data, std::size_t size, std::size_t at) {
  const std::uint16_t low = at < size ? data[at] : 0;
  const std::uint16_t high = at + 1 < size ? data[at + 1] : 0;
  return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  std::uint8_t valueBytes[sizeof(double)] = {};
  std::memcpy(valueBytes, data, std::min(size, sizeof valueBytes));
  double value = 0.0;
  std::memcpy(&value, valueBytes, sizeof value);
  const bool wide = size > 12 && (data[12] & 1) != 0;
  const int width = wide ? 6 + U16(data, size, 8) % 32762 : 6 + U16(data, size, 8) % 35;
  const int decimals = wide ? U16(data, size, 10) % 32768 : U16(data, size, 10) % 35;
  g_value = value;
  g_width = width;
  g_decimals = decimals;

  if (std::isfinite(value)) {
    CheckPlainNumberText(value);
  } else {
    const std::string t = PlainNumberText(value);
    Check(t == (std::isnan(value) ? " NaN"
                : value < 0       ? "-Inf"
                                  : " Inf"),
          "a plain text that is not finite", t);
  }

  const auto w16 = static_cast<std::int16_t>(width);
  const auto d16 = static_cast<std::int16_t>(decimals);
  try {
    CheckFormatFixed(value, width, decimals, FormatFixed(value, w16, d16));
  } catch (const std::overflow_error& error) {
    Check(FixedMayOverflow(value, width, decimals), "FormatFixed throws only where documented",
          error.what());
  }
  try {
    CheckFormatExponent(value, width, decimals, FormatExponent(value, w16, d16));
  } catch (const std::overflow_error& error) {
    // Only a text longer than 32767 characters: decimals + 2, "D", the sign and three digits.
    Check(std::min(decimals, width - 6) + 8 > 32767, "FormatExponent throws only where documented",
          error.what());
  }

  const auto number = static_cast<std::int16_t>(U16(data, size, 13));
  const auto padWidth = static_cast<std::int16_t>(size > 15 ? data[15] % 16 : 0);
  const std::string fill = size > 16 ? std::string(reinterpret_cast<const char*>(data) + 16,
                                                   std::min<std::size_t>(size - 16, 3))
                                     : std::string("0");
  CheckPadIntegerLeft(number, padWidth, fill);
  return 0;
}
