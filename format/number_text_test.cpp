#include "format/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kelvara {
namespace {

// Expected texts are written as the number of leading blanks and the rest of the text, the way
// the format tables of the results file list them; Expected() joins the two.
std::string Expected(int blanks, const std::string& rest) {
  return std::string(static_cast<std::size_t>(blanks), ' ') + rest;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// ---- PlainNumberText
// -----------------------------------------------------------------------------

struct PlainCase {
  double value;
  const char* text;
  const char* what;
};

TEST(PlainNumberText, GivesFifteenSignificantDigitsInFixedPoint) {
  // The first eleven rows are the format table of the plain number text; the rest were worked
  // out by hand from the same rule (15 significant digits, fixed point, blank or "-").
  const PlainCase cases[] = {
      {0.5, " .5", "no digit before the point below 1"},
      {-0.5, "-.5", "minus sign instead of the blank"},
      {3, " 3", "whole number: no point"},
      {53123.45678, " 53123.45678", "a time of minimum"},
      {1.0 / 3.0, " .333333333333333", "fifteen digits 3"},
      {0.1 + 0.2, " .3", "0.30000000000000004 rounds to .3 at 15 digits"},
      {0.00012, " .00012", "leading zeros after the point"},
      {1.5e-7, " .00000015", "small: still no exponent"},
      {1e15, " 1000000000000000", "the digit 1 and fifteen zeros"},
      {1.2345678901234568e17, " 123456789012346000", "rounded at 15 digits, zeros fill up"},
      {-0.0, " 0", "negative zero reads as zero"},
      {0.0, " 0", "zero"},
      {-123.456, "-123.456", "negative with digits before the point"},
      {0.9999999999999999, " 1", "rounding at 15 digits carries into a new digit"},
      {123456789012345.6, " 123456789012346", "15 digits before the point: no decimals left"},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(PlainNumberText(c.value), c.text) << c.what << ", value " << c.value;
  }
}

TEST(PlainNumberText, WritesTheExtremesOfTheDoubleRangeWithoutExponent) {
  // Largest double: 309 digits, the first fifteen significant.
  EXPECT_EQ(PlainNumberText(1.7976931348623157e308), " 179769313486232" + std::string(294, '0'));
  // Smallest subnormal 4.9406564584124654e-324: 323 zeros after the point, then 15 digits.
  EXPECT_EQ(PlainNumberText(4.9406564584124654e-324),
            " ." + std::string(323, '0') + "494065645841247");
}

TEST(PlainNumberText, NamesValuesThatAreNotFiniteNumbers) {
  EXPECT_EQ(PlainNumberText(NaN), " NaN");
  EXPECT_EQ(PlainNumberText(Inf), " Inf");
  EXPECT_EQ(PlainNumberText(-Inf), "-Inf");
}

// ---- FormatFixed
// ---------------------------------------------------------------------------------

struct FieldCase {
  double value;
  std::int16_t width;
  std::int16_t decimals;
  int blanks;
  const char* rest;
  const char* what;
};

TEST(FormatFixed, LaysOutTimesAndErrorsOfTheResultsFile) {
  // Every row of the format tables for times (width 16) and errors (width 10), both with
  // 6 decimals, and the two lines that follow them.
  const FieldCase cases[] = {
      // Times of minimum: width 16, 6 decimals.
      {53123.45678, 16, 6, 4, "53123.456780", "zeros appended up to 6 decimals"},
      {53123.4, 16, 6, 4, "53123.400000", "one decimal, five zeros appended"},
      {53123.5, 16, 6, 4, "53123.500000", ""},
      {53123.4567891, 16, 6, 4, "53123.456789", "rounded to 6 decimals"},
      {53123.45678951, 16, 6, 5, "53123.45679", "rounded up; trailing zero not restored"},
      {2453123.45678, 16, 6, 2, "2453123.456780", ""},
      {-53123.45678, 16, 6, 3, "-53123.456780", ""},
      {123456789.1234567, 16, 6, 1, "123456789.12345", "rounding keeps its blank; cut by one"},
      {1234567890123, 16, 6, 0, "1234567890123.00", "cut by four characters"},
      {2e15, 16, 6, 1, ".2000000000D+16", "too long by 7: exponent form, 10 decimals"},
      {0.000123456, 16, 6, 8, "0.000123", "rounded, leading zero added"},
      // Errors: width 10, 6 decimals.
      {0.00012, 10, 6, 3, "0.00012", "leading zero added, appended zero lost"},
      {0.000123456, 10, 6, 2, "0.000123", "rounded, leading zero added"},
      {0.0123456, 10, 6, 2, "0.012346", ""},
      {0.0005, 10, 6, 4, "0.0005", ""},
      {0.00005, 10, 6, 3, "0.00005", ""},
      {0.0000123, 10, 6, 2, "0.000012", ""},
      {0.5, 10, 6, 7, "0.5", ""},
      {0.9999996, 10, 6, 9, "1", "rounds to a whole number: no point, no decimals"},
      {7, 10, 6, 2, "7.000000", "point and six zeros appended"},
      {1.5, 10, 6, 2, "1.500000", ""},
      {123.456789, 10, 6, 1, "123.45678", "rounding keeps its blank; cut by one"},
      {12345.678, 10, 6, 0, "12345.6780", "cut by two"},
      {123456789.5, 10, 6, 0, "123456789.", "cut by six (= decimals): ends in the point"},
      {1234567890.5, 10, 6, 1, ".1235D+10", "too long by 7: exponent form, 4 decimals"},
      {-0.5, 10, 6, 6, "-0.5", "the leading zero follows the minus sign"},
      {-0.00012, 10, 6, 2, "-0.00012", ""},
      // Below decimals + 3 there is no room for a leading zero.
      {0, 8, 6, 0, "0.000000", "zero in width 8: no blank"},
  };
  for (const FieldCase& c : cases) {
    const std::string text = FormatFixed(c.value, c.width, c.decimals);
    EXPECT_EQ(text, Expected(c.blanks, c.rest))
        << c.what << ", value " << c.value << ", width " << c.width;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.width)) << "value " << c.value;
  }
}

TEST(FormatFixed, RoundsAHalfUpwardsAlsoForNegativeValues) {
  // floor(p * value + 0.5): 2.5 and -2.5 are exact, so these are true halves.
  EXPECT_EQ(FormatFixed(2.5, 10, 0), Expected(9, "3"));
  EXPECT_EQ(FormatFixed(-2.5, 10, 0), Expected(8, "-2"));
  EXPECT_EQ(FormatFixed(3.5, 10, 0), Expected(9, "4"));  // not to even
}

TEST(FormatFixed, WritesAFullZeroFieldForValuesThatRoundToZero) {
  // A field that reads back as zero: "0." and all its decimals, right-aligned, never "-0".
  const FieldCase cases[] = {
      {0, 16, 6, 8, "0.000000", "zero as a time"},
      {0, 10, 6, 2, "0.000000", "zero as an error (a cell no run filled)"},
      {-0.0, 10, 6, 2, "0.000000", "negative zero"},
      {0.0000001, 10, 6, 2, "0.000000", "error below half a unit of the last decimal"},
      {0.0000004, 16, 6, 8, "0.000000", ""},
      {-0.0000001, 10, 6, 2, "0.000000", "rounds to zero: no minus sign"},
      {2.2250738585072014e-308, 16, 6, 8, "0.000000", "smallest normal double"},
      {-0.4, 10, 0, 8, "0.", "no decimals: \"0.\" followed by no zeros"},
      {-0.0000006, 10, 6, 1, "-0.000001", "rounds away from zero: keeps its sign"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), Expected(c.blanks, c.rest))
        << c.what << ", value " << c.value << ", width " << c.width;
  }
}

TEST(FormatFixed, WritesNamesForValuesThatAreNotFiniteNumbers) {
  EXPECT_EQ(FormatFixed(NaN, 16, 6), Expected(13, "NaN"));
  EXPECT_EQ(FormatFixed(Inf, 10, 6), Expected(7, "Inf"));
  EXPECT_EQ(FormatFixed(-Inf, 10, 6), Expected(6, "-Inf"));
  EXPECT_EQ(FormatFixed(-Inf, 3, 0), "-Inf");  // longer than the field: kept whole
}

TEST(FormatFixed, WritesTheLargestDoubleWithAThreeDigitExponent) {
  // e = 309 and 10^309 is beyond the double range; the mantissa is still 0.1797693135, and the
  // three-digit exponent makes the field one character longer than its width.
  EXPECT_EQ(FormatFixed(1.7976931348623157e308, 16, 6), Expected(1, ".1797693135D+309"));
  EXPECT_EQ(FormatFixed(-1.7976931348623157e308, 10, 6), "-.1798D+309");
}

TEST(FormatFixed, OverflowsWhereItsSixteenBitSumsLeaveTheRange) {
  // decimals + 3 = 32767 still fits: ".5" with 32763 zeros appended, cut to the width.
  EXPECT_EQ(FormatFixed(0.5, 16, 32764), ".500000000000000");
  // decimals + 3 = 32768 does not.
  EXPECT_THROW(FormatFixed(0.5, 16, 32765), std::overflow_error);
  EXPECT_THROW(FormatFixed(0.5, 16, std::numeric_limits<std::int16_t>::max()), std::overflow_error);
  // width - length = -32768 - 2 for the text " 5".
  EXPECT_THROW(FormatFixed(5, std::numeric_limits<std::int16_t>::min(), 0), std::overflow_error);
}

TEST(FormatFixed, OverflowsWhenTheRoundingPowerLeavesTheDoubleRange) {
  // 1.23456789012345e-300 has 314 digits after the point, so it is rounded at `decimals` places.
  // 10^308 is a double: the rounding goes through (and the long text is cut to the width).
  EXPECT_EQ(FormatFixed(1.23456789012345e-300, 16, 308), " ." + std::string(14, '0'));
  // 10^310 is not.
  EXPECT_THROW(FormatFixed(1.23456789012345e-300, 16, 310), std::overflow_error);
}

// ---- FormatExponent
// ------------------------------------------------------------------------------

TEST(FormatExponent, WritesMantissaAndDExponent) {
  // Every row of the format table of the exponent form.
  const FieldCase cases[] = {
      {53123.45678, 16, 10, 1, ".5312345678D+05", ""},
      {-53123.45678, 16, 10, 0, "-.5312345678D+05", ""},
      {53123.45678, 16, 6, 5, ".531235D+05", "fewer decimals than width - 6: blanks in front"},
      {0.00012, 10, 4, 1, ".1200D-03", "negative exponent"},
      {0.00012, 10, 6, 1, ".1200D-03", "decimals lowered to width - 6 = 4"},
      {5, 10, 4, 1, ".5000D+01", ""},
      {0.5, 10, 4, 1, ".5000D+00", "exponent 0 is written D+00"},
      {100, 10, 4, 1, ".1000D+03", ""},
      {1000, 10, 4, 0, "1.0000D+03", "logarithm quotient just below 3"},
      {9.9996, 10, 4, 5, "1D+01", "mantissa rounds up to 1, not renormalised"},
      {1.0004, 10, 4, 4, ".1D+01", "mantissa rounds to 0.1, zeros not restored"},
      {-2.5e-7, 12, 6, 0, "-.250000D-06", ""},
      {1.5e-16, 10, 4, 1, ".1500D-15", "just above the zero threshold"},
      {1e-16, 10, 4, 1, ".0000D+00", "at the threshold: written as zero"},
      {0, 10, 4, 1, ".0000D+00", ""},
      {1.5e120, 12, 6, 1, ".150000D+121", "13 characters: three-digit exponent, not cut"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(FormatExponent(c.value, c.width, c.decimals), Expected(c.blanks, c.rest))
        << c.what << ", value " << c.value << ", width " << c.width << ", decimals " << c.decimals;
  }
}

TEST(FormatExponent, WritesNamesForValuesThatAreNotFiniteNumbers) {
  EXPECT_EQ(FormatExponent(NaN, 10, 4), Expected(7, "NaN"));
  EXPECT_EQ(FormatExponent(Inf, 16, 10), Expected(13, "Inf"));
  EXPECT_EQ(FormatExponent(-Inf, 12, 6), Expected(8, "-Inf"));
}

TEST(FormatExponent, OverflowsWhenWidthMinusSixLeavesTheRange) {
  // -32762 - 6 = -32768 still fits; -32763 - 6 does not.
  EXPECT_THROW(FormatExponent(5, -32763, 4), std::overflow_error);
  EXPECT_THROW(FormatExponent(0, std::numeric_limits<std::int16_t>::min(), 4), std::overflow_error);
}

// ---- PadIntegerLeft
// ------------------------------------------------------------------------------

struct PadCase {
  std::int16_t number;
  std::int16_t width;
  const char* fill;
  const char* text;
};

TEST(PadIntegerLeft, PutsTheFillInFrontUpToTheWidth) {
  const PadCase cases[] = {
      {5, 2, "0", "05"},      // the exponent digits of the exponent form
      {0, 2, "0", "00"},      //
      {121, 2, "0", "121"},   // longer than the width: kept whole
      {42, 5, " ", "   42"},  // hand-worked: three fills
      {7, 0, "0", "7"},       // count below zero: no fill
  };
  for (const PadCase& c : cases) {
    EXPECT_EQ(PadIntegerLeft(c.number, c.width, c.fill), c.text)
        << "number " << c.number << ", width " << c.width;
  }
}

TEST(PadIntegerLeft, OverflowsWhenWidthMinusLengthLeavesTheRange) {
  // -32768 - length("5") = -32769.
  EXPECT_THROW(PadIntegerLeft(5, std::numeric_limits<std::int16_t>::min(), "0"),
               std::overflow_error);
}

}  // namespace
}  // namespace kelvara
