#include "methods/observation_window.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(WindowSpan, AreTheRowsFirstToLastOfTheColumn) {
  // Element 0 unused, rows 1..5.
  const std::vector<double> column{NaN, 10, 11, 12, 13, 14};
  const struct {
    int first, last;
    std::vector<double> rows;  // what the window holds; empty where it is no range of rows
  } cases[] = {
      {1, 5, {10, 11, 12, 13, 14}},
      {2, 4, {11, 12, 13}},
      {5, 5, {14}},
      {0, 2, {}},  // row 0 is no row
      {3, 6, {}},  // past the column
      {4, 3, {}},  // last before first
  };
  for (const auto& c : cases) {
    const std::span<const double> rows = WindowSpan(column, c.first, c.last);
    EXPECT_EQ(std::vector<double>(rows.begin(), rows.end()), c.rows) << c.first << ".." << c.last;
    if (!rows.empty()) {
      EXPECT_EQ(rows.data(), &column[static_cast<std::size_t>(c.first)]);
    }
  }
}

TEST(TimesAscend, HoldsForTimesThatNeverDecrease) {
  const struct {
    std::vector<double> times;
    bool ascend;
  } cases[] = {
      {{}, true},
      {{0.3}, true},
      {{0.3, 0.4, 0.4, 0.5}, true},  // a repeated time is no decrease
      {{0.3, 0.5, 0.4}, false},
      {{0.3, NaN, 0.5}, false},
      {{NaN}, true},  // nothing to compare
  };
  for (const auto& c : cases) EXPECT_EQ(window::TimesAscend(c.times), c.ascend);
}

TEST(InterpolateLinear, IsTheStraightLineThroughBothPoints) {
  EXPECT_EQ(window::InterpolateLinear(2.0, 1.0, 4.0, 2.0, 3.0), 1.5);
  EXPECT_EQ(window::InterpolateLinear(2.0, 1.0, 4.0, 2.0, 2.0), 1.0);
  EXPECT_EQ(window::InterpolateLinear(2.0, 1.0, 4.0, 2.0, 6.0), 3.0);  // beyond the points too
  // The order of operations: (y1 - y0) (t - t0) first, then the division. With 0.1 (t - t0) / 0.3
  // divided first the result differs in the last bit.
  const double t = 0.1, y1 = 0.7;
  EXPECT_EQ(window::InterpolateLinear(0.0, 0.0, 0.3, y1, t), y1 * t / 0.3);
}

TEST(FaintestIndex, IsTheEarliestOfTheLargestValuesAboveMinus99) {
  const struct {
    const char* what;
    std::vector<double> values;
    std::optional<int> index;
  } cases[] = {
      {"single largest", {0.3, 0.8, 0.5}, 1},
      {"tie goes to the earliest", {0.3, 0.9, 0.2, 0.9, 0.9}, 1},
      {"negative magnitudes", {-1.5, -0.5, -2.0}, 1},
      {"the first", {2.0, 1.0}, 0},
      {"nothing above -99", {-99.0, -120.0}, std::nullopt},
      {"a NaN never counts", {NaN, 0.1, NaN}, 1},
      {"no values", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window::FaintestIndex(c.values), c.index) << c.what;
}

}  // namespace
}  // namespace kelvara
