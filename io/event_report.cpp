#include "io/event_report.h"

#include "core/bootstrap_run.h"
#include "core/event_edit.h"
#include "core/event_flags.h"
#include "core/local_baseline.h"
#include "core/timed_events.h"
#include "format/decimal_text.h"
#include "format/text_fields.h"
#include "io/save_file.h"
#include "oc/oc_analysis.h"
#include "oc/oc_points.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";
constexpr int TimeDecimals = 8;

const char* TypeText(int eventType) {
  return eventType == 1 ? "I" : "II";
}

bool HaveBootstrapError(const ProgramState& state, int e, int n, TimingMethod m) {
  return state.haveBootstrapErrors && state.eventDetails[e][n].haveBootstrapError[m];
}

void AppendReportLine(const ProgramState& state, int e, int n, TimingMethod m,
                      const std::optional<Ephemeris>& ephemeris, std::string& text) {
  const EventDetails& details = state.eventDetails[e][n];
  text += CsvField(state.results.nightId[e][n]);
  text += ',';
  text += CsvField(state.results.observerId[e][n]);
  text += ',';
  text += CsvField(state.results.monthDayId[e][n]);
  text += ',';
  text += TypeText(e);
  text += ',';
  text += TimingMethodKey(m);
  text += ',';
  text += FixedNumberText(state.results.time[m][e][n], TimeDecimals);
  text += ',';
  text += ShortestNumberText(state.results.error[m][e][n]);
  text += ',';
  if (HaveBootstrapError(state, e, n, m)) text += ShortestNumberText(details.bootstrapError[m]);
  text += ',';
  if (state.haveBootstrapErrors && details.haveNoise) text += ShortestNumberText(details.noise);
  text += ',';
  text += std::to_string(EventPointCount(state, e, n));
  text += ',';
  text += EventFlagsText(EventFlagsOf(state, e, n, m));
  if (ephemeris) {
    const std::optional<CycleAndOc> position =
        CycleAndOcOf(*ephemeris, state.results.time[m][e][n],
                     e == 1 ? MinimumType::Primary : MinimumType::Secondary);
    text += ',';
    if (position) text += ShortestNumberText(position->cycle);
    text += ',';
    if (position) text += ShortestNumberText(position->oc);
  }
  if (IsLightCurve(state)) {
    const std::vector<int> rows = EventRowNumbers(state, e, n);
    text += ',';
    if (!rows.empty()) text += std::to_string(state.observations.sector[rows.front()]);
    text += ',';
    text += BaselineModelName(static_cast<BaselineModel>(details.baselineDegree));
  }
  text += ',';
  text += TimeStandardName(state.timeStandard);
}

}  // namespace

std::string ComposeEventReport(const ProgramState& state) {
  // The cycle number and O - C of each time, where the star's ephemeris is known.
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state);
  std::string text = EventReportHeader;
  if (ephemeris) text += EventReportOcColumns;
  if (IsLightCurve(state)) text += EventReportLightCurveColumns;
  text += EventReportTimeStandardColumn;
  text += LineEnd;
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    ForEachMethodRun(state.lastRunSelection, [&](TimingMethod m) {
      AppendReportLine(state, e, n, m, ephemeris, text);
      text += LineEnd;
    });
  });
  return text;
}

bool WriteEventReport(ProgramState& state, const std::filesystem::path& path,
                      const MessageSink& report) {
  EnsureBootstrapErrors(state);
  return SaveFileOrReport(path, ComposeEventReport(state), report);
}

}  // namespace kelvara
