// The three timing methods on real observed eclipses, against times of minimum measured
// independently (see testsupport/real_eclipses.h). Skipped when the data folder is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "methods/fourier_fit.h"
#include "methods/kwee_van_woerden.h"
#include "methods/sliding_integrations.h"
#include "testsupport/real_eclipses.h"

namespace kelvara {
namespace {

constexpr double SecondsPerDay = 86400.0;

class RealEclipsesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eclipses_ = testsupport::LoadRealEclipses();
    if (eclipses_.empty()) {
      GTEST_SKIP() << "no real eclipse data in " << testsupport::RealDataFolder();
    }
  }

  static void Print(const char* method, const testsupport::RealEclipse& e, const TimingResult& r) {
    std::printf("%-18s %-18s %3d rows: T - reference = %+7.1f s, error %.7f\n", method,
                e.name.c_str(), e.rows(), (r.time - e.reference) * SecondsPerDay, r.error);
  }

  std::vector<testsupport::RealEclipse> eclipses_;
};

// The Kwee walk must reach its bracket also on these fine grids (98 rows for V456 Cyg): the
// time then lies within a few combined standard errors of the reference.
TEST_F(RealEclipsesTest, KweeVanWoerdenWithinAFewStandardErrors) {
  for (const auto& e : eclipses_) {
    const TimingResult r = KweeVanWoerdenTime(e.timeRows(), e.magRows());
    Print("Kwee-van Woerden", e, r);
    const double combined = std::sqrt(r.error * r.error + e.referenceError * e.referenceError);
    EXPECT_FALSE(r.fellBack) << e.name;
    EXPECT_LT(std::fabs(r.time - e.reference), 3 * combined) << e.name;
  }
}

TEST_F(RealEclipsesTest, FourierFitNearTheReference) {
  for (const auto& e : eclipses_) {
    const TimingResult r = FourierFitTime(e.timeRows(), e.magRows());
    Print("Fourier fit", e, r);
    EXPECT_FALSE(r.fellBack) << e.name;
    EXPECT_NEAR(r.time, e.reference, 30 / SecondsPerDay) << e.name;
  }
}

TEST_F(RealEclipsesTest, SlidingIntegrationsNearTheReference) {
  for (const auto& e : eclipses_) {
    const TimingResult r = SlidingIntegrationsTime(e.timeRows(), e.magRows());
    Print("Sliding integr.", e, r);
    EXPECT_FALSE(r.fellBack) << e.name;
    EXPECT_NEAR(r.time, e.reference, 60 / SecondsPerDay) << e.name;
  }
}

}  // namespace
}  // namespace kelvara
