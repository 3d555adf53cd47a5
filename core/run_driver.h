// One run: detect the event windows, time every window of the selected EventTypes by every
// selected method, and keep the results.
//
// The run takes the phase windows, rebuilds the event-window table, and then calls the driver of
// each method the selection checks, in the order of the list (core/timing_methods.h: Kwee and van
// Woerden, the Fourier fit, sliding integrations). A driver hands every window of EventType 1,
// then of EventType 2 (where selected; core/timed_events.h), to its method and stores the time of
// minimum (turned back from the night-relative scale into the hjd scale), the error and the
// window's identification texts in the result tables.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "core/timed_rows.h"
#include "core/timing_methods.h"
#include "methods/message_sink.h"
#include "methods/timing_result.h"

namespace kelvara {

// The timing methods as the run calls them, by number, each with the window's rows (methods/
// observation_window.h). RunAll uses the list's (core/timing_methods.h); tests put recording
// stand-ins here to see the calls the drivers make.
struct TimingMethodSet {
  using Timer = std::function<WindowTiming(const MethodWindow& window, const MessageSink& report)>;
  std::array<Timer, TimingMethodCount + 1> timers;  // [m], element 0 unused
};

// The list's methods: KweeVanWoerdenTime, FourierFitTime, SlidingIntegrationsTime, ..., each
// taking of a window what `limits` allow (a data file's by default).
TimingMethodSet RealTimingMethods(const WindowTimingOptions& limits = {});

// The limits of the state's windows: every row of an imported light curve's; the model method's
// fits where the state has them.
WindowTimingOptions TimingLimitsOf(const ProgramState& state);

// Times the window `window` by `method`, as the run's driver for that method does. The Fourier
// fit's solver messages go to `report`. The run, the bootstrap and a window re-timed by hand all
// time through this call.
WindowTiming TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             const MethodWindow& window, const MessageSink& report);

// The same for a window of times and magnitudes alone (no exposure, no held shape).
WindowTiming TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             std::span<const double> time, std::span<const double> mag,
                             const MessageSink& report);

// Where the time of one run went, in milliseconds of the steady clock.
struct RunTimings {
  double windows = 0.0;  // finding the event windows
  double run = 0.0;      // wall time of timing every window by every selected method
  // [m]: the time spent inside method m, summed over its windows and over the threads
  // (element 0 unused).
  std::array<double, TimingMethodCount + 1> method{};
};

// How a run is carried out; none of it changes a result.
struct RunOptions {
  // The threads that time the windows: 0 chooses by the size of the run (one thread for a run
  // too small to gain from more, at most the machine's threads and MaxRunThreads).
  int threadCount = 0;
  RunTimings* timings = nullptr;  // filled when given
};

// At most this many threads time the windows of one run.
inline constexpr int MaxRunThreads = 16;

// Keeps `phaseWindows` as the state's phase windows, finds the event windows, runs the drivers of
// the methods of `selection` (in the list's order), keeps
// the selection as what the last run computed, and sets haveSolution. Messages of the numeric
// routines, and the note that windows beyond the 1000th of an EventType were left out, go to
// `report`.
//
// The windows may be timed on several threads (`options`); the results are the same to the bit
// on any number of them, and the messages reach `report` on the calling thread, in the order
// and number in which one thread timing the windows one after another would raise them.
void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& report, const RunOptions& options = {});

// The same run with its windows made as `windows` says: found by phase as above, or one about
// every minimum the ephemeris predicts (core/ephemeris_windows.h), each with the local baseline
// of the choice taken out before it is timed (core/local_baseline.h). The choice is kept as the
// state's lastWindowChoice, for the bootstrap and the windows re-timed by hand.
void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const WindowChoice& windows,
            const Selection& selection, const MessageSink& report, const RunOptions& options = {});

// The same runs with the given methods, which must then be safe to call from several threads at
// once unless `options` asks for one thread.
void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& report, const TimingMethodSet& methods,
            const RunOptions& options = {});
void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const WindowChoice& windows,
            const Selection& selection, const MessageSink& report, const TimingMethodSet& methods,
            const RunOptions& options = {});

// The number of threads a run of `tasks` method calls over windows of `workRows` rows in all
// (each window's rows counted once per method, weighted by the method's rowCost: twenty times for
// the Fourier fit, whose rows cost that much more) uses when `requested` of them are asked for (0:
// as many as pay off, on a machine that runs `machineThreads` at once).
int RunThreadCount(int requested, std::size_t tasks, std::size_t workRows, int machineThreads);

}  // namespace kelvara
