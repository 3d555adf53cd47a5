#include "core/run_summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/event_windows.h"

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

// A run that found nothing says what it saw: each night's phases, and how many nights began or
// ended inside a window, whose start or end was then never crossed (it said only "No minimum was
// found"). The nights of the V500 Peg report and a survey of many short nights.
TEST(WhatTheRunSaw, EachNightsPhasesAndTheWindowsTheyBeganOrEndedIn) {
  struct Night {
    double startDay, firstPhase, lastPhase;
  };
  struct Case {
    const char* what;
    std::vector<Night> nights;
    std::string seen;
  };
  const Case cases[] = {
      {"one night that starts inside the primary window",
       {{61261.36, 0.939, 0.118}},
       "seen: night 1 from phase 0.939 to 0.118; it started inside the primary window (0.900 to "
       "0.100)"},
      {"one night inside the primary window",
       {{61261.36, 0.939, 0.062}},
       "seen: night 1 from phase 0.939 to 0.062; it started and ended inside the primary window "
       "(0.900 to 0.100)"},
      {"nights that end inside a window",
       {{100.0, 0.2, 0.45}, {101.0, 0.7, 0.95}},
       "seen: 2 nights, night 1 from phase 0.200 to 0.450, night 2 from phase 0.700 to 0.950; 1 "
       "night ended inside the primary window (0.900 to 0.100); 1 night ended inside the "
       "secondary window (0.400 to 0.600)"},
      {"more nights than are named",
       {{1.0, 0.2, 0.3},
        {2.0, 0.2, 0.3},
        {3.0, 0.2, 0.3},
        {4.0, 0.2, 0.3},
        {5.0, 0.2, 0.3},
        {6.0, 0.2, 0.3},
        {7.0, 0.2, 0.3}},
       "seen: 7 nights, night 1 from phase 0.200 to 0.300, night 2 from phase 0.200 to 0.300, "
       "night 3 from phase 0.200 to 0.300, night 4 from phase 0.200 to 0.300, night 5 from phase "
       "0.200 to 0.300, and 2 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = std::make_unique<ProgramState>();
    state->haveRun = true;
    state->phaseWindows = DefaultPhaseWindows();
    int r = 0;
    for (const Night& night : c.nights) {
      // Two rows an hour apart: the night's first and last.
      for (const auto& [hours, phase] :
           {std::pair{0.0, night.firstPhase}, std::pair{1.0, night.lastPhase}}) {
        ++r;
        state->observations.hjd[r] = night.startDay + hours / 24.0;
        state->observations.phase[r] = phase;
      }
    }
    state->observations.rowCount = r;
    EXPECT_EQ(WhatTheRunSaw(*state), c.seen);
  }
  // Nothing to say when the run found a minimum.
  auto found = std::make_unique<ProgramState>();
  found->haveRun = true;
  found->observations.rowCount = 1;
  found->windows.windowCount[1] = 1;
  EXPECT_EQ(WhatTheRunSaw(*found), "");
}

TEST(SummariseRun, NothingBeforeARun) {
  ProgramState state;
  // haveRun stays false, so this count must not reach the total.
  state.windows.windowCount[1] = 3;
  EXPECT_EQ(SummariseRun(state).total, 0);
}

}  // namespace
}  // namespace kelvara
