#include "core/event_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "io/data_file_reader.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct Row {
  double hjd;
  double phase;
};

// A window as (firstRow, lastRow).
using Window = std::pair<int, int>;

// The texts a run accepts as phases; the rest stop the run with a message.
TEST(IsPhaseText, DecimalNumbersFromZeroToOneWithAPoint) {
  struct Case {
    const char* text;
    bool phase;
  };
  const Case cases[] = {
      {"0.9", true},    {" 0.92 ", true}, {"0", true},     {"1", true},     {".5", true},
      {"1.", true},     {"0.0", true},    {"9e-1", true},  {"0,92", false}, {"abc", false},
      {"", false},      {"  ", false},    {"0.9x", false}, {"1.5", false},  {"-0.1", false},
      {"0.9 0", false}, {"0.9.1", false}, {"nan", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPhaseText(c.text), c.phase) << '"' << c.text << '"';
}

TEST(FindPhaseTextFault, NamesTheFirstBadBoxAndItsText) {
  EXPECT_FALSE(FindPhaseTextFault(DefaultPhaseTexts()).has_value());

  PhaseTexts texts = DefaultPhaseTexts();
  texts.end[2] = "0.6a";
  texts.start[1] = "0,92";
  std::optional<PhaseTextFault> fault = FindPhaseTextFault(texts);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->eventType, 1);
  EXPECT_TRUE(fault->start);
  EXPECT_EQ(fault->text, "0,92");
  EXPECT_EQ(PhaseTextFaultMessage(*fault),
            "The start phase of the primary minimum, \"0,92\", is not a decimal number from 0 "
            "to 1 with a point, such as 0.92. Nothing was run.");

  texts.start[1] = "0.92";
  fault = FindPhaseTextFault(texts);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->eventType, 2);
  EXPECT_FALSE(fault->start);
  // No comma to mend: the example is the box's default.
  EXPECT_EQ(PhaseTextFaultMessage(*fault),
            "The end phase of the secondary minimum, \"0.6a\", is not a decimal number from 0 "
            "to 1 with a point, such as 0.6. Nothing was run.");

  texts.end[2] = "0.6";
  texts.start[4] = "";
  fault = FindPhaseTextFault(texts);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(PhaseTextFaultMessage(*fault),
            "The start phase of the second maximum, \"\", is not a decimal number from 0 to 1 "
            "with a point, such as 0.6. Nothing was run.");
}

class FindEventWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { state.phaseWindows = ReadPhaseWindows(DefaultPhaseTexts()); }

  void SetRows(const std::vector<Row>& rows) {
    state.observations.rowCount = static_cast<RowIndex>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      state.observations.hjd[r] = rows[i].hjd;
      state.observations.phase[r] = rows[i].phase;
    }
  }

  // Rows 0.01 day apart with the given phases, all in one night.
  void SetPhases(const std::vector<double>& phases) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < phases.size(); ++i) {
      rows.push_back({58000.5 + 0.01 * static_cast<double>(i), phases[i]});
    }
    SetRows(rows);
  }

  std::vector<Window> Windows(int e) const {
    std::vector<Window> found;
    for (int n = 1; n <= state.windows.windowCount[e]; ++n) {
      found.emplace_back(state.windows.firstRow[e][n], state.windows.lastRow[e][n]);
    }
    return found;
  }

  ProgramState state;
};

TEST(ReadPhaseWindows, NumbersFromTheBoxTexts) {
  ProgramState state;
  state.phaseWindows = ReadPhaseWindows(DefaultPhaseTexts());
  // The default phase boxes.
  const double expected[][2] = {{0.9, 0.1}, {0.4, 0.6}, {0.1, 0.4}, {0.6, 0.9}};
  for (int e = 1; e <= EventTypeCount; ++e) {
    EXPECT_EQ(state.phaseWindows[e].startPhase, expected[e - 1][0]);
    EXPECT_EQ(state.phaseWindows[e].endPhase, expected[e - 1][1]);
  }
  // The number a text begins with; "." is the decimal point; no number gives 0.
  PhaseTexts texts = DefaultPhaseTexts();
  texts.start[1] = "  0.85 phase";
  texts.end[1] = "0,15";
  texts.start[2] = "half";
  texts.end[2] = "-.25e1";
  state.phaseWindows = ReadPhaseWindows(texts);
  EXPECT_EQ(state.phaseWindows[1].startPhase, 0.85);
  EXPECT_EQ(state.phaseWindows[1].endPhase, 0.0);
  EXPECT_EQ(state.phaseWindows[2].startPhase, 0.0);
  EXPECT_EQ(state.phaseWindows[2].endPhase, -2.5);
}

TEST_F(FindEventWindowsTest, PrimaryWindowAcrossTheTurnOfTheCycle) {
  SetPhases({0.80, 0.85, 0.88, 0.92, 0.97, 0.02, 0.08, 0.12, 0.15});
  FindEventWindows(state);
  // Opens at the first row past 0.9 (row 4), closes at the first row past 0.1 (row 8).
  EXPECT_EQ(Windows(1), (std::vector<Window>{{4, 8}}));
  EXPECT_TRUE(Windows(2).empty());
  EXPECT_TRUE(Windows(3).empty());
  EXPECT_TRUE(Windows(4).empty());
}

TEST_F(FindEventWindowsTest, OneRowTableAndEmptyTable) {
  SetPhases({0.5});
  FindEventWindows(state);
  for (int e = 1; e <= EventTypeCount; ++e) EXPECT_EQ(state.windows.windowCount[e], 0);
  SetPhases({});
  FindEventWindows(state);
  for (int e = 1; e <= EventTypeCount; ++e) EXPECT_EQ(state.windows.windowCount[e], 0);
}

TEST_F(FindEventWindowsTest, BoundaryPhaseHidesTheCrossing) {
  // A row exactly on a boundary: neither step crosses it strictly.
  SetPhases({0.35, 0.4, 0.45, 0.55, 0.65});
  FindEventWindows(state);
  EXPECT_TRUE(Windows(2).empty());
  SetPhases({0.35, 0.45, 0.55, 0.6, 0.65, 0.7});
  FindEventWindows(state);
  EXPECT_TRUE(Windows(2).empty());
  EXPECT_EQ(state.windows.windowOpen[2], 1);  // opened, never closed
}

TEST_F(FindEventWindowsTest, EveryPhaseWindowAndItsRows) {
  // One cycle from phase 0.05: first maximum 0.1..0.4, secondary 0.4..0.6, second maximum
  // 0.6..0.9, then the primary across the turn.
  std::vector<double> phases;
  for (int k = 0; k < 52; ++k) phases.push_back(std::fmod(0.05 + 0.02 * k + 0.001, 1.0));
  SetPhases(phases);
  FindEventWindows(state);
  // Phase of row r is 0.051 + 0.02 (r - 1): 0.111 at row 4, 0.411 at row 19, 0.611 at row 29,
  // 0.911 at row 44 and 0.111 again at row 54 (beyond the table).
  EXPECT_TRUE(Windows(1).empty());  // still open at the end of the table
  EXPECT_EQ(state.windows.windowOpen[1], 1);
  EXPECT_EQ(state.windows.firstRow[1][1], 44);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{19, 29}}));
  EXPECT_EQ(Windows(3), (std::vector<Window>{{4, 19}}));
  EXPECT_EQ(Windows(4), (std::vector<Window>{{29, 44}}));
}

TEST_F(FindEventWindowsTest, SeveralCyclesInOneNight) {
  // Three cycles, phase 0.011 + 0.02 k for rows k + 1 = 1..150, 0.01 day apart.
  std::vector<double> phases;
  for (int k = 0; k < 150; ++k) phases.push_back(std::fmod(0.011 + 0.02 * k, 1.0));
  SetPhases(phases);
  FindEventWindows(state);
  // Past 0.9 at k = 45, 95, 145; past 0.1 at k = 55, 105 (155 is beyond the table).
  EXPECT_EQ(Windows(1), (std::vector<Window>{{46, 56}, {96, 106}}));
  // Past 0.4 at k = 20, 70, 120; past 0.6 at k = 30, 80, 130.
  EXPECT_EQ(Windows(2), (std::vector<Window>{{21, 31}, {71, 81}, {121, 131}}));
  EXPECT_EQ(Windows(3).size(), 3u);
  EXPECT_EQ(Windows(4).size(), 3u);
}

TEST_F(FindEventWindowsTest, NightBreakDropsOpenWindow) {
  SetRows({{58000.50, 0.35},
           {58000.51, 0.45},  // opens the secondary window at row 2
           {58000.52, 0.50},
           {58000.93, 0.52},  // 0.41 day later: a new night, the window is dropped
           {58000.94, 0.65},  // a closing crossing with no open window is ignored
           {58000.95, 0.35},
           {58000.96, 0.45},  // opens again at row 7
           {58000.97, 0.55},
           {58000.98, 0.62}});  // closes at row 9
  FindEventWindows(state);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{7, 9}}));
}

TEST_F(FindEventWindowsTest, CrossingAcrossTheGapDoesNotCount) {
  // The closing crossing falls in a step of 0.125 day (not under 0.1): the window stays open and
  // closes a cycle later in the same night.
  SetRows({{58000.500, 0.35},
           {58000.510, 0.45},  // opens at row 2
           {58000.520, 0.55},
           {58000.645, 0.65},  // gap of 0.125 day: no closing
           {58000.655, 0.80},
           {58000.665, 0.95},
           {58000.675, 0.20},
           {58000.685, 0.40},    // exactly on the start: no new opening
           {58000.695, 0.61}});  // closes at row 9
  FindEventWindows(state);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{2, 9}}));
  // An opening crossing across the gap does not count either.
  SetRows({{58000.500, 0.35}, {58000.625, 0.45}, {58000.635, 0.55}, {58000.645, 0.65}});
  FindEventWindows(state);
  EXPECT_TRUE(Windows(2).empty());
  // A step just under 0.1 day counts (0.09375 is exact in binary).
  SetRows({{58000.5, 0.35}, {58000.59375, 0.45}, {58000.6875, 0.65}});
  FindEventWindows(state);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{2, 3}}));
}

TEST_F(FindEventWindowsTest, OneRowWindows) {
  // Both secondary boundaries inside one step: a window of the single row 2.
  SetPhases({0.35, 0.65, 0.70});
  FindEventWindows(state);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{2, 2}}));
  // With equal start and end every crossing makes a one-row window.
  PhaseTexts texts = DefaultPhaseTexts();
  texts.start[3] = "0.25";
  texts.end[3] = "0.25";
  state.phaseWindows = ReadPhaseWindows(texts);
  SetPhases({0.2, 0.3, 0.2, 0.24, 0.26, 0.3});
  FindEventWindows(state);
  EXPECT_EQ(Windows(3), (std::vector<Window>{{2, 2}, {5, 5}}));
}

TEST_F(FindEventWindowsTest, SecondOpeningRestartsTheWindow) {
  SetPhases({0.35, 0.45, 0.30, 0.42, 0.62});
  FindEventWindows(state);
  EXPECT_EQ(Windows(2), (std::vector<Window>{{4, 5}}));
}

TEST_F(FindEventWindowsTest, RunRebuildsTheTable) {
  SetPhases({0.35, 0.65, 0.35, 0.65});
  FindEventWindows(state);
  EXPECT_EQ(Windows(2).size(), 2u);
  SetPhases({0.35, 0.45});
  FindEventWindows(state);
  EXPECT_TRUE(Windows(2).empty());
  EXPECT_EQ(state.windows.windowOpen[2], 1);
}

// Far more than 2000 windows of one EventType: counting stops at 2000 and nothing is written past
// the table (the table's index checks are on in the test build).
TEST_F(FindEventWindowsTest, WindowTableCapacity) {
  std::vector<double> phases;
  for (int k = 0; k < MaxObservationRows; ++k) phases.push_back(k % 2 == 0 ? 0.35 : 0.65);
  SetPhases(phases);
  FindEventWindows(state);
  EXPECT_EQ(state.windows.windowCount[2], MaxWindowsPerType);
  EXPECT_EQ(state.windows.firstRow[2][MaxWindowsPerType], 2 * MaxWindowsPerType);
  EXPECT_EQ(state.windows.lastRow[2][MaxWindowsPerType], 2 * MaxWindowsPerType);
}

// On a generated multi-night file every true minimum whose phase window was watched whole lies
// inside exactly one detected window of its EventType, and every window lies within one night.
TEST(FindEventWindows, GeneratedFileWindowsHoldTheMinima) {
  testsupport::TemporaryDirectory dir;
  testsupport::ObservingRun run;
  run.nights = 5;
  run.nightLength = 0.42;
  const testsupport::EclipsingBinary star;
  const testsupport::SyntheticFile file = testsupport::MakeSyntheticFile(star, run);
  testsupport::WriteTextFile(dir.File("run.csv"), file.text);

  ProgramState state;
  state.dataDirectory = dir.path();
  state.dataFileName = "run.csv";
  ASSERT_TRUE(ReadDataFile(state, DataFilePath(state), [](const Message& m) { FAIL() << m.text; }));
  state.phaseWindows = ReadPhaseWindows(DefaultPhaseTexts());
  FindEventWindows(state);

  const ObservationTable& t = state.observations;
  const std::vector<double>* minima[] = {&file.primaryMinima, &file.secondaryMinima};
  int checked = 0;
  for (int e = 1; e <= 2; ++e) {
    for (double minimum : *minima[e - 1]) {
      // The night of the minimum, and whether it covers the phase window (0.1 of a period on
      // either side of the minimum) with room to spare.
      double nightFirst = 0.0;
      double nightLast = 0.0;
      for (const testsupport::SyntheticRow& row : file.rows) {
        if (std::fabs(row.hjd - minimum) < run.nightLength) {
          if (nightFirst == 0.0) nightFirst = row.hjd;
          nightLast = row.hjd;
        }
      }
      const double margin = 0.11 * star.period;
      if (minimum - margin < nightFirst || minimum + margin > nightLast) continue;
      ++checked;
      int holding = 0;
      for (int n = 1; n <= state.windows.windowCount[e]; ++n) {
        const int first = state.windows.firstRow[e][n];
        const int last = state.windows.lastRow[e][n];
        if (t.hjd[first] < minimum && minimum < t.hjd[last]) ++holding;
        ASSERT_LT(t.hjd[last] - t.hjd[first], NightBreakGap);
      }
      EXPECT_EQ(holding, 1) << "minimum " << minimum << " of EventType " << e;
    }
  }
  EXPECT_GE(checked, 4);
}

}  // namespace
}  // namespace kelvara
