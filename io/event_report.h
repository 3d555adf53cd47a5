// The event report of `kelvara-batch --report FILE`: one comma-separated line per timed event and
// method of the last run, with the method's own error, its bootstrap error and the window's
// noise estimate (core/bootstrap_run.h), for a spreadsheet or a script.
//
// The header is
//   night,observer,monthDay,type,method,time,error,deegError,bootstrapError,noise,points,flags
//   [,cycle,oc],
//   [sector,baseline,]timeStandard
// and the lines follow the results file's order (every event of EventType 1, then of EventType
// 2, of the EventTypes the last run timed), within an event the methods the last run ran in the
// order of the list of methods (core/timing_methods.h: kwee, fourier, si, model):
//   night, observer, monthDay  the identification texts, as the data file held them; a text
//                              holding a comma, a double quote, a CR or an LF is put in double
//                              quotes with each double quote inside doubled (as spreadsheets
//                              write them)
//   type                       I (primary minimum) or II (secondary minimum)
//   method                     the method's key: kwee, fourier, si or model
//   time                       the time of minimum on the table's scale (JD - 2400000), 8
//                              decimals
//   error                      the method's own error as the results file holds it (days for kwee
//                              and fourier, magnitude times day for si; days for model, from the
//                              fit's covariance)
//   deegError                  Kwee's lines: Deeg's revised error of the Kwee time in days
//                              (methods/kwee_deeg_error.h), with the noise below as the noise of
//                              one observation; empty on the other methods' lines, and where the
//                              noise or the error is not known
//   bootstrapError             the bootstrap error in days, empty when there is none
//   noise                      the window's noise estimate in magnitudes, empty when there is
//                              none (fewer than 5 observations)
//   points                     the window's number of observations (of a window set by hand,
//                              those it kept)
//   flags                      the flags of core/event_flags.h, in this order, joined by ";":
//                              "fallback", "no-error", "disagree", "no-bootstrap", "walk-limit",
//                              "poor-fit", "partial", "outside", "short-flanks", "edited"
// and, only when the star's ephemeris is known (state.ephemeris), two more columns:
//   cycle                      the cycle number E of the minimum: whole for a primary, whole +
//                              0.5 for a secondary minimum, the nearest such (oc/oc_analysis.h)
//   oc                         O - C = time - (epoch + period E), in days
// and, only for an imported light curve (never for a data file, whose report keeps the columns
// above), two more:
//   sector                     the sector, quarter or campaign of the window's first row (the
//                              file's number for a file that states none)
//   baseline                   the local baseline taken out of the window before timing: none,
//                              linear or quadratic (the degree its flanks held; "short-flanks"
//                              among the flags when that is less than asked)
// and always as the last column:
//   timeStandard               the standard the times are on: hjd-utc for a data file, the
//                              table's standard for an imported light curve (jd-utc, hjd-utc,
//                              bjd-tdb)
// error, bootstrapError and noise are the shortest decimal texts that read back as the same
// double (an exponent such as 1.5e-05 where that is shorter); a value that is not a finite number
// is written NaN, Inf or -Inf, as in the results file. Numbers never depend on the user's locale.
// Lines end in CR LF, like the results file's. The same state gives the same bytes.
//
// The columns are one list (EventReportColumns): each its name, the kind of its cell and how the
// cell is had from the state, so that the Python module's tables take exactly the report's
// columns and values from the same list. A new column is one entry there.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/program_state.h"
#include "methods/message_sink.h"
#include "oc/oc_analysis.h"

namespace kelvara {

inline constexpr const char* EventReportHeader =
    "night,observer,monthDay,type,method,time,error,deegError,bootstrapError,noise,points,flags";
// The columns that follow the flags when an ephemeris is known.
inline constexpr const char* EventReportOcColumns = ",cycle,oc";
// The last column, always there.
inline constexpr const char* EventReportTimeStandardColumn = ",timeStandard";

// How a column's cells are written.
enum class ReportColumnKind {
  Text,    // a CSV field (quoted where it holds a comma, a quote or a line end)
  Time,    // fixed point with 8 decimals
  Number,  // the shortest text that reads back as the same double; empty where there is none
  Count,   // a whole number
};

// One line's event and method, and what it needs of the state.
struct ReportLineSource {
  const ProgramState& state;
  int eventType;  // 1 or 2
  int n;          // the window of that EventType
  TimingMethod method;
  std::optional<CycleAndOc> position;  // the time's cycle and O - C, where the ephemeris is known
};

// A cell before it is written: nothing (an empty cell), a text, a number or a count.
using ReportValue = std::variant<std::monostate, std::string, double, long>;

struct EventReportColumn {
  const char* name;
  ReportColumnKind kind;
  bool needsEphemeris;  // there only when the star's ephemeris is known
  bool lightCurveOnly;  // there only for an imported light curve (never in a data file's report)
  ReportValue (*value)(const ReportLineSource& line);
};

// Every column, in the report's order (those that need the ephemeris among them).
std::span<const EventReportColumn> EventReportColumns();

// Whether the report of `state` has the columns that need the ephemeris.
bool ReportHasOcColumns(const ProgramState& state);

// Whether the report of `state` has `column` (the ephemeris's columns, a light curve's).
bool ReportHasColumn(const ProgramState& state, const EventReportColumn& column);

// Calls visit(line) for every line of the report of the last run, in the report's order.
void ForEachReportLine(const ProgramState& state,
                       const std::function<void(const ReportLineSource& line)>& visit);

// The bytes of the report of the last run, with the bootstrap errors the event details hold
// (their columns are empty while state.haveBootstrapErrors is false). Before any run, or while
// no solution is held, the header alone.
std::string ComposeEventReport(const ProgramState& state);

// Computes the last run's bootstrap errors if they are not there yet and writes the report to
// `path` as the results file is written: through a temporary file renamed over an earlier file of
// that name, so a failure keeps it. On failure reports "Error!!" followed by the text of the
// failure (naming `path`) to `report` and returns false.
bool WriteEventReport(ProgramState& state, const std::filesystem::path& path,
                      const MessageSink& report);

}  // namespace kelvara
