/*
 * Checks that the names of the time standards read back to the same standard, that near misses are
 * refused, and that each column form gives its standard and offset.
 */
#include "timescales/time_standard.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(TimeStandard, NamesReadBack) {
  for (TimeStandard standard : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    EXPECT_EQ(TimeStandardFromName(TimeStandardName(standard)), standard);
  }
  // The loop above would accept any distinct spellings, so one is checked literally.
  EXPECT_EQ(TimeStandardName(TimeStandard::BjdTdb), "bjd-tdb");
  // Matching is exact: upper case, a shortened name, an underscore or a trailing blank each make a
  // name unknown.
  for (const char* unknown : {"", "HJD-UTC", "hjd", "bjd_tdb", "hjd-utc "}) {
    EXPECT_FALSE(TimeStandardFromName(unknown)) << unknown;
  }
}

TEST(ColumnTimeStandard, MissionFormsAreBarycentricWithTheirOffsets) {
  struct Case {
    const char* name;
    TimeStandard standard;
    double offset;  // TESS and Kepler archive manuals: BTJD = BJD - 2457000, BKJD = BJD - 2454833
  };
  const Case cases[] = {{"jd-utc", TimeStandard::JdUtc, 0.0},
                        {"hjd-utc", TimeStandard::HjdUtc, 0.0},
                        {"bjd-tdb", TimeStandard::BjdTdb, 0.0},
                        {"btjd", TimeStandard::BjdTdb, 2457000.0},
                        {"bkjd", TimeStandard::BjdTdb, 2454833.0}};
  for (const Case& c : cases) {
    const auto column = ColumnTimeStandardFromName(c.name);
    ASSERT_TRUE(column) << c.name;
    EXPECT_EQ(column->standard, c.standard) << c.name;
    // Exact comparison is sound here, as a double holds these whole numbers without rounding.
    EXPECT_EQ(column->offset, c.offset) << c.name;
  }
  EXPECT_FALSE(ColumnTimeStandardFromName("BTJD"));
  EXPECT_FALSE(ColumnTimeStandardFromName("mjd"));
}

}  // namespace
}  // namespace kelvara
