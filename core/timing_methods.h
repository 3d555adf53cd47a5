// The timing methods as the program knows them: one list, in the order the run calls them and the
// report, the lists, the view and the plots show them. Everything outside a method's own files
// (methods/) that the run, the results, the report, the batch command and the plots need of it
// is its entry here: a new method is a name in TimingMethod and an entry in the list
// (timing_methods.cpp), and every one of them carries it.
//
// The classic results file is the exception by design: its columns are fixed (Kwee, Fourier, SI)
// and it is written from the entries marked inResultsFile, whatever else the list holds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "methods/fourier_fit.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

// A method's number: its index in the result tables and in every per-method array, 1-based.
// Unscoped so that a method indexes the tables directly: results.time[Kwee][e][n]. A new method
// takes the next number, before TimingMethodEnd.
enum TimingMethod : int { Kwee = 1, Fourier = 2, SI = 3, TimingMethodEnd };
inline constexpr int TimingMethodCount = TimingMethodEnd - 1;

// One window timed by one method: what the method returned and, for the Fourier fit, its final
// parameters (zero for the other methods).
struct WindowTiming {
  TimingResult result;
  FourierParameters fourierParameters{};
};

// How a method times a window beyond its rows. A data file's windows keep the classic limits
// (the Fourier fit on the MaxFitPoints rows about the faintest); an imported light curve's dense
// windows (some 1,100 rows at TESS's 20-s cadence) count every row. The bootstrap's replicates
// of a light curve's windows are fitted with the harmonics by the angle-addition recurrences
// (FourierFitOptions::fastHarmonics), and sliding integrations' differences by running sums
// (SlidingIntegrationsTime's runningSums), never the method's own time on the data.
struct WindowTimingOptions {
  bool everyRow = false;
  bool fastHarmonics = false;
  bool runningSums = false;
};

// The call that times one window: the times (on the event's scale, core/timed_rows.h) and
// magnitudes of exactly its rows, where the method's numeric routines report (the Fourier fit's
// solver messages), and the options of the call.
using WindowTimer = WindowTiming (*)(std::span<const double> time, std::span<const double> mag,
                                     const MessageSink& report, const WindowTimingOptions& limits);

// A colour of the plots, components 0 to 255.
struct PlotColour {
  int red = 0;
  int green = 0;
  int blue = 0;
};

struct TimingMethodEntry {
  TimingMethod method;
  // "kwee": the event report's method column, the minima lists, --methods, --timings, method=.
  std::string_view key;
  // "Kwee": the results file's column title (Kwee_min, Kwee_err), the view's columns, the plots'
  // legends and the O-C window's choice of the fitted method.
  std::string_view name;
  // The mark beside the method's tick in the plots' zoom band ("K").
  std::string_view plotLetter;
  PlotColour colour;
  // One of the three methods of the classic results file, in the list's order.
  bool inResultsFile = false;
  // The method's own error is in days (false: in magnitude times day, as sliding integrations'
  // is; it cannot then be drawn or compared as a time).
  bool errorInDays = true;
  // What one row of a window costs the method against the cheapest (the run orders its calls on
  // threads by it and chooses its threads by the rows weighted so).
  int rowCost = 1;
  WindowTimer time = nullptr;
};

// Every method, in the list's order (that of their numbers).
std::span<const TimingMethodEntry> TimingMethods();

const TimingMethodEntry& MethodEntry(TimingMethod method);

// "kwee", "fourier", "si": the names the report and the lists give the methods.
std::string_view TimingMethodKey(TimingMethod method);
std::optional<TimingMethod> TimingMethodFromKey(std::string_view key);

// The keys in the list's order, as a user reads them: "kwee, fourier, si".
std::string TimingMethodKeys();

}  // namespace kelvara
