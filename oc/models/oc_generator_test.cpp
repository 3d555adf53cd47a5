/*
 * Compares generated lists with the formulas they should follow, with the noise made negligible so
 * that the times themselves can be checked. A last test covers repeatability for equal seeds and
 * the ranges of the random recipes. The seeds are fixed, so the statistical checks give the same
 * result on each run.
 */
#include "oc/models/oc_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "oc/models/apsidal_series.h"

namespace kelvara::oc {
namespace {

TEST(OcGenerator, LightTimeListsFollowTheirOrbitAtTheTimeOfMinimum) {
  LiteRecipe recipe;
  recipe.orbit = {0.01, 1500.0, 0.7, 2.0, 50200.0};
  recipe.layout.noiseSeconds = 1e-9;  // practically none
  RandomStream random(1);
  const MinimaList list = GenerateLiteList(recipe, random);
  ASSERT_EQ(list.minima.size(), 150u);
  int secondaries = 0;
  for (const Minimum& m : list.minima) {
    const double linear = recipe.epoch + recipe.period * m.cycle;
    // The delay is taken at the listed time itself, so this fails if the fixed-point steps have
    // not converged. Doubles near 50000 are about 7e-12 apart, which makes the tolerance a demand
    // for equality.
    EXPECT_NEAR(m.time, linear + LightTimeDelay(recipe.orbit, m.time), 1e-12);
    // Epoch and start coincide and the period is 1 day, so the cycles stay within 0 to 3000; the
    // margin leaves room for the delay.
    EXPECT_GE(m.time, recipe.layout.start - 0.05);
    EXPECT_LE(m.time, recipe.layout.start + recipe.layout.span + 0.05);
    secondaries += m.kind == MinimumKind::Secondary;
    EXPECT_EQ(m.kind == MinimumKind::Secondary, m.cycle != std::floor(m.cycle));
  }
  // A fifth of 150 is 30, with a standard deviation of about 4.9, so the tolerance is some three
  // deviations.
  EXPECT_NEAR(secondaries, 30, 15);
}

TEST(OcGenerator, ApsidalListsFollowTheSeries) {
  ApsidalRecipe recipe;
  recipe.layout.noiseSeconds = 1e-9;
  recipe.layout.secondaryFraction = 0.5;
  RandomStream random(2);
  const MinimaList list = GenerateApsidalList(recipe, random);
  const double i = recipe.inclinationDegrees * std::numbers::pi / 180.0;
  const double k = std::pow(std::cos(i) / std::sin(i), 2.0);
  for (const Minimum& m : list.minima) {
    double w =
        (recipe.omega0Degrees + recipe.domegaDegreesPerCycle * m.cycle) * std::numbers::pi / 180.0;
    // Uses the list's kind where the generator uses the cycle's fraction, so a wrong label would
    // show up as a wrong time.
    if (m.kind == MinimumKind::Secondary) w += std::numbers::pi;
    const double expected = recipe.epoch + recipe.siderealPeriod * m.cycle +
                            recipe.siderealPeriod *
                                ApsidalDisplacement(recipe.e, std::cos(w), std::sin(w), k) /
                                (2.0 * std::numbers::pi);
    EXPECT_NEAR(m.time, expected, 1e-9);
  }
}

TEST(OcGenerator, TheSameSeedTheSameList) {
  RandomStream a(77), b(77), c(78);
  const LiteRecipe ra = RandomLiteRecipe(a), rb = RandomLiteRecipe(b), rc = RandomLiteRecipe(c);
  // Each list continues the stream its recipe came from, so equal times require equal recipes and
  // equal slot and noise draws.
  const MinimaList la = GenerateLiteList(ra, a), lb = GenerateLiteList(rb, b);
  ASSERT_EQ(la.minima.size(), lb.minima.size());
  for (std::size_t j = 0; j < la.minima.size(); ++j)
    EXPECT_EQ(la.minima[j].time, lb.minima[j].time);
  EXPECT_NE(ra.orbit.period, rc.orbit.period);
  // Within the calibration's ranges.
  for (int n = 0; n < 200; ++n) {
    const LiteRecipe r = RandomLiteRecipe(a);
    EXPECT_GE(r.orbit.amplitude, 0.001);
    EXPECT_LE(r.orbit.amplitude, 0.02);
    EXPECT_GE(r.orbit.period, 300.0);
    EXPECT_LE(r.orbit.period, 20000.0);
    EXPECT_LE(r.orbit.eccentricity, 0.8);
    EXPECT_GE(r.layout.span, r.orbit.period);
    EXPECT_LE(r.layout.span, 4.0 * r.orbit.period);
  }
}

}  // namespace
}  // namespace kelvara::oc
