#include "core/program_state.h"

#include <gtest/gtest.h>

#include <utility>

namespace kelvara {
namespace {

TEST(FillStartTables, EventLabelsAndErrorTexts) {
  ProgramState state;
  EXPECT_EQ(FileErrorMessage(state, 53), "Error!!");  // empty until the window opens
  FillStartTables(state);
  EXPECT_EQ(state.eventLabels[1], " I");
  EXPECT_EQ(state.eventLabels[2], "II");
  EXPECT_EQ(state.eventLabels[3], "M1");
  EXPECT_EQ(state.eventLabels[4], "M2");

  // How the reader's failures read, and codes without an entry or outside 0..1000.
  const std::pair<int, const char*> messages[] = {
      {53, "Error!!Error: File not found."},
      {76, "Error!!Error: Path not found."},
      {70, "Error!!Error: Permission denied."},
      {57, "Error!!Error: Device I/O error."},
      {62, "Error!!Error: Input past end of file."},
      {9, "Error!!Subscript out of range."},
      {6, "Error!!Error: Overflow."},
      {321, "Error!!Error: Invalid file format."},
      {72, "Error!!Error: Disk media error"},
      {731, "Error!!Error: Path not found."},
      {0, "Error!!"},
      {51, "Error!!"},
      {1000, "Error!!"},
      {-1, "Error!!"},
      {1001, "Error!!"},
  };
  for (const auto& [code, text] : messages) EXPECT_EQ(FileErrorMessage(state, code), text) << code;

  int filled = 0;
  for (int code = 0; code <= MaxErrorCode; ++code)
    filled += !state.errorMessages.Text(code).empty();
  EXPECT_EQ(filled, 32);
}

TEST(ProgramState, StartsEmpty) {
  const ProgramState state;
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
