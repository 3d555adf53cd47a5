#include "format/number_from_text.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

struct NumberCase {
  const char* text;
  double value;
  std::size_t consumed;
};

// Expected values follow the reading rule: the number the text begins with, or 0.
constexpr NumberCase kNumberCases[] = {
    {"0.9", 0.9, 3},
    {"  0.4", 0.4, 5},
    {"-0.25", -0.25, 5},
    {"+3", 3.0, 2},
    {".5", 0.5, 2},
    {"5.", 5.0, 2},
    {"1.5e3", 1500.0, 5},
    {"1.5E-2x", 0.015, 6},
    {"2e", 2.0, 1},        // "e" without digits does not continue the number
    {"2e+", 2.0, 1},
    {"0.1abc", 0.1, 3},
    {"0,5", 0.0, 1},       // a comma is never a decimal point
    {"abc", 0.0, 0},
    {"", 0.0, 0},
    {"   ", 0.0, 0},
    {"-", 0.0, 0},
    {".", 0.0, 0},
    {"53123.45678", 53123.45678, 11},
    {"1e400", INFINITY, 5},
    {"-1e400", -INFINITY, 6},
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

}  // namespace
}  // namespace kelvara
