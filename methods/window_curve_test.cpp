#include "methods/window_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double TwoPi = 6.28318530717958647692;

// The sum of squared residuals of the window's rows about the curve `a`.
double SumOfSquares(std::span<const double> time, std::span<const double> mag,
                    const FourierParameters& a) {
  std::array<double, FourierParameterCount + 1> derivatives{};
  double sum = 0.0;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const double r = mag[k] - FourierModel(time[k], a, derivatives);
    sum += r * r;
  }
  return sum;
}

TEST(FitWindowCurve, RecoversTheSeriesAWindowWasMadeOf) {
  // Noiseless windows of 40 rows over [0, 0.1] made of the series itself, with the first
  // harmonic's period and the centre of each case (amplitudes of a 0.5 mag eclipse).
  struct Case {
    double periodInSpans;
    double centre;
  };
  const Case cases[] = {{1.2, 0.05}, {1.8, 0.043}, {2.6, 0.061}, {3.5, 0.05}};
  for (const Case& c : cases) {
    const FourierParameters truth{
        0.0, 0.18, 0.09, 0.04, 0.012, 0.004, 0.9, TwoPi / (c.periodInSpans * 0.1), c.centre};
    std::vector<double> time, mag;
    std::array<double, FourierParameterCount + 1> derivatives{};
    for (int k = 0; k < 40; ++k) {
      time.push_back(0.1 * (k + 0.3 * std::sin(k)) / 39.0);
      mag.push_back(FourierModel(time.back(), truth, derivatives));
    }
    const WindowCurve curve = FitWindowCurve(time, mag, nullptr);
    ASSERT_TRUE(curve.found) << c.periodInSpans;
    EXPECT_NEAR(curve.parameters[8], c.centre, 1e-5) << c.periodInSpans;
    EXPECT_LT(std::sqrt(curve.sumOfSquares / 40.0), 1e-4) << c.periodInSpans;  // of 0.5 mag
    EXPECT_TRUE(curve.haveInverseCurvature) << c.periodInSpans;
  }
}

TEST(FitWindowCurve, NeverWorseThanTheFourierMethodsOwnCurveAndOftenMuchBetter) {
  // Generated windows of the default detached star, 20 to 60 rows: the kept curve leaves at most
  // the sum of squares of the method's own curve (whose parameters it starts from), on every
  // window, and on most far less, where the method stopped early.
  const testsupport::EclipsingBinary star;
  const double halfSpan = 1.3 * star.eclipseHalfWidth * star.period;
  std::vector<double> ratios;
  for (int i = 0; i < 60; ++i) {
    const testsupport::SyntheticWindow w =
        testsupport::MakeSampledMinimum(star, halfSpan, 20 + (i % 41), 0.008, 900 + i);
    const FourierFitResult method = FourierFitTime(w.timeRows(), w.magRows());
    ASSERT_FALSE(method.fellBack) << i;
    const WindowCurve curve = FitWindowCurve(w.timeRows(), w.magRows(), &method.parameters);
    ASSERT_TRUE(curve.found) << i;
    const double own = SumOfSquares(w.timeRows(), w.magRows(), method.parameters);
    EXPECT_LE(curve.sumOfSquares, own * (1.0 + 1e-12)) << i;
    EXPECT_NEAR(curve.sumOfSquares, SumOfSquares(w.timeRows(), w.magRows(), curve.parameters),
                1e-12)
        << i;
    // What it costs: a few held-frequency fits and one free fit of a few passes.
    EXPECT_LE(curve.passes, 100) << i;
    ratios.push_back(own / curve.sumOfSquares);
  }
  EXPECT_GT(MedianOf(ratios), 1.05);
}

TEST(FitWindowCurve, NoCurveForAnEmptyOrFlatTimedWindow) {
  const std::vector<double> none;
  EXPECT_FALSE(FitWindowCurve(none, none, nullptr).found);
  const std::vector<double> sameTime(10, 0.5);
  const std::vector<double> mag{0, 1, 2, 3, 4, 5, 4, 3, 2, 1};
  EXPECT_FALSE(FitWindowCurve(sameTime, mag, nullptr).found);
}

}  // namespace
}  // namespace kelvara
