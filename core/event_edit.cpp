/*
 * Times one event of the last run again on a chosen set of rows and overwrites what the state
 * holds for it. RetimeEvent checks the request against the event's night, stores it in
 * state.eventEdits and only then asks EventRowNumbers for the rows, which reads that stored edit
 * back. ResetEvent clears the edit first, so the same call yields the detected window's rows. Both
 * end in TimeOnRows, which writes the times, errors, baseline and bootstrap. Events and rows are
 * counted from 1.
 */
#include "core/event_edit.h"

#include <algorithm>

#include "core/bootstrap_run.h"
#include "core/correlated_noise.h"
#include "core/run_driver.h"
#include "core/timed_events.h"

namespace kelvara {
namespace {

// Callers index the [e][n] tables only after this has passed; the range of e is tested before e is
// used to look up anything.
bool IsEventOfTheLastRun(const ProgramState& state, int e, int n) {
  if (!state.haveRun || !state.haveSolution || e < 1 || e > TimedEventTypeCount) return false;
  if (!state.lastRunSelection.TimesEventType(e)) return false;
  return n >= 1 && n <= TimedWindowCount(state, e);
}

// The binary search needs leftOut in ascending order, which RetimeEvent ensures by sorting before
// it stores the edit.
bool IsLeftOut(const EventEdit& edit, int row) {
  return std::binary_search(edit.leftOut.begin(), edit.leftOut.end(), row);
}

// Times the event on `rows` by each method of the last run, as the run's drivers do, and its
// bootstrap, as ComputeBootstrapErrors does, and stores what they give.
void TimeOnRows(ProgramState& state, int e, int n, const std::vector<int>& rows,
                const MessageSink& report) {
  // The rows must not be empty, since rows.front() below seeds the bootstrap. RetimeEvent
  // guarantees MinEditedRows of them and ResetEvent returns early on none.
  TimedRows timed;
  MakeTimedRows(state, e, n, rows, timed);
  const TimingMethodSet methods = RealTimingMethods(TimingLimitsOf(state));
  const MessageSink fitReport = report ? report : [](const Message&) {};
  EventDetails& details = state.eventDetails[e][n];
  ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) {
    const WindowTiming timing = TimeEventWindow(methods, m, MethodWindowOf(timed), fitReport);
    if (m == Fourier) details.fourierParameters = timing.fourierParameters;
    if (m == Model) {
      details.modelCurve = timing.profileCurve;
      details.modelCurve.origin = timed.baseDay;
    }
    // The fit's times count from baseDay, so it is added back: a base of 55000 and a fitted 0.25
    // give 55000.25. The error is an interval and needs no offset.
    state.results.time[m][e][n] = timed.baseDay + timing.result.time;
    state.results.error[m][e][n] = timing.result.error;
    details.fellBack[m] = timing.result.fellBack;
    details.walkLimitReached[m] = timing.result.summary.walkLimitReached;
  });
  StoreBaseline(timed, details);

  // The noise from the same rows of the night as for the detected window (the night folded by
  // phase), the replicates about the rows kept.
  const FoldedRows folded = FoldedNightRows(state, e, n);
  BootstrapWork work;
  const WindowBootstrap b = BootstrapWindow(
      timed.time, timed.mag, {folded.phase, folded.mag},
      EventBootstrapSeed(state, e, n, rows.front()), state.lastRunSelection, methods, work,
      BootstrapOptionsOf(state, timed, CurveCorrelationFactor(state, e)));
  StoreWindowBootstrap(b, details);
}

}  // namespace

EventRowSpan EventWindowRows(const ProgramState& state, int e, int n) {
  const EventEdit& edit = state.eventEdits[e][n];
  EventRowSpan span;
  span.first = edit.edited ? edit.firstRow : state.windows.firstRow[e][n];
  span.last = edit.edited ? edit.lastRow : state.windows.lastRow[e][n];
  // On an empty table this leaves last below first, so loops over the span do nothing.
  span.first = std::max(span.first, 1);
  span.last = std::min<int>(span.last, state.observations.rowCount);
  return span;
}

std::vector<int> EventRowNumbers(const ProgramState& state, int e, int n) {
  const EventEdit& edit = state.eventEdits[e][n];
  const EventRowSpan span = EventWindowRows(state, e, n);
  std::vector<int> rows;
  for (int r = span.first; r <= span.last; ++r) {
    if (!edit.edited || !IsLeftOut(edit, r)) rows.push_back(r);
  }
  return rows;
}

int EventPointCount(const ProgramState& state, int e, int n) {
  if (!state.eventEdits[e][n].edited) {
    // Both ends count: rows 10 to 14 are 5 points.
    return state.windows.lastRow[e][n] - state.windows.firstRow[e][n] + 1;
  }
  return static_cast<int>(EventRowNumbers(state, e, n).size());
}

// Walks outwards from the detected window, not the edited one, so an earlier edit does not shift
// the range allowed to the next. The upper bound of at least 1 keeps std::clamp's limits in order
// for an empty table, which then gets the empty default span.
EventRowSpan EventNightRows(const ProgramState& state, int e, int n) {
  const ObservationTable& table = state.observations;
  EventRowSpan night;
  const int first =
      std::clamp<int>(state.windows.firstRow[e][n], 1, std::max<int>(1, table.rowCount));
  const int last =
      std::clamp<int>(state.windows.lastRow[e][n], first, std::max<int>(1, table.rowCount));
  if (table.rowCount < 1) return night;
  // A night ends where the time steps forward by more than NightBreakGap, as in detection.
  night.first = first;
  while (night.first > 1 &&
         !(table.hjd[night.first] - table.hjd[night.first - 1] > NightBreakGap)) {
    --night.first;
  }
  night.last = last;
  while (night.last < table.rowCount &&
         !(table.hjd[night.last + 1] - table.hjd[night.last] > NightBreakGap)) {
    ++night.last;
  }
  return night;
}

std::string EditProblemText(EditProblem problem) {
  switch (problem) {
    case EditProblem::None:
      return {};
    case EditProblem::NotAnEvent:
      return "There is no such event in the last run.";
    case EditProblem::OutsideTheNight:
      return "The window must lie within the event's night.";
    case EditProblem::TooFewRows:
      return "The window must keep at least " + std::to_string(MinEditedRows) + " observations.";
  }
  return {};
}

EditProblem RetimeEvent(ProgramState& state, int e, int n, int firstRow, int lastRow,
                        std::vector<int> leftOut, const MessageSink& report) {
  if (!IsEventOfTheLastRun(state, e, n)) return EditProblem::NotAnEvent;
  const EventRowSpan night = EventNightRows(state, e, n);
  // Together the three tests put both rows inside the night; an empty night (1 to 0) refuses every
  // request.
  if (firstRow < night.first || lastRow > night.last || lastRow < firstRow) {
    return EditProblem::OutsideTheNight;
  }
  std::sort(leftOut.begin(), leftOut.end());
  // A row listed twice would otherwise be subtracted twice from the kept count. For window 10 to
  // 14 with 12, 12 and 20 left out, only one 12 remains, so 4 rows are kept.
  leftOut.erase(std::unique(leftOut.begin(), leftOut.end()), leftOut.end());
  EventEdit edit;
  edit.edited = true;
  edit.firstRow = firstRow;
  edit.lastRow = lastRow;
  for (int r : leftOut) {
    if (r >= firstRow && r <= lastRow) edit.leftOut.push_back(r);
  }
  const int kept = lastRow - firstRow + 1 - static_cast<int>(edit.leftOut.size());
  if (kept < MinEditedRows) return EditProblem::TooFewRows;

  // The detected window with nothing left out is no edit.
  if (firstRow == state.windows.firstRow[e][n] && lastRow == state.windows.lastRow[e][n] &&
      edit.leftOut.empty()) {
    // Timing again, not just dropping the edit, replaces the results an earlier edit may have
    // left.
    ResetEvent(state, e, n, report);
    return EditProblem::None;
  }
  state.eventEdits[e][n] = std::move(edit);
  TimeOnRows(state, e, n, EventRowNumbers(state, e, n), report);
  return EditProblem::None;
}

void ResetEvent(ProgramState& state, int e, int n, const MessageSink& report) {
  if (!IsEventOfTheLastRun(state, e, n)) return;
  state.eventEdits[e][n] = EventEdit{};
  const std::vector<int> rows = EventRowNumbers(state, e, n);
  // With no rows the edit is already forgotten, but the stored results stay as they were.
  if (rows.empty()) return;
  TimeOnRows(state, e, n, rows, report);
}

}  // namespace kelvara
