// The ephemeris found in an imported light curve: the real K2 and TESS files of the shared data
// folder imported as they are with no ephemeris given, the table's phases set by the found one;
// an earlier search's result carried into the table; a curve with nothing periodic refused.
#include "import/ephemeris_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import/import_light_curve.h"
#include "import/import_test_support.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using import_test::Import;
using import_test::Imported;

// Plain columns on BJD_TDB less `offset`, searched over the default range, no ephemeris given.
ImportSettings Searching(double offset, const char* brightness) {
  ImportSettings settings;
  settings.format = LightCurveFormat::Columns;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, offset};
  settings.read.brightnessColumn = brightness;
  settings.findEphemeris = period::PeriodSearchOptions{};
  return settings;
}

bool Noted(const std::vector<std::string>& notes, const std::string& text) {
  for (const std::string& note : notes) {
    if (note.find(text) != std::string::npos) return true;
  }
  return false;
}

class RealCurvesSearched : public import_test::RealLightCurveTest {};

// Each file as it is (HD 23642's points its pipeline flagged bad among them): the period within
// 1e-4 of the published one, the table's phases from the found ephemeris, the epoch a primary
// minimum of the reference ephemeris. Published periods: HD 23642 2.4611357 d (the ellc fit of
// the data folder's README); EK Com 0.2666852 d (the period its source's VOTable gives,
// olgavoz1971/mikulasek-eb data/EK_Com_sector_49.vot), its reference primary BJD 2459640.5156617.
TEST_F(RealCurvesSearched, TheirPublishedPeriodsAreFound) {
  struct Case {
    const char* file;
    ImportSettings settings;
    double period, epoch;
  };
  ImportSettings ekCom = Searching(2400000.5, "2");
  ekCom.read.brightnessKind = BrightnessKind::Flux;
  const Case cases[] = {
      {"HD23642_K2C4.dat", Searching(2450000.0, "mag"), 2.4611357, 2457119.52217},
      {"EKCom_TESS_S49.txt", ekCom, 0.2666852, 2459640.5156617},
  };
  for (const Case& c : cases) {
    const Imported imported = Import(folder_ / c.file, c.settings);
    ASSERT_TRUE(imported.ok) << c.file << ": " << imported.messages.front();
    const ProgramState& state = *imported.state;
    ASSERT_TRUE(state.foundEphemeris.has_value()) << c.file;
    const FoundEphemeris& found = *state.foundEphemeris;
    EXPECT_NEAR(found.ephemeris.period, c.period, 1e-4 * c.period) << c.file;
    const double cycles = (found.ephemeris.epoch - c.epoch) / c.period;
    EXPECT_NEAR(cycles, std::round(cycles), 0.01) << c.file;
    EXPECT_NEAR(found.secondaryPhase, 0.5, 0.005) << c.file;
    EXPECT_EQ(found.ephemeris.standard, TimeStandard::BjdTdb);
    // The table's own ephemeris is the found one, and its phases follow it.
    ASSERT_TRUE(state.ephemeris.has_value());
    EXPECT_EQ(state.ephemeris->epoch, found.ephemeris.epoch);
    EXPECT_EQ(state.ephemeris->period, found.ephemeris.period);
    const double phase = state.observations.phase[1];
    const double expected =
        (2400000.0 + state.observations.hjd[1] - found.ephemeris.epoch) / found.ephemeris.period;
    EXPECT_NEAR(phase, expected - std::floor(expected), 1e-9) << c.file;
    EXPECT_TRUE(Noted(imported.notes, "the ephemeris was found from the light curve")) << c.file;
  }
}

// The import dialog's search, carried with the ephemeris it filled in: the table keeps it as
// found, without a search of its own.
TEST(SearchEphemeris, AnEarlierSearchIsCarriedIntoTheTable) {
  testsupport::TemporaryDirectory directory;
  std::string text = "# BJD_TDB mag\n";
  for (int i = 0; i < 200; ++i) text += std::to_string(2459000.5 + 0.01 * i) + " 10.0\n";
  testsupport::WriteTextFile(directory.File("flat.txt"), text);
  ImportSettings settings;
  settings.format = LightCurveFormat::Columns;
  settings.outputStandard = TimeStandard::BjdTdb;
  FoundEphemeris found;
  found.ephemeris = {2459000.6, 0.9, TimeStandard::BjdTdb};
  found.method = "aov-eclipse-times";
  settings.ephemeris = found.ephemeris;
  settings.found = found;
  const Imported imported = Import(directory.File("flat.txt"), settings);
  ASSERT_TRUE(imported.ok) << imported.messages.front();
  ASSERT_TRUE(imported.state->foundEphemeris.has_value());
  EXPECT_EQ(imported.state->foundEphemeris->ephemeris.period, 0.9);
  EXPECT_FALSE(Noted(imported.notes, "found from the light curve"));
}

// Nothing periodic: the import is refused saying why, the loaded table kept; with an ephemeris
// given it stands in, and a note says so.
TEST(SearchEphemeris, NothingPeriodicIsRefusedOrLeftToTheGivenEphemeris) {
  testsupport::TemporaryDirectory directory;
  std::string text = "# BJD_TDB mag\n";
  std::mt19937_64 engine(5);
  std::normal_distribution<double> noise(0.0, 0.001);
  for (int i = 0; i < 300; ++i) {
    text +=
        std::to_string(2459000.5 + 0.02 * i) + " " + std::to_string(10.0 + noise(engine)) + "\n";
  }
  testsupport::WriteTextFile(directory.File("flat.txt"), text);
  ImportSettings settings;
  settings.format = LightCurveFormat::Columns;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.findEphemeris = period::PeriodSearchOptions{};
  settings.findEphemeris->minPeriod = 0.5;
  settings.findEphemeris->maxPeriod = 2.0;
  Imported refused = Import(directory.File("flat.txt"), settings);
  EXPECT_FALSE(refused.ok);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0],
            "flat.txt: no ephemeris found in the light curve: nothing periodic from 0.5 to 2 "
            "days");
  EXPECT_EQ(refused.state->observations.rowCount, 0);

  settings.ephemeris = Ephemeris{2459000.6, 0.9, TimeStandard::BjdTdb};
  const Imported given = Import(directory.File("flat.txt"), settings);
  ASSERT_TRUE(given.ok) << given.messages.front();
  EXPECT_FALSE(given.state->foundEphemeris.has_value());
  EXPECT_EQ(given.state->ephemeris->period, 0.9);
  EXPECT_TRUE(
      Noted(given.notes, "nothing periodic from 0.5 to 2 days: the ephemeris given is used"));
}

}  // namespace
}  // namespace kelvara
