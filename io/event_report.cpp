/*
 * Turns the results of the last run into comma-separated text, one line per event and timing
 * method. The Columns table ties a column's name to the function that reads its cell and to the
 * kind that decides how the cell is written. ForEachReportLine walks the events and methods and
 * hands a ReportLineSource to its visitor; ComposeEventReport passes it to the functions of the
 * columns present and AppendCell writes what they return. WriteEventReport has the bootstrap
 * errors computed first, since three of the cells stay empty without them.
 */
#include "io/event_report.h"

#include <array>

#include "core/bootstrap_run.h"
#include "core/event_edit.h"
#include "core/event_flags.h"
#include "core/local_baseline.h"
#include "core/timed_events.h"
#include "core/timed_rows.h"
#include "format/decimal_text.h"
#include "format/text_fields.h"
#include "io/save_file.h"
#include "methods/kwee_deeg_error.h"
#include "oc/oc_points.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";
// One step in the eighth decimal of a day is 0.00000001 x 86400 s, just under a millisecond.
constexpr int TimeDecimals = 8;

const EventDetails& DetailsOf(const ReportLineSource& line) {
  return line.state.eventDetails[line.eventType][line.n];
}

ReportValue NightCell(const ReportLineSource& line) {
  return line.state.results.nightId[line.eventType][line.n];
}
ReportValue ObserverCell(const ReportLineSource& line) {
  return line.state.results.observerId[line.eventType][line.n];
}
ReportValue MonthDayCell(const ReportLineSource& line) {
  return line.state.results.monthDayId[line.eventType][line.n];
}
ReportValue TypeCell(const ReportLineSource& line) {
  return std::string(line.eventType == 1 ? "I" : "II");
}
ReportValue MethodKeyCell(const ReportLineSource& line) {
  return std::string(TimingMethodKey(line.method));
}
ReportValue TimeCell(const ReportLineSource& line) {
  return line.state.results.time[line.method][line.eventType][line.n];
}
ReportValue ErrorCell(const ReportLineSource& line) {
  return line.state.results.error[line.method][line.eventType][line.n];
}
// Deeg's revised error of the Kwee time (methods/kwee_deeg_error.h) of the window's rows as the
// run timed them, with the bootstrap's noise estimate of the window as the noise of one
// observation: Kwee's lines only, and only where the noise is known.
ReportValue DeegErrorCell(const ReportLineSource& line) {
  const EventDetails& details = DetailsOf(line);
  // An empty ReportValue holds std::monostate, which AppendCell writes as an empty cell. The noise
  // is read only after haveNoise has been tested.
  if (line.method != Kwee || !line.state.haveBootstrapErrors || !details.haveNoise) return {};
  const std::vector<int> rows = EventRowNumbers(line.state, line.eventType, line.n);
  if (rows.empty()) return {};
  TimedRows timed;
  MakeTimedRows(line.state, line.eventType, line.n, rows, timed);
  const KweeDeegError deeg = KweeDeegErrorOf(timed.time, timed.mag, details.noise);
  // Written as a negated comparison so that a NaN is turned away too; a test for error <= 0.0
  // would let it through.
  if (!(deeg.error > 0.0)) return {};
  return deeg.error;
}
ReportValue BootstrapErrorCell(const ReportLineSource& line) {
  const EventDetails& details = DetailsOf(line);
  // The second flag is kept per method, so one line of an event can have a bootstrap error while
  // another has none.
  if (!line.state.haveBootstrapErrors || !details.haveBootstrapError[line.method]) return {};
  return details.bootstrapError[line.method];
}
ReportValue NoiseCell(const ReportLineSource& line) {
  const EventDetails& details = DetailsOf(line);
  // The noise belongs to the window, not to the method, so it repeats on the event's lines.
  if (!line.state.haveBootstrapErrors || !details.haveNoise) return {};
  return details.noise;
}
ReportValue PointsCell(const ReportLineSource& line) {
  // The cast selects the long alternative of ReportValue, the one AppendCell fetches for a Count
  // column.
  return static_cast<long>(EventPointCount(line.state, line.eventType, line.n));
}
ReportValue FlagsCell(const ReportLineSource& line) {
  // The method is passed along, so two lines of one event can carry different flags.
  return EventFlagsText(EventFlagsOf(line.state, line.eventType, line.n, line.method));
}
ReportValue CycleCell(const ReportLineSource& line) {
  // The position is filled in by ForEachReportLine, and only when the ephemeris is known.
  if (!line.position) return {};
  return line.position->cycle;
}
ReportValue OcCell(const ReportLineSource& line) {
  if (!line.position) return {};
  return line.position->oc;
}
// The sector of the window's first timed row (a light curve's).
ReportValue SectorCell(const ReportLineSource& line) {
  const std::vector<int> rows = EventRowNumbers(line.state, line.eventType, line.n);
  if (rows.empty()) return {};
  return static_cast<long>(line.state.observations.sector[rows.front()]);
}
// The local baseline taken out of the window (a light curve's).
ReportValue BaselineCell(const ReportLineSource& line) {
  // The cast relies on the values of BaselineModel being the degrees that baselineDegree stores.
  return std::string(BaselineModelName(static_cast<BaselineModel>(DetailsOf(line).baselineDegree)));
}
ReportValue StandardCell(const ReportLineSource& line) {
  return std::string(TimeStandardName(line.state.timeStandard));
}

// The order here is the order of the header and of the cells. The kind must fit what the function
// returns (a string for Text, a double for Time and Number, a long for Count), or std::get throws.
// The two flags are needsEphemeris and lightCurveOnly. The array size must grow with a new entry,
// or the list does not compile.
constexpr std::array<EventReportColumn, 17> Columns{{
    {"night", ReportColumnKind::Text, false, false, NightCell},
    {"observer", ReportColumnKind::Text, false, false, ObserverCell},
    {"monthDay", ReportColumnKind::Text, false, false, MonthDayCell},
    {"type", ReportColumnKind::Text, false, false, TypeCell},
    {"method", ReportColumnKind::Text, false, false, MethodKeyCell},
    {"time", ReportColumnKind::Time, false, false, TimeCell},
    {"error", ReportColumnKind::Number, false, false, ErrorCell},
    {"deegError", ReportColumnKind::Number, false, false, DeegErrorCell},
    {"bootstrapError", ReportColumnKind::Number, false, false, BootstrapErrorCell},
    {"noise", ReportColumnKind::Number, false, false, NoiseCell},
    {"points", ReportColumnKind::Count, false, false, PointsCell},
    {"flags", ReportColumnKind::Text, false, false, FlagsCell},
    {"cycle", ReportColumnKind::Number, true, false, CycleCell},
    {"oc", ReportColumnKind::Number, true, false, OcCell},
    {"sector", ReportColumnKind::Count, false, true, SectorCell},
    {"baseline", ReportColumnKind::Text, false, true, BaselineCell},
    {"timeStandard", ReportColumnKind::Text, false, false, StandardCell},
}};

void AppendCell(const EventReportColumn& column, const ReportValue& value, std::string& text) {
  // Only the cell is left blank: the caller has already written the comma, so later cells stay
  // under their names.
  if (std::holds_alternative<std::monostate>(value)) return;
  switch (column.kind) {
    case ReportColumnKind::Text:
      text += CsvField(std::get<std::string>(value));
      break;
    case ReportColumnKind::Time:
      text += FixedNumberText(std::get<double>(value), TimeDecimals);
      break;
    case ReportColumnKind::Number:
      text += ShortestNumberText(std::get<double>(value));
      break;
    case ReportColumnKind::Count:
      text += std::to_string(std::get<long>(value));
      break;
  }
}

}  // namespace

// The span looks into a constant with static storage, so it stays valid for the whole run of the
// program.
std::span<const EventReportColumn> EventReportColumns() {
  return Columns;
}

bool ReportHasOcColumns(const ProgramState& state) {
  return StateEphemeris(state).has_value();
}

// The two conditions are independent. Thirteen of the 17 columns have neither flag and are always
// present; a data file with a known ephemeris gets 15, and a light curve with one gets all 17.
bool ReportHasColumn(const ProgramState& state, const EventReportColumn& column) {
  return (!column.needsEphemeris || ReportHasOcColumns(state)) &&
         (!column.lightCurveOnly || IsLightCurve(state));
}

void ForEachReportLine(const ProgramState& state,
                       const std::function<void(const ReportLineSource& line)>& visit) {
  // The cycle number and O - C of each time, where the star's ephemeris is known.
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state);
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) {
      // The line lives only for this call and refers to the caller's state, so a visitor must copy
      // what it wants to keep.
      ReportLineSource line{state, e, n, m, std::nullopt};
      if (ephemeris) {
        // Worked out once per line from this method's own time, for both the cycle and the O - C
        // cell. With epoch 100 and period 2, a secondary time of 105.01 is nearest to cycle 2.5,
        // which gives 105.01 - 105 = 0.01.
        line.position = CycleAndOcOf(*ephemeris, state.results.time[m][e][n],
                                     e == 1 ? MinimumType::Primary : MinimumType::Secondary);
      }
      visit(line);
    });
  });
}

std::string ComposeEventReport(const ProgramState& state) {
  std::string text;
  // Empty before the first name and a comma after it, so the header neither starts nor ends with a
  // comma.
  const char* separator = "";
  for (const EventReportColumn& column : Columns) {
    if (!ReportHasColumn(state, column)) continue;
    text += separator;
    text += column.name;
    separator = ",";
  }
  text += LineEnd;
  ForEachReportLine(state, [&](const ReportLineSource& line) {
    const char* between = "";
    for (const EventReportColumn& column : Columns) {
      // The same test as for the header, which keeps the cells lined up with the names.
      if (!ReportHasColumn(state, column)) continue;
      text += between;
      AppendCell(column, column.value(line), text);
      // Set even after an empty cell. An error of 0.002 with no Deeg error, bootstrap error or
      // noise and 30 points reads 0.002,,,,30.
      between = ",";
    }
    text += LineEnd;
  });
  return text;
}

bool WriteEventReport(ProgramState& state, const std::filesystem::path& path,
                      const MessageSink& report) {
  // Has to come before composing, which takes the state as const and would leave those cells
  // empty. It is also why this function needs a state it can change.
  EnsureBootstrapErrors(state);
  return SaveFileOrReport(path, ComposeEventReport(state), report);
}

}  // namespace kelvara
