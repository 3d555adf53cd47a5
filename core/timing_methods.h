// The timing methods as the program knows them: one list, in the order the run calls them and the
// report, the lists, the view and the plots show them. Everything outside a method's own files
// (methods/) that the run, the results, the report, the batch command and the plots need of it
// is its entry here: a new method is a name in TimingMethod and an entry in the list
// (timing_method_list.cpp), and every one of them carries it.
//
// The classic results file is the exception by design: its columns are fixed (Kwee, Fourier, SI)
// and it is written from the entries marked inResultsFile, whatever else the list holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile.h"
#include "methods/fourier_fit.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

struct ProfileEntries;
struct ProgramState;
struct Selection;

// A method's number: its index in the result tables and in every per-method array, 1-based.
// Unscoped so that a method indexes the tables directly: results.time[Kwee][e][n]. A new method
// takes the next number, before TimingMethodEnd.
enum TimingMethod : int { Kwee = 1, Fourier = 2, SI = 3, Model = 4, TimingMethodEnd };
inline constexpr int TimingMethodCount = TimingMethodEnd - 1;

// One window timed by one method: what the method returned and, for the Fourier fit, its final
// parameters (zero for the other methods), for the model method its fitted curve (its origin
// the caller's to set: the times are the window's own).
struct WindowTiming {
  TimingResult result;
  FourierParameters fourierParameters{};
  ProfileCurve profileCurve{};
};

// How a method times a window beyond its rows. A data file's windows keep the classic limits
// (the Fourier fit on the MaxFitPoints rows about the faintest); an imported light curve's dense
// windows (some 1,100 rows at TESS's 20-s cadence) count every row. The bootstrap's replicates
// of a light curve's windows are fitted with the harmonics by the angle-addition recurrences
// (FourierFitOptions::fastHarmonics), and sliding integrations' differences by running sums
// (SlidingIntegrationsTime's runningSums), never the method's own time on the data.
//
// `profile`: where the model method's fits are (methods/profile_entries.h: linked into the
// program, or the batch command's plug-in); without them its windows fall back.
struct WindowTimingOptions {
  bool everyRow = false;
  bool fastHarmonics = false;
  bool runningSums = false;
  const ProfileEntries* profile = nullptr;
};

// What a method is given of one window: the times (on the event's scale, core/timed_rows.h) and
// magnitudes of exactly its rows (the local baseline's variation taken out), and what a method
// may need beyond them. The three classic methods take the times and magnitudes alone.
struct MethodWindow {
  std::span<const double> time;
  std::span<const double> mag;
  // The rows' exposure, days: the time over which each row's light was collected (an imported
  // light curve's, from the file or --exposure; 0: instantaneous or not known, as a data file's).
  double exposure = 0.0;
  // The eclipse's shape held for this window (the model method's shape shared by every window of
  // its EventType, core/model_method.h), or none.
  const ProfileValues* heldShape = nullptr;
};

// The call that times one window: its rows, where the method's numeric routines report (the
// Fourier fit's solver messages), and the options of the call.
using WindowTimer = WindowTiming (*)(const MethodWindow& window, const MessageSink& report,
                                     const WindowTimingOptions& limits);

// A method's own bootstrap of one window, in place of the replicates of the window's cosine-series
// curve that the other methods share (core/bootstrap_run.h): replicates seeded by `seed`, their
// noise widened by `noiseFactor` as the shared replicates' is (the correlation of a long light
// curve's noise, core/correlated_noise.h).
using OwnBootstrap = BootstrapOutcome (*)(const MethodWindow& window, std::uint64_t seed,
                                          double noiseFactor, const WindowTimingOptions& limits);

// A pass over every window of the run after each was timed alone, for a method that times the
// windows of one EventType together (the model method's shared shape); it may replace the
// method's results of the run.
using JointPass = void (*)(ProgramState& state, const Selection& selection,
                           const MessageSink& report);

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
  // Chosen when the user chooses no methods (false: only when asked for by name).
  bool runsByDefault = true;
  OwnBootstrap ownBootstrap = nullptr;  // none: the replicates the other methods share
  JointPass jointPass = nullptr;        // none: each window timed alone
};

// Every method, in the list's order (that of their numbers).
std::span<const TimingMethodEntry> TimingMethods();

const TimingMethodEntry& MethodEntry(TimingMethod method);

// "kwee", "fourier", "si", "model": the names the report and the lists give the methods.
std::string_view TimingMethodKey(TimingMethod method);
std::optional<TimingMethod> TimingMethodFromKey(std::string_view key);

// The keys in the list's order, as a user reads them: "kwee, fourier, si, model".
std::string TimingMethodKeys();

// [m]: method m is chosen when the user chooses none (runsByDefault); element 0 unused.
std::array<bool, TimingMethodCount + 1> DefaultMethods();

}  // namespace kelvara
