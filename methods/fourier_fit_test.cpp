#include "methods/fourier_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "methods/fourier_fit_internal.h"
#include "methods/observation_window.h"
#include "testsupport/padded_window.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using testsupport::PaddedWindow;

struct Messages {
  std::vector<std::string> texts;
  FourierFitOptions options() {
    return {[this](const Message& message) { texts.push_back(message.text); }};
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

TEST(FourierStartValues, ATypicalProfileCentredOnTheEarliestFaintestObservation) {
  const struct {
    const char* name;
    std::vector<double> time, mag;
    double centre, centreMag;  // A8 and A6
  } cases[] = {
      {"single largest", {0.1, 0.2, 0.3}, {0.3, 0.8, 0.5}, 0.2, 0.8},
      {"tie goes to the earliest", {0.1, 0.2, 0.3, 0.4, 0.5}, {0.3, 0.9, 0.2, 0.9, 0.9}, 0.2, 0.9},
      {"negative magnitudes", {0.1, 0.2, 0.3}, {-1.5, -0.5, -2.0}, 0.2, -0.5},
      {"a NaN never counts", {0.1, 0.2, 0.3}, {NaN, 0.1, NaN}, 0.2, 0.1},
      // Nothing above -99: the centre 0 and its magnitude -99.
      {"nothing above -99", {0.1, 0.2}, {-99.0, -120.0}, 0.0, -99.0},
  };
  for (const auto& c : cases) {
    const PaddedWindow w(c.time, c.mag);
    const FourierParameters a = detail::FourierStartValues(w.time(), w.mag());
    EXPECT_EQ(a[8], c.centre) << c.name;
    EXPECT_EQ(a[6], c.centreMag) << c.name;
    EXPECT_EQ(a[7], 25.0) << c.name;
    const double amplitudes[] = {0.2, 0.1, 0.05, 0.01, 0.005};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(a[k], amplitudes[k - 1]) << c.name << " A" << k;
    // At the faintest observation the start model is that observation's magnitude.
    double d[FourierParameterCount + 1];
    if (c.centreMag > -99.0) {
      EXPECT_EQ(FourierModel(c.centre, a, d), c.centreMag) << c.name;
    }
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
    EXPECT_EQ(detail::ChiSquareSettled(c.previous, c.current), c.settled)
        << c.previous << " -> " << c.current;
  }
}

// One observation: T0 starts on it, where every derivative but that of A6 is 0, so every step
// meets a zero pivot; chi-square stays 0, the loop runs all 501 passes, and with the initialising
// and the covariance call the solver reports 503 times.
TEST(FourierFitTime, OneObservationRunsEveryPassAndReturnsItsTime) {
  const PaddedWindow w({0.4125}, {1.1});
  Messages messages;
  const FourierFitResult result = FourierFitTime(w.time(), w.mag(), messages.options());
  EXPECT_EQ(result.time, 0.4125);
  EXPECT_EQ(result.error, 0.0);
  EXPECT_FALSE(result.fellBack);
  EXPECT_EQ(result.summary.passes, MaxFourierPasses + 1);
  EXPECT_EQ(messages.texts.size(), 503u);
  EXPECT_EQ(std::count(messages.texts.begin(), messages.texts.end(), "Singular matrix 2"), 503);
  EXPECT_EQ(result.parameters[6], 1.1);
  EXPECT_EQ(result.parameters[8], 0.4125);
}

// An infinite time in the window turns the model's derivatives there into NaN, so the
// curvature and covariance matrices and the error become NaN: the fit falls back to the start
// centre, the earliest of the faintest observations, with error 0.
TEST(FourierFitTime, NonFiniteOutcomeFallsBackToTheFaintestObservation) {
  const double infinity = std::numeric_limits<double>::infinity();
  const PaddedWindow w({0.40, 0.41, 0.42, 0.43, infinity}, {0.3, 0.9, 0.7, 0.9, 0.5});
  const FourierFitResult result = FourierFitTime(w.time(), w.mag());
  EXPECT_EQ(result.time, 0.41);
  EXPECT_EQ(result.error, 0.0);
  EXPECT_TRUE(result.fellBack);
  EXPECT_EQ(result.summary.fallback, FallbackReason::FitNotFinite);
}

TEST(FourierFitTime, NoRowsOrUnequalLengthsGiveAFallbackWithoutAFit) {
  const std::vector<double> twoRows{0.3, 0.4};
  const std::vector<double> threeRows{0.3, 0.4, 0.5};
  Messages messages;
  const FourierFitResult results[] = {
      FourierFitTime({}, {}, messages.options()),
      FourierFitTime(twoRows, threeRows, messages.options()),
      FourierFitTime(threeRows, twoRows, messages.options()),
  };
  for (const FourierFitResult& r : results) {
    EXPECT_TRUE(r.fellBack);
    EXPECT_EQ(r.summary.fallback, FallbackReason::NoRows);
    EXPECT_EQ(r.summary.passes, 0);
    EXPECT_EQ(r.time, 0.0);
    EXPECT_EQ(r.error, 0.0);
  }
  EXPECT_TRUE(messages.texts.empty());
}

// A NaN magnitude makes every chi-square NaN, so no trial is ever accepted: the fit keeps its
// start centre, and the error (from the curvature, which does not involve the magnitudes) stays
// finite.
TEST(FourierFitTime, NaNMagnitudeKeepsTheStartCentre) {
  const PaddedWindow w({0.40, 0.41, 0.42, 0.43, 0.44}, {0.3, 0.9, NaN, 0.9, 0.5});
  const FourierFitResult result = FourierFitTime(w.time(), w.mag());
  EXPECT_EQ(result.time, 0.41);
  EXPECT_TRUE(std::isfinite(result.error));
  EXPECT_FALSE(result.fellBack);
}

// Magnitudes drawn from the model itself, centre off the sampling grid and away from the
// faintest observation's time: the fit finds the centre to rounding level.
TEST(FourierFitTime, RecoversTheCentreOfANoiseFreeModelCurve) {
  const Parameters truth = {0.0, 0.28, 0.11, 0.06, 0.015, 0.004, 1.21, 23.0, 0.43712};
  std::vector<double> time, mag;
  for (int i = 0; i < 80; ++i) {
    const double t = 0.33 + 0.0025 * i;
    double d[FourierParameterCount + 1];
    time.push_back(t);
    mag.push_back(FourierModel(t, truth, d));
  }
  Messages messages;
  const PaddedWindow w(time, mag);
  const FourierFitResult result = FourierFitTime(w.time(), w.mag(), messages.options());
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_NEAR(result.time, truth[8], 1e-9);
  // The error is that of the assumed 0.01 mag scatter, not of the (zero) residuals.
  EXPECT_GT(result.error, 0.0);
  EXPECT_LT(result.error, 1e-3);
  EXPECT_FALSE(result.fellBack);
  for (int p = 1; p <= FourierParameterCount; ++p) {
    EXPECT_NEAR(result.parameters[p], truth[p], 1e-6) << "parameter " << p;
  }
}

// The fit as a caller would drive the step by hand, with nothing but the stopping rule: start
// values, all eight parameters fitted, sigma 0.01, the initialising call, passes until the
// chi-square drops by less than a tenth (at most 501), the covariance call.
struct FitByHand {
  int passes = 0;
  Parameters a{};
  double error = 0.0;
};
FitByHand FitDrivenByHand(std::span<const double> time, std::span<const double> mag) {
  const int n = static_cast<int>(time.size());
  std::vector<double> x(static_cast<std::size_t>(n) + 1), y(x.size()), sigma(x.size(), 0.01);
  for (int j = 1; j <= n; ++j) {
    x[static_cast<std::size_t>(j)] = time[static_cast<std::size_t>(j - 1)];
    y[static_cast<std::size_t>(j)] = mag[static_cast<std::size_t>(j - 1)];
  }
  int f = -1;  // the earliest faintest observation
  double faintest = -99.0;
  for (int r = 0; r < n; ++r) {
    if (mag[static_cast<std::size_t>(r)] > faintest) {
      faintest = mag[static_cast<std::size_t>(r)];
      f = r;
    }
  }
  FitByHand fit;
  fit.a = {0.0,      0.2,  0.1,
           0.05,     0.01, 0.005,
           faintest, 25.0, f >= 0 ? time[static_cast<std::size_t>(f)] : 0.0};
  std::array<int, 9> lista = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::array<double, 64> c{}, alpha{};
  double chiSquare = 0.0;
  double lambda = -1.0;
  LevenbergMarquardtState state;
  const auto step = [&] {
    LevenbergMarquardtStep(x, y, sigma, n, fit.a, 8, lista, 8, MatrixView{c.data(), 8},
                           MatrixView{alpha.data(), 8}, chiSquare, FourierModel, lambda, state,
                           nullptr);
  };
  step();
  while (true) {
    ++fit.passes;
    const double previous = chiSquare;
    step();
    if (chiSquare < previous && chiSquare > 0.9 * previous) break;
    if (fit.passes > 500) break;
  }
  lambda = 0.0;
  step();
  fit.error = std::sqrt(std::abs(c[7 * 8 + 7]));
  return fit;
}

// On every kind of ordinary window (clean and noisy minima, shallow and deep, short and long,
// partial ones that hold only one branch, a flat one, one of a single observation) the fit
// agrees bit for bit, pass for pass, with the stopping rule driven by hand.
TEST(FourierFitTime, AgreesBitForBitWithTheStoppingRuleOnOrdinaryWindows) {
  struct Case {
    std::string what;
    std::vector<double> time, mag;
  };
  std::vector<Case> cases;
  const auto add = [&cases](std::string what, const testsupport::SyntheticWindow& w, int from,
                            int to) {
    cases.push_back({std::move(what),
                     std::vector<double>(w.time.begin() + from, w.time.begin() + to + 1),
                     std::vector<double>(w.mag.begin() + from, w.mag.begin() + to + 1)});
  };
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const int count = 10 + 47 * static_cast<int>(seed);
    const testsupport::SyntheticWindow w =
        testsupport::MakeMinimumWindow(count, 0.001 * seed, seed, 0.05 + 0.1 * seed);
    add("minimum " + std::to_string(seed), w, w.first, w.last);
    add("first half of minimum " + std::to_string(seed), w, w.first, w.first + count / 2 - 1);
    add("last third of minimum " + std::to_string(seed), w, w.last - count / 3, w.last);
  }
  cases.push_back({"flat", {0.40, 0.41, 0.42, 0.43, 0.44}, {0.5, 0.5, 0.5, 0.5, 0.5}});
  cases.push_back({"one observation", {0.4125}, {1.1}});
  cases.push_back({"two observations", {0.4125, 0.42}, {1.1, 1.0}});
  int fullLength = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FourierFitResult result = FourierFitTime(c.time, c.mag);
    const FitByHand hand = FitDrivenByHand(c.time, c.mag);
    EXPECT_EQ(result.summary.passes, hand.passes);
    EXPECT_EQ(result.parameters, hand.a);
    if (!result.fellBack) {
      EXPECT_EQ(result.time, hand.a[8]);
      EXPECT_EQ(result.error, hand.error);
    }
    fullLength += hand.passes == MaxFourierPasses + 1;
  }
  // Windows whose fit runs every pass are among them, so the loop's own end is compared too.
  EXPECT_GT(fullLength, 0);
}

// One absurd magnitude (1e22 in a window of 1028 observations) drives the fit's frequency and
// centre far beyond the window's time scale. Such a fit has nothing left to find: the loop ends
// at the first pass that leaves the window's time scale instead of running its 501 passes (each
// of which, with trigonometric arguments of 1e20 and more, costs five times an ordinary one), so
// that the fit and the bootstrap's fits of the curve it leaves take milliseconds, not seconds.
TEST(FourierFitTime, AnAbsurdMagnitudeEndsTheFitAtOnce) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(1028, 0.008, 5);
  std::vector<double> time = w.time, mag = w.mag;
  mag[450] = 1e22;
  const std::span<const double> rows = WindowSpan(time, w.first, w.last);
  const FourierFitResult absurd = FourierFitTime(rows, WindowSpan(mag, w.first, w.last));
  EXPECT_TRUE(absurd.time < w.time[1] || absurd.time > w.time.back()) << absurd.time;
  EXPECT_LT(absurd.summary.passes, 10);

  // The bootstrap fits the curve the fit left (plus noise far below its rounding).
  std::vector<double> curve(time.size());
  double d[FourierParameterCount + 1];
  for (std::size_t i = 1; i < time.size(); ++i)
    curve[i] = FourierModel(time[i], absurd.parameters, d);
  const FourierFitResult refit = FourierFitTime(rows, WindowSpan(curve, w.first, w.last));
  EXPECT_LT(refit.summary.passes, 10) << "the loop ran on with the curve far off the window";
}

// A window at rows 101..160 of longer columns is timed exactly as the same observations alone.
TEST(FourierFitTime, ReadsOnlyTheWindowsRows) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(60, 0.008, 11);
  std::vector<double> time(300, 5.0), mag(300, 3.0);  // other rows: far off and fainter
  std::copy(w.time.begin() + 1, w.time.end(), time.begin() + 101);
  std::copy(w.mag.begin() + 1, w.mag.end(), mag.begin() + 101);
  const FourierFitResult alone = FourierFitTime(w.timeRows(), w.magRows());
  const FourierFitResult embedded =
      FourierFitTime(WindowSpan(time, 101, 160), WindowSpan(mag, 101, 160));
  EXPECT_EQ(embedded.time, alone.time);
  EXPECT_EQ(embedded.error, alone.error);
}

// A window longer than the fit's data vectors is timed on the 1000 observations centred on its
// faintest one, and still ends with a sound time and error.
TEST(FourierFitTime, TimesALongWindowOnItsCentralThousandObservations) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(1500, 0.008, 3);
  const int f = w.first + *window::FaintestIndex(w.magRows());
  const int start = std::clamp(f - MaxFitPoints / 2, w.first, w.last - MaxFitPoints + 1);
  const FourierFitResult whole = FourierFitTime(w.timeRows(), w.magRows());
  const FourierFitResult central =
      FourierFitTime(WindowSpan(w.time, start, start + MaxFitPoints - 1),
                     WindowSpan(w.mag, start, start + MaxFitPoints - 1));
  EXPECT_EQ(whole.time, central.time);
  EXPECT_EQ(whole.error, central.error);
  EXPECT_FALSE(whole.fellBack);
  EXPECT_GT(whole.error, 0.0);
  EXPECT_NEAR(whole.time, w.trueMinimum, 10.0 * whole.error);
}

// With every row asked for, a long window is fitted whole: not the central thousand's time, and
// a window of at most MaxFitPoints rows gives the same bits either way.
TEST(FourierFitTime, EveryRowFitsALongWindowWhole) {
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(1500, 0.008, 3);
  const FourierFitResult central = FourierFitTime(w.timeRows(), w.magRows());
  const FourierFitResult whole =
      FourierFitTime(w.timeRows(), w.magRows(), {.report = {}, .everyRow = true});
  EXPECT_NE(whole.time, central.time);
  EXPECT_FALSE(whole.fellBack);
  EXPECT_NEAR(whole.time, w.trueMinimum, 5.0 * whole.error);
  // The whole window's error is the smaller: half again as many rows.
  EXPECT_LT(whole.error, central.error);
  const testsupport::SyntheticWindow shorter = testsupport::MakeMinimumWindow(400, 0.008, 4);
  const FourierFitResult a = FourierFitTime(shorter.timeRows(), shorter.magRows());
  const FourierFitResult b =
      FourierFitTime(shorter.timeRows(), shorter.magRows(), {.report = {}, .everyRow = true});
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.error, b.error);
}

// The model by recurrence is the model: values and derivatives within 1e-13 of FourierModel's
// over a curve's whole cycle; a replicate fit with it finds the same time to far below its error.
TEST(FourierModelByRecurrence, IsTheModelToRounding) {
  const Parameters a = {0.0, 0.3, -0.1, 0.05, 0.02, -0.01, 12.0, 31.0, 0.5};
  std::array<double, 9> d1{}, d2{};
  for (double t = 0.2; t <= 0.8; t += 0.001) {
    const double v1 = FourierModel(t, a, d1);
    const double v2 = FourierModelByRecurrence(t, a, d2);
    ASSERT_NEAR(v1, v2, 1e-13) << t;
    for (int k = 1; k <= 8; ++k) ASSERT_NEAR(d1[k], d2[k], 1e-12 * std::max(1.0, std::fabs(d1[k])));
  }
  const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(300, 0.008, 5);
  const FourierFitResult exact = FourierFitTime(w.timeRows(), w.magRows());
  const FourierFitResult fast = FourierFitTime(
      w.timeRows(), w.magRows(), {.report = {}, .everyRow = false, .fastHarmonics = true});
  EXPECT_NEAR(fast.time, exact.time, 1e-6 * exact.error);
  EXPECT_NEAR(fast.error, exact.error, 1e-6 * exact.error);
}

// Replicates of dense windows (1100 rows, as at TESS's 20-s cadence; the curve the method's own
// fit, noise of 2 to 20 mmag) fitted from the curve give the times the method's fit from its
// typical-profile start gives them, to a small part of their error (the full fit stops by its
// rule a little short of the least squares: 0.12 errors apart at most); a replicate on the curve
// itself is the curve's centre; a replicate of another length falls back.
TEST(FourierReplicateFit, TimesReplicatesAsTheFullFitDoes) {
  double largest = 0.0;  // |replicate fit - full fit| / full fit's error
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const double noise = 0.002 * std::pow(10.0, (seed - 1) / 5.0);
    const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(1100, noise, seed);
    const FourierFitOptions options{.report = {}, .everyRow = true, .fastHarmonics = true};
    const FourierFitResult own = FourierFitTime(w.timeRows(), w.magRows(), options);
    ASSERT_FALSE(own.fellBack);
    const FourierReplicateFit replicates(w.timeRows(), own.parameters);
    std::vector<double> curve(w.timeRows().size()), replicate(curve.size());
    std::array<double, FourierParameterCount + 1> d{};
    for (std::size_t k = 0; k < curve.size(); ++k) {
      curve[k] = FourierModelByRecurrence(w.timeRows()[k], own.parameters, d);
    }
    NormalDeviates g(seed);
    for (int b = 0; b < 5; ++b) {
      for (std::size_t k = 0; k < curve.size(); ++k) replicate[k] = curve[k] + noise * g.Next();
      const FourierFitResult full = FourierFitTime(w.timeRows(), replicate, options);
      const TimingResult fast = replicates.Time(replicate);
      ASSERT_FALSE(full.fellBack);
      ASSERT_FALSE(fast.fellBack);
      EXPECT_NEAR(fast.error, full.error, 0.05 * full.error);
      largest = std::max(largest, std::fabs(fast.time - full.time) / full.error);
    }
    const TimingResult onCurve = replicates.Time(curve);
    EXPECT_FALSE(onCurve.fellBack);
    EXPECT_NEAR(onCurve.time, own.parameters[8], 1e-6 * own.error);
    EXPECT_TRUE(replicates.Time(std::span(curve).first(curve.size() - 1)).fellBack);
  }
  std::printf("replicate fits from the curve against the full fits: at most %.3f errors apart\n",
              largest);
  EXPECT_LT(largest, 0.25);
}

// Noisy synthetic minima (noise 0.008 mag, close to the 0.01 the error assumes): the fitted
// centre lies within a few reported errors of the true one.
TEST(FourierFitTime, RecoversTrueCentresOfNoisyMinima) {
  std::vector<double> deviations;  // |T0 - true| / error
  int fellBack = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(100, 0.008, seed);
    const FourierFitResult r = FourierFitTime(w.timeRows(), w.magRows());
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
