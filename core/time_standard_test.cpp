/*
 * Checks that time standard names survive a round trip and that an ephemeris with an unusable
 * period or epoch is invalid.
 */
#include "core/time_standard.h"

#include <gtest/gtest.h>

#include "core/ephemeris.h"

namespace kelvara {
namespace {

TEST(TimeStandard, NamesReadBack) {
  for (TimeStandard standard : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    EXPECT_EQ(TimeStandardFromName(TimeStandardName(standard)), standard);
  }
  EXPECT_EQ(TimeStandardName(TimeStandard::BjdTdb), "bjd-tdb");
  // Matching is exact: other case, a missing suffix, an underscore or a trailing space fails.
  for (const char* unknown : {"", "HJD-UTC", "hjd", "bjd_tdb", "hjd-utc "}) {
    EXPECT_FALSE(TimeStandardFromName(unknown)) << unknown;
  }
}

TEST(Ephemeris, IsValidOnlyWithAPositiveFinitePeriodAndAFiniteEpoch) {
  EXPECT_TRUE((Ephemeris{2451571.1676, 0.4967951}).IsValid());
  EXPECT_FALSE((Ephemeris{2451571.1676, 0.0}).IsValid());
  EXPECT_FALSE((Ephemeris{2451571.1676, -0.5}).IsValid());
  // Infinity would pass a bare period > 0 test, so finiteness needs its own case.
  EXPECT_FALSE((Ephemeris{2451571.1676, INFINITY}).IsValid());
  EXPECT_FALSE((Ephemeris{NAN, 0.5}).IsValid());
}

}  // namespace
}  // namespace kelvara
