#include "oc/models/light_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvara::oc {
namespace {

constexpr double Pi = std::numbers::pi;

// Irwin's formula as he wrote it, in the true anomaly, for the comparison.
double IrwinDelay(const LightTimeOrbit& o, double trueAnomaly) {
  const double e = o.eccentricity;
  return o.amplitude *
         ((1.0 - e * e) / (1.0 + e * std::cos(trueAnomaly)) * std::sin(trueAnomaly + o.omega) +
          e * std::sin(o.omega));
}

TEST(LightTime, HandDerivedValues) {
  // Each case at a time where the anomalies are known in closed form.
  struct Case {
    LightTimeOrbit orbit;
    double time;
    double expected;
    const char* source;
  };
  const LightTimeOrbit circle{0.01, 1000.0, 0.0, 0.0, 0.0};
  const LightTimeOrbit ellipse{0.004, 2000.0, 0.5, Pi / 2.0, 100.0};
  const Case cases[] = {
      // e = 0: dt = A sin(M + w).
      {circle, 250.0, 0.01, "circle, M = pi/2: A"},
      {circle, 500.0, 0.0, "circle, M = pi: 0"},
      // At periastron nu = 0: dt = A [(1 - e) sin w + e sin w] = A sin w.
      {ellipse, 100.0, 0.004, "periastron: A sin w"},
      // At apastron nu = pi: dt = A [-(1 + e) sin w + e sin w] = -A sin w.
      {ellipse, 1100.0, -0.004, "apastron: -A sin w"},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LightTimeDelay(c.orbit, c.time), c.expected, 1e-15) << c.source;
  }
  // Anywhere: the eccentric-anomaly form equals Irwin's true-anomaly form. At E = pi/2,
  // M = pi/2 - e and tan(nu/2) = sqrt((1+e)/(1-e)) tan(pi/4).
  const LightTimeOrbit o{0.007, 3000.0, 0.6, 1.1, 0.0};
  const double meanAnomaly = Pi / 2.0 - o.eccentricity;
  const double t = meanAnomaly / (2.0 * Pi) * o.period;
  const double nu = 2.0 * std::atan(std::sqrt((1.0 + o.eccentricity) / (1.0 - o.eccentricity)));
  EXPECT_NEAR(LightTimeDelay(o, t), IrwinDelay(o, nu), 1e-15);
}

TEST(LightTime, MassFunctionAndLeastThirdMass) {
  // A = 0.01 d: a12 sin i = 1.7314463 au; P3 = 365.25 d: f = a^3 / P^2 (au, years) = 5.190714
  // solar masses, times (2 pi / 365.25)^2 / k^2 = 1.0000378 for the Gaussian constant.
  const double a = 0.01 * 299792458.0 * 86400.0 / 149597870700.0;
  const double yearsFactor = std::pow(2.0 * Pi / 365.25 / 0.01720209895, 2.0);
  EXPECT_NEAR(MassFunction(0.01, 365.25), a * a * a * yearsFactor, 1e-12);
  EXPECT_NEAR(MassFunction(0.01, 365.25), 5.19091, 1e-5);
  // f = m^3 / (M + m)^2: for M = 2 and m = 1, f = 1/9.
  EXPECT_NEAR(MinimumThirdMass(1.0 / 9.0, 2.0), 1.0, 1e-14);
  EXPECT_NEAR(MinimumThirdMass(8.0 / 25.0, 3.0), 2.0, 1e-14);
  EXPECT_TRUE(std::isnan(MinimumThirdMass(0.0, 2.0)));
  EXPECT_TRUE(std::isnan(MinimumThirdMass(0.1, -1.0)));
}

}  // namespace
}  // namespace kelvara::oc
