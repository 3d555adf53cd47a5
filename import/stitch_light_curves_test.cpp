#include "import/stitch_light_curves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

// A curve as a reader leaves it: fluxes (or magnitudes) at the times given, rows numbered from 1,
// every point in `sector` (0: the file states none, the reader's 1).
LightCurve Curve(std::vector<double> time, std::vector<double> brightness, int sector = 0,
                 double referenceDay = 2457000.0, bool flux = true) {
  LightCurve curve;
  curve.time = std::move(time);
  curve.brightness = std::move(brightness);
  for (int r = 1; r <= curve.size(); ++r) curve.line.push_back(r);
  curve.sector.assign(curve.time.size(), sector == 0 ? 1 : sector);
  if (sector != 0) curve.sectorKey = "SECTOR";
  curve.exposure.assign(curve.time.size(), 120.0 / 86400.0);
  curve.brightnessIsFlux = flux;
  curve.timeColumnName = "TIME";
  curve.brightnessColumnName = flux ? "PDCSAP_FLUX" : "mag";
  curve.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, referenceDay};
  return curve;
}

struct Messages {
  std::vector<std::string> texts;
  MessageSink Sink() {
    return [this](const Message& m) { texts.push_back(m.text); };
  }
};

const std::vector<std::filesystem::path> TwoFiles = {"/data/s14.fits", "/data/s15.fits"};

// Two sectors in order: each flux divided by its own file's median (200 and 50), every point's
// sector, row, file and exposure kept; the notes of the files and of the stitching.
TEST(StitchLightCurves, TwoSectorsEachCountedFromItsOwnMedian) {
  std::vector<LightCurve> curves;
  curves.push_back(Curve({1683.1, 1683.2, 1683.3}, {100.0, 200.0, 300.0}, 14));
  curves.back().notes = {"2 rows with a QUALITY flag and 0 without a finite time left out"};
  curves.push_back(Curve({1711.1, 1711.2}, {40.0, 60.0}, 15));
  curves.back().targetName = "TIC 1";
  const std::optional<LightCurve> stitched = StitchLightCurves(curves, TwoFiles, {}, nullptr);
  ASSERT_TRUE(stitched);
  EXPECT_EQ(stitched->time, (std::vector<double>{1683.1, 1683.2, 1683.3, 1711.1, 1711.2}));
  EXPECT_EQ(stitched->brightness,
            (std::vector<double>{100.0 / 200.0, 1.0, 300.0 / 200.0, 40.0 / 50.0, 60.0 / 50.0}));
  EXPECT_EQ(stitched->sector, (std::vector<int>{14, 14, 14, 15, 15}));
  EXPECT_EQ(stitched->line, (std::vector<int>{1, 2, 3, 1, 2}));
  EXPECT_EQ(stitched->fileIndex, (std::vector<std::uint16_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(stitched->exposure, std::vector<double>(5, 120.0 / 86400.0));
  EXPECT_EQ(stitched->files, TwoFiles);
  EXPECT_EQ(stitched->targetName, "TIC 1");
  EXPECT_EQ(FileOfPoint(*stitched, 3, "/elsewhere"), TwoFiles[1]);
  EXPECT_EQ(stitched->notes,
            (std::vector<std::string>{
                "s14.fits: 2 rows with a QUALITY flag and 0 without a finite time left out",
                "2 files stitched in time order, each file's PDCSAP_FLUX divided by its own "
                "median"}));
}

// The order of the points and which are left out as the same exposure twice.
TEST(StitchLightCurves, SortedByTimeWithDuplicatesLeftOut) {
  struct Case {
    const char* what;
    std::vector<double> first, second;  // times of the two files, as given
    std::vector<double> time;           // the stitched curve's
    std::vector<std::uint16_t> file;    // and each point's file
    std::vector<int> sector;            // the files' numbers: neither states a sector
    long duplicates;
  };
  const Case cases[] = {
      {"files given in the wrong order",
       {20.0, 21.0},
       {10.0, 11.0},
       {10.0, 11.0, 20.0, 21.0},
       {1, 1, 0, 0},
       {2, 2, 1, 1},
       0},
      {"one file twice", {10.0, 11.0}, {10.0, 11.0}, {10.0, 11.0}, {0, 0}, {1, 1}, 2},
      {"nights interleaved, one point shared",
       {10.0, 12.0, 14.0},
       {11.0, 12.0, 13.0},
       {10.0, 11.0, 12.0, 13.0, 14.0},
       {0, 1, 0, 1, 0},
       {1, 2, 1, 2, 1},
       1},
      // A microsecond apart is the same exposure written twice; a second apart is not.
      {"within the tolerance",
       {10.0},
       {10.0 + 1e-11, 10.0 + 1.0 / 86400.0},
       {10.0, 10.0 + 1.0 / 86400.0},
       {0, 1},
       {1, 2},
       1},
  };
  for (const Case& c : cases) {
    std::vector<LightCurve> curves;
    curves.push_back(Curve(c.first, std::vector<double>(c.first.size(), 1.0)));
    curves.push_back(Curve(c.second, std::vector<double>(c.second.size(), 1.0)));
    const std::optional<LightCurve> stitched = StitchLightCurves(curves, TwoFiles, {}, nullptr);
    ASSERT_TRUE(stitched) << c.what;
    EXPECT_EQ(stitched->time, c.time) << c.what;
    EXPECT_EQ(stitched->fileIndex, c.file) << c.what;
    EXPECT_EQ(stitched->sector, c.sector) << c.what;
    const std::string note =
        std::to_string(c.duplicates) +
        " rows at the time of a row before them (the same exposure twice) left out";
    EXPECT_EQ(std::count(stitched->notes.begin(), stitched->notes.end(), note),
              c.duplicates > 0 ? 1 : 0)
        << c.what;
  }
}

// A Kepler file (BKJD) and a TESS file (BTJD) of one star: the TESS times move onto the Kepler
// file's reference day, exactly (2457000 - 2454833 = 2167 days); magnitudes less their medians.
TEST(StitchLightCurves, ReferenceDaysJoinedAndMagnitudesCountedFromTheirMedian) {
  std::vector<LightCurve> curves;
  curves.push_back(Curve({1500.25, 1500.5, 1500.75}, {12.0, 12.5, 12.25}, 0, 2454833.0, false));
  curves.push_back(Curve({2000.5}, {11.0}, 0, 2457000.0, false));
  const std::optional<LightCurve> stitched = StitchLightCurves(curves, TwoFiles, {}, nullptr);
  ASSERT_TRUE(stitched);
  EXPECT_EQ(stitched->time, (std::vector<double>{1500.25, 1500.5, 1500.75, 2000.5 + 2167.0}));
  EXPECT_EQ(stitched->brightness, (std::vector<double>{-0.25, 0.25, 0.0, 0.0}));
  ASSERT_TRUE(stitched->timeStandard);
  EXPECT_EQ(stitched->timeStandard->offset, 2454833.0);
  // The user's standard holds for every file's column as it is: nothing moves.
  const std::optional<LightCurve> asGiven = StitchLightCurves(
      curves, TwoFiles, ColumnTimeStandard{TimeStandard::BjdTdb, 2400000.0}, nullptr);
  ASSERT_TRUE(asGiven);
  EXPECT_EQ(asGiven->time, (std::vector<double>{1500.25, 1500.5, 1500.75, 2000.5}));
}

TEST(StitchLightCurves, FilesThatCannotBeOneTargetAreRefusedByName) {
  std::vector<LightCurve> hjd = {Curve({1.0}, {1.0}), Curve({2.0}, {1.0})};
  hjd[1].timeStandard = ColumnTimeStandard{TimeStandard::HjdUtc, 2400000.0};
  std::vector<LightCurve> unknown = {Curve({1.0}, {1.0}), Curve({2.0}, {1.0})};
  unknown[1].timeStandard.reset();
  unknown[1].standardProblem = "the header has no BJDREFI/BJDREFF (nor JDREF or MJDREF)";
  std::vector<LightCurve> mixed = {Curve({1.0}, {1.0}), Curve({2.0}, {1.0}, 0, 2457000.0, false)};
  struct Case {
    std::vector<LightCurve> curves;
    std::string message;
  };
  const Case cases[] = {
      {hjd,
       "s15.fits: its times are hjd-utc, those of s14.fits bjd-tdb: the files of one target must "
       "be on one time standard"},
      {unknown,
       "s15.fits: the time standard of column TIME is not known (the header has no "
       "BJDREFI/BJDREFF (nor JDREF or MJDREF)): give it (jd-utc, hjd-utc, bjd-tdb, btjd, bkjd)"},
      {mixed,
       "s15.fits: it holds magnitudes, s14.fits fluxes: the files of one target must hold the "
       "same brightness"},
  };
  for (const Case& c : cases) {
    Messages messages;
    EXPECT_FALSE(StitchLightCurves(c.curves, TwoFiles, {}, messages.Sink()));
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
  }
  // With the user's standard the files' own are not asked for.
  EXPECT_TRUE(StitchLightCurves(unknown, TwoFiles,
                                ColumnTimeStandard{TimeStandard::BjdTdb, 2457000.0}, nullptr));
}

}  // namespace
}  // namespace kelvara
