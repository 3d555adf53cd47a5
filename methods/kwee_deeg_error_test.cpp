#include "methods/kwee_deeg_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "methods/kwee_van_woerden.h"
#include "testsupport/exposed_eclipses.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/real_timings.h"

namespace kelvara {
namespace {

// A CM Dra eclipse as hdeeg/KvW takes it: normalised flux, here 1 - flux so that the minimum of
// light is the largest value, as the Kwee method wants it.
struct FluxEclipse {
  std::vector<double> time, dip;
};
FluxEclipse AsFlux(const testsupport::RealEclipse& e) {
  FluxEclipse f;
  for (std::size_t r = 1; r < e.time.size(); ++r) {
    f.time.push_back(e.time[r]);
    f.dip.push_back(1.0 - std::pow(10.0, -0.4 * e.mag[r]));
  }
  return f;
}

// hdeeg/KvW's published example (its README; Deeg 2021, Table 1 and Figs. 3-4): CM Dra epoch
// 7024 58739.9291169 +- 0.0000125, epoch 7023 (cut off after the minimum) 58738.6607358 +-
// 0.0000191, from 5 reflections and the rms of the light curve that the code is given. Our walk
// and parabola are the classic three sums, and the rms is not published, so the ratio of the two
// errors, which the noise of one TESS sector cancels from, is the figure that can be reproduced
// (1.528 published); with our own noise estimate of the complete eclipse the error itself lands
// within 10 % (1.34e-5 d).
TEST(KweeDeegError, ReproducesTheRatioOfHdeegsCmDraExampleErrors) {
  const std::vector<testsupport::RealEclipse> complete = testsupport::LoadRealEclipses();
  const std::vector<testsupport::RealEclipse> hard = testsupport::LoadHardRealEclipses();
  if (complete.empty() || hard.empty()) GTEST_SKIP() << "no real data folder";
  const FluxEclipse e7024 = AsFlux(complete[0]);
  const FluxEclipse e7023 = AsFlux(hard[0]);
  std::vector<double> scratch;
  const double noise = NoiseEstimate(e7024.time, e7024.dip, scratch).value();
  const KweeDeegError d7024 = KweeDeegErrorOf(e7024.time, e7024.dip, noise);
  const KweeDeegError d7023 = KweeDeegErrorOf(e7023.time, e7023.dip, noise);
  ASSERT_GT(d7024.error, 0.0);
  ASSERT_GT(d7023.error, 0.0);
  EXPECT_NEAR(d7023.error / d7024.error, 0.0000191 / 0.0000125, 0.05 * 1.528);
  EXPECT_NEAR(d7024.error, 0.0000125, 0.1 * 0.0000125);
  // The cut-off eclipse reflects fewer observations than its window holds.
  EXPECT_LT(d7023.reflected, static_cast<int>(e7023.time.size()));
  // The classic error of the same parabola is half Deeg's here (hdeeg's own 5-reflection
  // parabola gave no classic error at all for epoch 7024: a negative vertex).
  const TimingResult k7024 = KweeVanWoerdenTime(e7024.time, e7024.dip);
  EXPECT_LT(k7024.error, 0.7 * d7024.error);
}

TEST(KweeDeegError, ScalesWithTheNoiseAndIsNoneWithoutIt) {
  const std::vector<testsupport::RealEclipse> complete = testsupport::LoadRealEclipses();
  if (complete.empty()) GTEST_SKIP() << "no real data folder";
  const FluxEclipse e = AsFlux(complete[0]);
  const double one = KweeDeegErrorOf(e.time, e.dip, 0.001).error;
  EXPECT_NEAR(KweeDeegErrorOf(e.time, e.dip, 0.002).error, 2.0 * one, 1e-15);
  for (double noise : {0.0, -0.001, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(KweeDeegErrorOf(e.time, e.dip, noise).error, 0.0) << noise;
  }
  const std::vector<double> two = {0.1, 0.2};
  EXPECT_EQ(KweeDeegErrorOf(two, two, 0.001).error, 0.0);
  EXPECT_EQ(KweeDeegErrorOf({}, {}, 0.001).error, 0.0);
}

// On generated 10-minute windows, whose in- and egress change more from one point to the next
// than the noise, the classic error is some three times too large (the parabola's vertex holds
// the curve's asymmetry between trial points, not the noise); Deeg's, from the true noise, is
// much nearer (kelvara_profile_study --deeg, 400 windows: spreads 0.33 and 0.66).
TEST(KweeDeegError, IsNearerTheTruthThanTheClassicErrorOnPreciseWindows) {
  const testsupport::DetachedBinary star;
  const testsupport::WindowObserving observing = testsupport::TenMinuteObserving();
  std::vector<double> classic, deeg;
  for (int i = 0; i < 80; ++i) {
    const testsupport::SyntheticWindow w = testsupport::MakeExposedEclipse(star, observing, 90 + i);
    const TimingResult k = KweeVanWoerdenTime(w.timeRows(), w.magRows());
    ASSERT_FALSE(k.fellBack);
    const double offset = k.time - w.trueMinimum;
    classic.push_back(offset / k.error);
    deeg.push_back(offset / KweeDeegErrorOf(w.timeRows(), w.magRows(), observing.noise).error);
  }
  const double classicSpread = testsupport::RobustSpread(classic);
  const double deegSpread = testsupport::RobustSpread(deeg);
  EXPECT_LT(classicSpread, 0.5);
  EXPECT_GT(deegSpread, 0.5);
  EXPECT_LT(deegSpread, 1.1);
}

}  // namespace
}  // namespace kelvara
