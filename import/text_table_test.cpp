/*
 * Checks field splitting in both separator modes, and column lookup by number and by name,
 * including the exact wording of the problem texts.
 */
#include "import/text_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvara {
namespace {

TEST(SplitFields, WhitespaceRunsOrOneCharacter) {
  std::vector<std::string_view> fields;
  // The separator's character plays no part when whitespace is true.
  SplitFields("  58739.9\t 0.94  x ", {true, ' '}, fields);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"58739.9", "0.94", "x"}));
  SplitFields("a; b;;c ", {false, ';'}, fields);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "b", "", "c"}));
}

TEST(FindColumn, ByNumberOrName) {
  const std::vector<std::string> names = {"BJD_TDB", "rel_flux_T1", "Source_AMag_T1"};
  std::string problem;
  EXPECT_EQ(FindColumn("2", names, 3, problem), 1);
  EXPECT_EQ(FindColumn("Source_AMag_T1", names, 3, problem), 2);
  EXPECT_EQ(FindColumn("bjd_tdb", names, 3, problem), 0);  // any case
  // "0" parses as a number, so it fails the range check and is never looked up as a name.
  EXPECT_FALSE(FindColumn("0", names, 3, problem));
  EXPECT_EQ(problem, "column 0 does not exist (the rows have 3 columns)");
  EXPECT_FALSE(FindColumn("JD_UTC", names, 3, problem));
  EXPECT_EQ(problem, "no column \"JD_UTC\" (the columns are BJD_TDB, rel_flux_T1, Source_AMag_T1)");
  // With no names, the count of 2 columns still allows a choice by number.
  EXPECT_FALSE(FindColumn("mag", {}, 2, problem));
  EXPECT_EQ(problem,
            "no column \"mag\" (the file has no header row: name the column by its number)");
}

}  // namespace
}  // namespace kelvara
