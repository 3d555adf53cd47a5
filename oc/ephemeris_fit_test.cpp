#include "oc/ephemeris_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

namespace kelvara {
namespace {

constexpr double SecondsPerYear = 365.25 * 86400.0;

EphemerisFit FitOf(const std::vector<FitPoint>& points, EphemerisModel model,
                   double epoch = 2451545.0, double period = 0.4) {
  const EphemerisFitOutcome outcome = FitEphemeris(points, model, epoch, period);
  EXPECT_EQ(outcome.problem, FitProblem::None);
  EXPECT_TRUE(outcome.fit.has_value());
  return outcome.fit.value_or(EphemerisFit{});
}

// Fits worked by hand (normal equations written out; see each case).
TEST(FitEphemeris, LinearFitsWorkedByHand) {
  // O - C 0, 1, 0 ms... of equal errors 1e-3 d at E = 0, 1, 2: slope 0, intercept 1/3 of 1e-3;
  // A^T A = [[3, 3], [3, 5]] / sigma^2, its inverse [[5/6, -1/2], [-1/2, 1/2]] sigma^2; chi^2 =
  // (1/9 + 4/9 + 1/9) = 2/3 on 1 degree of freedom, below 1: the errors are not scaled.
  {
    const EphemerisFit fit = FitOf({{0, 0.0, 1e-3}, {1, 1e-3, 1e-3}, {2, 0.0, 1e-3}},
                                   EphemerisModel::Linear, 2451545.0, 0.4);
    EXPECT_NEAR(fit.dT0, 1e-3 / 3.0, 1e-15);
    EXPECT_NEAR(fit.dP, 0.0, 1e-15);
    EXPECT_NEAR(fit.dT0Error, 1e-3 * std::sqrt(5.0 / 6.0), 1e-15);
    EXPECT_NEAR(fit.dPError, 1e-3 * std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(fit.chi2, 2.0 / 3.0, 1e-12);
    EXPECT_EQ(fit.dof, 1);
    EXPECT_EQ(fit.errorScale, 1.0);
    EXPECT_EQ(fit.epoch, 2451545.0 + fit.dT0);
    EXPECT_EQ(fit.period, 0.4 + fit.dP);
    EXPECT_EQ(fit.epochError, fit.dT0Error);
    EXPECT_EQ(fit.periodError, fit.dPError);
    EXPECT_TRUE(fit.weighted);
  }
  // Three times the scatter: chi^2 = 9 x 2/3 = 6 on 1 dof, the errors grow by sqrt(6).
  {
    const EphemerisFit fit =
        FitOf({{0, 0.0, 1e-3}, {1, 3e-3, 1e-3}, {2, 0.0, 1e-3}}, EphemerisModel::Linear);
    EXPECT_NEAR(fit.chi2PerDof, 6.0, 1e-12);
    EXPECT_NEAR(fit.errorScale, std::sqrt(6.0), 1e-12);
    EXPECT_NEAR(fit.dT0Error, 1e-3 * std::sqrt(5.0 / 6.0) * std::sqrt(6.0), 1e-15);
  }
  // The weights 1/sigma^2: at E = 0, 0 (sigma 1e-3) and 5e-3 (sigma 2e-3) have the weighted mean
  // (0 x 1e6 + 5e-3 x 2.5e5) / 1.25e6 = 1e-3, through which the line passes, and through the one
  // point 2e-3 at E = 10: dT0 = 1e-3, dP = 1e-4. chi^2 = 1 + 4 = 5 on 1 dof; the error of dT0
  // is sqrt(5 / 1.25e6) = 2e-3, that of dP sqrt(5 (8e-7 + 1e-6) / 100) = 3e-4.
  {
    const EphemerisFit fit =
        FitOf({{0, 0.0, 1e-3}, {0, 5e-3, 2e-3}, {10, 2e-3, 1e-3}}, EphemerisModel::Linear);
    EXPECT_NEAR(fit.dT0, 1e-3, 1e-15);
    EXPECT_NEAR(fit.dP, 1e-4, 1e-16);
    EXPECT_NEAR(fit.chi2, 5.0, 1e-12);
    EXPECT_NEAR(fit.dT0Error, 2e-3, 1e-15);
    EXPECT_NEAR(fit.dPError, 3e-4, 1e-15);
  }
}

TEST(FitEphemeris, RecoversExactElementsFromNoiselessMinima) {
  // O - C = 0.0021 - 3.1e-6 E + 4.2e-10 E^2 over +-5000 cycles, errors 1e-4 d.
  std::vector<FitPoint> points;
  for (double e = -5000.0; e <= 5000.0; e += 250.5) {
    points.push_back({e, 0.0021 - 3.1e-6 * e + 4.2e-10 * e * e, 1e-4});
  }
  const EphemerisFit fit = FitOf(points, EphemerisModel::Quadratic, 2451545.0, 0.4);
  EXPECT_NEAR(fit.dT0, 0.0021, 1e-13);
  EXPECT_NEAR(fit.dP, -3.1e-6, 1e-16);
  EXPECT_NEAR(fit.q, 4.2e-10, 1e-19);
  EXPECT_NEAR(fit.chi2, 0.0, 1e-12);
  EXPECT_NEAR(fit.dPdE, 8.4e-10, 1e-19);
  // dP/dt = 2Q / P' in days per day, 31557600 s per year.
  EXPECT_NEAR(fit.dPdtSecondsPerYear, 8.4e-10 / (0.4 - 3.1e-6) * SecondsPerYear, 1e-8);
  EXPECT_NEAR(fit.dPdEError, 2.0 * fit.qError, 1e-25);
}

TEST(FitEphemeris, SaysWhenItCannotFit) {
  struct Case {
    const char* what;
    std::vector<FitPoint> points;
    EphemerisModel model;
    FitProblem problem;
  };
  const Case cases[] = {
      {"no point", {}, EphemerisModel::Linear, FitProblem::TooFewPoints},
      {"one point", {{3, 0.001, 1e-4}}, EphemerisModel::Linear, FitProblem::TooFewPoints},
      {"two points, quadratic",
       {{3, 0.001, 1e-4}, {5, 0.002, 1e-4}},
       EphemerisModel::Quadratic,
       FitProblem::TooFewPoints},
      // Points without an error amid points with one are left out: one is left.
      {"one point with an error",
       {{3, 0.001, 1e-4}, {5, 0.002, 0.0}, {7, 0.001, 0.0}},
       EphemerisModel::Linear,
       FitProblem::TooFewPoints},
      {"all at one cycle",
       {{3, 0.001, 1e-4}, {3, 0.002, 1e-4}, {3, 0.0015, 2e-4}},
       EphemerisModel::Linear,
       FitProblem::SingularDesign},
      {"two cycles, quadratic",
       {{3, 0.001, 1e-4}, {3, 0.002, 1e-4}, {9.5, 0.0015, 2e-4}, {9.5, 0.0011, 2e-4}},
       EphemerisModel::Quadratic,
       FitProblem::SingularDesign},
      {"far cycles, all at one",
       {{-40000.5, 0.001, 1e-4}, {-40000.5, 0.002, 1e-4}},
       EphemerisModel::Linear,
       FitProblem::SingularDesign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EphemerisFitOutcome outcome = FitEphemeris(c.points, c.model, 2451545.0, 0.4);
    EXPECT_EQ(outcome.problem, c.problem);
    EXPECT_FALSE(outcome.fit.has_value());
  }
  EXPECT_EQ(FitProblemText(FitProblem::TooFewPoints, EphemerisModel::Quadratic, 2),
            "A quadratic ephemeris needs at least 3 minima; there are 2.");
  EXPECT_EQ(FitProblemText(FitProblem::TooFewPoints, EphemerisModel::Linear, 1),
            "A linear ephemeris needs at least 2 minima; there is 1.");
}

TEST(FitEphemeris, LeavesOutPointsWithoutAnErrorOrFitsUnweighted) {
  // Two points with errors and two without: a fit through the two.
  {
    const EphemerisFit fit =
        FitOf({{0, 0.001, 1e-4}, {10, 0.002, 1e-4}, {5, 0.5, 0.0}, {7, -0.5, std::nan("")}},
              EphemerisModel::Linear);
    EXPECT_EQ(fit.points, 2);
    EXPECT_EQ(fit.withoutError, 2);
    EXPECT_NEAR(fit.dT0, 0.001, 1e-15);
    EXPECT_TRUE(std::isnan(fit.chi2PerDof));  // no degree of freedom left
    EXPECT_EQ(fit.errorScale, 1.0);
  }
  // No point has an error: all alike, the errors from the scatter even below chi^2/dof = 1.
  {
    const EphemerisFit fit =
        FitOf({{0, 0.0, 0.0}, {1, 1e-3, 0.0}, {2, 0.0, 0.0}}, EphemerisModel::Linear);
    EXPECT_FALSE(fit.weighted);
    EXPECT_NEAR(fit.dT0, 1e-3 / 3.0, 1e-15);
    // chi^2 with unit weights is 6.67e-7; the error of dT0 is sqrt(5/6 x 6.67e-7).
    EXPECT_NEAR(fit.dT0Error, std::sqrt(5.0 / 6.0 * (2.0 / 3.0) * 1e-6), 1e-15);
  }
}

// A standard normal deviate from a generator whose sequence the C++ standard fixes.
double Gaussian(std::mt19937_64& random) {
  const double u1 = (static_cast<double>(random() >> 11) + 0.5) * 0x1.0p-53;
  const double u2 = (static_cast<double>(random() >> 11) + 0.5) * 0x1.0p-53;
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

struct PullStatistics {
  double sum = 0.0, sumOfSquares = 0.0;
  int count = 0, withinTwo = 0;
  void Add(double pull) {
    sum += pull;
    sumOfSquares += pull * pull;
    ++count;
    if (std::fabs(pull) < 2.0) ++withinTwo;
  }
  double Mean() const { return sum / count; }
  double Spread() const { return std::sqrt(sumOfSquares / count - Mean() * Mean()); }
  double FractionWithinTwo() const { return static_cast<double>(withinTwo) / count; }
};

// Over 2000 generated sets of 30 minima (cycles spread over 10000, errors 0.2 to 2 ms of the
// day, Gaussian noise of each point's own error), (fitted - true) / stated error must be a
// standard normal: mean 0 and spread 1 within their sampling scatter (0.02 and 0.016 for 2000
// sets; the bounds are some 5 times that), the errors a little conservative at most since they
// are scaled up, never down, by sqrt(chi^2/dof).
TEST(FitEphemeris, StatedErrorsMatchTheScatterOverManySets) {
  constexpr double trueDT0 = 0.0013, trueDP = 2.0e-6, trueQ = 3.0e-10, period = 0.4;
  std::mt19937_64 random(20260911);
  PullStatistics linearEpoch, linearPeriod, quadraticEpoch, quadraticPeriod, quadraticQ,
      quadraticRate;
  for (int set = 0; set < 2000; ++set) {
    std::vector<FitPoint> linear, quadratic;
    for (int i = 0; i < 30; ++i) {
      const double cycle = std::floor(static_cast<double>(random() % 20001) - 10000.0) / 2.0;
      const double error = 2e-4 + 1.8e-3 * ((random() >> 11) * 0x1.0p-53);
      const double noise = error * Gaussian(random);
      linear.push_back({cycle, trueDT0 + trueDP * cycle + noise, error});
      quadratic.push_back({cycle, trueDT0 + trueDP * cycle + trueQ * cycle * cycle + noise, error});
    }
    const EphemerisFit a = FitOf(linear, EphemerisModel::Linear, 2451545.0, period);
    linearEpoch.Add((a.dT0 - trueDT0) / a.epochError);
    linearPeriod.Add((a.dP - trueDP) / a.periodError);
    const EphemerisFit b = FitOf(quadratic, EphemerisModel::Quadratic, 2451545.0, period);
    quadraticEpoch.Add((b.dT0 - trueDT0) / b.epochError);
    quadraticPeriod.Add((b.dP - trueDP) / b.periodError);
    quadraticQ.Add((b.q - trueQ) / b.qError);
    const double trueRate = 2.0 * trueQ / (period + trueDP) * SecondsPerYear;
    quadraticRate.Add((b.dPdtSecondsPerYear - trueRate) / b.dPdtError);
  }
  const std::pair<const char*, const PullStatistics*> all[] = {
      {"linear epoch", &linearEpoch},       {"linear period", &linearPeriod},
      {"quadratic epoch", &quadraticEpoch}, {"quadratic period", &quadraticPeriod},
      {"quadratic Q", &quadraticQ},         {"quadratic dP/dt", &quadraticRate}};
  for (const auto& [name, pulls] : all) {
    // The figures docs/oc-analysis.md quotes.
    std::printf("%-17s pull mean %+.3f, spread %.3f, within 2 errors %.1f %%\n", name,
                pulls->Mean(), pulls->Spread(), 100.0 * pulls->FractionWithinTwo());
    EXPECT_NEAR(pulls->Mean(), 0.0, 0.1);
    EXPECT_GT(pulls->Spread(), 0.9);
    EXPECT_LT(pulls->Spread(), 1.08);
    EXPECT_GT(pulls->FractionWithinTwo(), 0.93);
  }
}

TEST(EphemerisFitText, StatesTheElementsAndTheScaling) {
  const EphemerisFit fit = FitOf({{0, 0.0, 1e-3}, {1, 3e-3, 1e-3}, {2, 0.0, 1e-3}},
                                 EphemerisModel::Linear, 2451545.0, 0.4);
  const std::string text = EphemerisFitText(fit, "HJD");
  EXPECT_NE(text.find("Linear ephemeris from 3 minima, weights 1/sigma^2"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Epoch  = HJD 2451545.0010 +- 0.0022"), std::string::npos) << text;
  EXPECT_NE(text.find("errors scaled by sqrt(chi2/dof) = 2.449"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvara
