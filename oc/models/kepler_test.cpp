#include "oc/models/kepler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kelvara::oc {
namespace {

constexpr double Pi = std::numbers::pi;

// |E - e sin E - M| for the solution, relative to the size of the numbers involved.
double Residual(double meanAnomaly, double e, const EccentricAnomaly& solved) {
  return std::fabs(solved.value - e * std::sin(solved.value) - meanAnomaly);
}

// The two solvers: one anomaly at a time, and the table for one eccentricity.
struct Solver {
  const char* name;
  EccentricAnomaly (*solve)(double m, double e);
};
const Solver Solvers[] = {
    {"SolveKepler", [](double m, double e) { return SolveKepler(m, e); }},
    {"KeplerGrid", [](double m, double e) { return KeplerGrid(e).Solve(m); }},
};

TEST(Kepler, SolvesTheEquationToTheLastBitsOverEccentricitiesAndAnomalies) {
  for (const Solver& solver : Solvers) {
    for (const double e : {0.0, 1e-9, 0.01, 0.3, 0.6, 0.8, 0.9, 0.95, 0.99, 0.999999}) {
      for (int i = 0; i <= 400; ++i) {
        const double m = -Pi + 2.0 * Pi * i / 400.0;
        const EccentricAnomaly solved = solver.solve(m, e);
        EXPECT_LE(Residual(m, e, solved), 4e-16 * (1.0 + std::fabs(m)))
            << solver.name << " e " << e << " M " << m;
        EXPECT_NEAR(solved.sine, std::sin(solved.value), 1e-15) << solver.name;
        EXPECT_NEAR(solved.cosine, std::cos(solved.value), 1e-15) << solver.name;
      }
    }
  }
}

// The table's solutions are the one-at-a-time solver's to the last bits the equation allows
// (dE/dM = 1 / (1 - e cos E) magnifies the rounding of M), on a fine grid of anomalies that
// falls on the table's nodes and between them, and over several turns.
TEST(Kepler, TheTableAgreesWithTheSolverOfOneAnomaly) {
  for (const double e : {0.0, 0.05, 0.2, 0.45, 0.7, 0.8, 0.9, 0.95}) {
    const KeplerGrid grid(e);
    double worst = 0.0, worstTrig = 0.0;
    for (int i = -3000; i <= 3000; ++i) {
      const double m = 3.0 * Pi * i / 3000.0 + 1e-3 * (i % 7);
      const EccentricAnomaly table = grid.Solve(m), one = SolveKepler(m, e);
      worst = std::max(worst, std::fabs(table.value - one.value) * (1.0 - e));
      worstTrig = std::max(
          {worstTrig, std::fabs(table.sine - one.sine), std::fabs(table.cosine - one.cosine)});
    }
    EXPECT_LE(worst, 2e-15) << "e " << e;
    EXPECT_LE(worstTrig, 1e-15) << "e " << e;
  }
  // Many anomalies at once: the same bits as one at a time, also where one needs more steps
  // (near the periastron of e = 0.999999) and for anomalies that are not numbers.
  for (const double e : {0.0, 0.3, 0.95, 0.999999}) {
    const KeplerGrid grid(e);
    std::vector<double> anomalies;
    for (int i = -200; i <= 200; ++i) anomalies.push_back(0.01 * i * i * i / 4e4 + 7e-4 * i);
    anomalies.push_back(NAN);
    std::vector<double> sine(anomalies.size()), cosine(anomalies.size());
    grid.Solve(anomalies, sine, cosine);
    for (std::size_t i = 0; i < anomalies.size(); ++i) {
      const EccentricAnomaly one = grid.Solve(anomalies[i]);
      if (std::isnan(anomalies[i])) {
        EXPECT_TRUE(std::isnan(sine[i]) && std::isnan(cosine[i]));
        continue;
      }
      EXPECT_EQ(sine[i], one.sine) << "e " << e << " M " << anomalies[i];
      EXPECT_EQ(cosine[i], one.cosine) << "e " << e << " M " << anomalies[i];
    }
  }
  for (const Solver& solver : Solvers) {
    const EccentricAnomaly out = solver.solve(1.0, 1.0);
    EXPECT_TRUE(std::isnan(out.value) && std::isnan(out.sine)) << solver.name;
  }
  EXPECT_TRUE(std::isnan(KeplerGrid(0.5).Solve(NAN).value));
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
  for (const Solver& solver : Solvers) {
    for (const Case& c : cases) {
      const EccentricAnomaly solved = solver.solve(c.m, c.e);
      EXPECT_NEAR(solved.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
          << solver.name << ": " << c.why;
    }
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
