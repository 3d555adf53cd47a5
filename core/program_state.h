// Everything the program knows between two user commands: the rows of the loaded data file, the
// phase windows, the detected event windows, the timing results, the chosen file names, the
// solution flag and the event labels. The desktop program keeps one for its whole life (the main
// window owns it); the batch command makes one per data file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ephemeris.h"
#include "core/found_ephemeris.h"
#include "core/one_based.h"
#include "core/timing_methods.h"
#include "methods/bootstrap_replicates.h"
#include "timescales/time_standard.h"

namespace kelvara {

inline constexpr int MaxObservationRows = 30000;
inline constexpr int MaxWindowsPerType = 2000;
inline constexpr int MaxIdentifiedWindows = 1000;
inline constexpr int MaxResultLines = 3000;
inline constexpr int EventTypeCount =
    4;  // 1 primary min, 2 secondary min, 3 first max, 4 second max
inline constexpr int TimedEventTypeCount = 2;  // only EventTypes 1 and 2 are timed and written
inline constexpr int HeadLineCount = 10;
inline constexpr double NightBreakGap = 0.4;  // days of hjd
inline constexpr double CrossingGap = 0.1;    // days of hjd

// One row per data line of the loaded file, columns A..P in file order, plus nightTime.
struct ObservationTable {
  std::int16_t rowCount = 0;
  OneBased<std::string, MaxObservationRows> night;      // A
  OneBased<std::string, MaxObservationRows> observer;   // B
  OneBased<std::string, MaxObservationRows> monthDay;   // C
  OneBased<std::string, MaxObservationRows> localTime;  // D
  OneBased<double, MaxObservationRows> julianDate;      // E
  OneBased<double, MaxObservationRows> compMag;         // F
  OneBased<double, MaxObservationRows> checkMag;        // G
  OneBased<double, MaxObservationRows> varMag;          // H
  OneBased<double, MaxObservationRows> hjd;             // I, with the leading "24" removed
  OneBased<std::int16_t, MaxObservationRows> orbit;     // J
  OneBased<double, MaxObservationRows> phase;           // K
  OneBased<double, MaxObservationRows> vMinusC;         // L (larger is fainter)
  OneBased<double, MaxObservationRows> cMinusK;         // M
  OneBased<double, MaxObservationRows> cMinusKStdDev;   // N
  OneBased<double, MaxObservationRows> milliphase;      // O
  OneBased<double, MaxObservationRows> centiphase;      // P
  // hjd less the whole day (truncated toward zero) of the hjd of the first row of the row's night.
  OneBased<double, MaxObservationRows> nightTime;
};

struct PhaseWindow {
  double startPhase = 0.0;
  double endPhase = 0.0;
};

template <typename T>
using PerEventType = OneBased<T, EventTypeCount>;
using WindowRows = OneBased<std::int16_t, MaxWindowsPerType>;

struct EventWindowTable {
  PerEventType<std::int16_t> windowCount;  // completed windows of each EventType
  PerEventType<std::uint8_t> windowOpen;   // detection state: opened and not yet closed
  PerEventType<WindowRows> firstRow;       // [e][n]
  PerEventType<WindowRows> lastRow;        // [e][n], inclusive
};

using WindowCells = OneBased<double, MaxWindowsPerType>;
using IdentifiedTexts = OneBased<std::string, MaxIdentifiedWindows>;

struct ResultTables {
  OneBased<PerEventType<WindowCells>, TimingMethodCount> time;   // [m][e][n], hjd scale
  OneBased<PerEventType<WindowCells>, TimingMethodCount> error;  // [m][e][n], as returned
  PerEventType<IdentifiedTexts> nightId;                         // [e][n]
  PerEventType<IdentifiedTexts> observerId;
  PerEventType<IdentifiedTexts> monthDayId;
};

// What the light-curve view needs of one timed event beyond the result tables (the event's rows
// are those of its event window). Filled by the run for the events it times.
struct EventDetails {
  std::array<double, 9> fourierParameters{};  // A1..A8 of the final fit, element 0 unused
  // fellBack[m]: method m returned its fallback outcome for this event (element 0 unused).
  std::array<bool, TimingMethodCount + 1> fellBack{};
  // The bootstrap error of method m (days, all three methods) where one could be formed, and the
  // window's noise estimate sigma (magnitudes); see core/bootstrap_run.h. Filled on request
  // for the last run's events (element 0 unused).
  std::array<bool, TimingMethodCount + 1> haveBootstrapError{};
  std::array<double, TimingMethodCount + 1> bootstrapError{};
  bool haveNoise = false;
  double noise = 0.0;
  // What the flags of the event's times are decided from (core/event_flags.h), besides the
  // tables. walkLimitReached[Kwee]: the Kwee walk ended at its move limit without a bracket
  // (from the run). From the bootstrap: why a method has no bootstrap error, the residual
  // scatter of the bootstrap's model curve and of the Fourier method's own curve (magnitudes,
  // where the window leaves enough degrees of freedom), and the eclipse's half-width at half
  // depth of the model curve (days, 0 when none).
  std::array<bool, TimingMethodCount + 1> walkLimitReached{};
  std::array<NoBootstrapReason, TimingMethodCount + 1> noBootstrapReason{};
  bool haveCurveScatter = false;
  double curveScatter = 0.0;
  bool haveMethodCurveScatter = false;
  double methodCurveScatter = 0.0;
  double eclipseHalfWidth = 0.0;
};

// One event's window as the user set it by hand in the light-curve view (core/event_edit.h).
struct EventEdit {
  bool edited = false;
  std::int16_t firstRow = 0;  // the window's first and last observation
  std::int16_t lastRow = 0;
  std::vector<std::int16_t> leftOut;  // rows inside the window left out, ascending
};

// The phase windows of the four EventTypes, by EventType.
using PhaseWindows = PerEventType<PhaseWindow>;

// Every method of the list chosen (or none).
constexpr std::array<bool, TimingMethodCount + 1> EveryMethod(bool chosen = true) {
  std::array<bool, TimingMethodCount + 1> methods{};
  for (std::size_t m = 1; m < methods.size(); ++m) methods[m] = chosen;
  return methods;
}

// Which events a run times and which methods it runs; the defaults time both minima by every
// method.
struct Selection {
  bool primary = true;    // EventType 1
  bool secondary = true;  // EventType 2
  // The three methods of the window's check boxes and the classic results file.
  bool kwee = true;
  bool fourier = true;
  bool slidingIntegrations = true;
  // Any further method of the list (core/timing_methods.h), by its number.
  std::array<bool, TimingMethodCount + 1> further = EveryMethod();

  // EventTypes 3 and 4 (the maxima) are detected only, never timed.
  bool TimesEventType(int eventType) const {
    return (eventType == 1 && primary) || (eventType == 2 && secondary);
  }
  bool RunsMethod(TimingMethod method) const {
    switch (method) {
      case Kwee:
        return kwee;
      case Fourier:
        return fourier;
      case SI:
        return slidingIntegrations;
      default:
        return method >= 1 && method <= TimingMethodCount && further[method];
    }
  }
  void SetMethod(TimingMethod method, bool runs) {
    switch (method) {
      case Kwee:
        kwee = runs;
        break;
      case Fourier:
        fourier = runs;
        break;
      case SI:
        slidingIntegrations = runs;
        break;
      default:
        if (method >= 1 && method <= TimingMethodCount) further[method] = runs;
    }
  }
  // Sets every method of the list to `runs`.
  void SetEveryMethod(bool runs) {
    for (const TimingMethodEntry& entry : TimingMethods()) SetMethod(entry.method, runs);
  }
  bool RunsAnyMethod() const {
    for (const TimingMethodEntry& entry : TimingMethods()) {
      if (RunsMethod(entry.method)) return true;
    }
    return false;
  }
};

// What both selections choose: the EventTypes and the methods of `a` that `b` has too.
Selection BothSelections(const Selection& a, const Selection& b);

// What the magnitude column (L, vMinusC) of the loaded table holds, so that an axis can say it.
enum class MagnitudeKind {
  Differential,  // a data file's V - C
  Magnitude,     // an import's magnitudes, as its file gives them
  FromFlux,      // an import's -2.5 log10(flux / median flux)
};
struct MagnitudeColumn {
  MagnitudeKind kind = MagnitudeKind::Differential;
  std::string column;  // an import's column name ("MAG", "SAP_FLUX"); empty for a data file
  std::string filter;  // the photometric filter, where the file names one (AAVSO's "V")
};

struct ProgramState {
  ProgramState();

  // " I", "II", "M1", "M2": the label of each EventType in the results file.
  PerEventType<std::string> eventLabels;

  std::string dataFileName;
  std::string dataDirectory;
  std::string resultsFileName;
  std::string resultsDirectory;

  ObservationTable observations;
  // What the loaded table says of itself: each load or import sets all of these afresh
  // (PutTableInPlace, core/observation_rows.h), so nothing of one file stays with the next.
  std::int16_t commentLineCount = 0;
  // The standard of the hjd column's times: a data file's column I is heliocentric (UTC).
  TimeStandard timeStandard = TimeStandard::HjdUtc;
  // The star's ephemeris: the one the file states or the import was given, or the one the user
  // typed since.
  std::optional<Ephemeris> ephemeris;
  // The ephemeris the table's phases come from, where it was found from the light curve itself
  // (an import that searched for it) rather than given.
  std::optional<FoundEphemeris> foundEphemeris;
  // The star's name, where the observations name it (empty otherwise).
  std::string targetName;
  MagnitudeColumn magnitudes;

  PerEventType<PhaseWindow> phaseWindows;
  EventWindowTable windows;
  ResultTables results;
  PerEventType<OneBased<EventDetails, MaxIdentifiedWindows>> eventDetails;  // [e][n]
  // The windows re-timed by hand since the last run or load, [e][n] (core/event_edit.h).
  PerEventType<OneBased<EventEdit, MaxIdentifiedWindows>> eventEdits;

  bool haveSolution = false;
  // What the last run computed, so that a results file never shows a cell that it did not:
  // false until the first run.
  bool haveRun = false;
  Selection lastRunSelection;
  // The eventDetails' bootstrap errors are those of the last run: set when they are computed,
  // cleared by every run.
  bool haveBootstrapErrors = false;
};

// The chosen data file: dataFileName taken from dataDirectory (a full path in the name is used as
// it stands), and the same for the results file.
std::filesystem::path DataFilePath(const ProgramState& state);
std::filesystem::path ResultsFilePath(const ProgramState& state);

// Forgets every window set by hand (a new load or run does; the run's own results stand).
void ClearEventEdits(ProgramState& state);

// Whether event (e, n) was re-timed on a window set by hand (core/event_edit.h).
bool IsEditedEvent(const ProgramState& state, int eventType, int n);

}  // namespace kelvara
