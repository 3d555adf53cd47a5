#include "oc/models/kepler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvara::oc {
namespace {

constexpr double Pi = std::numbers::pi;

// |E - e sin E - M| for the solution, relative to the size of the numbers involved.
double Residual(double meanAnomaly, double e, const EccentricAnomaly& solved) {
  return std::fabs(solved.value - e * std::sin(solved.value) - meanAnomaly);
}

TEST(Kepler, SolvesTheEquationToTheLastBitsOverEccentricitiesAndAnomalies) {
  for (const double e : {0.0, 1e-9, 0.01, 0.3, 0.6, 0.8, 0.9, 0.95, 0.99, 0.999999}) {
    for (int i = 0; i <= 400; ++i) {
      const double m = -Pi + 2.0 * Pi * i / 400.0;
      const EccentricAnomaly solved = SolveKepler(m, e);
      EXPECT_LE(Residual(m, e, solved), 4e-16 * (1.0 + std::fabs(m))) << "e " << e << " M " << m;
      EXPECT_NEAR(solved.sine, std::sin(solved.value), 1e-15);
      EXPECT_NEAR(solved.cosine, std::cos(solved.value), 1e-15);
    }
  }
}

// The cases where solvers go wrong: the periastron of a nearly parabolic orbit (Newton from M
// can cycle there), the apastron, the two ends of the turn, tiny anomalies, many turns.
TEST(Kepler, EdgeCases) {
  struct Case {
    double m, e, expected;  // expected E, where it is exact
    const char* why;
  };
  const Case cases[] = {
      {0.0, 0.95, 0.0, "periastron: E = M = 0"},
      {Pi, 0.95, Pi, "apastron: E = M = pi"},
      {-Pi, 0.5, -Pi, "the other end of the turn"},
      {1.0, 0.0, 1.0, "a circle: E = M"},
      {1e-300, 0.5, 2e-300, "E = M / (1 - e) to first order"},
      {2.0 * Pi * 1000.0 + 0.5, 0.0, 2.0 * Pi * 1000.0 + 0.5, "a thousand turns on"},
  };
  for (const Case& c : cases) {
    const EccentricAnomaly solved = SolveKepler(c.m, c.e);
    EXPECT_NEAR(solved.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.why;
  }
  // Near e = 1 at small M, E ~ (6 M)^(1/3): the bracketed iteration still converges.
  const EccentricAnomaly steep = SolveKepler(1e-6, 0.999999);
  EXPECT_LE(Residual(1e-6, 0.999999, steep), 1e-17);
  EXPECT_GT(steep.value, 1e-3);
  // Many turns on, the same place in the turn.
  const EccentricAnomaly near = SolveKepler(0.7, 0.6);
  const EccentricAnomaly far = SolveKepler(0.7 + 2.0 * Pi * 12345.0, 0.6);
  EXPECT_NEAR(far.value - 2.0 * Pi * 12345.0, near.value, 1e-9);
  EXPECT_NEAR(far.sine, near.sine, 1e-11);
}

TEST(Kepler, OutOfRangeGivesNotANumber) {
  for (const auto& [m, e] :
       {std::pair{1.0, 1.0}, {1.0, -0.1}, {1.0, NAN}, {NAN, 0.5}, {INFINITY, 0.5}}) {
    const EccentricAnomaly solved = SolveKepler(m, e);
    EXPECT_TRUE(std::isnan(solved.value) && std::isnan(solved.sine) && std::isnan(solved.cosine));
  }
}

TEST(Kepler, MirrorSymmetric) {
  for (const double m : {0.1, 1.0, 2.5}) {
    const EccentricAnomaly up = SolveKepler(m, 0.7), down = SolveKepler(-m, 0.7);
    EXPECT_EQ(up.value, -down.value);
    EXPECT_EQ(up.cosine, down.cosine);
  }
}

}  // namespace
}  // namespace kelvara::oc
