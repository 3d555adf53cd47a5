#include "core/run_driver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "methods/fourier_fit.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

// A table built row by row, with nightTime derived as the reader derives it.
struct TableBuilder {
  ProgramState& state;
  void Row(double hjd, double phase, double vMinusC, const std::string& night) {
    ObservationTable& t = state.observations;
    const int r = ++t.rowCount;
    t.hjd[r] = hjd;
    t.phase[r] = phase;
    t.vMinusC[r] = vMinusC;
    t.night.Set(r, night);
    t.observer.Set(r, "obs" + night);
    t.monthDay.Set(r, "md" + night);
  }
  void DeriveNightTime() {
    ObservationTable& t = state.observations;
    double base = std::trunc(t.hjd[1]);
    for (int r = 1; r <= t.rowCount; ++r) {
      if (r > 1 && t.hjd[r] - t.hjd[r - 1] > NightBreakGap) base = std::trunc(t.hjd[r]);
      t.nightTime[r] = t.hjd[r] - base;
    }
  }
  // One passage through a whole cycle, 0.01 day per row, starting at phase 0.35: one secondary
  // window (rows at 0.45 .. 0.65) and then one primary window (rows at 0.95 .. 0.15).
  void Cycle(double startHjd, const std::string& night) {
    const double phases[] = {0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95, 0.05, 0.15, 0.25};
    for (int k = 0; k < 10; ++k) Row(startHjd + 0.01 * k, phases[k], 0.1 * k, night);
  }
};

struct Call {
  char method;  // 'K', 'F', 'S'
  int first;
  int last;
  bool operator==(const Call&) const = default;
};

// Stand-ins for the methods that record every call and return a time that identifies the call.
struct Recorder {
  const double* nightTime = nullptr;  // row 0 of the nightTime column the run hands out
  std::vector<Call> calls{};
  std::vector<std::vector<double>> slidingTimes{};  // the times of each SI call

  // The row number of a window's first row, from where its times lie in the nightTime column.
  int Row(std::span<const double> time) const { return static_cast<int>(time.data() - nightTime); }

  TimingMethodSet Methods() {
    TimingMethodSet set;
    set.timers[Kwee] = [this](const MethodWindow& window, const MessageSink&) {
      const std::span<const double> time = window.time, mag = window.mag;
      calls.push_back({'K', Row(time), Row(time) + static_cast<int>(mag.size()) - 1});
      return WindowTiming{TimingResult{time[0] + 0.001, 0.0001, false}};
    };
    set.timers[Fourier] = [this](const MethodWindow& window, const MessageSink&) {
      const std::span<const double> time = window.time, mag = window.mag;
      calls.push_back({'F', Row(time), Row(time) + static_cast<int>(mag.size()) - 1});
      WindowTiming timing;
      timing.result.time = time[0] + 0.002;
      timing.result.error = 0.0002;
      timing.result.fellBack = true;
      timing.fourierParameters[8] = time[0] + 0.002;
      return timing;
    };
    set.timers[SI] = [this](const MethodWindow& window, const MessageSink&) {
      const std::span<const double> time = window.time, mag = window.mag;
      calls.push_back({'S', Row(time), Row(time) + static_cast<int>(mag.size()) - 1});
      slidingTimes.emplace_back(time.begin(), time.end());
      return WindowTiming{TimingResult{time[0] + 0.003, 0.0003, false}};
    };
    return set;
  }
};

class RunDriverTest : public ::testing::Test {
 protected:
  ProgramState state;
  TableBuilder table{state};
  Recorder recorder{state.observations.nightTime.span().data()};
  std::vector<std::string> messages;
  MessageSink sink = [this](const Message& message) { messages.push_back(message.text); };

  void Run(const Selection& selection) {
    // The recorder is not made for calls from several threads at once.
    RunAll(state, DefaultPhaseWindows(), selection, sink, recorder.Methods(), {.threadCount = 1});
  }
};

TEST_F(RunDriverTest, AllKweeCallsThenAllFourierCallsThenAllSlidingCalls) {
  table.Cycle(58000.10, "1");  // rows 1..10: secondary 2..4, primary 7..9
  table.Cycle(58000.20, "1");  // rows 11..20: secondary 12..14, primary 17..19
  table.DeriveNightTime();

  Run(Selection{});

  const std::vector<Call> expected = {
      {'K', 7, 9}, {'K', 17, 19}, {'K', 2, 4}, {'K', 12, 14},  // primary, then secondary
      {'F', 7, 9}, {'F', 17, 19}, {'F', 2, 4}, {'F', 12, 14},
      {'S', 7, 9}, {'S', 17, 19}, {'S', 2, 4}, {'S', 12, 14}};
  EXPECT_EQ(recorder.calls, expected);
  // Every method gets the window's rows and no more.
  ASSERT_EQ(recorder.slidingTimes.size(), 4u);
  EXPECT_EQ(recorder.slidingTimes[1],
            (std::vector<double>{state.observations.nightTime[17], state.observations.nightTime[18],
                                 state.observations.nightTime[19]}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(RunDriverTest, StoresTimesOnTheHjdScaleErrorsTextsAndMarksTheSolution) {
  table.Cycle(58000.10, "12");
  table.DeriveNightTime();

  Run(Selection{});

  const ResultTables& r = state.results;
  const double hjd7 = state.observations.hjd[7];  // first row of the primary window
  EXPECT_NEAR(r.time[Kwee][1][1], hjd7 + 0.001, 1e-9);
  EXPECT_NEAR(r.time[Fourier][1][1], hjd7 + 0.002, 1e-9);
  EXPECT_NEAR(r.time[SI][1][1], hjd7 + 0.003, 1e-9);
  EXPECT_EQ(r.error[Kwee][1][1], 0.0001);
  EXPECT_EQ(r.error[Fourier][1][1], 0.0002);
  EXPECT_EQ(r.error[SI][1][1], 0.0003);
  EXPECT_EQ(r.nightId[1][1], "12");
  EXPECT_EQ(r.observerId[1][1], "obs12");
  EXPECT_EQ(r.monthDayId[1][1], "md12");
  EXPECT_EQ(r.nightId[2][1], "12");
  // What the light-curve view needs.
  EXPECT_NEAR(state.eventDetails[1][1].fourierParameters[8],
              state.observations.nightTime[7] + 0.002, 1e-12);
  EXPECT_TRUE(state.eventDetails[1][1].fellBack[Fourier]);
  EXPECT_FALSE(state.eventDetails[1][1].fellBack[Kwee]);
  EXPECT_TRUE(state.haveSolution);
  EXPECT_TRUE(state.haveRun);
}

TEST_F(RunDriverTest, NoEventTypeSelectedCallsNothingChangesNothingButGivesASolution) {
  table.Cycle(58000.10, "1");
  table.DeriveNightTime();
  state.results.time[Kwee][1][1] = 5.0;
  state.results.nightId[1][1] = "old";

  Selection none;
  none.primary = false;
  none.secondary = false;
  Run(none);

  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(state.results.time[Kwee][1][1], 5.0);
  EXPECT_EQ(state.results.nightId[1][1], "old");
  EXPECT_EQ(state.windows.windowCount[1], 1) << "detection runs whatever is selected";
  EXPECT_TRUE(state.haveSolution);
  EXPECT_FALSE(state.lastRunSelection.primary);
}

TEST_F(RunDriverTest, BaseDayIsTheNightsFirstWholeDayAfterPassingAnIntegerHjd) {
  // One night from 58000.80; it passes 58001 before its primary window opens.
  for (int k = 0; k < 30; ++k) table.Row(58000.80 + 0.01 * k, 0.50, 0.0, "1");
  table.Cycle(58001.10, "1");  // rows 31..40, same night (0.01 day steps... and one 0.01 gap)
  table.DeriveNightTime();
  ASSERT_GT(state.observations.nightTime[37], 1.0);

  Selection kweeOnly;
  kweeOnly.fourier = false;
  kweeOnly.slidingIntegrations = false;
  Run(kweeOnly);

  // The fake returns nightTime[first] + 0.001 (an offset above 1): stored on the window's own hjd
  // scale, base day 58000, not one day later.
  EXPECT_NEAR(state.results.time[Kwee][1][1], state.observations.hjd[37] + 0.001, 1e-9);
  EXPECT_EQ(NightBaseDay(state.observations, 37), 58000.0);
}

TEST_F(RunDriverTest, LeavesCellsOfUnselectedMethodsEventTypesAndHigherWindowNumbers) {
  table.Cycle(58000.10, "1");
  table.DeriveNightTime();
  state.results.time[Fourier][1][1] = 11.0;
  state.results.error[SI][1][1] = 12.0;
  state.results.time[Kwee][2][1] = 13.0;  // secondary, not selected below
  state.results.time[Kwee][1][2] = 14.0;  // window number above the new count
  state.results.nightId[1][2] = "stale";

  Selection kweePrimary;
  kweePrimary.secondary = false;
  kweePrimary.fourier = false;
  kweePrimary.slidingIntegrations = false;
  Run(kweePrimary);

  EXPECT_EQ(recorder.calls, (std::vector<Call>{{'K', 7, 9}}));
  EXPECT_EQ(state.results.time[Fourier][1][1], 11.0);
  EXPECT_EQ(state.results.error[SI][1][1], 12.0);
  EXPECT_EQ(state.results.time[Kwee][2][1], 13.0);
  EXPECT_EQ(state.results.time[Kwee][1][2], 14.0);
  EXPECT_EQ(state.results.nightId[1][2], "stale");
}

TEST_F(RunDriverTest, NoMethodCheckedStillStoresTheIdentificationTexts) {
  table.Cycle(58000.10, "7");
  table.DeriveNightTime();
  state.results.nightId[1][1] = "from an earlier file";
  state.results.time[Kwee][1][1] = 3.0;

  Selection noMethod;
  noMethod.kwee = noMethod.fourier = noMethod.slidingIntegrations = false;
  Run(noMethod);

  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(state.results.nightId[1][1], "7");
  EXPECT_EQ(state.results.observerId[2][1], "obs7");
  EXPECT_EQ(state.results.time[Kwee][1][1], 3.0);
}

TEST_F(RunDriverTest, TimesOnlyTheFirst1000WindowsOfAnEventTypeAndSaysSoOnce) {
  // 1005 one-row secondary windows: 0.35 -> 0.65 crosses both boundaries in one step.
  for (int k = 0; k < 1005; ++k) {
    table.Row(58000.10 + 0.0002 * (2 * k), 0.35, 0.0, "1");
    table.Row(58000.10 + 0.0002 * (2 * k + 1), 0.65, 0.0, "1");
  }
  table.DeriveNightTime();

  Run(Selection{});

  ASSERT_EQ(state.windows.windowCount[2], 1005);
  EXPECT_EQ(recorder.calls.size(), 3u * 1000u);
  EXPECT_EQ(recorder.calls[999], (Call{'K', 2000, 2000}));
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Only the first 1000 secondary minima were timed; 5 more were left out."}));
}

TEST_F(RunDriverTest, HandsTheMethodsAWindowOfMoreThan1000RowsWhole) {
  table.Row(58000.10, 0.35, 0.0, "1");
  for (int k = 1; k <= 1500; ++k) table.Row(58000.10 + 0.00005 * k, 0.45, 0.0, "1");
  table.Row(58000.10 + 0.00005 * 1501, 0.65, 0.0, "1");  // closes: window rows 2..1502
  table.DeriveNightTime();

  Run(Selection{});

  // The sliding-integrations method thins a long window itself (methods/sliding_integrations.h).
  ASSERT_EQ(recorder.calls, (std::vector<Call>{{'K', 2, 1502}, {'F', 2, 1502}, {'S', 2, 1502}}));
  const std::vector<double>& t = recorder.slidingTimes[0];
  EXPECT_EQ(t.front(), state.observations.nightTime[2]);
  EXPECT_EQ(t.back(), state.observations.nightTime[1502]);
}

TEST(RunAllRealMethods, AWindowOfMoreThan1000RowsGetsATimeNearItsMinimumFromEveryMethod) {
  ProgramState state;
  TableBuilder table{state};
  const testsupport::SyntheticWindow dip = testsupport::MakeMinimumWindow(1500, 0.005, 7);
  const double base = 58000.0;
  table.Row(base + dip.time[1] - 0.0001, 0.35, dip.mag[1], "1");
  for (int i = 1; i <= 1500; ++i) table.Row(base + dip.time[i], 0.45, dip.mag[i], "1");
  table.Row(base + dip.time[1500] + 0.0001, 0.65, dip.mag[1500], "1");  // window rows 2..1502
  table.DeriveNightTime();

  RunAll(state, DefaultPhaseWindows(), Selection{}, MessageSink{});

  ASSERT_EQ(state.windows.windowCount[2], 1);
  for (int m = Kwee; m <= SI; ++m) {
    EXPECT_NEAR(state.results.time[m][2][1], base + dip.trueMinimum, 0.0001) << "method " << m;
  }
}

TEST(RunAllRealMethods, ToleratesAMissingSink) {
  ProgramState state;
  TableBuilder table{state};
  table.Cycle(58000.10, "1");
  table.DeriveNightTime();
  RunAll(state, DefaultPhaseWindows(), Selection{}, MessageSink{});
  EXPECT_TRUE(state.haveSolution);
  EXPECT_TRUE(std::isfinite(state.results.time[Kwee][1][1]));
}

// A run of real windows, several nights of them, and a one-row window between them whose Fourier
// fit raises "Singular matrix 2" in each of its steps.
void FillWithNightsAndAOneRowWindow(ProgramState& state) {
  TableBuilder table{state};
  testsupport::ObservingRun run;
  run.nights = 8;
  const testsupport::SyntheticFile file = testsupport::MakeSyntheticFile({}, run);
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    const testsupport::SyntheticRow& row = file.rows[i];
    table.Row(row.hjd, row.phase, row.vMinusC, row.night);
    if (i == file.rows.size() / 2) {  // a night of its own, ten days later, then the rest
      for (int k = 0; k < 12; ++k) {
        table.Row(58100.5 + 0.002 * k, k == 6 ? 0.65 : 0.35 - 0.001 * (6 - k % 6), 0.5, "x");
      }
    }
  }
  table.DeriveNightTime();
}

TEST(RunAllRealMethods, AnyNumberOfThreadsGivesTheSameBitsAndTheSameMessagesInTheSameOrder) {
  ProgramState one;
  FillWithNightsAndAOneRowWindow(one);
  std::vector<std::string> oneMessages;
  RunAll(one, DefaultPhaseWindows(), Selection{},
         [&](const Message& message) { oneMessages.push_back(message.text); }, {.threadCount = 1});
  ASSERT_GE(one.windows.windowCount[1] + one.windows.windowCount[2], 10);
  ASSERT_EQ(oneMessages.size(), 503u);  // the Fourier fit of the one-row window

  for (int threads : {2, 3, 8}) {
    ProgramState many;
    FillWithNightsAndAOneRowWindow(many);
    std::vector<std::string> messages;
    RunTimings timings;
    RunAll(many, DefaultPhaseWindows(), Selection{},
           [&](const Message& message) { messages.push_back(message.text); },
           {.threadCount = threads, .timings = &timings});
    EXPECT_EQ(messages, oneMessages) << threads << " threads";
    for (int e = 1; e <= 2; ++e) {
      ASSERT_EQ(many.windows.windowCount[e], one.windows.windowCount[e]);
      for (int n = 1; n <= one.windows.windowCount[e]; ++n) {
        for (int m = Kwee; m <= SI; ++m) {
          // Compared as bits: equal doubles are not enough where a NaN could stand.
          EXPECT_EQ(std::bit_cast<std::uint64_t>(many.results.time[m][e][n]),
                    std::bit_cast<std::uint64_t>(one.results.time[m][e][n]))
              << threads << " threads, method " << m << ", window " << e << "/" << n;
          EXPECT_EQ(std::bit_cast<std::uint64_t>(many.results.error[m][e][n]),
                    std::bit_cast<std::uint64_t>(one.results.error[m][e][n]));
          EXPECT_EQ(many.eventDetails[e][n].fellBack[m], one.eventDetails[e][n].fellBack[m]);
        }
        EXPECT_EQ(many.eventDetails[e][n].fourierParameters,
                  one.eventDetails[e][n].fourierParameters);
        EXPECT_EQ(many.results.nightId[e][n], one.results.nightId[e][n]);
      }
    }
    // The time inside the methods is at least there; the wall time covers the calls.
    EXPECT_GT(timings.method[Fourier], 0.0);
    EXPECT_GT(timings.run, 0.0);
  }
}

TEST(RunThreadCount, OneThreadForSmallRunsAndNeverMoreThreadsThanCalls) {
  struct Case {
    int requested;
    std::size_t tasks, rows;
    int machine, expected;
    const char* why;
  };
  const Case cases[] = {
      // Rows weighted as the run weighs them (a Fourier fit's twenty times).
      {0, 6, 2 * 30 * 22, 8, 1, "one night: threads would cost more than they save"},
      {0, 77, 77 * 120, 8, 1, "Kwee alone on 30000 rows: threads would cost more"},
      {0, 231, 77 * 120 * 22, 8, 8, "30000 rows, all methods: every thread of the machine"},
      {0, 600, 72000 * 22, 64, MaxRunThreads, "at most MaxRunThreads"},
      {0, 30, 30000, 8, 4, "one thread per RowsPerThread rows"},
      {0, 0, 0, 8, 1, "nothing to do: the calling thread"},
      {0, 231, 77 * 120 * 22, 0, 1, "a machine that does not say: one thread"},
      {1, 231, 77 * 120 * 22, 8, 1, "asked for one"},
      {3, 6, 180, 8, 3, "asked for three: also for a small run"},
      {12, 5, 500, 2, 5, "never more than the calls"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunThreadCount(c.requested, c.tasks, c.rows, c.machine), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace kelvara
