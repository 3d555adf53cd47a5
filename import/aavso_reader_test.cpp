/*
 * Writes tiny AAVSO reports to a temporary directory, reads each back through ReadAavsoFile and
 * compares the single point it holds with values worked out by hand. The first test varies the
 * text of the file and leaves the choices at their defaults; the second keeps one file and varies
 * the choices. A time is checked as a pair, the stored value and the standard with its offset,
 * because neither alone fixes the instant. The refusals at the end also pin the exact wording of
 * the messages.
 */
#include "import/aavso_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  // The stored value plus the offset is the full Julian date: 46242.9 + 2415018.5 = 2461261.4, the
  // same instant as the first two cases. Julian days begin at noon, so 2026-08-08T12:00:00 is the
  // whole number 61261.0 + 2400000.0.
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
    // The ASSERT lines guard the dereferences and the [0] indexing below them; a failed one ends
    // the whole test, so the cases after it do not run.
    ASSERT_TRUE(curve) << c.what;
    ASSERT_EQ(curve->size(), 1) << c.what;
    ASSERT_TRUE(curve->timeStandard) << c.what;
    EXPECT_EQ(curve->timeStandard->standard, c.standard) << c.what;
    EXPECT_EQ(curve->timeStandard->offset, c.offset) << c.what;
    // Near JD 2461261 neighbouring doubles lie about 4.7e-10 days apart, so 1e-9 leaves room for
    // roundoff of about two steps. The offsets are exact in binary and are compared exactly.
    EXPECT_NEAR(curve->time[0], c.time, 1e-9) << c.what;
    EXPECT_EQ(curve->brightness[0], 11.1) << c.what;
    EXPECT_EQ(curve->targetName, "X") << c.what;
  }
}

// The column choices act (they were ignored): a magnitude column and a time column by name or
// number, the time column's standard then the one its name states; a column the file does not
// have, and a flux, are refused.
TEST(ReadAavsoFile, TakesTheChosenColumns) {
  const char* const variant =
      "#TYPE=Extended\n#DELIMITER=,\n#NAME,DATE-OBS,MAG,MAG_ERR,FILTER,HJD\n"
      "X,2026-08-08 12:00:00,11.1,0.02,V,2461261.0052\n";
  struct Case {
    const char* what;
    const char* time;
    const char* magnitude;
    double brightness;
    std::optional<TimeStandard> standard;  // of the time column
    double time0;
  };
  // Column numbers count from 1: NAME, DATE-OBS, MAG, MAG_ERR, so "4" is the error, 0.02. An empty
  // choice keeps the file's own column. MAG as the time column is still read, giving 11.1, but
  // with no time standard.
  const Case cases[] = {
      {"the file's", "", "", 11.1, TimeStandard::JdUtc, 61261.0},
      {"the magnitude's error", "", "MAG_ERR", 0.02, TimeStandard::JdUtc, 61261.0},
      {"by number", "DATE-OBS", "4", 0.02, TimeStandard::JdUtc, 61261.0},
      {"an HJD column", "HJD", "", 11.1, TimeStandard::HjdUtc, 2461261.0052},
      {"a column of unknown standard", "MAG", "", 11.1, std::nullopt, 11.1},
  };
  TemporaryDirectory directory;
  const std::string path = directory.File("a.txt");
  testsupport::WriteTextFile(path, variant);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadChoices choices;
    choices.timeColumn = c.time;
    choices.brightnessColumn = c.magnitude;
    const std::optional<LightCurve> curve = ReadAavsoFile(path, choices, nullptr);
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->size(), 1);
    EXPECT_EQ(curve->brightness[0], c.brightness);
    EXPECT_NEAR(curve->time[0], c.time0, 1e-9);
    // Compares presence first, so a standard that is missing or unexpected fails here; the block
    // below would silently skip either.
    EXPECT_EQ(curve->timeStandard.has_value(), c.standard.has_value());
    if (curve->timeStandard && c.standard) {
      EXPECT_EQ(curve->timeStandard->standard, *c.standard);
    }
  }

  // Both refused reads append to this one list, so the comparison at the end also proves that each
  // gives exactly one message, in this order.
  std::vector<std::string> messages;
  const MessageSink sink = [&](const Message& m) { messages.push_back(m.text); };
  ReadChoices unknown;
  unknown.brightnessColumn = "MAGG";
  EXPECT_FALSE(ReadAavsoFile(path, unknown, sink));
  ReadChoices flux;
  // No column is chosen here, so the flux kind alone must cause the refusal.
  flux.brightnessKind = BrightnessKind::Flux;
  EXPECT_FALSE(ReadAavsoFile(path, flux, sink));
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "a.txt: brightness column: no column \"MAGG\" (the columns are NAME, "
                          "DATE-OBS, MAG, MAG_ERR, FILTER, HJD)",
                          "a.txt: an AAVSO report holds magnitudes, not fluxes: choose a "
                          "magnitude column"}));
}

}  // namespace
}  // namespace kelvara
