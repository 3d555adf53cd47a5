#include "timescales/time_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara {
namespace {

constexpr double SecondsPerDay = 86400.0;

// One line of timescales/testdata/time_reference.csv (made with astropy by
// scripts/make-time-reference).
struct Reference {
  TwoPartDate jdUtc;
  SkyDirection direction;
  double hjdMinusJdSeconds = 0.0;
  double bjdMinusJdSeconds = 0.0;
};

std::vector<Reference> ReadReferences() {
  std::ifstream in(KELVARA_TESTDATA_DIR "/time_reference.csv");
  std::vector<Reference> references;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 'j') continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    fields.imbue(std::locale::classic());
    Reference r;
    fields >> r.jdUtc.whole >> r.jdUtc.part >> r.direction.raDegrees >> r.direction.decDegrees >>
        r.hjdMinusJdSeconds >> r.bjdMinusJdSeconds;
    if (fields) references.push_back(r);
  }
  return references;
}

double SecondsBetween(TwoPartDate later, TwoPartDate earlier) {
  return ((later.whole - earlier.whole) + (later.part - earlier.part)) * SecondsPerDay;
}

TwoPartDate PlusSeconds(TwoPartDate t, double seconds) {
  return {t.whole, t.part + seconds / SecondsPerDay};
}

// The table covers 1990..2035 and the whole sky; every conversion and its inverse must agree
// with astropy within 1 ms (they agree within a few microseconds: the interpolation between
// whole days and the double's resolution of a day count).
TEST(TimeConverter, AgreesWithAstropyBothWays) {
  const std::vector<Reference> references = ReadReferences();
  ASSERT_GE(references.size(), 50u);
  double worst = 0.0;
  for (const Reference& r : references) {
    TimeConverter converter(r.direction);
    TimeConversionError error = TimeConversionError::None;
    const TwoPartDate hjd =
        converter.Convert(r.jdUtc, TimeStandard::JdUtc, TimeStandard::HjdUtc, error);
    ASSERT_EQ(error, TimeConversionError::None);
    const TwoPartDate bjd =
        converter.Convert(r.jdUtc, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);
    ASSERT_EQ(error, TimeConversionError::None);
    const TwoPartDate referenceHjd = PlusSeconds(r.jdUtc, r.hjdMinusJdSeconds);
    const TwoPartDate referenceBjd = PlusSeconds(r.jdUtc, r.bjdMinusJdSeconds);
    const TwoPartDate fromHjd =
        converter.Convert(referenceHjd, TimeStandard::HjdUtc, TimeStandard::JdUtc, error);
    ASSERT_EQ(error, TimeConversionError::None);
    const TwoPartDate fromBjd =
        converter.Convert(referenceBjd, TimeStandard::BjdTdb, TimeStandard::JdUtc, error);
    ASSERT_EQ(error, TimeConversionError::None);
    const TwoPartDate hjdFromBjd =
        converter.Convert(referenceBjd, TimeStandard::BjdTdb, TimeStandard::HjdUtc, error);
    ASSERT_EQ(error, TimeConversionError::None);
    const double differences[] = {
        SecondsBetween(hjd, referenceHjd), SecondsBetween(bjd, referenceBjd),
        SecondsBetween(fromHjd, r.jdUtc), SecondsBetween(fromBjd, r.jdUtc),
        SecondsBetween(hjdFromBjd, referenceHjd)};
    for (double d : differences) {
      EXPECT_LT(std::fabs(d), 1e-3) << "at JD " << r.jdUtc.whole << " + " << r.jdUtc.part;
      worst = std::max(worst, std::fabs(d));
    }
  }
  std::printf("largest difference from astropy over %zu dates: %.2f microseconds\n",
              references.size(), worst * 1e6);
}

// The UTC found on the way is the UTC a conversion to jd-utc gives.
TEST(TimeConverter, GivesTheUtcOnTheWay) {
  TimeConverter converter(SkyDirection{120.0, -30.0});
  TimeConversionError error = TimeConversionError::None;
  const TwoPartDate time{2400000.0, 59640.25};
  for (TimeStandard from : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    const TwoPartDate utc = converter.Convert(time, from, TimeStandard::JdUtc, error);
    for (TimeStandard to : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
      TwoPartDate onTheWay;
      const TwoPartDate converted = converter.Convert(time, from, to, error, &onTheWay);
      EXPECT_EQ(error, TimeConversionError::None);
      EXPECT_EQ(onTheWay.whole, utc.whole);
      EXPECT_EQ(onTheWay.part, utc.part);
      const TwoPartDate alone = converter.Convert(time, from, to, error);
      EXPECT_EQ(converted.part, alone.part);
    }
  }
}

TEST(TimeConverter, SameStandardIsExactlyTheSameTime) {
  TimeConverter converter;  // no direction needed
  TimeConversionError error = TimeConversionError::None;
  for (TimeStandard s : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    const TwoPartDate t = converter.Convert({2400000.0, 58739.90842904}, s, s, error);
    EXPECT_EQ(error, TimeConversionError::None);
    EXPECT_EQ(t.whole, 2400000.0);
    EXPECT_EQ(t.part, 58739.90842904);
  }
}

// The caller's whole part is kept, so that a reduced date (JD - 2400000) stays exact.
TEST(TimeConverter, KeepsTheWholePartOfItsInput) {
  TimeConverter converter(SkyDirection{280.0, 45.0});
  TimeConversionError error = TimeConversionError::None;
  const TwoPartDate t =
      converter.Convert({2400000.0, 61261.5}, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);
  EXPECT_EQ(t.whole, 2400000.0);
  EXPECT_NEAR(t.part, 61261.5, 0.006);
}

TEST(TimeConverter, RefusesWhatItCannotConvert) {
  struct Case {
    const char* what;
    bool withDirection;
    TwoPartDate time;
    TimeStandard from, to;
    TimeConversionError expected;
  };
  const Case cases[] = {
      {"no direction",
       false,
       {2460000.5, 0.25},
       TimeStandard::JdUtc,
       TimeStandard::HjdUtc,
       TimeConversionError::NeedsDirection},
      {"no direction, inverse",
       false,
       {2460000.5, 0.25},
       TimeStandard::BjdTdb,
       TimeStandard::JdUtc,
       TimeConversionError::NeedsDirection},
      // UTC is defined from 1960 (JD 2436934.5) on.
      {"1950",
       true,
       {2433282.5, 0.0},
       TimeStandard::JdUtc,
       TimeStandard::BjdTdb,
       TimeConversionError::BeforeLeapTable},
      // eraEpv00 is valid 1900..2100.
      {"2150",
       true,
       {2506332.5, 0.0},
       TimeStandard::JdUtc,
       TimeStandard::HjdUtc,
       TimeConversionError::OutsideEphemeris},
  };
  for (const Case& c : cases) {
    TimeConverter converter =
        c.withDirection ? TimeConverter(SkyDirection{10.0, 20.0}) : TimeConverter();
    TimeConversionError error = TimeConversionError::None;
    const TwoPartDate t = converter.Convert(c.time, c.from, c.to, error);
    EXPECT_EQ(error, c.expected) << c.what;
    EXPECT_EQ(t.part, c.time.part) << c.what;
    EXPECT_FALSE(TimeConversionErrorText(error).empty());
  }
}

// ERFA's leap-second table is trusted for a few years after its release; later dates take the
// last offset (37 s) and are marked.
TEST(TimeConverter, MarksDatesBeyondTheLeapSecondTable) {
  TimeConverter converter(SkyDirection{0.0, 0.0});
  TimeConversionError error = TimeConversionError::None;
  converter.Convert({2458849.5, 0.0}, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);  // 2020
  EXPECT_FALSE(converter.metDubiousLeapSeconds());
  converter.Convert({2466154.5, 0.0}, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);  // 2040
  EXPECT_EQ(error, TimeConversionError::None);
  EXPECT_TRUE(converter.metDubiousLeapSeconds());
}

TEST(UtcCalendar, JulianDatesOfCalendarTimes) {
  struct Case {
    int y, mo, d, h, mi;
    double s;
    double jd;  // full JD; the source of each value is named
  };
  const Case cases[] = {
      {2000, 1, 1, 12, 0, 0.0, 2451545.0},                           // J2000.0 (UTC label)
      {2026, 8, 8, 0, 0, 0.0, 2461260.5},                            // README of the real data
      {1990, 1, 1, 0, 0, 0.0, 2447892.5},                            // Meeus, Astr. Algorithms
      {2026, 8, 8, 20, 43, 16.427, 2461260.5 + 74596.427 / 86400.0}  // an AAVSO DATE-OBS
  };
  for (const Case& c : cases) {
    const auto jd = JulianDateOfUtc(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_TRUE(jd);
    EXPECT_NEAR(jd->Full(), c.jd, 1e-9);
    const auto back = UtcOfJulianDate(*jd);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->year, c.y);
    EXPECT_EQ(back->month, c.mo);
    EXPECT_EQ(back->day, c.d);
    EXPECT_EQ(back->hour, c.h);
    EXPECT_EQ(back->minute, c.mi);
  }
  EXPECT_FALSE(JulianDateOfUtc(2026, 2, 30, 0, 0, 0.0));
  EXPECT_FALSE(JulianDateOfUtc(2026, 13, 1, 0, 0, 0.0));
  EXPECT_FALSE(JulianDateOfUtc(2026, 1, 1, 24, 0, 0.0));
  EXPECT_FALSE(JulianDateOfUtc(2026, 1, 1, 23, 59, 60.5));  // no leap second that day
}

// 2016-12-31 had a leap second: 23:59:60.5 exists, and the quasi-JD of the next midnight
// lies one day after the previous one, however long the day.
TEST(UtcCalendar, ALeapSecondIsAValidTime) {
  const auto leap = JulianDateOfUtc(2016, 12, 31, 23, 59, 60.5);
  ASSERT_TRUE(leap);
  const auto midnight = JulianDateOfUtc(2017, 1, 1, 0, 0, 0.0);
  ASSERT_TRUE(midnight);
  EXPECT_LT(leap->Full(), midnight->Full());
  // The TT interval from 23:59:60.5 to 00:00:00 is 0.5 s.
  TimeConverter converter(SkyDirection{0.0, 90.0});
  TimeConversionError error = TimeConversionError::None;
  const TwoPartDate a = converter.Convert(*leap, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);
  const TwoPartDate b =
      converter.Convert(*midnight, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);
  EXPECT_NEAR(SecondsBetween(b, a), 0.5, 1e-4);
}

}  // namespace
}  // namespace kelvara
