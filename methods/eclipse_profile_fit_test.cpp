#include "methods/eclipse_profile_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "methods/eclipse_profile_bootstrap.h"
#include "methods/eclipse_profile_fit_internal.h"
#include "methods/shared_profile_fit.h"
#include "testsupport/exposed_eclipses.h"
#include "testsupport/profile_timings.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/real_timings.h"

namespace kelvara {
namespace {

constexpr double SecondsPerDay = 86400.0;

// Rows every `step` days over +-halfSpan about 0.5, the eclipse's model (exposure averaged with
// `samples` instants) at each: a window the profile describes exactly.
struct ModelWindow {
  std::vector<double> time, mag;
};
ModelWindow ModelEclipse(const ProfileValues& v, double step, double halfSpan, double exposure,
                         int samples) {
  ModelWindow w;
  const BaselineFrame frame{0.5, halfSpan};
  for (double t = 0.5 - halfSpan + 0.37 * step; t <= 0.5 + halfSpan; t += step) {
    w.time.push_back(t);
    w.mag.push_back(ExposedProfileMagnitude(t, v, frame, {exposure, samples}));
  }
  return w;
}

ProfileFitOptions Exposed(double exposure) {
  ProfileFitOptions options;
  options.exposure = exposure;
  return options;
}

SharedProfileOptions SharedExposed(double exposure) {
  SharedProfileOptions options;
  options.exposure = exposure;
  return options;
}

ProfileValues TrueEclipse(double centre, double gamma) {
  ProfileValues v{};
  v[ProfileCentre] = centre;
  v[ProfileDepth] = 0.1;
  v[ProfileLogWidth] = std::log(0.025);
  v[ProfileLogKurtosis] = std::log(gamma);
  v[ProfileBaseline0] = 0.3;
  return v;
}

// A window the model describes exactly gives back its centre, depth and width, for every
// baseline, kurtosis and exposure (the fit's instants over an exposure chosen as the model's).
TEST(FitEclipseProfile, RecoversTheQuantitiesOfItsOwnModel) {
  struct Case {
    int baselineDegree;
    double gamma, slope, exposure, step;
  };
  const Case cases[] = {
      {0, 1.0, 0.0, 0.0, 0.004},
      {1, 0.7, 0.01, 0.0, 0.004},
      {2, 2.5, -0.01, 0.0, 0.004},
      {1, 1.0, 0.005, 0.0204, 0.0204},
      {AutomaticBaseline, 1.4, 0.0, 0.0069, 0.0069},
  };
  for (const Case& c : cases) {
    ProfileValues truth = TrueEclipse(0.5031, c.gamma);
    truth[ProfileBaseline1] = c.slope;
    ProfileFitOptions options;
    options.exposure = c.exposure;
    options.baselineDegree = c.baselineDegree;
    const int samples = ExposureSampleCount(c.exposure, 0.025);
    const ModelWindow w = ModelEclipse(truth, c.step, 0.2, c.exposure, samples);
    ProfileFitWork work;
    const ProfileFitResult fit = FitEclipseProfile(w.time, w.mag, options, work);
    ASSERT_EQ(fit.outcome, ProfileFitOutcome::Fitted) << c.baselineDegree << " " << c.gamma;
    EXPECT_FALSE(fit.timing.fellBack);
    EXPECT_NEAR(fit.timing.time, truth[ProfileCentre], 2e-6) << c.baselineDegree << " " << c.gamma;
    EXPECT_NEAR(fit.values[ProfileDepth], 0.1, 2e-3);
    EXPECT_NEAR(std::exp(fit.values[ProfileLogWidth]), 0.025, 5e-4);
    EXPECT_GT(fit.iterations, 0);
    EXPECT_EQ(fit.timing.summary.passes, fit.iterations);
  }
}

// Averaged over a long exposure the eclipse is shallower and wider; a fit that integrates the
// exposure finds the true depth and leaves no residuals, one that takes the observations as
// instants cannot describe them.
TEST(FitEclipseProfile, IntegratesTheExposure) {
  const ProfileValues truth = TrueEclipse(0.5, 1.0);
  const double exposure = 0.0204;
  const ModelWindow w = ModelEclipse(truth, exposure, 0.2, exposure, 21);
  ProfileFitWork work;
  const ProfileFitResult exposed = FitEclipseProfile(w.time, w.mag, Exposed(exposure), work);
  const ProfileFitResult instant = FitEclipseProfile(w.time, w.mag, Exposed(0.0), work);
  ASSERT_EQ(exposed.outcome, ProfileFitOutcome::Fitted);
  ASSERT_EQ(instant.outcome, ProfileFitOutcome::Fitted);
  EXPECT_NEAR(exposed.values[ProfileDepth], 0.1, 1e-3);
  // The instants' profile bends its shape towards the averaged one but cannot take it exactly.
  EXPECT_LT(exposed.scatter, 1e-5);
  EXPECT_GT(instant.scatter, 10.0 * exposed.scatter) << instant.scatter;
  EXPECT_GT(exposed.sampling.samples, 1);
  // Both stay symmetric about the true centre.
  EXPECT_NEAR(exposed.timing.time, 0.5, 1e-5);
  EXPECT_NEAR(instant.timing.time, 0.5, 1e-5);
}

// The errors are statistics: on generated 10-minute windows (a limb-darkened eclipse, not the
// profile) the offsets from the truth over the errors spread as a unit normal law. The fit's
// covariance error and its own bootstrap both; measured on 100 windows by kelvara_profile_study:
// spreads 0.94 and 0.96.
TEST(FitEclipseProfile, ErrorsAreCalibratedOnGeneratedWindows) {
  const testsupport::DetachedBinary star;
  const testsupport::WindowObserving observing = testsupport::TenMinuteObserving();
  std::vector<double> byCovariance, byBootstrap;
  for (int i = 0; i < 60; ++i) {
    const testsupport::SyntheticWindow w =
        testsupport::MakeExposedEclipse(star, observing, 300 + i);
    const ProfileFitOptions options = Exposed(observing.exposure);
    ProfileFitWork work;
    const ProfileFitResult fit = FitEclipseProfile(w.timeRows(), w.magRows(), options, work);
    ASSERT_EQ(fit.outcome, ProfileFitOutcome::Fitted);
    const double offset = fit.timing.time - w.trueMinimum;
    byCovariance.push_back(offset / fit.timing.error);
    if (i < 30) {
      ProfileBootstrapWork bootstrapWork;
      const BootstrapOutcome b =
          ProfileBootstrapError(w.timeRows(), fit, options, BootstrapSeed(1, 1), bootstrapWork);
      ASSERT_TRUE(b.haveError);
      byBootstrap.push_back(offset / b.error);
    }
  }
  EXPECT_GT(testsupport::RobustSpread(byCovariance), 0.7);
  EXPECT_LT(testsupport::RobustSpread(byCovariance), 1.3);
  EXPECT_GT(testsupport::RobustSpread(byBootstrap), 0.6);
  EXPECT_LT(testsupport::RobustSpread(byBootstrap), 1.4);
}

TEST(FitEclipseProfile, FallsBackWhereNoTimeCanBeFormed) {
  const std::vector<double> flatTime = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  struct Case {
    const char* name;
    std::vector<double> time, mag;
    ProfileFitOutcome outcome;
    FallbackReason reason;
  };
  const Case cases[] = {
      {"no rows", {}, {}, ProfileFitOutcome::NoRows, FallbackReason::NoRows},
      {"lengths differ", {0.1, 0.2}, {0.3}, ProfileFitOutcome::NoRows, FallbackReason::NoRows},
      {"one instant",
       {0.4, 0.4, 0.4},
       {0.1, 0.2, 0.1},
       ProfileFitOutcome::NoTimeSpan,
       FallbackReason::NoTimeSpan},
      {"a time that is no number",
       {0.1, NAN, 0.3},
       {0.1, 0.2, 0.1},
       ProfileFitOutcome::NoTimeSpan,
       FallbackReason::NoTimeSpan},
      {"flat", flatTime, std::vector<double>(8, 0.25), ProfileFitOutcome::NoEclipse,
       FallbackReason::FitNotFinite},
      {"too few rows",
       {0.1, 0.2, 0.3, 0.4, 0.5},
       {0.0, 0.05, 0.1, 0.05, 0.0},
       ProfileFitOutcome::TooFewRows,
       FallbackReason::FitNotFinite},
  };
  for (const Case& c : cases) {
    ProfileFitWork work;
    const ProfileFitResult fit = FitEclipseProfile(c.time, c.mag, {}, work);
    EXPECT_EQ(fit.outcome, c.outcome) << c.name;
    EXPECT_TRUE(fit.timing.fellBack) << c.name;
    EXPECT_EQ(fit.timing.summary.fallback, c.reason) << c.name;
    EXPECT_EQ(fit.timing.error, 0.0) << c.name;
    EXPECT_TRUE(std::isfinite(fit.timing.time)) << c.name;
  }
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A window's time and error are the same bits whichever thread fits it, however many fit at
// once, and whatever the fit's storage held before.
TEST(FitEclipseProfile, GivesTheSameBitsOnAnyThread) {
  const testsupport::DetachedBinary star;
  std::vector<testsupport::SyntheticWindow> windows;
  for (int i = 0; i < 8; ++i) {
    windows.push_back(
        testsupport::MakeExposedEclipse(star, testsupport::LongCadenceObserving(), 40 + i));
  }
  const ProfileFitOptions options = Exposed(0.0204);
  std::vector<TimingResult> alone;
  for (const auto& w : windows)
    alone.push_back(EclipseProfileTime(w.timeRows(), w.magRows(), options));
  std::vector<TimingResult> threaded(windows.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    threads.emplace_back([&, i] {
      ProfileFitWork work;  // storage that held another window's fit first
      FitEclipseProfile(windows[(i + 1) % windows.size()].timeRows(),
                        windows[(i + 1) % windows.size()].magRows(), options, work);
      threaded[i] =
          FitEclipseProfile(windows[i].timeRows(), windows[i].magRows(), options, work).timing;
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    EXPECT_TRUE(SameBits(alone[i].time, threaded[i].time)) << i;
    EXPECT_TRUE(SameBits(alone[i].error, threaded[i].error)) << i;
  }
}

// The shared shape recovers each eclipse's centre from eclipses of the model with their own
// depths and baselines; an eclipse that cannot start keeps its own outcome and the others fit.
TEST(FitSharedProfile, RecoversEveryCentreAndLeavesOutAWindowWithoutAnEclipse) {
  std::vector<ModelWindow> windows;
  std::vector<double> centres;
  for (int e = 0; e < 6; ++e) {
    ProfileValues v = TrueEclipse(0.5 + 0.001 * e, 1.3);
    v[ProfileDepth] = 0.1 + 0.005 * e;
    v[ProfileBaseline0] = 0.3 - 0.01 * e;
    v[ProfileBaseline1] = 0.002 * (e - 3);
    centres.push_back(v[ProfileCentre]);
    windows.push_back(ModelEclipse(v, 0.0204, 0.2, 0.0204, 7));
  }
  ModelWindow flat;
  flat.time = windows[0].time;
  flat.mag.assign(flat.time.size(), 0.3);
  windows.push_back(flat);
  std::vector<EclipseRows> rows;
  for (const ModelWindow& w : windows) rows.push_back({w.time, w.mag});
  const SharedProfileResult fit = FitSharedProfile(rows, SharedExposed(0.0204));
  ASSERT_TRUE(fit.solved);
  EXPECT_EQ(fit.fitted, 6);
  for (int e = 0; e < 6; ++e) {
    ASSERT_EQ(fit.eclipses[e].outcome, ProfileFitOutcome::Fitted) << e;
    EXPECT_NEAR(fit.eclipses[e].timing.time, centres[e], 2e-6) << e;
  }
  EXPECT_NEAR(std::exp(fit.shape[ProfileLogKurtosis]), 1.3, 0.02);
  EXPECT_EQ(fit.eclipses[6].outcome, ProfileFitOutcome::NoEclipse);
  EXPECT_TRUE(fit.eclipses[6].timing.fellBack);
}

// With the shape shared the long-cadence errors stay honest: measured on 100 generated
// 30-minute windows by kelvara_profile_study (spread 0.86).
TEST(FitSharedProfile, ErrorsAreCalibratedOnGeneratedLongCadence) {
  const testsupport::DetachedBinary star;
  std::vector<testsupport::SyntheticWindow> windows;
  std::vector<EclipseRows> rows;
  for (int i = 0; i < 80; ++i) {
    windows.push_back(
        testsupport::MakeExposedEclipse(star, testsupport::LongCadenceObserving(), 700 + i));
  }
  for (const auto& w : windows) rows.push_back({w.timeRows(), w.magRows()});
  const SharedProfileResult fit = FitSharedProfile(rows, SharedExposed(0.0204));
  ASSERT_TRUE(fit.solved);
  std::vector<double> normalised;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    ASSERT_EQ(fit.eclipses[i].outcome, ProfileFitOutcome::Fitted);
    normalised.push_back((fit.eclipses[i].timing.time - windows[i].trueMinimum) /
                         fit.eclipses[i].timing.error);
  }
  EXPECT_GT(testsupport::RobustSpread(normalised), 0.7);
  EXPECT_LT(testsupport::RobustSpread(normalised), 1.3);
}

// CM Dra epoch 7024 (TESS 2-minute cadence, the eclipse alone): within 1 s of Deeg's time.
TEST(EclipseProfileTime, AgreesWithDeegOnCmDra) {
  const std::vector<testsupport::RealEclipse> eclipses = testsupport::LoadRealEclipses();
  if (eclipses.empty()) GTEST_SKIP() << "no real data folder";
  const testsupport::RealEclipse& cmDra = eclipses[0];
  const TimingResult t =
      EclipseProfileTime(cmDra.timeRows(), cmDra.magRows(), Exposed(2.0 / 1440.0));
  ASSERT_FALSE(t.fellBack);
  EXPECT_LT(std::fabs(t.time - cmDra.reference) * SecondsPerDay, 1.0);
}

// HD 23642 (K2 long cadence): the primaries whose window the curve covers, with one shared
// shape, each eclipse's bootstrap against it: the median offset from the reference ephemeris at
// most 15 s and none beyond 5 errors (kelvara_profile_study --real: 23 windows, median 5.1 s).
TEST(FitSharedProfile, TimesTheK2PrimariesOfHd23642) {
  const testsupport::RealLightCurve curve = testsupport::LoadHd23642K2();
  if (curve.name.empty()) GTEST_SKIP() << "no real data folder";
  const std::vector<testsupport::EclipseWindow> windows =
      testsupport::WindowsAboutReferences(curve, 1, 0.2, 4, 0.065);
  ASSERT_GE(windows.size(), 20u);
  std::vector<EclipseRows> rows;
  for (const auto& w : windows) rows.push_back({w.time, w.mag});
  const SharedProfileOptions options = SharedExposed(29.4 / 1440.0);
  const SharedProfileResult fit = FitSharedProfile(rows, options);
  ASSERT_TRUE(fit.solved);
  const ProfileFitOptions held = HeldShapeOptions(options, fit);
  std::vector<double> offsets;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const ProfileFitResult& r = fit.eclipses[i];
    ASSERT_FALSE(r.timing.fellBack) << i;
    ProfileBootstrapWork work;
    const BootstrapOutcome b =
        ProfileBootstrapError(windows[i].time, r, held, BootstrapSeed(1, 1), work);
    ASSERT_TRUE(b.haveError);
    const double offset = r.timing.time - windows[i].reference;
    const double e =
        std::sqrt(b.error * b.error + windows[i].referenceError * windows[i].referenceError);
    EXPECT_LT(std::fabs(offset), 5.0 * e) << i;
    offsets.push_back(std::fabs(offset) * SecondsPerDay);
  }
  EXPECT_LE(MedianOf(offsets), 15.0);
}

}  // namespace
}  // namespace kelvara
