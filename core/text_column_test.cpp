#include "core/text_column.h"

#include <gtest/gtest.h>

#include <string>

#include "core/one_based.h"

namespace kelvara {
namespace {

// A column of runs reads each row's text (a night's text over its rows, a text a row), empty
// outside the rows; written to, it keeps every row's text as cells.
TEST(TextColumn, RunsReadAsTheirRowsAndBecomeCellsWhenWritten) {
  TextRuns nights;
  nights.Begin(1, "1");
  nights.Begin(4, "2");
  nights.Begin(5, "10");
  nights.rows = 7;
  TextColumn column;
  column.HoldRuns(std::move(nights));
  const char* expected[] = {"", "1", "1", "1", "2", "10", "10", "10", ""};
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(column[r], expected[r]) << r;
  column.Set(2, "x");
  EXPECT_FALSE(column.HoldsRuns());
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(column[r], r == 2 ? "x" : expected[r]) << r;

  TextRuns dates;
  for (int r = 1; r <= 3; ++r) dates.Begin(r, "2026-01-0" + std::to_string(r));
  dates.rows = 3;
  TextColumn perRow;
  perRow.HoldRuns(std::move(dates));
  EXPECT_EQ(perRow[1], "2026-01-01");
  EXPECT_EQ(perRow[3], "2026-01-03");
  EXPECT_EQ(perRow[4], "");
  // A reader about to replace every row gets empty cells.
  perRow.CellsToReplace();
  EXPECT_EQ(perRow[1], "");
}

// A table's capacity grows at a load, its cells kept.
TEST(OneBased, ReserveKeepsTheCellsWritten) {
  OneBased<double, 4> numbers;
  numbers[1] = 1.5;
  numbers[3] = 2.5;
  numbers.Reserve(1000000);
  EXPECT_EQ(numbers.capacity(), 1000000);
  EXPECT_EQ(numbers[1], 1.5);
  EXPECT_EQ(numbers[3], 2.5);
  EXPECT_EQ(std::as_const(numbers)[999999], 0.0);
  numbers[1000000] = 7.0;
  EXPECT_EQ(numbers[1000000], 7.0);
  OneBased<std::string, 2> texts;
  texts[2] = "kept";
  texts.Reserve(10);
  EXPECT_EQ(texts[2], "kept");
  EXPECT_EQ(texts.capacity(), 10);
  numbers.Reserve(3);  // never smaller
  EXPECT_EQ(numbers.capacity(), 1000000);
}

}  // namespace
}  // namespace kelvara
