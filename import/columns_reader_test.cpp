/*
 * Checks what ReadColumnsFile concludes from the text alone: separator, header, time standard, and
 * flux or magnitude. Each case is written to a file and read with its own column choices, and the
 * resulting times, values and line numbers are compared whole, so a row too many or too few fails
 * as well.
 */
#include "import/columns_reader.h"

#include <gtest/gtest.h>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// Separators, header rows (plain or commented) and what they tell: the source of each expected
// value is the case's text.
TEST(ReadColumnsFile, SeparatorsHeadersAndStandardsFromNames) {
  struct Case {
    const char* what;
    const char* text;
    const char* timeColumn;
    const char* brightnessColumn;
    std::vector<double> time, brightness;
    bool flux;
    // Empty where the time column's name states no standard, and the curve must then have none.
    std::optional<TimeStandard> standard;
    std::vector<int> lines;
  };
  // In the semicolon case the first column holds only zeros, so falling back to column 1 for the
  // time would show. In the case of the comment that is no header, the word "flux" must have no
  // effect, hence false.
  const Case cases[] = {
      {"blanks, no header",
       "# a note\n1.5 10.1\n\n2.5  10.2 x\n",
       "",
       "",
       {1.5, 2.5},
       {10.1, 10.2},
       false,
       std::nullopt,
       {2, 4}},
      {"commas and a header",
       "BJD_TDB,flux,err\n1.5,0.9,0.1\n2.5,0.8,0.1\n",
       "",
       "",
       {1.5, 2.5},
       {0.9, 0.8},
       true,
       TimeStandard::BjdTdb,
       {2, 3}},
      {"semicolons, columns by name",
       "t;HJD_UTC;mag\n0;1.5;10\n0;2.5;11\n",
       "HJD_UTC",
       "mag",
       {1.5, 2.5},
       {10, 11},
       false,
       TimeStandard::HjdUtc,
       {2, 3}},
      {"a commented header",
       "# BTJD  SAP_FLUX\n1.5 100\n2.5 90\n",
       "",
       "",
       {1.5, 2.5},
       {100, 90},
       true,
       TimeStandard::BjdTdb,
       {2, 3}},
      {"a comment that is not a header",
       "# BJD-TDB   norm. flux\n1.5 0.9\n",
       "",
       "",
       {1.5},
       {0.9},
       false,
       std::nullopt,
       {2}},
      {"nan rows left out",
       "1.5 nan\nnan 1\n3.5 1.2\n",
       "",
       "",
       {3.5},
       {1.2},
       false,
       std::nullopt,
       {3}},
  };
  TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::string path = directory.File("c.txt");
    testsupport::WriteTextFile(path, c.text);
    ReadChoices choices;
    choices.timeColumn = c.timeColumn;
    choices.brightnessColumn = c.brightnessColumn;
    const std::optional<LightCurve> curve = ReadColumnsFile(path, choices, nullptr);
    ASSERT_TRUE(curve) << c.what;
    EXPECT_EQ(curve->time, c.time) << c.what;
    EXPECT_EQ(curve->brightness, c.brightness) << c.what;
    EXPECT_EQ(curve->line, c.lines) << c.what;
    EXPECT_EQ(curve->brightnessIsFlux, c.flux) << c.what;
    // Presence is compared first, so a standard found where none is expected fails too; the values
    // are compared only when both exist.
    EXPECT_EQ(curve->timeStandard.has_value(), c.standard.has_value()) << c.what;
    if (c.standard && curve->timeStandard) {
      EXPECT_EQ(curve->timeStandard->standard, *c.standard) << c.what;
    }
  }
}

}  // namespace
}  // namespace kelvara
