/*
 * Checks reading an ephemeris from comment lines and from typed texts, and writing it back as
 * text. Tables of cases drive both tests: the first compares the values found, the second the
 * exact wording of each message, so a change of wording in the code must be made here too.
 */
#include "oc/ephemeris_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

// The epoch and period are compared only when found is true; the zeros in the other rows are
// fillers.
struct CommentCase {
  const char* line;
  bool found;
  double epoch, period;
};

TEST(EphemerisFromComment, ReadsTheStatedEphemeris) {
  // The rows cover quotes, trailing commas, either order, upper case and a shortened epoch
  // (58000.3217 becomes 2458000.3217), then lines that lack a value, have a negative period or
  // hold words instead of a number.
  const CommentCase cases[] = {
      {"Epoch (HJD): 2451571.1676, Period (d): 0.4967951", true, 2451571.1676, 0.4967951},
      // As a spreadsheet exports the row: the comma splits the text over two cells.
      {"Epoch (HJD): 2451571.1676, Period (d): 0.4967951,,,,,,,,,,,,,,", true, 2451571.1676,
       0.4967951},
      {"\"Epoch (HJD): 2451571.1676, Period (d): 0.4967951\",,,,,,,,,,,,,,,", true, 2451571.1676,
       0.4967951},
      {"V1234 Cyg  period = 0.3721  epoch = 58000.3217", true, 2458000.3217, 0.3721},
      {"EPOCH: 2451571.1676 PERIOD: 0.4967951", true, 2451571.1676, 0.4967951},
      {"Epoch (HJD): 2451571.1676", false, 0, 0},
      {"Period (d): 0.4967951", false, 0, 0},
      {"Epoch (HJD): 2451571.1676, Period (d): -0.4967951", false, 0, 0},
      {"Epoch (HJD): soon, Period (d): 0.4967951", false, 0, 0},
      {"Night,Obs,MonthDay,Local time,JD,Comp,Check,Var,HJD,Orbit,Phase,V-C,C-K,SD C-K,mPhase",
       false, 0, 0},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Ephemeris> ephemeris = EphemerisFromComment(c.line);
    // ASSERT rather than EXPECT, since going on would dereference an empty optional.
    ASSERT_EQ(ephemeris.has_value(), c.found);
    if (!c.found) continue;
    // Compared exactly, without a tolerance: the value read must be the same double as the literal
    // in the table.
    EXPECT_EQ(ephemeris->epoch, c.epoch);
    EXPECT_EQ(ephemeris->period, c.period);
  }
  // The first line states no ephemeris and must be passed over to reach the second.
  const std::vector<std::string> lines = {"V1234 Cyg photometry,,,",
                                          "Epoch (HJD): 2451571.1676, Period (d): 0.4967951"};
  ASSERT_TRUE(EphemerisInCommentLines(lines));
  EXPECT_EQ(EphemerisInCommentLines(lines)->period, 0.4967951);
  EXPECT_FALSE(EphemerisInCommentLines({}));
}

TEST(EphemerisFromTexts, ReadsTypedTextsOrSaysWhatIsWrong) {
  std::string problem;
  // The blanks around the epoch check that typed text is trimmed before it is read.
  const std::optional<Ephemeris> typed = EphemerisFromTexts(" 2451571.1676 ", "0.4967951", problem);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->epoch, 2451571.1676);
  EXPECT_EQ(typed->period, 0.4967951);
  // Without the leading "24": the full date.
  EXPECT_EQ(EphemerisFromTexts("51571.5", "0.5", problem)->epoch, 2451571.5);

  struct Bad {
    const char* epoch;
    const char* period;
    const char* problem;
  };
  // Each row has one wrong value, so the message shows which check refused it: an empty text, a
  // decimal comma, the excluded bound 0, a negative period, a number too large for a double, and a
  // unit after the number.
  const Bad bad[] = {
      {"", "0.4",
       "The epoch '' is not a number: type the Julian date of a primary minimum, such "
       "as 2451571.1676."},
      {"2451571,1676", "0.4",
       "The epoch '2451571,1676' is not a number: type the Julian date of "
       "a primary minimum, such as 2451571.1676."},
      {"2451571.1676", "0", "The period '0' is not a number of days above 0, such as 0.4967951."},
      {"2451571.1676", "-0.3",
       "The period '-0.3' is not a number of days above 0, such as "
       "0.4967951."},
      {"2451571.1676", "1e999",
       "The period '1e999' is not a number of days above 0, such as "
       "0.4967951."},
      {"2451571.1676", "0.4 d",
       "The period '0.4 d' is not a number of days above 0, such as "
       "0.4967951."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.problem);
    // Cleared so that a message left by the previous row cannot pass for this one.
    problem.clear();
    EXPECT_FALSE(EphemerisFromTexts(b.epoch, b.period, problem));
    EXPECT_EQ(problem, b.problem);
  }
  // The same digits must come back, with no padding zeros or rounding noise from the binary value.
  EXPECT_EQ(EpochText({2451571.1676, 0.4967951}), "2451571.1676");
  EXPECT_EQ(PeriodText({2451571.1676, 0.4967951}), "0.4967951");
}

}  // namespace
}  // namespace kelvara
