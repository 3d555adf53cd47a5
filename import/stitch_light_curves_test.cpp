#include "import/stitch_light_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "import/import_light_curve.h"
#include "testsupport/binary_light_curve.h"
#include "testsupport/mission_fits_files.h"
#include "testsupport/synthetic_photometry.h"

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

// The rows of `file` that `mask` keeps, and each one's brightness over the median of those.
struct Kept {
  std::vector<int> rows;
  std::vector<double> brightness;
};
Kept KeptRowsOf(const testsupport::BinaryLightCurve& curve, const testsupport::MissionFile& file,
                std::uint32_t mask) {
  Kept kept;
  std::vector<double> values;
  for (const int row : file.rows) {
    const std::size_t i = static_cast<std::size_t>(row);
    // As the file holds the flux: 32 bits.
    const double flux = static_cast<float>(curve.flux[i] * file.fluxLevel);
    if ((curve.quality[i] & mask) != 0 || !std::isfinite(flux)) continue;
    kept.rows.push_back(row);
    values.push_back(flux);
  }
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  for (const double value : values) kept.brightness.push_back(value / median);
  return kept;
}

// A generated TESS target written as SPOC writes it, three sectors (one after a long gap) given
// out of order and one of them twice, read back through the import: every row the generator made
// is there or left out as the QUALITY mask and the duplicates say, on its own file's median, with
// its sector, exposure and exact time.
class GeneratedTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TessObserving observing;
    observing.sectors = {14, 15, 41};
    observing.cadenceSeconds = 600.0;  // TESS-SPOC's full-frame cadence: a small test
    observing.junkFraction = 0.02;
    testsupport::Variability variability;
    variability.spots.amplitude = 0.004;
    variability.noise.white = 0.001;
    curve_ = testsupport::MakeBinaryLightCurve(testsupport::BinaryModel(testsupport::BinaryStar{}),
                                               variability, TessSampling(observing), 7);
    files_ = testsupport::PlanMissionFiles(curve_, testsupport::Mission::Tess, 14);
    ASSERT_EQ(files_.size(), 3u);
    testsupport::MissionTarget target;
    target.object = "TIC 12345";
    for (testsupport::MissionFile& file : files_) {
      file.path = directory_.File("s" + std::to_string(file.segment) + ".fits");
      std::string problem;
      ASSERT_TRUE(testsupport::WriteMissionFile(file, curve_, target, problem)) << problem;
    }
    // Out of time order, and sector 14 twice.
    paths_ = {files_[2].path, files_[0].path, files_[1].path, files_[0].path};
  }

  Kept KeptRows(const testsupport::MissionFile& file, std::uint32_t mask) const {
    return KeptRowsOf(curve_, file, mask);
  }

  testsupport::TemporaryDirectory directory_;
  testsupport::BinaryLightCurve curve_;
  std::vector<testsupport::MissionFile> files_;
  std::vector<std::filesystem::path> paths_;
};

TEST_F(GeneratedTargetTest, ReadsBackAsTheGeneratorMadeIt) {
  struct Case {
    QualityMask mask;
    std::uint32_t bits;  // the TESS bits the mask leaves out
  };
  // TESS's documented masks (fits_reader.h), written out.
  const Case cases[] = {
      {QualityMask::Default, 1 | 2 | 4 | 8 | 16 | 32 | 128 | 512 | 16384},
      {QualityMask::Hard, 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 512 | 1024 | 2048 | 4096 | 16384},
      {QualityMask::Hardest, ~std::uint32_t{0}},
      {QualityMask::None, 0}};
  for (const Case& c : cases) {
    ImportSettings settings;
    settings.format = LightCurveFormat::Fits;
    settings.read.quality = c.mask;
    const std::optional<LightCurve> stitched = ReadTargetLightCurve(paths_, settings, nullptr);
    ASSERT_TRUE(stitched);
    std::vector<double> time, brightness, exposure;
    std::vector<int> sector;
    std::size_t duplicates = 0;
    for (const testsupport::MissionFile& file : files_) {
      const Kept kept = KeptRows(file, c.bits);
      if (file.segment == 14) duplicates = kept.rows.size();
      for (std::size_t j = 0; j < kept.rows.size(); ++j) {
        time.push_back(curve_.time[static_cast<std::size_t>(kept.rows[j])] - 2457000.0);
        brightness.push_back(kept.brightness[j]);
        sector.push_back(file.segment);
        exposure.push_back(600.0 / 86400.0);
      }
    }
    const char* name = QualityMaskName(c.mask);
    EXPECT_EQ(stitched->time, time) << name;
    EXPECT_EQ(stitched->brightness, brightness) << name;
    EXPECT_EQ(stitched->sector, sector) << name;
    EXPECT_EQ(stitched->exposure, exposure) << name;
    EXPECT_EQ(stitched->targetName, "TIC 12345");
    const std::string note =
        std::to_string(duplicates) +
        " rows at the time of a row before them (the same exposure twice) left out";
    EXPECT_NE(std::find(stitched->notes.begin(), stitched->notes.end(), note),
              stitched->notes.end())
        << name;
  }
}

// The whole import: the table holds every stitched row, its times BJD_TDB less 2400000 exactly
// as the generator made them.
TEST_F(GeneratedTargetTest, ImportsIntoTheTable) {
  ImportSettings settings;
  settings.format = LightCurveFormat::Fits;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.ephemeris = Ephemeris{2459000.5, 2.4611357, TimeStandard::BjdTdb};
  const std::optional<LightCurve> stitched = ReadTargetLightCurve(paths_, settings, nullptr);
  ASSERT_TRUE(stitched);
  ProgramState state;
  std::vector<std::string> notes;
  ASSERT_TRUE(ImportLightCurve(state, paths_, settings, nullptr, &notes));
  ASSERT_EQ(state.observations.rowCount, stitched->size());
  const Kept first = KeptRows(files_[0], 17087);
  EXPECT_EQ(state.observations.hjd[1],
            curve_.time[static_cast<std::size_t>(first.rows.front())] - 2400000.0);
  EXPECT_EQ(state.targetName, "TIC 12345");
}

// Kepler's quarters and a K2 campaign: each file's segment number, the mission's own masks
// (a K2 thruster firing and a desaturation left out, Kepler's impulsive outliers kept), the
// exposure of 270 frames.
TEST(GeneratedKeplerTarget, QuartersAndCampaignsReadBack) {
  struct Case {
    testsupport::Mission mission;
    int firstSegment;
    std::vector<int> segments;
  };
  const Case cases[] = {{testsupport::Mission::Kepler, 1, {1, 2}},
                        {testsupport::Mission::K2, 4, {4}}};
  for (const Case& c : cases) {
    testsupport::KeplerObserving observing;
    observing.k2 = c.mission == testsupport::Mission::K2;
    observing.days = observing.k2 ? 80.0 : 185.0;
    observing.junkFraction = 0.02;
    testsupport::Variability variability;
    variability.noise.white = 0.0005;
    const testsupport::BinaryLightCurve curve =
        testsupport::MakeBinaryLightCurve(testsupport::BinaryModel(testsupport::BinaryStar{}),
                                          variability, KeplerSampling(observing), 11);
    testsupport::TemporaryDirectory directory;
    std::vector<testsupport::MissionFile> files =
        testsupport::PlanMissionFiles(curve, c.mission, c.firstSegment);
    std::vector<std::filesystem::path> paths;
    std::vector<int> segments;
    std::vector<double> time;
    const std::uint32_t keplerDefault = 1130799;
    for (testsupport::MissionFile& file : files) {
      file.path = directory.File("f" + std::to_string(file.segment) + ".fits");
      std::string problem;
      ASSERT_TRUE(WriteMissionFile(file, curve, {.mission = c.mission}, problem)) << problem;
      paths.push_back(file.path);
      for (const int row : KeptRowsOf(curve, file, keplerDefault).rows) {
        time.push_back(curve.time[static_cast<std::size_t>(row)] - 2454833.0);
        segments.push_back(file.segment);
      }
    }
    ImportSettings settings;
    settings.format = LightCurveFormat::Fits;
    const std::optional<LightCurve> stitched = ReadTargetLightCurve(paths, settings, nullptr);
    ASSERT_TRUE(stitched);
    const char* name = testsupport::MissionName(c.mission);
    EXPECT_EQ(stitched->sectorKey, observing.k2 ? "CAMPAIGN" : "QUARTER") << name;
    EXPECT_EQ(stitched->time, time) << name;
    EXPECT_EQ(stitched->sector, segments) << name;
    std::vector<int> distinct = stitched->sector;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct, c.segments) << name;
    ASSERT_FALSE(stitched->exposure.empty());
    EXPECT_NEAR(stitched->exposure.front(), 1765.5 / 86400.0, 1e-12) << name;
    // The generator's junk of both kinds is there to be left out or kept.
    const auto flagged = [&](std::uint32_t bit) {
      return std::count_if(curve.quality.begin(), curve.quality.end(),
                           [bit](std::uint32_t q) { return (q & bit) != 0; });
    };
    EXPECT_GT(flagged(2048), 0) << name;
    if (observing.k2) {
      EXPECT_GT(flagged(1048576), 0);
    }
  }
}

}  // namespace
}  // namespace kelvara
