#include "core/program_state.h"

#include <gtest/gtest.h>

#include <utility>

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
  EXPECT_EQ(state.observations.hjd[MaxObservationRows], 0.0);
  EXPECT_EQ(state.results.time[SI][4][MaxWindowsPerType], 0.0);
  EXPECT_TRUE(state.results.nightId[2][MaxIdentifiedWindows].empty());
  EXPECT_EQ(state.windows.windowCount[1], 0);
}

TEST(OneBased, RowsAreElementsOfTheSpanAndCopiesAreDeep) {
  OneBased<double, 5> column;
  for (int r = 1; r <= 5; ++r) column[r] = r * 1.5;
  ASSERT_EQ(column.span().size(), 6u);
  EXPECT_EQ(column.span()[3], 4.5);
  OneBased<double, 5> copy = column;
  copy[3] = -1.0;
  EXPECT_EQ(column[3], 4.5);
  OneBased<double, 5> moved = std::move(copy);
  EXPECT_EQ(moved[3], -1.0);
}

}  // namespace
}  // namespace kelvara
