// The whole road from photometry to a period, on many generated multi-season files whose true
// period is known: load, time every minimum by the Fourier fit, give each its bootstrap error,
// form the O - C against the file's (older, wrong) ephemeris and fit a linear ephemeris. The
// fitted period must lie within 2 of its standard errors of the truth in at least 90 % of the
// sets (for honest errors some 95 %).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/bootstrap_run.h"
#include "core/event_windows.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "oc/ephemeris_fit.h"
#include "oc/oc_points.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

// (fitted - true) / error of the period of one generated file, or nothing when it gave no fit.
std::optional<double> PeriodPull(std::uint32_t seed, const testsupport::TemporaryDirectory& dir) {
  const testsupport::EclipsingBinary star = testsupport::MultiSeasonStar();
  const std::string path = dir.File("seasons-" + std::to_string(seed) + ".csv");
  testsupport::WriteTextFile(
      path, testsupport::MakeSyntheticFile(star, testsupport::MultiSeasonRun(seed)).text);
  auto state = std::make_unique<ProgramState>();
  if (!ReadDataFile(*state, path, {})) return std::nullopt;
  Selection fourierOnly;
  fourierOnly.kwee = false;
  fourierOnly.slidingIntegrations = false;
  RunAll(*state, DefaultPhaseWindows(), fourierOnly, {});
  ComputeBootstrapErrors(*state);
  const std::optional<Ephemeris> ephemeris = StateEphemeris(*state);
  if (!ephemeris) return std::nullopt;
  const std::vector<TimedMinimum> minima = RunMinima(*state);
  const std::vector<OcPoint> points = OcPointsOf(*ephemeris, minima);
  const EphemerisFitOutcome outcome = FitEphemeris(
      FitPointsOf(points, Fourier), EphemerisModel::Linear, ephemeris->epoch, ephemeris->period);
  if (!outcome.fit) return std::nullopt;
  return (outcome.fit->period - star.period) / outcome.fit->periodError;
}

// 200 sets; the sanitizer build, which looks for memory faults rather than figures, times fewer.
#ifndef KELVARA_OC_CALIBRATION_SETS
#define KELVARA_OC_CALIBRATION_SETS 200
#endif

TEST(OcCalibration, TheFittedPeriodLiesWithinTwoErrorsOfTheTruthInNineOfTenSets) {
  constexpr int Sets = KELVARA_OC_CALIBRATION_SETS;
  testsupport::TemporaryDirectory directory;
  int fitted = 0, withinTwo = 0;
  double sumOfSquares = 0.0;
  for (int set = 0; set < Sets; ++set) {
    const std::optional<double> pull =
        PeriodPull(1000u + static_cast<std::uint32_t>(set), directory);
    if (!pull) continue;
    ++fitted;
    sumOfSquares += *pull * *pull;
    if (std::fabs(*pull) < 2.0) ++withinTwo;
  }
  // The figure docs/oc-analysis.md quotes.
  std::printf(
      "%d of %d sets fitted; period within 2 errors of the truth in %d (%.1f %%); "
      "rms pull %.3f\n",
      fitted, Sets, withinTwo, 100.0 * withinTwo / Sets, std::sqrt(sumOfSquares / fitted));
  EXPECT_EQ(fitted, Sets);
  EXPECT_GE(withinTwo, Sets * 9 / 10);
}

}  // namespace
}  // namespace kelvara
