// A minimum re-timed by hand: the user sets the first and last observation of one event's window
// and leaves single observations out, and the event is timed again on exactly those rows, by
// every method of the last run and with its bootstrap error, as the run and the bootstrap time a
// detected window. The re-timed values replace the event's results, so the results file and the
// event report written afterwards carry them, and the event is flagged "edited". The edits belong
// to the loaded observations and the last run: the next load or run forgets them
// (ClearEventEdits, core/program_state.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// The rows an event is timed on: the edited window's rows less those left out, or the detected
// window's rows. Row numbers of the observation table, ascending.
std::vector<int> EventRowNumbers(const ProgramState& state, int eventType, int n);

// How many observations the event is timed on (the event report's points).
int EventPointCount(const ProgramState& state, int eventType, int n);

// The first and last row of the event's window (edited or detected), kept inside the table.
struct EventRowSpan {
  int first = 1;
  int last = 0;
};
EventRowSpan EventWindowRows(const ProgramState& state, int eventType, int n);

// The rows of the event's night: from the first row after the night break before the detected
// window to the last row before the next night break. A hand-set window must lie in them, since
// the methods work on the night's own time scale.
EventRowSpan EventNightRows(const ProgramState& state, int eventType, int n);

// Why a hand-set window cannot be timed; None when it can.
enum class EditProblem {
  None,
  NotAnEvent,       // (e, n) is no event of the last run
  OutsideTheNight,  // the first or last row lies outside the event's night, or last < first
  TooFewRows,       // fewer than MinEditedRows rows would be timed
};
inline constexpr int MinEditedRows = 3;

// The user is told why, for instance "The window must keep at least 3 observations."
std::string EditProblemText(EditProblem problem);

// Sets event (e, n)'s window to the rows firstRow..lastRow less `leftOut` (rows outside the
// window are ignored) and times it again, each method of the last run through TimeEventWindow,
// then its bootstrap (BootstrapWindow, seeded by the new first row); the results, the Fourier
// parameters, the fall-backs, the bootstrap errors and the noise of the event are replaced and
// the event is marked edited. A window equal to the detected one with nothing left out is the
// detected event again (see ResetEvent). The fit's solver messages go to `report`. Nothing
// changes when the window cannot be timed.
EditProblem RetimeEvent(ProgramState& state, int eventType, int n, int firstRow, int lastRow,
                        std::vector<int> leftOut, const MessageSink& report);

// Times event (e, n) again on its detected window and forgets its edit.
void ResetEvent(ProgramState& state, int eventType, int n, const MessageSink& report);

}  // namespace kelvara
