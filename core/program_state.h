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
#include "core/text_column.h"
#include "core/timing_methods.h"
#include "methods/bootstrap_replicates.h"
#include "timescales/time_standard.h"

namespace kelvara {

// The limits of a data file's tables. An imported light curve's tables are made as large as it
// needs (ObservationSource::LightCurve).
inline constexpr int MaxObservationRows = 30000;
static_assert(MaxObservationRows == MaxTextColumnRows);
inline constexpr int MaxWindowsPerType = 2000;
inline constexpr int MaxIdentifiedWindows = 1000;
inline constexpr int MaxResultLines = 3000;
inline constexpr int EventTypeCount =
    4;  // 1 primary min, 2 secondary min, 3 first max, 4 second max
inline constexpr int TimedEventTypeCount = 2;  // only EventTypes 1 and 2 are timed and written
inline constexpr int HeadLineCount = 10;
inline constexpr double NightBreakGap = 0.4;  // days of hjd
inline constexpr double CrossingGap = 0.1;    // days of hjd

// A row of the observation table, a window's number, or a count of them: 32 bits, for imported
// light curves of millions of rows (a data file's tables keep their limits above; its column J,
// the orbit number, stays 16-bit).
using RowIndex = std::int32_t;
using WindowIndex = std::int32_t;

// The most rows an imported light curve may have: far beyond 40 TESS sectors at 20 s (some five
// million rows), within what the 32-bit indexes and text offsets hold.
inline constexpr RowIndex MaxImportedRows = 100'000'000;

// Where the loaded observations came from: it decides the tables' limits and the time scale the
// methods work on.
enum class ObservationSource : std::uint8_t {
  // The classic 16-column data file: at most MaxObservationRows rows, MaxWindowsPerType windows
  // per EventType of which MaxIdentifiedWindows are timed, windows timed on nightTime, the
  // Fourier fit on at most MaxFitPoints rows of a window.
  DataFile,
  // An imported light curve: tables as large as the curve needs, every window timed, on the
  // window's own scale (the whole day of its first row as the base), every row fitted.
  LightCurve,
};

// One row per data line of the loaded file, columns A..P in file order, plus nightTime; an
// imported light curve's table also has each row's sector and exposure.
struct ObservationTable {
  RowIndex rowCount = 0;
  TextColumn night;                                    // A
  TextColumn observer;                                 // B
  TextColumn monthDay;                                 // C
  TextColumn localTime;                                // D
  OneBased<double, MaxObservationRows> julianDate;     // E
  OneBased<double, MaxObservationRows> compMag;        // F
  OneBased<double, MaxObservationRows> checkMag;       // G
  OneBased<double, MaxObservationRows> varMag;         // H
  OneBased<double, MaxObservationRows> hjd;            // I, with the leading "24" removed
  OneBased<std::int16_t, MaxObservationRows> orbit;    // J
  OneBased<double, MaxObservationRows> phase;          // K
  OneBased<double, MaxObservationRows> vMinusC;        // L (larger is fainter)
  OneBased<double, MaxObservationRows> cMinusK;        // M
  OneBased<double, MaxObservationRows> cMinusKStdDev;  // N
  OneBased<double, MaxObservationRows> milliphase;     // O
  OneBased<double, MaxObservationRows> centiphase;     // P
  // hjd less the whole day (truncated toward zero) of the hjd of the first row of the row's night.
  OneBased<double, MaxObservationRows> nightTime;
  // An imported light curve's: the mission's sector, quarter or campaign of the row (or the
  // number of the file it came from, from 1), and the time over which its flux was integrated
  // (days, 0 when not known). Never written for a data file (they read 0).
  OneBased<std::int32_t, MaxObservationRows> sector;
  OneBased<double, MaxObservationRows> exposure;
};

struct PhaseWindow {
  double startPhase = 0.0;
  double endPhase = 0.0;
};

template <typename T>
using PerEventType = OneBased<T, EventTypeCount>;
using WindowRows = OneBased<RowIndex, MaxWindowsPerType>;
using WindowCells = OneBased<double, MaxWindowsPerType>;
using WindowMarks = OneBased<std::uint8_t, MaxWindowsPerType>;

struct EventWindowTable {
  PerEventType<WindowIndex> windowCount;  // completed windows of each EventType
  PerEventType<std::uint8_t> windowOpen;  // detection state: opened and not yet closed
  PerEventType<WindowRows> firstRow;      // [e][n]
  PerEventType<WindowRows> lastRow;       // [e][n], inclusive
  // Windows made about the minima the ephemeris predicts (core/ephemeris_windows.h): the
  // predicted time of minimum on the hjd scale and its cycle number (0 for a window found by
  // phase), and whether the window's rows leave part of the eclipse uncovered (the observations
  // begin or end inside it, or a gap lies in it).
  PerEventType<WindowCells> predictedTime;
  PerEventType<WindowCells> cycle;
  PerEventType<WindowMarks> partial;
};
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
  ProfileCurve modelCurve;                    // the model method's fitted curve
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
  // The local baseline taken out of the window's magnitudes before it was timed
  // (core/local_baseline.h), for the light-curve view to draw: the magnitude
  // baseline[0] + baseline[1] u + baseline[2] u^2 at u = t - baselineOrigin (days, t on the hjd
  // scale), of the degree used (0: none was taken out). baselineShortFlanks: the window's
  // out-of-eclipse flanks held too few rows for the baseline asked for, so a lower degree (or
  // none) was used.
  int baselineDegree = 0;
  std::array<double, 3> baseline{};
  double baselineOrigin = 0.0;
  bool baselineShortFlanks = false;
};

// One event's window as the user set it by hand in the light-curve view (core/event_edit.h).
struct EventEdit {
  bool edited = false;
  RowIndex firstRow = 0;  // the window's first and last observation
  RowIndex lastRow = 0;
  std::vector<RowIndex> leftOut;  // rows inside the window left out, ascending
};

// The phase windows of the four EventTypes, by EventType.
using PhaseWindows = PerEventType<PhaseWindow>;

// How a run makes its event windows: the classic detection by phase windows, or a window about
// every minimum the ephemeris predicts (core/ephemeris_windows.h).
enum class WindowSource : std::uint8_t { Phase, Ephemeris };

// The local baseline a run takes out of each window before timing it (core/local_baseline.h):
// its polynomial degree.
enum class BaselineModel : std::uint8_t { None = 0, Linear = 1, Quadratic = 2 };

// An eclipse's duration, first to last contact, as the user gives it: a part of the period, or
// hours.
struct EclipseDuration {
  double value = 0.0;
  bool hours = false;
};

// What a run is told about its windows beyond the phase windows.
struct WindowChoice {
  WindowSource source = WindowSource::Phase;
  // Ephemeris windows: the phase of the secondary minimum after the primary (0.5 for a circular
  // orbit), and each minimum's duration where the user gives it ([1] primary, [2] secondary;
  // otherwise measured from the folded light curve).
  double secondaryPhase = 0.5;
  std::array<std::optional<EclipseDuration>, TimedEventTypeCount + 1> duration{};
  BaselineModel baseline = BaselineModel::None;
  // The ephemeris the windows are made about where it is not the state's: one found from the light
  // curve (which made the table's phases) beside the star's own, given for its cycles and O - C.
  std::optional<Ephemeris> ephemeris;
};

// One eclipse of the folded light curve, as the ephemeris windows were made about it.
struct EclipseExtent {
  bool found = false;            // an eclipse at this phase (given, or seen in the folded curve)
  bool measured = false;         // its duration measured from the folded curve, not given
  double phase = 0.0;            // of its minimum
  double halfDuration = 0.0;     // half its duration, first to last contact (days)
  double windowHalfWidth = 0.0;  // of its windows (days): the half-duration and the flanks
  // The folded curve shows out-of-eclipse light beyond both of its edges (measured eclipses
  // only): where the observations begin or end within a flank's reach of an edge (a night that
  // starts in the eclipse's wing), the rows beside that edge may still lie within the eclipse, and
  // a baseline through them would tilt the window.
  bool flanksSeen = true;
};

// How the model method fits the shape of its eclipse profile (core/model_method.h): each window
// alone, one shape shared by all windows of an EventType, or as the windows' exposure suggests.
enum class ProfileShapeChoice : std::uint8_t { Automatic, Each, Shared };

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
  // Any further method of the list (core/timing_methods.h), by its number: those it runs by
  // default (the model method only when asked for).
  std::array<bool, TimingMethodCount + 1> further = DefaultMethods();
  // How the model method fits its eclipses' shape (core/model_method.h).
  ProfileShapeChoice modelShape = ProfileShapeChoice::Automatic;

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
  ObservationSource source = ObservationSource::DataFile;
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

  // How the last run made its windows, and for windows from the ephemeris the eclipses they
  // were made about ([1] primary, [2] secondary).
  WindowChoice lastWindowChoice;
  PerEventType<EclipseExtent> eclipses;

  bool haveSolution = false;
  // What the last run computed, so that a results file never shows a cell that it did not:
  // false until the first run.
  bool haveRun = false;
  Selection lastRunSelection;
  // The eventDetails' bootstrap errors are those of the last run: set when they are computed,
  // cleared by every run.
  bool haveBootstrapErrors = false;

  // Where the model method's fits are (methods/profile_entries.h): linked into the program, or
  // the batch command's plug-in once loaded; none: the model method's windows fall back.
  const ProfileEntries* profileEntries = nullptr;
  // [e]: the eclipse shape the last run's model method shared over EventType e's windows
  // (core/model_method.h), held when one of them is bootstrapped or re-timed; none: each
  // window fitted its own.
  std::array<std::optional<ProfileValues>, TimedEventTypeCount + 1> heldProfileShape{};
};

// The chosen data file: dataFileName taken from dataDirectory (a full path in the name is used as
// it stands), and the same for the results file.
std::filesystem::path DataFilePath(const ProgramState& state);
std::filesystem::path ResultsFilePath(const ProgramState& state);

// Whether the loaded observations are an imported light curve's (ObservationSource::LightCurve).
inline bool IsLightCurve(const ProgramState& state) {
  return state.source == ObservationSource::LightCurve;
}

// The most windows of one EventType the state's detection keeps, and of them the most a run
// times: a data file's MaxWindowsPerType and MaxIdentifiedWindows, for a light curve every one.
int WindowLimit(const ProgramState& state);
int TimedWindowLimit(const ProgramState& state);

// Makes room in every table of EventType e's windows, results and details for `count` windows
// (the tables of a data file already hold all it may have).
void ReserveEventWindows(ProgramState& state, int eventType, int count);

// Forgets every window set by hand (a new load or run does; the run's own results stand).
void ClearEventEdits(ProgramState& state);

// Whether event (e, n) was re-timed on a window set by hand (core/event_edit.h).
bool IsEditedEvent(const ProgramState& state, int eventType, int n);

}  // namespace kelvara
