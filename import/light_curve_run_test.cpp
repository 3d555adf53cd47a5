// Imported light curves through the whole run: tables beyond a data file's limits, a window's
// times the same bits whichever part of the curve was loaded, the report's columns of a light
// curve, and the figures of whole generated targets against their truth.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "core/bootstrap_run.h"
#include "core/run_driver.h"
#include "import/import_light_curve.h"
#include "io/event_report.h"
#include "io/results_writer.h"
#include "testsupport/generated_targets.h"
#include "testsupport/real_timings.h"

namespace kelvara {
namespace {

using testsupport::GeneratedTarget;
using testsupport::TargetRecipe;

void Ignore(const Message&) {}

WindowChoice EphemerisWindows() {
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  choice.baseline = BaselineModel::Linear;
  return choice;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// A light curve of 144000 rows (ten-minute cadence over 1000 days) of a binary of P = 0.4 d:
// some 2500 minima of each kind, beyond a data file's 30000 rows, 2000 windows and 1000 timed
// ones. Every window is timed, and the results file and the report list every event.
TEST(LightCurveRun, TablesAsLargeAsTheCurve) {
  LightCurve curve;
  const double period = 0.4, epoch = 2459000.1;
  for (int i = 0; i < 144000; ++i) {
    const double t = 2459000.0 + i / 144.0;
    const double phase = (t - epoch) / period - std::floor((t - epoch) / period);
    const double u = std::min(phase, 1.0 - phase) * period;  // from the primary
    const double v = std::fabs(phase - 0.5) * period;        // from the secondary
    double mag = 0.001 * std::sin(1.7 * i);                  // a little scatter
    if (u < 0.04) mag += 0.5 * (1.0 - (u / 0.04) * (u / 0.04));
    if (v < 0.04) mag += 0.2 * (1.0 - (v / 0.04) * (v / 0.04));
    curve.time.push_back(t);
    curve.brightness.push_back(mag);
    curve.line.push_back(i + 1);
  }
  curve.timeColumnName = "time";
  curve.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
  ImportSettings settings;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.ephemeris = Ephemeris{epoch, period, TimeStandard::BjdTdb};
  auto state = std::make_unique<ProgramState>();
  ASSERT_TRUE(ImportLightCurve(*state, curve, "long.txt", settings, Ignore));
  EXPECT_EQ(state->observations.rowCount, 144000);
  EXPECT_EQ(state->observations.hjd[144000], 2459000.0 + 143999 / 144.0 - 2400000.0);
  Selection kweeOnly;
  kweeOnly.SetEveryMethod(false);
  kweeOnly.kwee = true;
  std::vector<std::string> messages;
  RunAll(*state, DefaultPhaseWindows(), EphemerisWindows(), kweeOnly,
         [&](const Message& m) { messages.push_back(m.text); });
  EXPECT_TRUE(messages.empty()) << messages.front();
  const int primaries = state->windows.windowCount[1];
  const int secondaries = state->windows.windowCount[2];
  EXPECT_NEAR(primaries, 2500, 2);
  EXPECT_NEAR(secondaries, 2500, 2);
  // The last primary timed like the first: at its predicted minimum.
  for (int n : {1, 1001, 2001, primaries}) {
    EXPECT_NEAR(state->results.time[Kwee][1][n], state->windows.predictedTime[1][n], 2e-4) << n;
  }
  EXPECT_EQ(Lines(ComposeResultsFile(*state, kweeOnly)), 1 + primaries + secondaries);
  EXPECT_EQ(Lines(ComposeEventReport(*state)), 1 + primaries + secondaries);
}

// A sector's windows give the same bits loaded alone as within the whole stitched curve: the
// time of every method, and its own error (the magnitudes the same: a file's fluxes are made
// magnitudes against its own median).
TEST(LightCurveRun, ASectorAloneAndTheWholeCurveGiveTheSameBits) {
  TargetRecipe recipe;
  recipe.star.period = 2.3;
  recipe.star.epoch = 2459000.9;
  recipe.variability.noise = {0.0015, 0.0002, 0.05};
  recipe.variability.spots = {0.004, 2.4, 1.0, 15.0};
  recipe.tess.sectors = {14, 15};
  recipe.tess.cadenceSeconds = 600.0;
  GeneratedTarget target = testsupport::MakeTessTarget(recipe);
  for (double& b : target.lightCurve.brightness) b = -2.5 * std::log10(b);
  target.lightCurve.brightnessIsFlux = false;
  LightCurve second = target.lightCurve;
  second.time.clear();
  second.brightness.clear();
  second.line.clear();
  second.sector.clear();
  second.exposure.clear();
  const int lastSector = target.lightCurve.sector.back();
  for (std::size_t i = 0; i < target.lightCurve.time.size(); ++i) {
    if (target.lightCurve.sector[i] != lastSector) continue;
    second.time.push_back(target.lightCurve.time[i]);
    second.brightness.push_back(target.lightCurve.brightness[i]);
    second.line.push_back(target.lightCurve.line[i]);
    second.sector.push_back(lastSector);
    second.exposure.push_back(target.lightCurve.exposure[i]);
  }
  auto whole = std::make_unique<ProgramState>();
  auto alone = std::make_unique<ProgramState>();
  ASSERT_TRUE(testsupport::ImportGeneratedCurve(*whole, target.lightCurve, target.star));
  ASSERT_TRUE(testsupport::ImportGeneratedCurve(*alone, second, target.star));
  // The eclipses' extents as the whole curve measured them, for both.
  WindowChoice choice = EphemerisWindows();
  RunAll(*whole, DefaultPhaseWindows(), choice, Selection{}, Ignore);
  for (int e = 1; e <= 2; ++e) {
    choice.duration[e] = EclipseDuration{2.0 * whole->eclipses[e].halfDuration * 24.0, true};
  }
  RunAll(*whole, DefaultPhaseWindows(), choice, Selection{}, Ignore);
  RunAll(*alone, DefaultPhaseWindows(), choice, Selection{}, Ignore);
  int compared = 0;
  for (int e = 1; e <= 2; ++e) {
    for (int n = 1; n <= alone->windows.windowCount[e]; ++n) {
      if (alone->windows.partial[e][n]) continue;
      int match = 0;
      for (int k = 1; k <= whole->windows.windowCount[e]; ++k) {
        if (whole->windows.predictedTime[e][k] == alone->windows.predictedTime[e][n]) match = k;
      }
      ASSERT_GT(match, 0);
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(alone->results.time[m][e][n]),
                  std::bit_cast<std::uint64_t>(whole->results.time[m][e][match]))
            << e << " " << n << " " << m;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(alone->results.error[m][e][n]),
                  std::bit_cast<std::uint64_t>(whole->results.error[m][e][match]));
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 15);
}

// An imported light curve's report has the sector and the baseline of each event before the
// time standard.
TEST(LightCurveRun, TheReportOfALightCurveHasItsSectorAndBaseline) {
  TargetRecipe recipe;
  recipe.star.period = 2.3;
  recipe.tess.sectors = {20};
  recipe.tess.cadenceSeconds = 1800.0;
  GeneratedTarget target = testsupport::MakeTessTarget(recipe);
  for (int& sector : target.lightCurve.sector) sector = 20;
  auto state = std::make_unique<ProgramState>();
  ASSERT_TRUE(testsupport::ImportGeneratedCurve(*state, target.lightCurve, target.star));
  RunAll(*state, DefaultPhaseWindows(), EphemerisWindows(), Selection{}, Ignore);
  const std::string report = ComposeEventReport(*state);
  const std::string header = report.substr(0, report.find("\r\n"));
  EXPECT_EQ(header,
            "night,observer,monthDay,type,method,time,error,deegError,bootstrapError,noise,points,"
            "flags,"
            "cycle,oc,sector,baseline,timeStandard");
  const std::size_t second = report.find("\r\n") + 2;
  const std::string line = report.substr(second, report.find("\r\n", second) - second);
  EXPECT_TRUE(line.ends_with(",20,linear,bjd-tdb")) << line;
}

// The figures of whole generated targets (bench/target_study prints them for many): stitched
// TESS sectors with their orbit gaps, flagged junk left out, starspots and noise, at 2 minutes
// and at 20 s. Of each method's times of the fully covered eclipses: at least 98 % timed, at
// least 98 % within 3 bootstrap errors of the truth, none beyond 5, at most 1 % beyond 3 without
// a flag (on these few eclipses: none).
TEST(LightCurveRun, GeneratedTargetsAreTimedWithinTheirErrors) {
  struct Case {
    double cadence;
    double period, radius1;
    double white, red, spots;
    std::vector<int> sectors;
  };
  const Case cases[] = {
      {120.0, 1.4, 0.1, 0.002, 0.0002, 0.005, {14, 15}},
      {120.0, 3.1, 0.07, 0.001, 0.0001, 0.003, {14, 15}},
      {20.0, 1.9, 0.09, 0.004, 0.0002, 0.004, {30}},
  };
  testsupport::TargetScore total;
  for (const Case& c : cases) {
    TargetRecipe recipe;
    recipe.star.period = c.period;
    recipe.star.epoch = 2459000.5 + 0.37 * c.period;
    recipe.star.radius1 = c.radius1;
    recipe.star.radius2 = 0.8 * c.radius1;
    recipe.variability.noise = {c.white, c.red, 0.05};
    recipe.variability.spots = {c.spots, 1.03 * c.period, 0.5, 12.0};
    recipe.tess.sectors = c.sectors;
    recipe.tess.cadenceSeconds = c.cadence;
    const GeneratedTarget target = testsupport::MakeTessTarget(recipe);
    auto state = std::make_unique<ProgramState>();
    ASSERT_TRUE(testsupport::ImportGeneratedCurve(*state, target.lightCurve, target.star));
    testsupport::RunTarget(*state, EphemerisWindows());
    const testsupport::TargetScore score = testsupport::ScoreTarget(*state, target.curve);
    for (std::size_t m = 1; m < total.size(); ++m) total[m] += score[m];
  }
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    const testsupport::MethodScore& s = total[static_cast<std::size_t>(m)];
    SCOPED_TRACE(std::string(TimingMethodKey(m)) + ": " + testsupport::ScoreText(s));
    EXPECT_GT(s.covered, 100);
    EXPECT_GE(s.timedCovered, 0.98 * s.covered);
    EXPECT_GE(s.within3, 0.98 * s.judged);
    EXPECT_EQ(s.beyond5, 0);
    EXPECT_LE(s.beyond3Unflagged, 0.01 * s.judged);
    EXPECT_EQ(s.partlyCoveredFlagged, s.partlyCovered);
  }
}

// The real light curves with reference minima, imported as they are (EK Com from TESS, HD 23642
// from K2): each method's times within 3 bootstrap errors of the references, none beyond 5, and
// the median offset no worse than a tenth above that of their data files timed with phase
// windows.
TEST(LightCurveRun, RealLightCurvesImportedAsTheyAre) {
  const std::vector<testsupport::RealCurveFile> files = testsupport::RealCurveFiles();
  if (files.empty()) GTEST_SKIP() << "no real-data folder";
  for (const testsupport::RealCurveFile& file : files) {
    const std::vector<testsupport::RealTiming> now =
        testsupport::TimeImportedRealCurve(file, EphemerisWindows());
    const std::vector<testsupport::RealTiming> before = testsupport::TimeRealLightCurve(file.curve);
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      SCOPED_TRACE(file.curve.name + " " + std::string(TimingMethodKey(m)));
      std::vector<double> a, b;
      int judged = 0, within = 0;
      for (const testsupport::RealTiming& t : now) {
        if (t.method != m) continue;
        const double z = t.Normalised();
        if (std::isnan(z)) continue;
        ++judged;
        if (std::fabs(z) <= 3.0) ++within;
        EXPECT_LE(std::fabs(z), 5.0) << t.reference;
        for (const testsupport::RealTiming& o : before) {
          if (o.method == m && o.eventType == t.eventType &&
              std::fabs(o.reference - t.reference) < 1e-9) {
            a.push_back(std::fabs(t.offset));
            b.push_back(std::fabs(o.offset));
          }
        }
      }
      EXPECT_GE(judged, 19);
      EXPECT_GE(within, 0.98 * judged);
      ASSERT_GT(a.size(), 10u);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_LE(a[a.size() / 2], 1.1 * b[b.size() / 2]);
    }
  }
}

}  // namespace
}  // namespace kelvara
