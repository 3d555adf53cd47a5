/*
 * Checks the columns ReadAijFile picks by default and what it concludes from their names. One
 * table is read under several choices, which shows that the preferred standard moves the time
 * column and that a named brightness column overrides the default; a second, smaller table covers
 * the reduced Julian date.
 */
#include "import/aij_reader.h"

#include <gtest/gtest.h>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// An AstroImageJ table: the unnamed row-number column, three time columns, a flux and a
// magnitude. The default time column is the one on the table's standard; the magnitude is
// preferred to the relative flux.
TEST(ReadAijFile, DefaultColumnsByNameAndStandard) {
  // The three times of a row differ by 0.001 day, so the value read tells which column it came
  // from.
  const char* const table =
      " \tLabel\tJD_UTC\tHJD_UTC\tBJD_TDB\trel_flux_T1\tSource_AMag_T1\n"
      "1\timg1.fits\t2461261.40\t2461261.401\t2461261.402\t0.95\t12.10\n"
      "2\timg2.fits\t2461261.41\t2461261.411\t2461261.412\tNaN\t12.20\n"
      "3\timg3.fits\t2461261.42\t2461261.421\t2461261.422\t0.97\t12.30\n";
  TemporaryDirectory directory;
  const std::string path = directory.File("Measurements.tbl");
  testsupport::WriteTextFile(path, table);
  struct Case {
    TimeStandard preferred;
    const char* brightnessColumn;
    const char* timeName;
    double firstTime;
    bool flux;
    int rows;
  };
  // The NaN stands in the flux column of the second row, so the row is lost only when the flux is
  // read; with the magnitude, 12.20 there, three rows remain.
  const Case cases[] = {
      {TimeStandard::HjdUtc, "", "HJD_UTC", 2461261.401, false, 3},
      {TimeStandard::BjdTdb, "", "BJD_TDB", 2461261.402, false, 3},
      {TimeStandard::JdUtc, "rel_flux_T1", "JD_UTC", 2461261.40, true, 2},  // the NaN row out
  };
  for (const Case& c : cases) {
    ReadChoices choices;
    choices.preferredStandard = c.preferred;
    choices.brightnessColumn = c.brightnessColumn;
    const std::optional<LightCurve> curve = ReadAijFile(path, choices, nullptr);
    ASSERT_TRUE(curve) << c.timeName;
    EXPECT_EQ(curve->timeColumnName, c.timeName);
    EXPECT_EQ(curve->size(), c.rows);
    EXPECT_EQ(curve->time[0], c.firstTime);
    EXPECT_EQ(curve->brightnessIsFlux, c.flux);
    ASSERT_TRUE(curve->timeStandard);
    EXPECT_EQ(curve->timeStandard->standard, c.preferred);
    EXPECT_EQ(curve->line[0], 2);
  }
}

// The time stays as written, 61261.4, and the offset of 2400000 carries the rest: the sum is JD
// 2461261.4.
TEST(ReadAijFile, TheReducedJdColumnIsJdUtcLess2400000) {
  TemporaryDirectory directory;
  const std::string path = directory.File("m.xls");
  testsupport::WriteTextFile(path, "J.D.-2400000\trel_flux_T1\n61261.4\t1.0\n");
  const std::optional<LightCurve> curve = ReadAijFile(path, {}, nullptr);
  ASSERT_TRUE(curve);
  ASSERT_TRUE(curve->timeStandard);
  EXPECT_EQ(curve->timeStandard->standard, TimeStandard::JdUtc);
  EXPECT_EQ(curve->timeStandard->offset, 2400000.0);
}

}  // namespace
}  // namespace kelvara
