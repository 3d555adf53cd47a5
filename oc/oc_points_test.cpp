/*
 * Checks how a run's results become the points of a fit, on a program state filled by hand instead
 * of by a run. RunState builds that state, and two tests read minima from it: one compares them
 * field by field, the other adds a list minimum and follows them through OcPointsOf into
 * FitPointsOf. The remaining tests set up small inputs of their own for the mixed-standards
 * message, the default fit method and the state's ephemeris.
 */
#include "oc/oc_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvara {
namespace {

// A state as after a run: one primary (night 12) and one secondary event (night 13), timed by
// Kwee and Fourier, with bootstrap errors for all but the secondary's Kwee time.
std::unique_ptr<ProgramState> RunState() {
  auto state = std::make_unique<ProgramState>();
  state->haveRun = true;
  state->haveSolution = true;
  state->haveBootstrapErrors = true;
  // With the third method off, two events by two methods give the four minima the tests count on.
  state->lastRunSelection.slidingIntegrations = false;
  state->dataFileName = "nights.csv";
  // The first index is the event type, 1 for primary and 2 for secondary; the second counts the
  // events from 1.
  state->windows.windowCount[1] = 1;
  state->windows.windowCount[2] = 1;
  state->results.nightId[1][1] = std::string("12");
  state->results.nightId[2][1] = std::string("13");
  state->results.time[Kwee][1][1] = 61295.4127;
  state->results.time[Fourier][1][1] = 61295.4128;
  state->results.time[Kwee][2][1] = 61296.5290;
  state->results.time[Fourier][2][1] = 61296.5291;
  for (int e = 1; e <= 2; ++e) {
    for (TimingMethod m : {Kwee, Fourier}) {
      state->eventDetails[e][1].haveBootstrapError[m] = true;
      // The error carries the method's number, 1e-4 for Kwee and 2e-4 for Fourier, so a value
      // taken from the wrong method shows.
      state->eventDetails[e][1].bootstrapError[m] = 1e-4 * static_cast<int>(m);
    }
  }
  // Only the flag is cleared and the 1e-4 stays behind, so code that ignored the flag would report
  // an error here.
  state->eventDetails[2][1].haveBootstrapError[Kwee] = false;
  return state;
}

TEST(RunMinima, EveryMethodsTimeOfEveryEventWithItsBootstrapError) {
  const auto state = RunState();
  const std::vector<TimedMinimum> minima = RunMinima(*state);
  ASSERT_EQ(minima.size(), 4u);
  const struct {
    double time;
    MinimumType type;
    const char* method;
    double error;  // 0: none
    const char* source;
  } expected[] = {
      {61295.4127, MinimumType::Primary, "kwee", 1e-4, "nights.csv night 12"},
      {61295.4128, MinimumType::Primary, "fourier", 2e-4, "nights.csv night 12"},
      {61296.5290, MinimumType::Secondary, "kwee", 0.0, "nights.csv night 13"},
      {61296.5291, MinimumType::Secondary, "fourier", 2e-4, "nights.csv night 13"},
  };
  for (std::size_t i = 0; i < minima.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(minima[i].time, expected[i].time);
    EXPECT_EQ(minima[i].type, expected[i].type);
    EXPECT_EQ(minima[i].method, expected[i].method);
    EXPECT_EQ(minima[i].error.value_or(0.0), expected[i].error);
    EXPECT_EQ(minima[i].source, expected[i].source);
    EXPECT_EQ(minima[i].standard, TimeStandard::HjdUtc);
    EXPECT_TRUE(minima[i].fromRun);
  }
  // Bootstrap errors of an earlier run are never used; no solution, no minima.
  state->haveBootstrapErrors = false;
  // The flags of the single events are still set, so the state-wide flag alone must hide their
  // errors.
  EXPECT_FALSE(RunMinima(*state)[0].error);
  state->haveSolution = false;
  EXPECT_TRUE(RunMinima(*state).empty());
}

TEST(FitPointsOf, TakesTheChosenMethodsTimesAndTheListsButNoExcludedPoint) {
  const auto state = RunState();
  std::vector<TimedMinimum> minima = RunMinima(*state);
  TimedMinimum old;
  // The ephemeris below predicts 51571.1676 + 1000.5 x 0.4967951 = 52068.21109755 for this
  // secondary, so its O - C is -0.0005 days and its cycle ends in one half.
  old.time = 52068.21059755;
  old.type = MinimumType::Secondary;
  old.error = 3e-4;
  minima.push_back(old);
  const Ephemeris ephemeris{2451571.1676, 0.4967951};
  std::vector<OcPoint> points = OcPointsOf(ephemeris, minima);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[4].position.cycle, 1000.5);

  // Points 0 to 4 are Kwee, Fourier, Kwee, Fourier and the list's: Fourier takes 1, 3 and 4 in
  // that order, Kwee 0, 2 and 4.
  std::vector<FitPoint> fit = FitPointsOf(points, Fourier);
  ASSERT_EQ(fit.size(), 3u);  // two Fourier times and the list's
  EXPECT_EQ(fit[0].error, 2e-4);
  EXPECT_EQ(fit[2].cycle, 1000.5);
  EXPECT_EQ(fit[2].error, 3e-4);
  fit = FitPointsOf(points, Kwee);
  ASSERT_EQ(fit.size(), 3u);
  EXPECT_EQ(fit[1].error, 0.0);  // the secondary's Kwee time has no bootstrap error

  // Point 1 is the primary's Fourier time and point 4 the list's, which leaves only point 3.
  points[1].excluded = true;
  points[4].excluded = true;
  EXPECT_EQ(FitPointsOf(points, Fourier).size(), 1u);
}

TEST(MixedStandardsProblem, NamesTheFirstMinimumOnAnotherStandard) {
  TimedMinimum run;
  run.fromRun = true;
  TimedMinimum list;
  list.standard = TimeStandard::BjdTdb;
  list.line = 7;
  EXPECT_EQ(
      MixedStandardsProblem(std::vector<TimedMinimum>{run, run}, TimeStandard::HjdUtc, "old.csv"),
      "");
  EXPECT_EQ(
      MixedStandardsProblem(std::vector<TimedMinimum>{run, list}, TimeStandard::HjdUtc, "old.csv"),
      "Mixed time standards: the ephemeris and this run's times are on hjd-utc, the "
      "minimum on line 7 of old.csv is on bjd-tdb. Convert the minima to one time standard "
      "first (HJD and BJD differ by up to 70 s, HJD and JD by up to 8.3 minutes).");
}

TEST(DefaultFitMethod, FourierWhereTheRunRanIt) {
  Selection all;
  EXPECT_EQ(DefaultFitMethod(all), Fourier);
  Selection kweeAndSi;
  kweeAndSi.fourier = false;
  EXPECT_EQ(DefaultFitMethod(kweeAndSi), Kwee);
  Selection none;
  none.kwee = none.fourier = none.slidingIntegrations = false;
  EXPECT_FALSE(DefaultFitMethod(none));
}

TEST(StateEphemeris, IsOnTheTablesTimeStandard) {
  ProgramState state;
  EXPECT_FALSE(StateEphemeris(state));
  // The time standard is set on the state, not on this ephemeris, and the result must carry the
  // state's.
  state.ephemeris = Ephemeris{2451571.1676, 0.4967951};
  state.timeStandard = TimeStandard::BjdTdb;
  ASSERT_TRUE(StateEphemeris(state));
  EXPECT_EQ(StateEphemeris(state)->standard, TimeStandard::BjdTdb);
  EXPECT_EQ(TimingMethodFromKey("si"), SI);
  EXPECT_FALSE(TimingMethodFromKey("SI"));
}

}  // namespace
}  // namespace kelvara
