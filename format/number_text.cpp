#include "format/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "format/decimal_text.h"
#include "format/number_from_text.h"

namespace kelvara {
namespace {

// ---- 16-bit arithmetic -------------------------------------------------------------------------
// The widths, decimal counts and exponents of the number texts are 16-bit integers, and a sum or
// difference of them that leaves the 16-bit range is an arithmetic overflow for the caller, not
// a silently wrapped count.

[[noreturn]] void ThrowOverflow(const char* what) {
  throw std::overflow_error(std::string("number text: 16-bit overflow in ") + what);
}

std::int16_t To16(long value, const char* what) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    ThrowOverflow(what);
  }
  return static_cast<std::int16_t>(value);
}

std::int16_t Add16(std::int16_t a, std::int16_t b, const char* what) {
  return To16(static_cast<long>(a) + static_cast<long>(b), what);
}

std::int16_t Subtract16(std::int16_t a, std::int16_t b, const char* what) {
  return To16(static_cast<long>(a) - static_cast<long>(b), what);
}

std::int16_t Negate16(std::int16_t a, const char* what) {
  return To16(-static_cast<long>(a), what);
}

// The character count of a text as a 16-bit integer.
std::int16_t Length16(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
    ThrowOverflow("the length of a text");
  }
  return static_cast<std::int16_t>(text.size());
}

// ---- powers of ten
// -------------------------------------------------------------------------------

// 10^0 .. 10^22 by repeated multiplication by 10. Every one of them is exactly representable
// (10^22 = 2^22 * 5^22 and 5^22 < 2^53), so each product of an exact 10^(k-1) and 10 is exact
// and the table holds the true powers, not approximations that would shift the rounding of
// FormatFixed at a half.
constexpr std::array<double, 23> MakeExactPowersOfTen() {
  std::array<double, 23> powers{};
  double power = 1.0;
  for (std::size_t k = 0; k < powers.size(); ++k) {
    powers[k] = power;
    power = power * 10.0;
  }
  return powers;
}
constexpr std::array<double, 23> ExactPowersOfTen = MakeExactPowersOfTen();

// The double nearest to 10^n: exact for 0..22 (table), correctly rounded by from_chars beyond
// (repeated multiplication would pile up a rounding error per step there). Infinity above the
// double range, 0 below it.
double PowerOfTen(std::int16_t n) {
  if (n >= 0 && n < static_cast<std::int16_t>(ExactPowersOfTen.size())) {
    return ExactPowersOfTen[static_cast<std::size_t>(n)];
  }
  const std::string text = "1e" + std::to_string(n);
  double power = 0.0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), power, std::chars_format::scientific);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    return n > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return power;
}

// ---- texts
// ---------------------------------------------------------------------------------------

// `text` with blanks put in front up to `width` characters; a longer text is kept whole.
std::string AlignRight(const std::string& text, std::int16_t width) {
  const std::int16_t blanks = Subtract16(width, Length16(text), "width - length");
  if (blanks <= 0) return text;
  return std::string(static_cast<std::size_t>(blanks), ' ') + text;
}

// The text without its first character when that is the leading blank of a non-negative number.
std::string WithoutLeadingBlank(const std::string& text) {
  if (!text.empty() && text.front() == ' ') return text.substr(1);
  return text;
}

// The decimal digits of a positive finite magnitude rounded to 15 significant digits, and the
// decimal exponent of the first digit: magnitude ~ d.dddddddddddddd x 10^exponent.
// std::to_chars is correctly rounded and independent of the user's locale.
void FifteenSignificantDigits(double magnitude, std::string& digits, int& exponent) {
  std::array<char, 64> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific, 14);
  (void)ec;  // 64 characters always hold "d.dddddddddddddde-ddd"
  const std::string text(buffer.data(), end);
  const std::size_t e = text.find('e');
  digits = text.substr(0, 1) + text.substr(2, e - 2);
  exponent = std::stoi(text.substr(e + 1));
}

}  // namespace

std::string PlainNumberText(double value) {
  if (!std::isfinite(value)) {
    const std::string text = NonFiniteNumberText(value);
    return text.front() == '-' ? text : " " + text;
  }
  if (value == 0.0) return " 0";  // either sign of zero

  std::string digits;
  int exponent = 0;
  FifteenSignificantDigits(std::fabs(value), digits, exponent);

  // Lay the digits out in fixed point: exponent + 1 digits before the point (padded with zeros
  // for a magnitude of 10^15 and more), none below 1, where zeros lead the digits after it.
  std::string beforePoint;
  std::string afterPoint;
  const int digitCount = static_cast<int>(digits.size());
  if (exponent >= 0) {
    const int wholeDigits = exponent + 1;
    if (wholeDigits >= digitCount) {
      beforePoint = digits + std::string(static_cast<std::size_t>(wholeDigits - digitCount), '0');
    } else {
      beforePoint = digits.substr(0, static_cast<std::size_t>(wholeDigits));
      afterPoint = digits.substr(static_cast<std::size_t>(wholeDigits));
    }
  } else {
    afterPoint = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  const std::size_t lastDigit = afterPoint.find_last_not_of('0');
  afterPoint.erase(lastDigit == std::string::npos ? 0 : lastDigit + 1);

  std::string text = value < 0 ? "-" : " ";
  text += beforePoint;
  if (!afterPoint.empty()) text += "." + afterPoint;
  return text;
}

std::string FormatFixed(double value, std::int16_t width, std::int16_t decimals) {
  // A value that is not a number (or is infinite) has no digits to show.
  if (!std::isfinite(value)) return AlignRight(NonFiniteNumberText(value), width);

  // The plain text, with the point and the count of digits after it.
  std::string t = WithoutLeadingBlank(PlainNumberText(value));
  std::int16_t a = 0;
  const std::size_t point = t.find('.');
  if (point == std::string::npos) {
    t += ".";
  } else {
    a = Length16(t.substr(point + 1));
  }

  if (a < decimals) {
    t += std::string(static_cast<std::size_t>(Subtract16(decimals, a, "decimals - a")), '0');
  } else {
    // Round to `decimals` places, a half upwards also for negative values. The zeros the plain
    // text drops are not put back, and the leading blank of a non-negative r is kept.
    const double p = PowerOfTen(decimals);
    const double scaled = p * value;
    if (!std::isfinite(p) || !std::isfinite(scaled)) {
      throw std::overflow_error("number text: 10^decimals * value beyond the double range");
    }
    // 10^decimals below the double range rounds every finite value to a multiple of more than
    // 10^323, i.e. to 0 (the plain formula would give 0 / 0).
    const double r = p == 0.0 ? 0.0 : std::floor(scaled + 0.5) / p;
    t = PlainNumberText(r);
  }

  const double v = NumberFromText(t);
  const bool roomForLeadingZero = width >= Add16(decimals, 3, "decimals + 3");
  if (roomForLeadingZero) {
    if (v == 0.0) {
      // A value that is zero or rounds to zero at `decimals` places: a field that reads as 0
      // with all its decimals, never "-0" and never a bare blank-and-digit.
      t = "0.";
      t.append(static_cast<std::size_t>(decimals > 0 ? decimals : 0), '0');
    } else if (v > -1.0 && v < 1.0) {
      t = v > 0 ? std::string("0").append(WithoutLeadingBlank(PlainNumberText(v)))
                : std::string("-0").append(WithoutLeadingBlank(PlainNumberText(-v)));
    }
  }

  // Fit to the width: fill with blanks, cut a slight excess, or change to the exponent form.
  const std::int16_t k = Subtract16(width, Length16(t), "width - length");
  if (k >= 0) return std::string(static_cast<std::size_t>(k), ' ') + t;
  const std::int16_t excess = Negate16(k, "-k");
  if (excess <= decimals) return t.substr(0, static_cast<std::size_t>(width));
  // Too long by decimals + 1 or more (decimals + 1 cannot overflow here: decimals + 3 did not).
  return FormatExponent(value, width, Subtract16(width, 6, "width - 6"));
}

std::string FormatExponent(double value, std::int16_t width, std::int16_t decimals) {
  if (!std::isfinite(value)) return AlignRight(NonFiniteNumberText(value), width);

  const std::int16_t widthLimit = Subtract16(width, 6, "width - 6");
  if (decimals > widthLimit) decimals = widthLimit;

  std::string t;
  if (std::fabs(value) <= 1e-16) {
    t = ".";
    t.append(static_cast<std::size_t>(decimals > 0 ? decimals : 0), '0');
    t += "D+00";
  } else {
    // Decimal exponent from the logarithm quotient as it falls: for 1000 the quotient is
    // 2.9999999999999996, so e = 3 and the mantissa is 1, which the text then shows as it is.
    const double exponent = std::floor(std::log(std::fabs(value)) / std::log(10.0)) + 1.0;
    if (!(exponent >= std::numeric_limits<std::int16_t>::min() &&
          exponent <= std::numeric_limits<std::int16_t>::max())) {
      ThrowOverflow("the decimal exponent");
    }
    const auto e = static_cast<std::int16_t>(exponent);

    // Near the top of the double range e reaches 309 and 10^309 is beyond it; dividing by 10
    // first then gives the mantissa that value / 10^309 stands for.
    const double power = PowerOfTen(e);
    const double m = std::isfinite(power)
                         ? value / power
                         : (value / 10.0) / PowerOfTen(static_cast<std::int16_t>(e - 1));

    // The inner width decimals + 2 is below decimals + 3: no leading zero, and the mantissa
    // text never falls back to the exponent form again.
    const std::string body = FormatFixed(m, Add16(decimals, 2, "decimals + 2"), decimals);
    if (e < 0) {
      t = body + "D-" + PadIntegerLeft(Negate16(e, "-e"), 2, "0");
    } else {
      t = body + "D+" + PadIntegerLeft(e, 2, "0");
    }
  }
  return AlignRight(t, width);
}

std::string PadIntegerLeft(std::int16_t number, std::int16_t width, const std::string& fill) {
  const std::string digits = WithoutLeadingBlank(PlainNumberText(number));
  const std::int16_t count = Subtract16(width, Length16(digits), "width - length");
  std::string text;
  for (std::int16_t i = 0; i < count; ++i) text += fill;
  return text + digits;
}

}  // namespace kelvara
