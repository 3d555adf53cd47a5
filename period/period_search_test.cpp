/*
 * Checks FindPeriod from end to end on light curves whose right answer is known. In most tests a
 * BinaryStar goes through Observe to become rows of time, flux and error, Search hands them to
 * FindPeriod, and the result is held against the star's own period and epoch or the eclipse
 * geometry of its BinaryModel. Others compare two runs on related input, expect a refusal for
 * unusable data, score a generated population, or use real curves with published periods. The
 * tests share no state: each builds its own curve, so they can run in any order.
 */
#include "period/period_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "testsupport/binary_light_curve.h"
#include "testsupport/binary_population.h"
#include "testsupport/period_scoring.h"
#include "testsupport/real_eclipses.h"

namespace kelvara::period {
namespace {

using testsupport::BinaryModel;
using testsupport::BinaryStar;
using testsupport::GoodRows;

// The star seen by TESS at 2-minute cadence with white noise, the flagged rows left out.
GoodRows Observe(const BinaryStar& star, double noise, std::vector<int> sectors = {1},
                 double cadenceSeconds = 120.0, std::uint64_t seed = 1) {
  return testsupport::GoodRowsOf(
      testsupport::TessCurveOf(star, noise, cadenceSeconds, std::move(sectors), seed));
}

PeriodSearchResult Search(const GoodRows& rows, PeriodSearchOptions options = {}) {
  return FindPeriod({rows.time, rows.flux, rows.error, BrightnessKind::Flux}, options);
}

BinaryStar Detached() {
  return testsupport::DetachedTestStar();
}

TEST(FindPeriod, UnequalEclipsesGiveThePeriodEpochAndBothEclipses) {
  const BinaryStar star = Detached();
  const testsupport::EclipseGeometry truth = BinaryModel(star).geometry();
  const PeriodSearchResult r = Search(Observe(star, 0.002));
  ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found);
  EXPECT_EQ(r.method, "aov-eclipse-times");
  EXPECT_NEAR(r.period, star.period, 4.0 * r.periodError);
  // The check above scales with the reported error and would pass however large that was, so the
  // error itself is bounded too.
  EXPECT_LT(r.periodError, 1e-5 * star.period);
  EXPECT_FALSE(r.has(PeriodFlag::AmbiguousHalfPeriod));
  EXPECT_FALSE(r.has(PeriodFlag::NoSecondary));
  EXPECT_FALSE(r.has(PeriodFlag::AmbiguousPrimary));
  // The search may report any primary in the data, so whole cycles are taken out before comparing:
  // an epoch 5.0003 periods after the star's rounds to 5 and is compared with the fifth minimum. A
  // secondary reported by mistake would be half a cycle off, which rounding cannot hide.
  const double cycle = std::round((r.epoch - star.epoch) / star.period);
  EXPECT_NEAR(r.epoch, star.epoch + cycle * star.period, 4.0 * r.epochError);
  EXPECT_NEAR(r.secondaryPhase, 0.5, 0.002);
  EXPECT_NEAR(r.primaryDepth, truth.primaryDepth, 0.1 * truth.primaryDepth);
  EXPECT_NEAR(r.secondaryDepth, truth.secondaryDepth, 0.15 * truth.secondaryDepth);
  // The width is where the eclipse is a twentieth of its depth: inside the contacts.
  const double contacts = truth.primaryDuration / star.period;
  EXPECT_GT(r.primaryWidth, 0.6 * contacts);
  EXPECT_LT(r.primaryWidth, 1.1 * contacts);
  EXPECT_GT(r.primaryEclipses, 8);
  EXPECT_GT(r.secondaryEclipses, 8);
  // What a dialog draws.
  EXPECT_FALSE(r.periodogram.period.empty());
  EXPECT_EQ(r.periodogram.period.size(), r.periodogram.power.size());
  EXPECT_EQ(r.folded.binPhase.size(), r.folded.binBrightness.size());
  EXPECT_GT(r.folded.phase.size(), 1000u);
}

TEST(FindPeriod, EccentricOrbitSecondaryWhereItIs) {
  BinaryStar star = Detached();
  star.eccentricity = 0.2;
  star.periastronDegrees = 40.0;
  star.surfaceBrightnessRatio = 0.8;
  const testsupport::EclipseGeometry truth = BinaryModel(star).geometry();
  // Guards the test itself: were the true secondary near phase 0.5, a search that merely assumed
  // 0.5 would pass.
  ASSERT_GT(std::abs(truth.secondaryPhase - 0.5), 0.05);
  const PeriodSearchResult r = Search(Observe(star, 0.002));
  ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found);
  EXPECT_NEAR(r.period, star.period, 1e-5 * star.period);
  EXPECT_NEAR(r.secondaryPhase, truth.secondaryPhase, 0.002);
  EXPECT_FALSE(r.has(PeriodFlag::AmbiguousHalfPeriod));
}

TEST(FindPeriod, EqualEclipsesGiveThePeriodFlaggedAmbiguous) {
  BinaryStar star = Detached();
  // With equal radii and equal surface brightness the two eclipses look alike, so the curve cannot
  // tell the period from half of it. The epoch is not checked below, since either eclipse may be
  // taken for the primary.
  star.radius2 = star.radius1;
  star.surfaceBrightnessRatio = 1.0;
  const PeriodSearchResult r = Search(Observe(star, 0.002));
  ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found);
  EXPECT_NEAR(r.period, star.period, 1e-5 * star.period) << "two eclipses an orbit, not one";
  EXPECT_TRUE(r.has(PeriodFlag::AmbiguousHalfPeriod));
  EXPECT_TRUE(r.has(PeriodFlag::AmbiguousPrimary));
  EXPECT_NEAR(r.secondaryPhase, 0.5, 0.002);
}

// Half of this period, 0.1756 d, lies below the default minimum of 0.2 d, while the full 0.3512 d
// lies inside the range. The flags are left unchecked; what must hold is that the period is not
// halved or doubled.
TEST(FindPeriod, ContactBinaryOfNearlyEqualMinima) {
  BinaryStar star;
  star.period = 0.3512;
  star.epoch = 2459000.6;
  star.radius1 = 0.40;
  star.radius2 = 0.28;
  star.inclinationDegrees = 82.0;
  star.surfaceBrightnessRatio = 0.9;
  star.ellipsoidalAmplitude = 0.1;
  const PeriodSearchResult r = Search(Observe(star, 0.003, {1}));
  ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found);
  EXPECT_NEAR(r.period, star.period, 1e-5 * star.period);
  EXPECT_NEAR(r.secondaryPhase, 0.5, 0.003);
}

TEST(FindPeriod, MagnitudesGiveWhatFluxesGive) {
  const GoodRows rows = Observe(Detached(), 0.002);
  const std::vector<double> mag = testsupport::Magnitudes(rows.flux);
  std::vector<double> magError(rows.error.size());
  for (std::size_t i = 0; i < magError.size(); ++i) {
    // Error propagation through m = -2.5 log10(F): the factor 2.5 / ln 10 is about 1.086, so a
    // relative flux error of 0.002 becomes about 0.0022 mag.
    magError[i] = 2.5 / std::log(10.0) * rows.error[i] / rows.flux[i];
  }
  const PeriodSearchResult fromFlux = Search(rows);
  const PeriodSearchResult fromMag =
      FindPeriod({rows.time, mag, magError, BrightnessKind::Magnitude}, {});
  ASSERT_EQ(fromMag.outcome, PeriodSearchOutcome::Found);
  // Both runs see the same noise, so they must agree far more closely than either agrees with the
  // truth. The depth is converted below because a dip of 0.1 in relative flux is 0.114 mag.
  EXPECT_NEAR(fromMag.period, fromFlux.period, 0.2 * fromFlux.periodError);
  // Depths in the input's units.
  EXPECT_NEAR(fromMag.primaryDepth, -2.5 * std::log10(1.0 - fromFlux.primaryDepth), 0.003);
}

TEST(FindPeriod, SameBitsOnAnyNumberOfThreads) {
  const GoodRows rows = Observe(Detached(), 0.003, {1});
  PeriodSearchOptions one;
  one.threads = 1;
  PeriodSearchOptions several;
  several.threads = 5;
  const PeriodSearchResult a = Search(rows, one);
  const PeriodSearchResult b = Search(rows, several);
  ASSERT_EQ(a.outcome, PeriodSearchOutcome::Found);
  EXPECT_EQ(a.period, b.period);
  EXPECT_EQ(a.periodError, b.periodError);
  EXPECT_EQ(a.epoch, b.epoch);
  EXPECT_EQ(a.epochError, b.epochError);
  EXPECT_EQ(a.flags, b.flags);
  // Compared exactly, without a tolerance: floating-point addition depends on its order, so a sum
  // split differently between threads would show here in the last bits.
  EXPECT_EQ(a.periodogram.power, b.periodogram.power);
}

TEST(FindPeriod, UnusableInputIsSaidSo) {
  const GoodRows rows = Observe(Detached(), 0.002, {1});
  // Copies the first n rows; n must not exceed the number of rows.
  const auto first = [&](std::size_t n) {
    GoodRows part;
    part.time.assign(rows.time.begin(), rows.time.begin() + static_cast<std::ptrdiff_t>(n));
    part.flux.assign(rows.flux.begin(), rows.flux.begin() + static_cast<std::ptrdiff_t>(n));
    part.error.assign(rows.error.begin(), rows.error.begin() + static_cast<std::ptrdiff_t>(n));
    return part;
  };
  EXPECT_EQ(Search(first(30)).outcome, PeriodSearchOutcome::TooFewPoints);
  EXPECT_EQ(Search({}).outcome, PeriodSearchOutcome::TooFewPoints);

  // Only the flux is flattened; the times and errors stay valid, so the missing variation is what
  // gets reported.
  GoodRows constant = first(2000);
  for (double& f : constant.flux) f = 1.0;
  EXPECT_EQ(Search(constant).outcome, PeriodSearchOutcome::ConstantData);

  // Noise alone: nothing periodic.
  GoodRows noise = first(5000);
  std::mt19937_64 engine(3);
  for (double& f : noise.flux) {
    // The top 53 bits scaled by 2^-53 give a uniform number in [0, 1), so the flux lies in
    // [0.9995, 1.0005). The standard fixes this engine's sequence, so the noise is the same with
    // every standard library.
    f = 1.0 + 0.001 * (static_cast<double>(engine() >> 11) * 0x1.0p-53 - 0.5);
  }
  EXPECT_EQ(Search(noise).outcome, PeriodSearchOutcome::NothingFound);

  PeriodSearchOptions empty;
  empty.minPeriod = 3.0;
  empty.maxPeriod = 2.0;
  EXPECT_EQ(Search(rows, empty).outcome, PeriodSearchOutcome::BadRange);
  // This range is positive and in order, so only its length against the data's can refuse it. The
  // default maximum of 30 days also exceeds one sector, about 27 days, yet other tests expect
  // Found with it: a long maximum alone must not be refused.
  PeriodSearchOptions longerThanTheData;
  longerThanTheData.minPeriod = 20.0;
  longerThanTheData.maxPeriod = 40.0;
  EXPECT_EQ(Search(rows, longerThanTheData).outcome, PeriodSearchOutcome::BadRange);
  // Every ordered comparison with NaN is false, so a check written as "refuse if min >= max" would
  // let this one through.
  PeriodSearchOptions notANumber;
  notANumber.minPeriod = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Search(rows, notANumber).outcome, PeriodSearchOutcome::BadRange);
}

TEST(FindPeriod, NotANumberPointsAreLeftOut) {
  GoodRows rows = Observe(Detached(), 0.002, {1});
  const PeriodSearchResult clean = Search(rows);
  GoodRows spoiled = rows;
  for (std::size_t i = 0; i < spoiled.time.size(); i += 97) {
    spoiled.flux[i] = std::numeric_limits<double>::quiet_NaN();
    spoiled.time[i + 1] = std::numeric_limits<double>::infinity();
    spoiled.error[i + 2] = -1.0;
  }
  const PeriodSearchResult r = Search(spoiled);
  ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found);
  // Dropping rows changes the noise that the fit sees, so the periods agree within their errors,
  // not bit for bit.
  EXPECT_NEAR(r.period, clean.period, 2.0 * clean.periodError);
  // The folded curve holds the usable points only.
  EXPECT_LT(r.folded.phase.size(), rows.time.size());
}

TEST(FindPeriod, OneEclipseIsNoPeriod) {
  BinaryStar star = Detached();
  star.period = 14.0;  // one primary in the first orbit of a sector
  const GoodRows all = Observe(star, 0.002, {1});
  GoodRows rows;
  for (std::size_t i = 0; i < all.time.size(); ++i) {
    // Cuts off the next primary, 14 days after the epoch, and the secondary about 7 days after it.
    if (all.time[i] < star.epoch + 4.0) {
      rows.time.push_back(all.time[i]);
      rows.flux.push_back(all.flux[i]);
      rows.error.push_back(all.error[i]);
    }
  }
  const PeriodSearchResult r = Search(rows);
  // Which refusal comes back is left open; the period is printed to show what was wrongly found.
  EXPECT_NE(r.outcome, PeriodSearchOutcome::Found) << r.period;
}

// A smaller version of bench/period_study.cpp's set: the first 40 generated binaries of the
// study's population sampled by at most 12000 rows (TESS 1 to 3 sectors at 200 s to 30 minutes
// and ground seasons, easy to hard), held to the study's targets, 97 % of the periods and of
// their epochs leaving room for one miss each. A wrong period without the flag is allowed once
// (the 1 % of 40 is less than one case): binary 19's period is right but known to 7.6e-5
// of itself, 1.4 errors from the truth and so 1.1e-4 off it. The sanitizers' build times the
// first few alone (KELVARA_PERIOD_TEST_BINARIES), for the code's sake: too few for the shares to
// say anything.
#ifndef KELVARA_PERIOD_TEST_BINARIES
#define KELVARA_PERIOD_TEST_BINARIES 40
#endif
TEST(FindPeriod, GeneratedBinariesMeetTheTargets) {
  constexpr int kBinaries = KELVARA_PERIOD_TEST_BINARIES;
  testsupport::PeriodScore score;
  // Counts scored cases, not indices: a binary without any rows is skipped and a later one takes
  // its place, so index can pass kBinaries.
  for (int index = 0; score.cases() < kBinaries; ++index) {
    const testsupport::StudyBinary binary = testsupport::MakeStudyBinary(index, 12000);
    if (binary.curve.size() == 0) continue;
    const GoodRows rows = testsupport::GoodRowsOf(binary.curve);
    PeriodSearchOptions options;
    options.threads = 2;
    options.keepCurves = false;
    score.Add(binary, Search(rows, options));
  }
  SCOPED_TRACE(score.Summary());
  if (kBinaries < 40) {
    EXPECT_GE(score.RightShare(), 0.5);
    return;
  }
  EXPECT_GE(score.RightShare(), 0.97);
  EXPECT_GE(score.EpochShare(), 0.97);
  EXPECT_LE(score.WrongUnflaggedShare(), 1.0 / kBinaries);
  // The bounds are reciprocal, 1 / 1.25 = 0.8, allowing the same factor either way.
  EXPECT_GE(score.PeriodSpread(), 0.8);
  EXPECT_LE(score.PeriodSpread(), 1.25);
}

TEST(FindPeriod, RealCurvesGiveTheirPublishedPeriods) {
  struct Case {
    testsupport::RealLightCurve curve;
    double published;
  };
  // HD 23642: the ellc fit's 2.4611357 d; EK Com: the 0.2666852 d of its source's VOTable
  // (olgavoz1971/mikulasek-eb data/EK_Com_sector_49.vot), which the data folder rounds to 0.2667.
  const Case cases[] = {{testsupport::LoadHd23642K2(), 2.4611357},
                        {testsupport::LoadEkComTess(), 0.2666852}};
  for (const Case& c : cases) {
    // GTEST_SKIP returns from the whole test, so one absent curve also leaves out those after it.
    if (c.curve.name.empty()) GTEST_SKIP() << "the real data folder is absent";
    const PeriodSearchResult r =
        FindPeriod({c.curve.time, c.curve.mag, {}, BrightnessKind::Magnitude}, {});
    ASSERT_EQ(r.outcome, PeriodSearchOutcome::Found) << c.curve.name;
    // For EK Com the margin is 0.0000267 d. The rounded 0.2667 is 0.0000148 d off, which would use
    // up more than half of it, hence the unrounded value above.
    EXPECT_NEAR(r.period, c.published, 1e-4 * c.published) << c.curve.name;
    EXPECT_NEAR(r.secondaryPhase, 0.5, 0.005) << c.curve.name;
  }
}

}  // namespace
}  // namespace kelvara::period
