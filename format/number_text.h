// The number texts of the results file: fixed-point fields of a set width with up to a set
// number of decimals, and the "D"-exponent form (a mantissa below 1, then "D+" or "D-" and the
// exponent) for a number far too long for its field.
//
// All four operations are pure functions. Widths, decimal counts and exponents are 16-bit
// integers; a 16-bit sum or difference that leaves that range, and a rounding product beyond the
// double range, throw std::overflow_error to the caller (the results writer never reaches them).
#pragma once

#include <cstdint>
#include <string>

namespace kelvara {

// The plain decimal text of a number: rounded to 15 significant digits, fixed-point, never an
// exponent, trailing zeros (and a bare point) removed, no digit before the point below 1, a
// leading blank for a positive number or zero and "-" for a negative one. 0.5 gives " .5".
std::string PlainNumberText(double value);

// `value` right-aligned in `width` characters with up to `decimals` decimals; falls back to
// FormatExponent when the text is far too long for the field.
std::string FormatFixed(double value, std::int16_t width, std::int16_t decimals);

// Mantissa with `decimals` decimals, then "D+"/"D-" and at least two exponent digits,
// right-aligned in `width` characters (never cut).
std::string FormatExponent(double value, std::int16_t width, std::int16_t decimals);

// The digits of `number` with `fill` put in front until the text is `width` characters long.
std::string PadIntegerLeft(std::int16_t number, std::int16_t width, const std::string& fill);

}  // namespace kelvara
