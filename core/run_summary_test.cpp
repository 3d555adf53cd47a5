#include "core/run_summary.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

TEST(RunSummaryText, CountsWhatTheRunTimed) {
  struct Case {
    bool primary, secondary;
    int primaryWindows, secondaryWindows;
    const char* text;
  };
  const Case cases[] = {
      {true, true, 5, 3, "8 minima timed: 5 primary, 3 secondary"},
      {true, true, 1, 0, "1 minimum timed: 1 primary, 0 secondary"},
      {true, false, 5, 3, "5 minima timed: 5 primary"},
      {false, true, 5, 3, "3 minima timed: 3 secondary"},
      {true, true, 0, 0, "No minimum was found: check the phase windows and the phase column"},
      {false, true, 4, 0, "No minimum was found: check the phase windows and the phase column"},
      {false, false, 5, 3, "No minimum was timed: neither minimum was selected"},
      // Windows beyond the 1000th of an EventType get no results line and are not counted.
      {true, true, 1500, 2, "1002 minima timed: 1000 primary, 2 secondary"},
  };
  for (const Case& c : cases) {
    ProgramState state;
    state.haveRun = true;
    state.lastRunSelection.primary = c.primary;
    state.lastRunSelection.secondary = c.secondary;
    state.windows.windowCount[1] = static_cast<WindowIndex>(c.primaryWindows);
    state.windows.windowCount[2] = static_cast<WindowIndex>(c.secondaryWindows);
    state.windows.windowCount[3] = 7;  // the maxima are detected only
    EXPECT_EQ(RunSummaryText(SummariseRun(state)), c.text);
  }
}

TEST(SummariseRun, NothingBeforeARun) {
  ProgramState state;
  state.windows.windowCount[1] = 3;
  EXPECT_EQ(SummariseRun(state).total, 0);
}

}  // namespace
}  // namespace kelvara
