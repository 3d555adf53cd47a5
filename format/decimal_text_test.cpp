/*
 * Pins the exact texts of both formatters, from one table of ordinary, rounded and non-finite
 * values and from two extremes of fixed point: the largest double and a tie at zero decimals.
 */
#include "format/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(NumberTexts, ShortestRoundTripAndFixedDecimalsWhateverTheValue) {
  struct Case {
    double value;
    std::string shortest, fixed8;
  };
  // 0.1 + 0.2 needs 17 significant digits to read back as the same double, yet at eight decimals
  // it rounds to 0.30000000.
  const Case cases[] = {
      {0.00012, "0.00012", "0.00012000"},
      {1.5e-05, "1.5e-05", "0.00001500"},
      {0.0, "0", "0.00000000"},
      {61295.412712345678, "61295.41271234568", "61295.41271235"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000"},
      {-2.5, "-2.5", "-2.50000000"},
      {NaN, "NaN", "NaN"},
      {Inf, "Inf", "Inf"},
      {-Inf, "-Inf", "-Inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortestNumberText(c.value), c.shortest);
    EXPECT_EQ(FixedNumberText(c.value, 8), c.fixed8);
  }
}

// Any number of decimals fits, up to the longest double in fixed point.
TEST(NumberTexts, FixedPointOfTheLargestDoubleWithManyDecimals) {
  // The 350 characters expected nearly fill the 352 that FixedNumberText sets aside for 40
  // decimals.
  const std::string text = FixedNumberText(std::numeric_limits<double>::max(), 40);
  EXPECT_EQ(text.size(), 309u + 1u + 40u);
  EXPECT_EQ(text.substr(0, 6), "179769");
  EXPECT_EQ(FixedNumberText(-0.5, 0), "-0");  // rounded to nearest even, as printf does
}

}  // namespace
}  // namespace kelvara
