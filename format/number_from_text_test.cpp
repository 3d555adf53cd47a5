#include "format/number_from_text.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <optional>

namespace kelvara {
namespace {

struct NumberCase {
  const char* text;
  double value;
  std::size_t consumed;
};

// Expected values follow the reading rule: the number the text begins with, or 0.
constexpr NumberCase kNumberCases[] = {
    {"0.9", 0.9, 3},        {"  0.4", 0.4, 5},
    {"-0.25", -0.25, 5},    {"+3", 3.0, 2},
    {".5", 0.5, 2},         {"5.", 5.0, 2},
    {"1.5e3", 1500.0, 5},   {"1.5E-2x", 0.015, 6},
    {"2e", 2.0, 1},  // "e" without digits does not continue the number
    {"2e+", 2.0, 1},        {"0.1abc", 0.1, 3},
    {"0,5", 0.0, 1},  // a comma is never a decimal point
    {"abc", 0.0, 0},        {"", 0.0, 0},
    {"   ", 0.0, 0},        {"-", 0.0, 0},
    {".", 0.0, 0},          {"53123.45678", 53123.45678, 11},
    {"1e400", INFINITY, 5}, {"-1e400", -INFINITY, 6},
    {"1e-400", 0.0, 6},
};

TEST(NumberFromTextTest, ReadsTheNumberTheTextBeginsWith) {
  for (const NumberCase& c : kNumberCases) {
    std::size_t consumed = 99;
    EXPECT_EQ(NumberFromText(c.text, consumed), c.value) << "text \"" << c.text << '"';
    EXPECT_EQ(consumed, c.consumed) << "text \"" << c.text << '"';
  }
}

TEST(NumberFromTextTest, IgnoresTheUserLocale) {
  // A locale with a decimal comma must not change what "0.9" reads as.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no German locale installed";
  }
  EXPECT_EQ(NumberFromText("0.9"), 0.9);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// A whole text or nothing: what an option's value or a list's field must be.
TEST(WholeNumber, TakesOnlyATextThatIsAllOneFiniteNumber) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"2451571.1676", 2451571.1676},
      {"  0.4967951", 0.4967951},  // blanks before it, as NumberFromText skips them
      {"-3", -3.0},
      {"0.4967951 ", std::nullopt},  // anything after the number
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"1e400", std::nullopt},  // beyond a double: not finite
  };
  for (const Case& c : cases) EXPECT_EQ(WholeNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(FieldNumber, ReadsDecimalNumbersOnly) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  const Case cases[] = {
      {"58739.90842904", true, 58739.90842904},
      {"+0.0056", true, 0.0056},
      {"-1.5e-3", true, -1.5e-3},
      {"2461261", true, 2461261.0},
      {".5", true, 0.5},
      {"1,5", false, 0},  // decimal point only
      {"", false, 0},
      {"12abc", false, 0},
      {"++1", false, 0},
      {"1e999", false, 0},  // beyond a double
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> value = FieldNumber(c.text);
    EXPECT_EQ(value.has_value(), c.number) << c.text;
    if (c.number && value) {
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
  // Missing values as exports write them: read, and left out by the readers as not finite.
  EXPECT_TRUE(std::isnan(*FieldNumber("nan")));
  EXPECT_TRUE(std::isnan(*FieldNumber("NaN")));
  EXPECT_TRUE(std::isinf(*FieldNumber("-inf")));
}

}  // namespace
}  // namespace kelvara
