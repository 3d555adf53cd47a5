#include "period/half_period.h"

#include <gtest/gtest.h>

namespace kelvara::period {
namespace {

struct Case {
  const char* what;
  HalfPeriodEvidence evidence;
  PeriodStep step;
  bool ambiguous;
};

// The decision table: each row a fold of a kind of binary at a trial period.
TEST(DecideHalfPeriod, FollowsTheDecisionTable) {
  const Case cases[] = {
      // A primary and a secondary at 0.5, unlike: the period itself.
      {"unequal eclipses at the period",
       {true, 0.3, 40.0, 25.0, 40.0, true},
       PeriodStep::Keep,
       false},
      // An eccentric secondary at 0.37: the period itself.
      {"eccentric secondary", {true, 1.1, 0.4, 30.0, 22.0, false}, PeriodStep::Keep, false},
      // Half the true period: the fold puts primaries and secondaries on one dip, odd and even
      // cycles differ.
      {"half the period, unequal eclipses",
       {true, 12.0, -0.5, 30.0, 1.0, false},
       PeriodStep::Double,
       false},
      // Twice the true period: the dip half a cycle on is the primary again.
      {"twice the period", {true, 0.2, 50.0, 0.4, 50.0, true}, PeriodStep::Halve, false},
      // Equal eclipses folded onto one dip: nothing tells them apart.
      {"equal eclipses folded together",
       {true, 0.8, 0.3, 30.0, 1.2, false},
       PeriodStep::DoubleAlike,
       true},
      // A secondary too faint to see: the same fold, the same answer, flagged.
      {"secondary too faint", {true, 0.5, 1.5, 28.0, 2.0, false}, PeriodStep::DoubleAlike, true},
      // A faint dip half a cycle on (3 errors), which twins folded together would not show: a
      // faint secondary, kept but flagged.
      {"faint secondary at 0.5", {true, 0.5, 3.2, 45.0, 3.2, true}, PeriodStep::Keep, true},
      // A faint eccentric secondary (4.5 errors) elsewhere: kept, flagged.
      {"faint eccentric secondary", {true, 0.5, 0.8, 45.0, 4.5, false}, PeriodStep::Keep, true},
      // A secondary half a cycle on only just unlike the primary.
      {"nearly equal eclipses", {true, 0.4, 30.0, 3.0, 30.0, true}, PeriodStep::Keep, true},
      // Odd and even cycles differing at 3 errors: kept, but flagged.
      {"marginal odd-even difference", {true, 3.0, 0.2, 30.0, 20.0, false}, PeriodStep::Keep, true},
      // One parity without eclipses (a gap): kept, flagged.
      {"odd cycles unseen", {false, 0.0, 0.2, 30.0, 20.0, false}, PeriodStep::Keep, true},
  };
  for (const Case& c : cases) {
    const HalfPeriodDecision d = DecideHalfPeriod(c.evidence);
    EXPECT_EQ(d.step, c.step) << c.what;
    EXPECT_EQ(d.ambiguous, c.ambiguous) << c.what;
  }
}

}  // namespace
}  // namespace kelvara::period
