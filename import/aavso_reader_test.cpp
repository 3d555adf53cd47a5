/*
 * Checks how ReadAavsoFile takes the date kind and the delimiter from the header lines. A case's
 * text is written to a temporary file, read back, and compared with the time standard, offset and
 * stored time it must give; the offset stays beside the time and is not added to it.
 */
#include "import/aavso_reader.h"

#include <gtest/gtest.h>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// The date kinds of #DATE= and the delimiters of #DELIM=; the expected times are the file's
// values with the standard's offset (Excel's day 0 is 1899-12-30 = JD 2415018.5).
TEST(ReadAavsoFile, DateKindsAndDelimiters) {
  struct Case {
    const char* what;
    const char* text;
    TimeStandard standard;
    double offset;
    double time;
  };
  // The first three rows state one instant: 46242.9 + 2415018.5 = 2461261.4. In the last, noon UTC
  // falls on a whole JD, 2461261, held as 61261.0 with offset 2400000.
  const Case cases[] = {
      {"JD, commas", "#TYPE=Extended\n#DELIM=,\n#DATE=JD\nX,2461261.4,11.1,0.01,V\n",
       TimeStandard::JdUtc, 0.0, 2461261.4},
      {"HJD, a tab", "#TYPE=EXTENDED\n#DELIM=tab\n#DATE=HJD\nX\t2461261.4\t11.1\t0.01\tV\n",
       TimeStandard::HjdUtc, 0.0, 2461261.4},
      {"EXCEL, a pipe", "#TYPE=Extended\n#DELIM=|\n#DATE=EXCEL\nX|46242.9|11.1|0.01|V\n",
       TimeStandard::JdUtc, 2415018.5, 46242.9},
      {"DATE-OBS with a T",
       "#TYPE=Extended\n#DELIMITER=,\n#STAR,DATE-OBS,MAG\nX,2026-08-08T12:00:00,11.1\n",
       TimeStandard::JdUtc, 2400000.0, 61261.0},
  };
  TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::string path = directory.File("a.txt");
    testsupport::WriteTextFile(path, c.text);
    const std::optional<LightCurve> curve = ReadAavsoFile(path, {}, nullptr);
    ASSERT_TRUE(curve) << c.what;
    ASSERT_EQ(curve->size(), 1) << c.what;
    ASSERT_TRUE(curve->timeStandard) << c.what;
    EXPECT_EQ(curve->timeStandard->standard, c.standard) << c.what;
    EXPECT_EQ(curve->timeStandard->offset, c.offset) << c.what;
    // Doubles near 2461261 lie about 4.7e-10 apart, so 1e-9 leaves room for a rounding step or
    // two.
    EXPECT_NEAR(curve->time[0], c.time, 1e-9) << c.what;
    EXPECT_EQ(curve->brightness[0], 11.1) << c.what;
    EXPECT_EQ(curve->targetName, "X") << c.what;
  }
}

}  // namespace
}  // namespace kelvara
