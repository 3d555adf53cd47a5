#include "methods/fourier_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What the run driver does before its Fourier loop: all eight parameters fitted.
void FitAllParameters() {
  for (int j = 1; j <= FourierParameterCount; ++j) LISTA[j] = j;
}

struct Messages {
  std::vector<std::string> texts;
  MessageSink sink() {
    return [this](const Message& message) { texts.push_back(message.text); };
  }
};

using Parameters = std::array<double, FourierParameterCount + 1>;

TEST(FourierModel, EqualsTheCentreMagnitudeAtTheCentre) {
  const Parameters cases[] = {
      {0.0, 0.2, 0.1, 0.05, 0.01, 0.005, 1.17, 25.0, 0.4371},  // the start values of a fit
      {0.0, -0.3, 0.7, 0.0, 2.0, -1.0, -0.25, 3.5, 12.75},
  };
  for (const Parameters& a : cases) {
    double d[FourierParameterCount + 1];
    EXPECT_EQ(FourierModel(a[8], a, d), a[6]);
    for (int k : {1, 2, 3, 4, 5, 7, 8}) EXPECT_EQ(d[k], 0.0) << "derivative " << k;
    EXPECT_EQ(d[6], 1.0);
  }
}

// The analytic derivatives against central differences of the value (step 1e-6 in each
// parameter; agreement to 1e-6 relative is far beyond any sign or factor slip).
TEST(FourierModel, DerivativesMatchDifferencesOfTheValue) {
  const Parameters a = {0.0, 0.31, 0.12, -0.04, 0.02, 0.007, 1.05, 21.0, 0.43};
  for (double t : {0.35, 0.41, 0.43, 0.4612, 0.52}) {
    double d[FourierParameterCount + 1];
    FourierModel(t, a, d);
    for (int p = 1; p <= FourierParameterCount; ++p) {
      constexpr double h = 1e-6;
      Parameters up = a, down = a;
      up[p] += h;
      down[p] -= h;
      double unused[FourierParameterCount + 1];
      const double difference =
          (FourierModel(t, up, unused) - FourierModel(t, down, unused)) / (2.0 * h);
      EXPECT_NEAR(d[p], difference, 1e-6 * std::max(1.0, std::abs(difference)))
          << "t = " << t << ", parameter " << p;
    }
  }
}

TEST(FourierModel, IsSymmetricAboutTheCentre) {
  const Parameters a = {0.0, 0.31, 0.12, -0.04, 0.02, 0.007, 1.05, 21.0, 0.5};
  double d[FourierParameterCount + 1];
  for (double h : {0.0078125, 0.03125, 0.0625}) {  // exact in binary, so t - T0 is exactly +-h
    EXPECT_EQ(FourierModel(0.5 + h, a, d), FourierModel(0.5 - h, a, d));
  }
}

struct FaintestCase {
  const char* name;
  std::vector<double> mag;  // rows 1.., element 0 unused
  int first, last;
  int expected;
};

TEST(FaintestObservation, PicksTheEarliestOfTheLargestMagnitudes) {
  const FaintestCase cases[] = {
      {"single largest", {0, 0.3, 0.8, 0.5}, 1, 3, 2},
      {"tie goes to the earliest", {0, 0.3, 0.9, 0.2, 0.9, 0.9}, 1, 5, 2},
      {"only rows of the window", {0, 5.0, 0.4, 0.6, 0.6, 9.0}, 2, 4, 3},
      {"negative magnitudes", {0, -1.5, -0.5, -2.0}, 1, 3, 2},
      {"nothing above -99", {0, -99.0, -120.0}, 1, 2, 0},
      {"a NaN never counts", {0, NaN, 0.1, NaN}, 1, 3, 2},
  };
  for (const FaintestCase& c : cases) {
    EXPECT_EQ(FaintestObservation(c.mag, c.first, c.last), c.expected) << c.name;
  }
}

TEST(ChiSquareSettled, StopsOnlyOnADropOfLessThanATenth) {
  struct Case {
    double previous, current;
    bool settled;
  };
  const Case cases[] = {
      {100.0, 95.0, true},       // a drop of 5 percent
      {100.0, 80.0, false},      // a drop of 20 percent: keep going
      {100.0, 100.0, false},     // unchanged (a rejected step, or one that changed nothing)
      {100.0, 90.0, false},      // exactly a tenth is not less than a tenth
      {100.0, 90.000001, true},  // just under a tenth
      {100.0, 101.0, false},     // a rise
      {0.0, 0.0, false},         // a perfect fit stays at 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChiSquareSettled(c.previous, c.current), c.settled)
        << c.previous << " -> " << c.current;
  }
}

// One observation: T0 starts on it, where every derivative but that of A6 is 0, so every step
// meets a zero pivot; chi-square stays 0, the loop runs all 501 passes, and with the initialising
// and the covariance call the solver reports 503 times.
TEST(FourierFitTime, OneObservationRunsEveryPassAndReturnsItsTime) {
  FitAllParameters();
  const std::vector<double> time = {0.0, 0.30, 0.4125, 0.55};
  const std::vector<double> mag = {0.0, 0.5, 1.1, 0.6};
  Messages messages;
  FourierFitDetails details;
  const TimingResult result = FourierFitTime(time, mag, 2, 2, messages.sink(), &details);
  EXPECT_EQ(result.time, 0.4125);
  EXPECT_EQ(result.error, 0.0);
  EXPECT_FALSE(result.fellBack);
  EXPECT_EQ(details.passes, MaxFourierPasses + 1);
  EXPECT_EQ(messages.texts.size(), 503u);
  EXPECT_EQ(std::count(messages.texts.begin(), messages.texts.end(), "Singular matrix 2"), 503);
  EXPECT_EQ(details.parameters[6], 1.1);
  EXPECT_EQ(details.parameters[8], 0.4125);
}

// An infinite time in the window turns the model's derivatives there into NaN, so the
// curvature and covariance matrices and the error become NaN: the fit falls back to the start
// centre, the earliest of the faintest observations, with error 0.
TEST(FourierFitTime, NonFiniteOutcomeFallsBackToTheFaintestObservation) {
  FitAllParameters();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<double> time = {0.0, 0.40, 0.41, 0.42, 0.43, infinity};
  const std::vector<double> mag = {0.0, 0.3, 0.9, 0.7, 0.9, 0.5};
  const TimingResult result = FourierFitTime(time, mag, 1, 5, nullptr);
  EXPECT_EQ(result.time, 0.41);
  EXPECT_EQ(result.error, 0.0);
  EXPECT_TRUE(result.fellBack);
}

// A NaN magnitude makes every chi-square NaN, so no trial is ever accepted: the fit keeps its
// start centre, and the error (from the curvature, which does not involve the magnitudes) stays
// finite.
TEST(FourierFitTime, NaNMagnitudeKeepsTheStartCentre) {
  FitAllParameters();
  const std::vector<double> time = {0.0, 0.40, 0.41, 0.42, 0.43, 0.44};
  const std::vector<double> mag = {0.0, 0.3, 0.9, NaN, 0.9, 0.5};
  const TimingResult result = FourierFitTime(time, mag, 1, 5, nullptr);
  EXPECT_EQ(result.time, 0.41);
  EXPECT_TRUE(std::isfinite(result.error));
  EXPECT_FALSE(result.fellBack);
}

// Magnitudes drawn from the model itself, centre off the sampling grid and away from the
// faintest observation's time: the fit finds the centre to rounding level.
TEST(FourierFitTime, RecoversTheCentreOfANoiseFreeModelCurve) {
  FitAllParameters();
  const Parameters truth = {0.0, 0.28, 0.11, 0.06, 0.015, 0.004, 1.21, 23.0, 0.43712};
  std::vector<double> time = {0.0}, mag = {0.0};
  for (int i = 0; i < 80; ++i) {
    const double t = 0.33 + 0.0025 * i;
    double d[FourierParameterCount + 1];
    time.push_back(t);
    mag.push_back(FourierModel(t, truth, d));
  }
  Messages messages;
  FourierFitDetails details;
  const TimingResult result = FourierFitTime(time, mag, 1, 80, messages.sink(), &details);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_NEAR(result.time, truth[8], 1e-9);
  // The error is that of the assumed 0.01 mag scatter, not of the (zero) residuals.
  EXPECT_GT(result.error, 0.0);
  EXPECT_LT(result.error, 1e-3);
  EXPECT_FALSE(result.fellBack);
  for (int p = 1; p <= FourierParameterCount; ++p) {
    EXPECT_NEAR(details.parameters[p], truth[p], 1e-6) << "parameter " << p;
  }
}

// The fit as a caller would drive the step by hand: start values, sigma 0.01, the initialising
// call, passes until the stopping rule, the covariance call. The fit must agree bit for bit.
TEST(FourierFitTime, AgreesBitForBitWithTheStepDrivenByHand) {
  FitAllParameters();
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(60, 0.008, 7);
  FourierFitDetails details;
  const TimingResult result = FourierFitTime(w.time, w.mag, w.first, w.last, nullptr, &details);

  const int n = w.last - w.first + 1;
  std::vector<double> x(static_cast<std::size_t>(n) + 1), y(x.size()), sigma(x.size(), 0.01);
  for (int j = 1; j <= n; ++j) {
    x[static_cast<std::size_t>(j)] = w.time[static_cast<std::size_t>(w.first + j - 1)];
    y[static_cast<std::size_t>(j)] = w.mag[static_cast<std::size_t>(w.first + j - 1)];
  }
  const int f = FaintestObservation(w.mag, w.first, w.last);
  std::array<double, 9> a = {0.0, 0.2, 0.1, 0.05, 0.01, 0.005, w.mag[f], 25.0, w.time[f]};
  std::array<double, 64> c{}, alpha{};
  double chiSquare = 0.0;
  double lambda = -1.0;
  const auto step = [&] {
    LevenbergMarquardtStep(x, y, sigma, n, a, 8, LISTA, 8, MatrixView{c.data(), 8},
                           MatrixView{alpha.data(), 8}, chiSquare, FourierModel, lambda, nullptr);
  };
  step();
  int passes = 0;
  while (true) {
    ++passes;
    const double previous = chiSquare;
    step();
    if (chiSquare < previous && chiSquare > 0.9 * previous) break;
    if (passes > 500) break;
  }
  lambda = 0.0;
  step();

  EXPECT_EQ(details.passes, passes);
  EXPECT_LT(passes, 501);
  EXPECT_EQ(details.parameters, a);
  EXPECT_EQ(result.time, a[8]);
  EXPECT_EQ(result.error, std::sqrt(std::abs(c[7 * 8 + 7])));
}

// The columns are indexed by row number: a window at rows 101..160 of longer columns is timed
// exactly as the same observations at rows 1..60.
TEST(FourierFitTime, ReadsOnlyTheWindowsRows) {
  FitAllParameters();
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(60, 0.008, 11);
  std::vector<double> time(300, 5.0), mag(300, 3.0);  // other rows: far off and fainter
  std::copy(w.time.begin() + 1, w.time.end(), time.begin() + 101);
  std::copy(w.mag.begin() + 1, w.mag.end(), mag.begin() + 101);
  const TimingResult alone = FourierFitTime(w.time, w.mag, 1, 60, nullptr);
  const TimingResult embedded = FourierFitTime(time, mag, 101, 160, nullptr);
  EXPECT_EQ(embedded.time, alone.time);
  EXPECT_EQ(embedded.error, alone.error);
}

// A window longer than the fit's data vectors is timed on the 1000 observations centred on its
// faintest one, and still ends with a sound time and error.
TEST(FourierFitTime, TimesALongWindowOnItsCentralThousandObservations) {
  FitAllParameters();
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(1500, 0.008, 3);
  const int f = FaintestObservation(w.mag, w.first, w.last);
  const int start = std::clamp(f - MaxFitPoints / 2, w.first, w.last - MaxFitPoints + 1);
  const TimingResult whole = FourierFitTime(w.time, w.mag, w.first, w.last, nullptr);
  const TimingResult central =
      FourierFitTime(w.time, w.mag, start, start + MaxFitPoints - 1, nullptr);
  EXPECT_EQ(whole.time, central.time);
  EXPECT_EQ(whole.error, central.error);
  EXPECT_FALSE(whole.fellBack);
  EXPECT_GT(whole.error, 0.0);
  EXPECT_NEAR(whole.time, w.trueMinimum, 10.0 * whole.error);
}

// Noisy synthetic minima (noise 0.008 mag, close to the 0.01 the error assumes): the fitted
// centre lies within a few reported errors of the true one.
TEST(FourierFitTime, RecoversTrueCentresOfNoisyMinima) {
  FitAllParameters();
  std::vector<double> deviations;  // |T0 - true| / error
  int fellBack = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(100, 0.008, seed);
    const TimingResult r = FourierFitTime(w.time, w.mag, w.first, w.last, nullptr);
    if (r.fellBack || r.error <= 0.0) {
      ++fellBack;
      continue;
    }
    deviations.push_back(std::abs(r.time - w.trueMinimum) / r.error);
  }
  ASSERT_FALSE(deviations.empty());
  std::sort(deviations.begin(), deviations.end());
  const double median = deviations[deviations.size() / 2];
  std::printf(
      "Fourier fit, 100 synthetic minima of 100 observations: median |T0 - true| = %.3f "
      "reported errors, %d without an error\n",
      median, fellBack);
  EXPECT_EQ(fellBack, 0);
  EXPECT_LT(median, 3.0);
}

}  // namespace
}  // namespace kelvara
