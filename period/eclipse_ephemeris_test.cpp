#include "period/eclipse_ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kelvara::period {
namespace {

std::vector<TimedEclipse> Line(double epoch, double period, double offset, int cycles, double error,
                               std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> noise(0.0, error);  // the test's own noise, any library
  std::vector<TimedEclipse> times;
  for (int e = 0; e < cycles; ++e) {
    times.push_back({e, epoch + e * period + noise(engine), error, false});
    times.push_back({e, epoch + e * period + offset + noise(engine), error, true});
  }
  return times;
}

TEST(FitLinearEphemeris, ExactTimesGiveTheLine) {
  const LinearEphemeris fit = FitLinearEphemeris(Line(100.0, 1.25, 0.55, 12, 1e-4, 1), 1.0);
  ASSERT_TRUE(fit.ok);
  EXPECT_NEAR(fit.period, 1.25, 3e-5);
  EXPECT_NEAR(fit.secondaryOffset, 0.55, 2e-4);
  // The epoch is a primary near the middle, where the fit knows the time best.
  EXPECT_GE(fit.epochCycle, 4);
  EXPECT_LE(fit.epochCycle, 7);
  EXPECT_NEAR(fit.epoch, 100.0 + 1.25 * fit.epochCycle, 1e-4);
  EXPECT_EQ(fit.rejected, 0);
}

TEST(FitLinearEphemeris, AnOutlierIsLeftOutAndTheErrorsFollowTheScatter) {
  std::vector<TimedEclipse> times = Line(100.0, 1.25, 0.5, 20, 1e-4, 2);
  times[7].time += 0.01;  // a hundred errors off
  const LinearEphemeris fit = FitLinearEphemeris(times, 1.0);
  ASSERT_TRUE(fit.ok);
  EXPECT_EQ(fit.rejected, 1);
  EXPECT_NEAR(fit.period, 1.25, 2e-5);
  // Errors stated three times too small: the scatter scales them back.
  for (TimedEclipse& t : times) t.error /= 3.0;
  const LinearEphemeris scaled = FitLinearEphemeris(times, 1.0);
  EXPECT_NEAR(scaled.scale, 3.0, 0.8);
  EXPECT_NEAR(scaled.periodError, fit.periodError, 0.3 * fit.periodError);
}

TEST(FitLinearEphemeris, TooFewTimesFail) {
  EXPECT_FALSE(FitLinearEphemeris({}, 1.0).ok);
  EXPECT_FALSE(FitLinearEphemeris({{0, 1.0, 1e-3, false}}, 1.0).ok);
  EXPECT_FALSE(FitLinearEphemeris({{0, 1.0, 0.0, false}, {1, 2.0, 1e-3, false}}, 1.0).ok);
}

}  // namespace
}  // namespace kelvara::period
