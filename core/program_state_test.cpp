/*
 * Checks the starting values of ProgramState, the OneBased container its tables are built on, and
 * which ephemerides count as valid. Constness matters throughout: reading through a const object
 * leaves a table's size alone, while writing a cell makes those below it too.
 */
#include "core/program_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "core/ephemeris.h"

namespace kelvara {
namespace {

TEST(ProgramState, StartsEmptyWithItsEventLabels) {
  const ProgramState state;
  EXPECT_EQ(state.eventLabels[1], " I");
  EXPECT_EQ(state.eventLabels[2], "II");
  EXPECT_EQ(state.eventLabels[3], "M1");
  EXPECT_EQ(state.eventLabels[4], "M2");
  EXPECT_EQ(state.observations.rowCount, 0);
  EXPECT_EQ(state.commentLineCount, 0);
  EXPECT_FALSE(state.haveSolution);
  // The state is const, so asking for the highest row reads a default and makes no cells.
  EXPECT_EQ(state.observations.hjd[MaxObservationRows], 0.0);
  EXPECT_EQ(state.results.time[SI][4][MaxWindowsPerType], 0.0);
  EXPECT_TRUE(state.results.nightId[2][MaxIdentifiedWindows].empty());
  EXPECT_EQ(state.windows.windowCount[1], 0);
}

TEST(OneBased, RowsAreElementsOfTheSpanAndCopiesAreDeep) {
  OneBased<double, 5> column;
  for (int r = 1; r <= 5; ++r) column[r] = r * 1.5;
  // Five rows give six elements because element 0 is kept, so span()[3] is row 3, 3 * 1.5 = 4.5.
  // ASSERT stops the test before a short span is indexed.
  ASSERT_EQ(column.span().size(), 6u);
  EXPECT_EQ(column.span()[3], 4.5);
  OneBased<double, 5> copy = column;
  copy[3] = -1.0;
  EXPECT_EQ(column[3], 4.5);
  OneBased<double, 5> moved = std::move(copy);
  EXPECT_EQ(moved[3], -1.0);
}

TEST(OneBased, CellsAboveTheHighestWrittenReadAsDefaultsAndAreMadeWhenWritten) {
  OneBased<double, 30000> numbers;
  OneBased<std::string, 30000> texts;
  const auto& readOnly = texts;
  EXPECT_EQ(numbers.span().size(), 0u) << "nothing written yet";
  // A const read even at the top index must not grow the column: the size is still 8 after cell 7
  // is written below.
  EXPECT_EQ(std::as_const(numbers)[30000], 0.0);
  EXPECT_TRUE(readOnly[17].empty());
  numbers[7] = 2.5;  // cells 0..6 are made as 0 on the way
  texts[3] = "night 3";
  EXPECT_EQ(numbers.span().size(), 8u);
  EXPECT_EQ(numbers.span()[6], 0.0);
  EXPECT_EQ(numbers.span()[7], 2.5);
  EXPECT_TRUE(readOnly[2].empty());
  EXPECT_EQ(readOnly[3], "night 3");
  EXPECT_TRUE(readOnly[4].empty());

  // Prepared cells (in huge pages, this large) read as made and keep what was written.
  OneBased<std::string, 30000> prepared;
  prepared.Prepare(30000);
  EXPECT_TRUE(std::as_const(prepared)[30000].empty());
  prepared[29999] = "late";
  // Here the write came before Prepare, so cell 3 has to survive the growth.
  texts.Prepare(30000);
  EXPECT_EQ(readOnly[3], "night 3");
  EXPECT_EQ(std::as_const(prepared)[29999], "late");
  OneBased<std::string, 30000> copy = prepared;
  EXPECT_EQ(std::as_const(copy)[29999], "late");
}

TEST(Ephemeris, IsValidOnlyWithAPositiveFinitePeriodAndAFiniteEpoch) {
  EXPECT_TRUE((Ephemeris{2451571.1676, 0.4967951}).IsValid());
  // Each rejected case spoils one value and leaves the other valid. Infinity is above zero, so a
  // sign test alone would let it through.
  EXPECT_FALSE((Ephemeris{2451571.1676, 0.0}).IsValid());
  EXPECT_FALSE((Ephemeris{2451571.1676, -0.5}).IsValid());
  EXPECT_FALSE((Ephemeris{2451571.1676, INFINITY}).IsValid());
  EXPECT_FALSE((Ephemeris{NAN, 0.5}).IsValid());
}

}  // namespace
}  // namespace kelvara
