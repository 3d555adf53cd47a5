// The rows of one event as the timing methods get them: its times on the event's own scale and
// its magnitudes, the local baseline taken out. The run, the bootstrap and a window re-timed by
// hand all make an event's rows here, so that each times exactly what the others time.
//
// The scale: a data file's windows are timed on nightTime, the time since the whole day of the
// first row of the window's night, as they always were. An imported light curve's night may be a
// whole TESS orbit, and a window's times must be the same bits whether the curve was loaded whole
// or one sector of it: its windows are timed on the time since the whole day of the window's own
// first row. Either base day plus a method's time is the time on the table's (hjd) scale.
#pragma once

#include <span>
#include <vector>

#include "core/local_baseline.h"
#include "core/program_state.h"

namespace kelvara {

struct TimedRows {
  std::span<const double> time;  // days since baseDay
  std::span<const double> mag;   // magnitudes, the baseline's variation taken out
  double baseDay = 0.0;          // the scale's zero on the hjd scale: a whole day
  // The baseline taken out (degree 0: none), about the predicted minimum `baselineCentre` (on
  // the event's scale).
  BaselineFit baseline;
  double baselineCentre = 0.0;
  // What was asked of it (the bootstrap asks the same of each simulated curve).
  BaselineRequest baselineRequest;
  // Where time and mag point when they are not the table's own columns.
  std::vector<double> ownTime, ownMag;
  // The rows' exposure (days; the median of theirs, 0 where the table knows none) and the model
  // method's shape held for the event's EventType by the last run (or none).
  double exposure = 0.0;
  const ProfileValues* heldShape = nullptr;
};

// The rows as a timing method gets them.
inline MethodWindow MethodWindowOf(const TimedRows& timed) {
  return {timed.time, timed.mag, timed.exposure, timed.heldShape};
}

// The rows `rows` (row numbers of the observation table, ascending, not empty) of event (e, n)
// of the last run. The baseline is that of the last run's window choice (none for windows found
// by phase).
void MakeTimedRows(const ProgramState& state, int eventType, int n, std::span<const int> rows,
                   TimedRows& timed);

// The same for the consecutive rows first..last (first <= last).
void MakeTimedRows(const ProgramState& state, int eventType, int n, int first, int last,
                   TimedRows& timed);

// The whole day from which the night-relative times of row `row`'s night are counted: the nearest
// whole number to hjd - nightTime of that row.
double NightBaseDay(const ObservationTable& observations, int row);

// The base day of a scale that starts at row `row`: for a data file the whole day of the row's
// night (NightBaseDay), for a light curve the row's own whole day.
double ScaleBaseDay(const ProgramState& state, int row);

// The time of row r on the scale whose base day is `baseDay`: for a data file's row of that
// night its nightTime, bit for bit.
inline double ScaleTime(const ProgramState& state, int row, double baseDay) {
  return state.observations.hjd[row] - baseDay;
}

// Keeps the baseline of `timed` in the event's details, on the hjd scale, for the light-curve
// view to draw.
void StoreBaseline(const TimedRows& timed, EventDetails& details);

}  // namespace kelvara
