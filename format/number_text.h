// The number texts of the results file: fixed-point fields of a set width with up to a set
// number of decimals, and the "D"-exponent form (a mantissa below 1, then "D+" or "D-" and the
// exponent) for a number far too long for its field.
//
// All four operations are pure functions. Widths, decimal counts, exponents and character counts
// are 16-bit integers and the arithmetic on them is 16-bit arithmetic: each of the sums and
// differences decimals + 1, decimals + 2, decimals + 3, width - 6 and width - length (and the
// count of a text longer than 32767 characters, a negated count, and the decimal exponent of
// FormatExponent held as a 16-bit integer) throws std::overflow_error when it leaves the range
// -32768..32767. The rounding of FormatFixed throws std::overflow_error when 10^decimals or the
// product 10^decimals * value leaves the double range. The results writer (width 16 or 10,
// 6 decimals, any double) never reaches any of these.
//
// A value that is not a finite number is written "NaN", "Inf" or "-Inf" (right-aligned in the
// field by FormatFixed and FormatExponent), never as a made-up number.
//
// The operations expect width >= 6 and decimals >= 0; other values give a defined text (or one
// of the overflow errors above) but no promised layout.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara {

// The plain decimal text of a number: the magnitude rounded to the nearest decimal number of 15
// significant digits, written in fixed point without an exponent however large or small,
// trailing zeros after the point (and then a bare point) removed, no digit before the point
// below 1, a leading blank for a positive number or zero and "-" for a negative one.
// 0.5 gives " .5", -0.5 gives "-.5", -0 gives " 0", 1e15 gives " 1000000000000000".
// Not-a-number gives " NaN", the infinities " Inf" and "-Inf".
std::string PlainNumberText(double value);

// `value` right-aligned in `width` characters with up to `decimals` decimals:
// - a number whose plain text has fewer decimals gets zeros appended up to `decimals`;
// - one with at least `decimals` decimals is rounded to `decimals` places (a half upwards) and
//   keeps the leading blank of its plain text, the zeros removed there are not put back;
// - below 1 in magnitude it gets a "0" before the point when width >= decimals + 3;
// - a number that rounds to zero gives "0." followed by `decimals` zeros when
//   width >= decimals + 3 (so 0 in width 16 with 6 decimals is 8 blanks then 0.000000);
// - a text too long by at most `decimals` characters is cut at the right end without rounding;
//   one longer still is FormatExponent(value, width, width - 6).
// The result is exactly `width` characters except for a three-digit exponent (one longer).
std::string FormatFixed(double value, std::int16_t width, std::int16_t decimals);

// Mantissa with `decimals` decimals (lowered to width - 6 when larger), then "D+"/"D-" and at
// least two exponent digits, right-aligned in `width` characters (never cut). A magnitude at or
// below 1e-16 is written as zero: "." followed by `decimals` zeros and "D+00".
std::string FormatExponent(double value, std::int16_t width, std::int16_t decimals);

// The digits of `number` (with "-" for a negative one) with `fill` put in front until the text
// is `width` characters long; a longer text is kept whole. With width 2 and fill "0": 5 gives
// "05", 121 gives "121".
std::string PadIntegerLeft(std::int16_t number, std::int16_t width, const std::string& fill);

}  // namespace kelvara
