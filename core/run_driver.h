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

#include "core/program_state.h"
#include "methods/fourier_fit.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

// The timing methods as the run calls them. RunAll uses the real methods; tests put recording
// stand-ins here to see the calls the drivers make.
struct TimingMethodSet {
  std::function<TimingResult(std::span<const double> time, std::span<const double> mag)> kwee;
  std::function<TimingResult(std::span<const double> time, std::span<const double> mag, int first,
                             int last, const MessageSink& report, FourierFitDetails* details)>
      fourier;
  std::function<TimingResult(std::span<const double> time, std::span<const double> mag)>
      slidingIntegrations;
};

// KweeVanWoerdenTime, FourierFitTime and SlidingIntegrationsTime.
TimingMethodSet RealTimingMethods();

// Fills LISTA with 1..8: all eight parameters of the Fourier model fitted, in their own order.
// The Fourier driver does this before its first window; so must every other caller of
// TimeEventWindow for the Fourier fit.
void FitAllFourierParameters();

// Times rows first..last of the columns (indexed by row number) by `method`, as the run's driver
// for that method does for one window: the Kwee and sliding-integrations methods get the window's
// rows, the Fourier fit the whole columns. Solver messages of the Fourier fit go to `report`, its
// final parameters to `details` when given. The run and the bootstrap both time through this
// call.
TimingResult TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             std::span<const double> time, std::span<const double> mag, int first,
                             int last, const MessageSink& report, FourierFitDetails* details);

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
