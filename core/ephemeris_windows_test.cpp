#include "core/ephemeris_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "testsupport/generated_targets.h"

namespace kelvara {
namespace {

using testsupport::BinaryStar;
using testsupport::GeneratedTarget;
using testsupport::TargetRecipe;

// One TESS sector at 10 minutes of a detached binary, whose first good row lies 0.015 d before a
// primary minimum: the sector begins inside that eclipse.
TargetRecipe OneSector() {
  TargetRecipe recipe;
  recipe.star.period = 1.3;
  recipe.variability.noise.white = 0.0005;
  recipe.tess.cadenceSeconds = 600.0;
  const testsupport::Sampling sampling = testsupport::TessSampling(recipe.tess);
  int first = 0;
  while (sampling.quality[first] != 0 || !std::isfinite(sampling.fluxFactor[first])) ++first;
  recipe.star.epoch = sampling.time[first] + 0.015;
  return recipe;
}

struct Loaded {
  GeneratedTarget target;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
};
Loaded Load(const TargetRecipe& recipe) {
  Loaded loaded;
  loaded.target = testsupport::MakeTessTarget(recipe);
  EXPECT_TRUE(testsupport::ImportGeneratedCurve(*loaded.state, loaded.target.lightCurve,
                                                loaded.target.star));
  return loaded;
}

// Every eclipse of the truth with rows in it gets one window centred on its predicted minimum;
// the one the sector begins inside is partial, those it covers whole are not; the eclipses of
// the orbit's gap get none. The measured half-duration lies within a tenth of the contacts'.
TEST(EphemerisWindows, AWindowAboutEveryObservedMinimum) {
  Loaded l = Load(OneSector());
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  FindEphemerisWindows(*l.state, choice);
  const ProgramState& s = *l.state;
  for (int e = 1; e <= 2; ++e) {
    ASSERT_TRUE(s.eclipses[e].found) << e;
    EXPECT_TRUE(s.eclipses[e].measured);
  }
  const auto& truth = l.target.curve.eclipses;
  const double trueHalf = (truth[1].lastContact - truth[1].firstContact) / 2.0;
  EXPECT_NEAR(s.eclipses[1].halfDuration / trueHalf, 1.0, 0.1);
  EXPECT_GT(s.eclipses[1].windowHalfWidth, s.eclipses[1].halfDuration);
  int partial = 0, covered = 0, windows = 0;
  for (const testsupport::TrueEclipse& eclipse : truth) {
    const int e = eclipse.kind == testsupport::EclipseKind::Primary ? 1 : 2;
    int found = 0;
    for (int n = 1; n <= s.windows.windowCount[e]; ++n) {
      if (std::fabs(s.windows.predictedTime[e][n] - ReducedJulianDate(eclipse.time)) > 0.01) {
        continue;
      }
      ++found;
      const int f = s.windows.firstRow[e][n], last = s.windows.lastRow[e][n];
      EXPECT_LE(s.observations.hjd[last] - s.windows.predictedTime[e][n],
                s.eclipses[e].windowHalfWidth);
      EXPECT_LE(s.windows.predictedTime[e][n] - s.observations.hjd[f],
                s.eclipses[e].windowHalfWidth);
      if (s.windows.partial[e][n]) ++partial;
      if (eclipse.fullyCovered) {
        ++covered;
        EXPECT_EQ(s.windows.partial[e][n], 0) << eclipse.time;
      }
    }
    EXPECT_EQ(found, eclipse.points > 0 ? 1 : 0) << eclipse.time;
    windows += found;
  }
  EXPECT_EQ(windows, s.windows.windowCount[1] + s.windows.windowCount[2]);
  EXPECT_GE(partial, 1);  // the first primary, which the sector begins in
  EXPECT_EQ(s.windows.partial[1][1], 1);
  EXPECT_GT(covered, 30);
}

// A period of nearly a whole number of cadences (2.4611357 d is 1772.02 two-minute cadences): in
// one sector the folded rows fall on a comb of phases a cadence apart, finer bins between the
// teeth stay empty, and yet both flanks of both eclipses are seen.
TEST(EphemerisWindows, AFoldedCurveCombedByTheCadenceStillShowsTheFlanks) {
  TargetRecipe recipe;
  recipe.star.period = 2.4611357;
  recipe.variability.noise.white = 0.0005;
  recipe.tess.cadenceSeconds = 120.0;
  recipe.tess.sectors = {1};
  Loaded l = Load(recipe);
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  FindEphemerisWindows(*l.state, choice);
  const ProgramState& s = *l.state;
  int empty = 0;
  for (double m : s.eclipses[1].found ? FindEclipses(s, choice).folded.mag : std::vector<double>{})
    if (std::isnan(m)) ++empty;
  EXPECT_GT(empty, 0);  // the comb: the case this test is about
  for (int e = 1; e <= 2; ++e) {
    ASSERT_TRUE(s.eclipses[e].found) << e;
    EXPECT_TRUE(s.eclipses[e].flanksSeen) << e;
  }
}

// An eccentric orbit's secondary at the phase given, and the durations given in hours and in
// phase instead of measured.
TEST(EphemerisWindows, TheSecondaryPhaseAndTheDurationsGiven) {
  TargetRecipe recipe = OneSector();
  recipe.star.eccentricity = 0.1;
  recipe.star.periastronDegrees = 30.0;
  Loaded l = Load(recipe);
  const double secondary = testsupport::BinaryModel(recipe.star).geometry().secondaryPhase;
  ASSERT_GT(std::fabs(secondary - 0.5), 0.03);
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  choice.secondaryPhase = secondary;
  choice.duration[1] = EclipseDuration{2.4, true};
  choice.duration[2] = EclipseDuration{0.05, false};
  FindEphemerisWindows(*l.state, choice);
  const ProgramState& s = *l.state;
  EXPECT_FALSE(s.eclipses[1].measured);
  EXPECT_DOUBLE_EQ(s.eclipses[1].halfDuration, 0.05);
  EXPECT_DOUBLE_EQ(s.eclipses[2].halfDuration, 0.025 * 1.3);
  ASSERT_GT(s.windows.windowCount[2], 5);
  const double epoch = ReducedJulianDate(recipe.star.epoch);
  for (int n = 1; n <= s.windows.windowCount[2]; ++n) {
    const double cycles = (s.windows.predictedTime[2][n] - epoch) / 1.3;
    EXPECT_NEAR(cycles - std::floor(cycles), secondary, 1e-9);
  }
  // The secondary's truth lies at its windows' centres.
  for (const testsupport::TrueEclipse& eclipse : l.target.curve.eclipses) {
    if (eclipse.kind != testsupport::EclipseKind::Secondary || !eclipse.fullyCovered) continue;
    bool centred = false;
    for (int n = 1; n <= s.windows.windowCount[2]; ++n) {
      centred = centred ||
                std::fabs(s.windows.predictedTime[2][n] - ReducedJulianDate(eclipse.time)) < 1e-3;
    }
    EXPECT_TRUE(centred) << eclipse.time;
  }
}

// A light curve without an eclipse at the secondary phase gets no secondary windows; the folded
// curve is there for the import dialog.
TEST(EphemerisWindows, NoSecondaryEclipseNoSecondaryWindows) {
  TargetRecipe recipe = OneSector();
  recipe.star.surfaceBrightnessRatio = 0.0;  // a dark companion
  Loaded l = Load(recipe);
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  const FoundEclipses found = FindEclipses(*l.state, choice);
  EXPECT_GE(found.folded.phase.size(), 100u);
  EXPECT_TRUE(found.eclipses[1].found);
  EXPECT_FALSE(found.eclipses[2].found);
  FindEphemerisWindows(*l.state, choice);
  EXPECT_GT(l.state->windows.windowCount[1], 15);
  EXPECT_EQ(l.state->windows.windowCount[2], 0);
}

}  // namespace
}  // namespace kelvara
