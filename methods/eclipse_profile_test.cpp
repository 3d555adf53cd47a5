#include "methods/eclipse_profile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "methods/eclipse_profile_fit_internal.h"

namespace kelvara {
namespace {

// A detached eclipse 0.1 mag deep, D = 0.03 d, on a sloping baseline.
ProfileValues Eclipse(double gamma = 1.0) {
  ProfileValues v{};
  v[ProfileCentre] = 0.51;
  v[ProfileDepth] = 0.1;
  v[ProfileLogWidth] = std::log(0.03);
  v[ProfileLogKurtosis] = std::log(gamma);
  v[ProfileBaseline0] = 0.42;
  v[ProfileBaseline1] = 0.004;
  return v;
}

constexpr BaselineFrame Frame{0.5, 0.2};

TEST(ProfileKernel, FallsFromOneAtTheCentreToHalfAtTheHalfDepthPointAndToZero) {
  EXPECT_EQ(ProfileKernel(0.0, 1.0), 1.0);
  EXPECT_EQ(ProfileKernel(0.0, 0.5), 1.0);
  // psi = exp(1 - cosh x) for Gamma = 1: one half at acosh(1 + ln 2).
  EXPECT_NEAR(ProfileKernel(detail::KernelHalfDepth, 1.0), 0.5, 1e-15);
  EXPECT_EQ(ProfileKernel(3.0, 2.0), ProfileKernel(-3.0, 2.0));
  EXPECT_EQ(ProfileKernel(40.0, 1.0), 0.0);
  // A larger Gamma keeps the bottom deeper for longer (a flatter eclipse).
  EXPECT_GT(ProfileKernel(1.0, 3.0), ProfileKernel(1.0, 1.0));
  EXPECT_LT(ProfileKernel(1.0, 0.5), ProfileKernel(1.0, 1.0));
}

TEST(ProfileKernel, KeepsItsDigitsNearTheCentre) {
  // Near the centre w = 1 - exp(1 - cosh x) = x^2 / 2 to a part in 1e10 at x = 1e-5, and the
  // derivative by ln Gamma is -A w ln w (Gamma = 1). Written with 1 - cosh x, w would keep only
  // five digits there.
  const ProfileValues v = Eclipse();
  const double width = std::exp(v[ProfileLogWidth]);
  const double x = 1e-5;
  double m = 0.0;
  ProfileValues d{};
  ASSERT_TRUE(ExposedProfileMagnitude(v[ProfileCentre] + x * width, v, Frame, {}, m, d));
  const double w = 0.5 * x * x;
  EXPECT_NEAR(d[ProfileLogKurtosis] / (-v[ProfileDepth] * w * std::log(w)), 1.0, 1e-9);
}

// Each derivative against a central difference, at instants across the eclipse, with and
// without an exposure that spans a good part of the eclipse, for the terms in use and not.
TEST(ExposedProfileMagnitude, DerivativesMatchCentralDifferences) {
  struct Case {
    double gamma, correction, quartic, asymmetry, exposure;
    int samples;
  };
  const Case cases[] = {
      {1.0, 0.0, 0.0, 0.0, 0.0, 1},      {2.5, -0.2, 0.05, 0.1, 0.0, 1},
      {0.7, 0.1, 0.0, -0.05, 0.0, 1},    {1.0, 0.0, 0.0, 0.0, 0.0204, 7},
      {1.6, -0.3, 0.02, 0.2, 0.0204, 5},
  };
  for (const Case& c : cases) {
    ProfileValues v = Eclipse(c.gamma);
    v[ProfileCorrection] = c.correction;
    v[ProfileQuartic] = c.quartic;
    v[ProfileAsymmetry] = c.asymmetry;
    v[ProfileBaseline2] = -0.003;
    const ExposureSampling exposure{c.exposure, c.samples};
    for (double t : {0.43, 0.47, 0.5, 0.523, 0.56, 0.62}) {
      double m = 0.0;
      ProfileValues d{};
      ASSERT_TRUE(ExposedProfileMagnitude(t, v, Frame, exposure, m, d));
      EXPECT_DOUBLE_EQ(m, ExposedProfileMagnitude(t, v, Frame, exposure));
      for (int q = 0; q < ProfileQuantityCount; ++q) {
        const double h = 1e-6;
        ProfileValues up = v, down = v;
        up[q] += h;
        down[q] -= h;
        const double numeric = (ExposedProfileMagnitude(t, up, Frame, exposure) -
                                ExposedProfileMagnitude(t, down, Frame, exposure)) /
                               (2.0 * h);
        EXPECT_NEAR(d[q], numeric, 1e-6 * (1.0 + std::fabs(numeric)))
            << "quantity " << q << " at t = " << t << ", Gamma " << c.gamma << ", exposure "
            << c.exposure;
      }
    }
  }
}

TEST(ExposedProfileMagnitude, AveragesTheFluxOverTheExposure) {
  const ProfileValues v = Eclipse();
  const double exposure = 0.0204;  // 29.4 minutes: Kepler's long cadence
  for (double t : {0.46, 0.5, 0.51, 0.535}) {
    // The midpoint rule over very many instants, in flux.
    const int many = 2001;
    double flux = 0.0;
    for (int k = 0; k < many; ++k) {
      const double s = t + (k - 0.5 * (many - 1)) * exposure / many;
      flux += std::pow(10.0, -0.4 * ProfileMagnitude(s, v, Frame));
    }
    const double exact = -2.5 * std::log10(flux / many);
    const ExposureSampling sampling{exposure, ExposureSampleCount(exposure, 0.03)};
    EXPECT_NEAR(ExposedProfileMagnitude(t, v, Frame, sampling), exact, 2e-4) << t;
    // The exposure lightens the bottom of the eclipse: it averages in brighter light.
    if (t == 0.51) {
      EXPECT_LT(exact, ProfileMagnitude(t, v, Frame));
    }
  }
}

TEST(ExposedProfileMagnitude, LeavesASymmetricEclipseSymmetric) {
  ProfileValues v = Eclipse(1.8);
  v[ProfileBaseline1] = 0.0;
  const ExposureSampling sampling{0.0204, 7};
  for (double d : {0.003, 0.017, 0.04}) {
    EXPECT_NEAR(ExposedProfileMagnitude(0.51 + d, v, Frame, sampling),
                ExposedProfileMagnitude(0.51 - d, v, Frame, sampling), 1e-15);
  }
}

TEST(ExposureSampleCount, SpreadsTheInstantsAFifthOfTheWidthApartAtMost) {
  struct Case {
    double length, width;
    int samples;
  };
  const Case cases[] = {
      {0.0, 0.03, 1},       // instantaneous
      {0.0014, 0.03, 1},    // 2 minutes on a 43-minute width: one instant is 0.05 D
      {0.0204, 0.03, 5},    // 29.4 minutes: 0.68 D in 4 parts, made odd
      {0.0204, 0.005, 21},  // a narrow eclipse
      {0.0204, 1e-6, MaxExposureSamples},
      {0.0204, std::nan(""), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExposureSampleCount(c.length, c.width), c.samples) << c.length << " " << c.width;
  }
}

}  // namespace
}  // namespace kelvara
