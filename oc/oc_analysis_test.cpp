#include "oc/oc_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kelvara {
namespace {

// The O - C of these cases are built into their times: T = epoch + P E + (O - C), worked by hand
// (the ephemeris of the first group is that of the comment-line example, 2451571.1676 +
// 0.4967951 E).
struct CycleCase {
  const char* what;
  double epoch, period;  // epoch a full Julian date
  double time;           // as a minima list may write it: full or reduced
  MinimumType type;
  double cycle;  // expected, exactly
  double oc;     // expected, days
};

constexpr CycleCase kCycleCases[] = {
    // 51571.1676 + 1000 x 0.4967951 = 52067.9627; + 0.0012.
    {"primary at cycle 1000", 2451571.1676, 0.4967951, 52067.9639, MinimumType::Primary, 1000.0,
     0.0012},
    // The same written as a full Julian date gives the same.
    {"full Julian date", 2451571.1676, 0.4967951, 2452067.9639, MinimumType::Primary, 1000.0,
     0.0012},
    // 52067.9627 + 0.24839755 = 52068.21109755; - 0.0005.
    {"secondary at cycle 1000.5", 2451571.1676, 0.4967951, 52068.21059755, MinimumType::Secondary,
     1000.5, -0.0005},
    // 51571.1676 - 250 x 0.4967951 = 51446.968825; - 0.0020.
    {"primary before the epoch", 2451571.1676, 0.4967951, 51446.966825, MinimumType::Primary,
     -250.0, -0.0020},
    // 51571.1676 - 250.5 x 0.4967951 = 51446.72042745; + 0.0003.
    {"secondary before the epoch", 2451571.1676, 0.4967951, 51446.72072745, MinimumType::Secondary,
     -250.5, 0.0003},
    // A primary time near phase 0.5 is still given a whole cycle: 51571.1676 + 0.2 = 0.4026
    // of a cycle, the nearest whole cycle is 0.
    {"primary far from its minimum", 2451571.1676, 0.4967951, 51571.3676, MinimumType::Primary, 0.0,
     0.2},
    // A secondary time 0.1 d after the epoch, 0.2013 cycles: the nearest half cycle is 0.5
    // (0.2987 away; -0.5 is 0.7013 away), with O - C = 0.1 - P / 2.
    {"secondary just after the epoch", 2451571.1676, 0.4967951, 51571.2676, MinimumType::Secondary,
     0.5, 0.1 - 0.24839755},
    // A century of a 0.1-day period: 36525 days are 365250 cycles, beyond any 16-bit count.
    {"a century of 0.1 d", 2451545.0, 0.1, 88070.0004, MinimumType::Primary, 365250.0, 0.0004},
    {"a century, secondary", 2451545.0, 0.1, 88070.0504, MinimumType::Secondary, 365250.5, 0.0004},
    // 0.049 d after cycle 365250 is still that cycle, 0.051 d after is 0.049 before the next.
    {"a century, just under half a cycle", 2451545.0, 0.1, 88070.049, MinimumType::Primary,
     365250.0, 0.049},
    {"a century, just over half a cycle", 2451545.0, 0.1, 88070.051, MinimumType::Primary, 365251.0,
     -0.049},
    {"a century before the epoch", 2451545.0, 0.1, 15019.9996, MinimumType::Primary, -365250.0,
     -0.0004},
    // Exactly midway between two whole cycles (P = 0.5 and 0.25 are exact): to the even one.
    {"midway, rounds to even 0", 2451545.0, 0.5, 51545.25, MinimumType::Primary, 0.0, 0.25},
    {"midway, rounds to even 2", 2451545.0, 0.5, 51545.75, MinimumType::Primary, 2.0, -0.25},
};

TEST(CycleAndOcOf, GivesTheNearestCycleOfTheMinimumsTypeAndItsOc) {
  for (const CycleCase& c : kCycleCases) {
    SCOPED_TRACE(c.what);
    const Ephemeris ephemeris{c.epoch, c.period};
    const std::optional<CycleAndOc> result =
        CycleAndOcOf(ephemeris, ReducedJulianDate(c.time), c.type);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->cycle, c.cycle);
    // The inputs' own decimal rounding is some 1e-11 d.
    EXPECT_NEAR(result->oc, c.oc, 1e-9);
  }
}

TEST(CycleAndOcOf, HasNoCycleForABadEphemerisOrTime) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(CycleAndOcOf({2451545.0, 0.0}, 51545.0, MinimumType::Primary));
  EXPECT_FALSE(CycleAndOcOf({2451545.0, -0.3}, 51545.0, MinimumType::Primary));
  EXPECT_FALSE(CycleAndOcOf({NaN, 0.3}, 51545.0, MinimumType::Primary));
  EXPECT_FALSE(CycleAndOcOf({2451545.0, 0.3}, NaN, MinimumType::Primary));
  EXPECT_FALSE(CycleAndOcOf({2451545.0, 0.3}, Inf, MinimumType::Secondary));
  // More than 2^52 cycles away: half cycles are no longer exact.
  EXPECT_FALSE(CycleAndOcOf({2451545.0, 1e-12}, 61545.0, MinimumType::Primary));
}

TEST(ReducedJulianDate, TakesBothWaysOfWritingATime) {
  EXPECT_NEAR(ReducedJulianDate(2461295.412643), 61295.412643, 1e-9);
  EXPECT_EQ(ReducedJulianDate(61295.412643), 61295.412643);
  // Taking 2400000 off is exact: adding it back gives the full date again.
  EXPECT_EQ(ReducedJulianDate(2461295.412643) + 2400000.0, 2461295.412643);
  EXPECT_EQ(FullJulianDate(61295.5), 2461295.5);
  EXPECT_EQ(FullJulianDate(2461295.5), 2461295.5);
}

struct TextCase {
  double reduced;
  int decimals;  // -1: shortest
  const char* text;
};

TEST(FullJulianDateText, PutsTheLeadingDigitsBackWithoutRounding) {
  const TextCase cases[] = {
      {61295.41264329, 8, "2461295.41264329"},
      {61295.41264329, -1, "2461295.41264329"},
      // A time read as a full date is written back as that date.
      {2456933.07086 - 2400000.0, -1, "2456933.07086"},
      {61295.412643, 5, "2461295.41264"},
      {1234.5, 1, "2401234.5"},
      {0.25, -1, "2400000.25"},
      {7.0, 5, "2400007.00000"},
      // Outside 0..99999.99..., the sum is written.
      {-0.25, 2, "2399999.75"},
      {99999.999999, 5, "2500000.00000"},
      {std::numeric_limits<double>::quiet_NaN(), 5, "NaN"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.decimals < 0 ? FullJulianDateShortestText(c.reduced)
                             : FullJulianDateText(c.reduced, c.decimals),
              c.text);
  }
}

TEST(MinimumTypeName, ReadsBackItsNames) {
  EXPECT_EQ(MinimumTypeName(MinimumType::Primary), "I");
  EXPECT_EQ(MinimumTypeName(MinimumType::Secondary), "II");
  EXPECT_EQ(MinimumTypeFromName("I"), MinimumType::Primary);
  EXPECT_EQ(MinimumTypeFromName("II"), MinimumType::Secondary);
  EXPECT_FALSE(MinimumTypeFromName("III"));
  EXPECT_FALSE(MinimumTypeFromName("p"));
  EXPECT_FALSE(MinimumTypeFromName(""));
}

}  // namespace
}  // namespace kelvara
