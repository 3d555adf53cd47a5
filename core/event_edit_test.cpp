/*
 * Checks re-timing one event of a finished run on a window set by hand, undoing it, and refusing
 * windows that cannot be timed. The fixture writes a synthetic file, loads it, runs it with
 * default settings and computes bootstrap errors, then copies the whole state as a reference. The
 * tests edit event (1, 1) in `state` and compare tables, details, flags and composed texts with
 * that copy, or with the timing methods called directly. Load, run, bootstrap and edit must follow
 * in that order, because an edit names rows of the loaded table and a new run or load drops it.
 */
#include "core/event_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "core/run_driver.h"
#include "format/decimal_text.h"
#include "io/data_file_reader.h"
#include "io/event_report.h"
#include "io/results_writer.h"
#include "methods/fourier_fit.h"
#include "methods/kwee_van_woerden.h"
#include "methods/sliding_integrations.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

// A generated file loaded, run with the defaults, and its bootstrap errors computed.
class EventEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ObservingRun run;
    run.nights = 3;
    testsupport::WriteTextFile(directory.File("sky.csv"),
                               testsupport::MakeSyntheticFile({}, run).text);
    ASSERT_TRUE(ReadDataFile(state, directory.File("sky.csv"), {}));
    RunAll(state, DefaultPhaseWindows(), Selection{}, {});
    ComputeBootstrapErrors(state);
    // Tables are indexed from 1, so [1][1] is the first window of event type 1; it holds row
    // numbers only if a window was found.
    ASSERT_GE(state.windows.windowCount[1], 1);
    first = state.windows.firstRow[1][1];
    last = state.windows.lastRow[1][1];
    // Leaves room for the offsets the tests use: with last = first + 21, rows first + 3 to last -
    // 2 are 17, and 16 remain once one is left out.
    ASSERT_GT(last - first, 20);
    // Copied only now, so that the reference holds the bootstrap errors too. The tests change
    // `state` and leave this copy alone.
    run_ = std::make_unique<ProgramState>(state);  // what the run gave
  }

  testsupport::TemporaryDirectory directory;
  ProgramState state;
  std::unique_ptr<ProgramState> run_;
  int first = 0, last = 0;
};

// The re-timed event gets exactly what the methods give on the rows that were kept, and the
// bootstrap error of those rows.
TEST_F(EventEditTest, ARangeWithAPointLeftOutIsTimedAsTheMethodsTimeThoseRows) {
  // The second row left out, last + 50, lies beyond `to` and must have no effect: the rows
  // expected below lack only first + 9.
  const int from = first + 3, to = last - 2, leftOut = first + 9;
  ASSERT_EQ(RetimeEvent(state, 1, 1, from, to, {leftOut, last + 50}, {}), EditProblem::None);

  std::vector<int> rows;
  std::vector<double> time, mag;
  for (int r = from; r <= to; ++r) {
    if (r == leftOut) continue;
    rows.push_back(r);
    time.push_back(state.observations.nightTime[r]);
    mag.push_back(state.observations.vMinusC[r]);
  }
  EXPECT_EQ(EventRowNumbers(state, 1, 1), rows);
  // The methods are given times counted from the night's base day, while the result tables hold
  // full times, so the base is added back. Equality is exact: the same rows in the same order must
  // give the same doubles.
  const double base = NightBaseDay(state.observations, from);
  const TimingResult kwee = KweeVanWoerdenTime(time, mag);
  const FourierFitResult fourier = FourierFitTime(time, mag);
  const TimingResult si = SlidingIntegrationsTime(time, mag);
  EXPECT_EQ(state.results.time[Kwee][1][1], base + kwee.time);
  EXPECT_EQ(state.results.error[Kwee][1][1], kwee.error);
  EXPECT_EQ(state.results.time[Fourier][1][1], base + fourier.time);
  EXPECT_EQ(state.results.error[Fourier][1][1], fourier.error);
  EXPECT_EQ(state.results.time[SI][1][1], base + si.time);
  EXPECT_EQ(state.results.error[SI][1][1], si.error);
  EXPECT_EQ(state.eventDetails[1][1].fourierParameters, fourier.parameters);
  // Guards against a hollow pass: the edit must really have moved the time.
  EXPECT_NE(state.results.time[Kwee][1][1], run_->results.time[Kwee][1][1]);

  BootstrapWork work;
  const FoldedRows folded = FoldedNightRows(state, 1, 1);
  // The seed comes from the edited window's first row, not the detected one's, so the same random
  // draws are repeated and the errors can be compared exactly.
  const WindowBootstrap b =
      BootstrapWindow(time, mag, {folded.phase, folded.mag}, BootstrapSeed(from, 1), Selection{},
                      RealTimingMethods(), work);
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    ASSERT_TRUE(b.outcomes[m].haveError);
    EXPECT_EQ(state.eventDetails[1][1].haveBootstrapError[m], true);
    EXPECT_EQ(state.eventDetails[1][1].bootstrapError[m], b.outcomes[m].error);
  }
  EXPECT_EQ(state.eventDetails[1][1].noise, b.noise);

  // Another bootstrap of the run keeps the edited event's own, and the other events' figures.
  ComputeBootstrapErrors(state);
  EXPECT_EQ(state.eventDetails[1][1].bootstrapError[Kwee], b.outcomes[Kwee].error);
  EXPECT_EQ(state.eventDetails[2][1].bootstrapError[Kwee],
            run_->eventDetails[2][1].bootstrapError[Kwee]);

  // The flags, the report and the results file carry the edit.
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    EXPECT_TRUE(EventFlagsOf(state, 1, 1, m).Has(EventFlag::Edited));
    EXPECT_FALSE(EventFlagsOf(state, 2, 1, m).Has(EventFlag::Edited));
  }
  const std::string report = ComposeEventReport(state);
  const std::string kweeLine = testsupport::CrLfLines(report).at(1);
  // The commas on both sides make the match a whole field, not part of a longer number.
  EXPECT_NE(kweeLine.find("," + FixedNumberText(base + kwee.time, 8) + ","), std::string::npos);
  // The points it kept, and the flag edited last among the flags.
  EXPECT_NE(kweeLine.find("," + std::to_string(rows.size()) + ","), std::string::npos) << kweeLine;
  // A comma comes before "edited" when it is the only flag, a semicolon when it follows others, as
  // in "poor-fit;edited".
  EXPECT_TRUE(kweeLine.find(",edited") != std::string::npos ||
              kweeLine.find(";edited") != std::string::npos)
      << kweeLine;
  ProgramState detected(*run_);
  EXPECT_NE(ComposeResultsFile(state, Selection{}), ComposeResultsFile(detected, Selection{}));
}

// Reset: the detected window again, with the very figures of the run.
TEST_F(EventEditTest, ResetGivesTheRunsFiguresBack) {
  ASSERT_EQ(RetimeEvent(state, 1, 1, first + 2, last, {first + 4}, {}), EditProblem::None);
  ResetEvent(state, 1, 1, {});
  EXPECT_FALSE(IsEditedEvent(state, 1, 1));
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    EXPECT_EQ(state.results.time[m][1][1], run_->results.time[m][1][1]);
    EXPECT_EQ(state.results.error[m][1][1], run_->results.error[m][1][1]);
    // The test does not compute the bootstrap again, so the reset itself has to bring the run's
    // error back.
    EXPECT_EQ(state.eventDetails[1][1].bootstrapError[m],
              run_->eventDetails[1][1].bootstrapError[m]);
    EXPECT_FALSE(EventFlagsOf(state, 1, 1, m).Has(EventFlag::Edited));
  }
  EXPECT_EQ(ComposeEventReport(state), ComposeEventReport(*run_));
  // Setting the detected window by hand is no edit either.
  ASSERT_EQ(RetimeEvent(state, 1, 1, first, last, {}, {}), EditProblem::None);
  EXPECT_FALSE(IsEditedEvent(state, 1, 1));
}

// A refused edit returns its reason and leaves the event unedited and the report identical to the
// run's.
TEST_F(EventEditTest, WindowsThatCannotBeTimedChangeNothing) {
  const EventRowSpan night = EventNightRows(state, 1, 1);
  EXPECT_LE(night.first, first);
  EXPECT_GE(night.last, last);
  struct Case {
    int e, n, from, to;
    std::vector<int> leftOut;
    EditProblem problem;
  };
  // Two rows are too few, and so are four with two left out, since at least 3 must remain. A
  // reversed range counts as outside the night, as does one row past either end of it. Event type
  // 3 is a maximum, and no window has number 999.
  const Case cases[] = {
      {1, 1, first, first + 1, {}, EditProblem::TooFewRows},
      {1, 1, first, first + 3, {first + 1, first + 2}, EditProblem::TooFewRows},
      {1, 1, last, first, {}, EditProblem::OutsideTheNight},
      {1, 1, night.first - 1, last, {}, EditProblem::OutsideTheNight},
      {1, 1, first, night.last + 1, {}, EditProblem::OutsideTheNight},
      {3, 1, 1, 10, {}, EditProblem::NotAnEvent},
      {1, 999, first, last, {}, EditProblem::NotAnEvent},
  };
  // All cases share one state, so a change made by any of them would still show in the checks
  // after the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(RetimeEvent(state, c.e, c.n, c.from, c.to, c.leftOut, {}), c.problem)
        << c.from << ".." << c.to;
  }
  EXPECT_FALSE(IsEditedEvent(state, 1, 1));
  EXPECT_EQ(ComposeEventReport(state), ComposeEventReport(*run_));
  EXPECT_EQ(EditProblemText(EditProblem::TooFewRows),
            "The window must keep at least 3 observations.");
}

// The edits live with the loaded data until the next run or load.
TEST_F(EventEditTest, TheNextRunOrLoadForgetsTheEdits) {
  ASSERT_EQ(RetimeEvent(state, 1, 1, first + 2, last, {}, {}), EditProblem::None);
  RunAll(state, DefaultPhaseWindows(), Selection{}, {});
  EXPECT_FALSE(IsEditedEvent(state, 1, 1));
  EXPECT_EQ(state.results.time[Kwee][1][1], run_->results.time[Kwee][1][1]);

  ComputeBootstrapErrors(state);
  ASSERT_EQ(RetimeEvent(state, 1, 1, first + 2, last, {}, {}), EditProblem::None);
  // Loading the same file again drops the edit, even though its row numbers would still fit the
  // table.
  ASSERT_TRUE(ReadDataFile(state, directory.File("sky.csv"), {}));
  EXPECT_FALSE(IsEditedEvent(state, 1, 1));
}

}  // namespace
}  // namespace kelvara
