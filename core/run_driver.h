// One run: detect the event windows, time every window of the selected EventTypes by every
// selected method, and keep the results.
//
// The run reads the phase windows from the phase texts, rebuilds the event-window table, and then
// calls, in this order, the Kwee and van Woerden driver, the Fourier-fit driver and the
// sliding-integrations driver, each for the methods the selection checks. A driver hands every
// window of EventType 1, then of EventType 2 (where selected), to its method and stores the time
// of minimum (turned back from the night-relative scale into the hjd scale), the error and the
// window's identification texts in the result tables.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "core/program_state.h"
#include "methods/fourier_fit.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

// Capacity of the two work arrays (times and magnitudes, 1-based) that the sliding-integrations
// driver fills with a window's rows.
inline constexpr int MaxSlidingPoints = 1000;

// The timing methods as the run calls them. RunAll uses the real methods; tests put recording
// stand-ins here to see the calls the drivers make.
struct TimingMethodSet {
  std::function<TimingResult(std::span<const double> time, std::span<const double> mag)> kwee;
  std::function<TimingResult(std::span<const double> time, std::span<const double> mag, int first,
                             int last, const MessageSink& report, FourierFitDetails* details)>
      fourier;
  std::function<TimingResult(std::span<const double> t, std::span<const double> y, int n)>
      slidingIntegrations;
};

// KweeVanWoerdenTime, FourierFitTime and SlidingIntegrationsTime.
TimingMethodSet RealTimingMethods();

// The two work arrays of the sliding-integrations driver, element 0 unused.
struct SlidingWorkArrays {
  std::vector<double> times = std::vector<double>(MaxSlidingPoints + 1, 0.0);
  std::vector<double> mags = std::vector<double>(MaxSlidingPoints + 1, 0.0);
};

// Copies the rows of window f..l into the 1-based work arrays and returns how many it copied.
// A window of up to MaxSlidingPoints rows is copied whole. A longer window (the work arrays, and
// the method's grid of at most 999 points, hold fewer rows) is thinned evenly to MaxSlidingPoints
// rows that keep its first and its last row, so that the method still sees the whole window, from
// its start to its end, and its grid step is the same as for the whole window.
int CopySlidingWindow(std::span<const double> time, std::span<const double> mag, int f, int l,
                      SlidingWorkArrays& work);

// Fills LISTA with 1..8: all eight parameters of the Fourier model fitted, in their own order.
// The Fourier driver does this before its first window; so must every other caller of
// TimeEventWindow for the Fourier fit.
void FitAllFourierParameters();

// Times rows first..last of the columns (indexed by row number) by `method`, as the run's driver
// for that method does for one window: the Kwee and Fourier methods get the whole columns, the
// sliding-integrations method the window's rows copied into `work` (a window of more than
// MaxSlidingPoints rows thinned evenly to that many, its first and last rows kept). Solver
// messages of the Fourier fit go to `report`, its final parameters to `details` when given.
// The run and the bootstrap both time through this call.
TimingResult TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             std::span<const double> time, std::span<const double> mag, int first,
                             int last, const MessageSink& report, FourierFitDetails* details,
                             SlidingWorkArrays& work);

// Reads the phase windows from `texts`, finds the event windows, runs the Kwee, Fourier and
// sliding-integrations drivers for the methods of `selection` (in that order), keeps the
// selection as what the last run computed, and sets haveSolution. Messages of the numeric
// routines, and the note that windows beyond the 1000th of an EventType were left out, go to
// `report`.
void RunAll(ProgramState& state, const PhaseTexts& texts, const Selection& selection,
            const MessageSink& report);

// The same run with the given methods.
void RunAll(ProgramState& state, const PhaseTexts& texts, const Selection& selection,
            const MessageSink& report, const TimingMethodSet& methods);

// The whole day from which the night-relative times of row `row`'s night are counted: the nearest
// whole number to hjd - nightTime of that row.
double NightBaseDay(const ObservationTable& observations, int row);

}  // namespace kelvara
