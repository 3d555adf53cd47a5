// A smaller version of the calibration study (bench/oc_models_study.cpp) on generated lists:
// whether the true elements lie inside the reported intervals as often as the intervals say, and
// whether BIC keeps a list without a signal linear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "oc/models/fit_oc_model.h"
#include "oc/models/oc_generator.h"

namespace kelvara::oc {
namespace {

#ifndef KELVARA_OC_MODEL_CALIBRATION_LISTS
#define KELVARA_OC_MODEL_CALIBRATION_LISTS 40
#endif
constexpr int Lists = KELVARA_OC_MODEL_CALIBRATION_LISTS;

struct Coverage {
  int inside68 = 0, inside95 = 0, checks = 0;
  void Add(const FittedParameter& p, double truth, double turn = 0.0) {
    if (turn > 0.0) truth = p.value + std::remainder(truth - p.value, turn);
    inside68 += truth >= p.lower && truth <= p.upper;
    inside95 += truth >= p.lower95 && truth <= p.upper95;
    ++checks;
  }
  // For honest errors 68 % and 95 %; the bounds are some three binomial deviations for 120
  // checks (40 lists of three elements).
  void Expect(const char* what) const {
    std::printf("%s: %d checks, %.1f %% inside 68 %% intervals, %.1f %% inside 95 %%\n", what,
                checks, 100.0 * inside68 / checks, 100.0 * inside95 / checks);
    if (checks < 60) return;  // the sanitizer build's few lists test the code, not the figures
    EXPECT_GE(inside68, checks * 55 / 100) << what;
    EXPECT_LE(inside68, checks * 81 / 100) << what;
    EXPECT_GE(inside95, checks * 88 / 100) << what;
  }
};

OcFitOptions CovarianceErrors() {
  OcFitOptions options;
  options.errors = ErrorMethod::Covariance;
  return options;
}

TEST(OcModelCalibration, LightTimeIntervalsHoldTheTruth) {
  Coverage coverage;
  for (int n = 0; n < Lists; ++n) {
    RandomStream random(606, static_cast<std::uint64_t>(n));
    const LiteRecipe recipe = RandomLiteRecipe(random);
    const OcFitOutcome outcome =
        FitOcModel(GenerateLiteList(recipe, random), OcModel::Lite, CovarianceErrors());
    ASSERT_TRUE(outcome.fit) << n;
    coverage.Add(*outcome.fit->Find("lite_amplitude"), recipe.orbit.amplitude);
    coverage.Add(*outcome.fit->Find("lite_period"), recipe.orbit.period);
    coverage.Add(*outcome.fit->Find("lite_e"), recipe.orbit.eccentricity);
  }
  coverage.Expect("light time A, P3, e");
}

TEST(OcModelCalibration, ApsidalIntervalsHoldTheTruth) {
  Coverage coverage;
  for (int n = 0; n < Lists; ++n) {
    RandomStream random(707, static_cast<std::uint64_t>(n));
    const ApsidalRecipe recipe = RandomApsidalRecipe(random);
    OcFitOptions options = CovarianceErrors();
    options.inclinationDegrees = recipe.inclinationDegrees;
    const OcFitOutcome outcome =
        FitOcModel(GenerateApsidalList(recipe, random), OcModel::Apsidal, options);
    ASSERT_TRUE(outcome.fit) << n;
    coverage.Add(*outcome.fit->Find("apsidal_U_years"), recipe.ApsidalPeriodYears());
    coverage.Add(*outcome.fit->Find("apsidal_e"), recipe.e);
    coverage.Add(*outcome.fit->Find("apsidal_omega0"), recipe.omega0Degrees, 360.0);
  }
  coverage.Expect("apsidal U, e, omega0");
}

TEST(OcModelCalibration, BicKeepsListsWithoutASignalLinear) {
  int linear = 0;
  for (int n = 0; n < Lists; ++n) {
    RandomStream random(808, static_cast<std::uint64_t>(n));
    const MinimaList list = GenerateLiteList(RandomFlatRecipe(random), random);
    const OcFitOutcome straight = FitOcModel(list, OcModel::Linear, CovarianceErrors());
    const OcFitOutcome lite = FitOcModel(list, OcModel::Lite, CovarianceErrors());
    ASSERT_TRUE(straight.fit && lite.fit) << n;
    linear += straight.fit->bic < lite.fit->bic;
  }
  std::printf("linear preferred by BIC in %d of %d lists\n", linear, Lists);
  EXPECT_GE(linear, Lists * 9 / 10);
}

}  // namespace
}  // namespace kelvara::oc
