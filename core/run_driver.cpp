#include "core/run_driver.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/ephemeris_windows.h"
#include "core/event_windows.h"
#include "core/timed_events.h"
#include "methods/observation_window.h"
#include "platform/machine_threads.h"
#include "platform/shared_work.h"

namespace kelvara {
namespace {

// The identification of window (e, n): the night, observer and month-day texts of its first row.
void StoreIdentification(ProgramState& state, int eventType, int n, int firstRow) {
  state.results.nightId[eventType][n] = state.observations.night[firstRow];
  state.results.observerId[eventType][n] = state.observations.observer[firstRow];
  state.results.monthDayId[eventType][n] = state.observations.monthDay[firstRow];
}

// Stores what method m returned for window (e, n), the time turned back into the hjd scale from
// the window's own, and the window's identification texts.
void StoreResult(ProgramState& state, TimingMethod method, int eventType, int n, double baseDay,
                 const TimingResult& result) {
  const int f = state.windows.firstRow[eventType][n];
  state.results.time[method][eventType][n] = baseDay + result.time;
  state.results.error[method][eventType][n] = result.error;
  state.eventDetails[eventType][n].fellBack[method] = result.fellBack;
  state.eventDetails[eventType][n].walkLimitReached[method] = result.summary.walkLimitReached;
  StoreIdentification(state, eventType, n, f);
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// A timed window and its rows as the methods get them (core/timed_rows.h), made once for all
// methods.
struct TimedWindow {
  int eventType, number, first, last;
  TimedRows rows{};
};

// One call of one method on one window, and what it gave back.
struct WindowTask {
  TimingMethod method;
  std::size_t window;  // in the run's list of timed windows
  WindowTiming timing{};
  std::vector<Message> messages{};  // what the call raised, passed on once every call is done
  Clock::duration spent{};
};

// The windows the run times, in results-file order.
std::vector<TimedWindow> TimedWindows(const ProgramState& state, const Selection& selection) {
  std::vector<TimedWindow> windows;
  ForEachTimedEvent(state, selection, [&](int e, int n) {
    windows.push_back({e, n, state.windows.firstRow[e][n], state.windows.lastRow[e][n]});
  });
  return windows;
}

// Every call the drivers make, in their order: all calls of the list's first method, then all of
// the next, each over the timed windows in results-file order.
std::vector<WindowTask> DriverCalls(const std::vector<TimedWindow>& windows,
                                    const Selection& selection) {
  std::vector<WindowTask> tasks;
  ForEachMethodRun(selection, [&](TimingMethod method) {
    for (std::size_t w = 0; w < windows.size(); ++w) tasks.push_back({method, w});
  });
  return tasks;
}

// What a call costs against a row of the cheapest method (core/timing_methods.h: a Fourier fit's
// row about twenty times one of the other two).
std::size_t RowCost(const WindowTask& task) {
  return static_cast<std::size_t>(MethodEntry(task.method).rowCost);
}

std::size_t WindowLength(const TimedWindow& window) {
  return window.last < window.first ? 0 : static_cast<std::size_t>(window.last - window.first + 1);
}

// The rows handed to the methods in all, each weighted by its method's cost: what the run's cost
// grows with.
std::size_t WorkRows(const std::vector<WindowTask>& tasks,
                     const std::vector<TimedWindow>& windows) {
  std::size_t rows = 0;
  for (const WindowTask& task : tasks) rows += RowCost(task) * WindowLength(windows[task.window]);
  return rows;
}

// Makes one call. Its messages are kept with it rather than reported, so that they can reach
// the sink later on the calling thread, in the order of the calls.
void TimeTask(WindowTask& task, const TimingMethodSet& methods, const TimedRows& rows,
              bool measure) {
  // A call made again (on one thread, after the threads ran out of memory: platform/shared_work.h)
  // keeps the messages of that call alone.
  task.messages.clear();
  const MessageSink keep = [&task](const Message& message) { task.messages.push_back(message); };
  const Clock::time_point start = measure ? Clock::now() : Clock::time_point{};
  task.timing = TimeEventWindow(methods, task.method, MethodWindowOf(rows), keep);
  if (measure) task.spent = Clock::now() - start;
}

// Makes every window's rows, then every call, on `threadCount` threads, each taking the next one
// not yet taken. A call depends on its window alone (the methods keep no state between calls) and
// writes only its own task, so the results do not depend on which thread made it.
void TimeTasks(std::vector<WindowTask>& tasks, std::vector<TimedWindow>& windows,
               const TimingMethodSet& methods, const ProgramState& state, int threadCount,
               bool measure) {
  ShareOut(windows.size(), threadCount, [&](std::size_t w) {
    TimedWindow& window = windows[w];
    if (window.first < 1 || window.last < window.first) return;
    MakeTimedRows(state, window.eventType, window.number, window.first, window.last, window.rows);
  });
  // The calls are taken in the order of their likely cost, the costliest method's (the Fourier
  // fits: an iteration over every point, up to 501 passes) first and long windows before short
  // ones, so that no thread is left with a long call after the others have run out of work. The
  // order in which calls are made changes nothing in what they return.
  std::vector<std::size_t> order(tasks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (threadCount > 1) {
    const auto cost = [&](std::size_t i) {
      return std::pair(RowCost(tasks[i]), WindowLength(windows[tasks[i].window]));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
  }
  ShareOut(tasks.size(), threadCount, [&](std::size_t i) {
    WindowTask& task = tasks[order[i]];
    TimeTask(task, methods, windows[task.window].rows, measure);
  });
}

// Passes on each call's messages and stores its result, call by call in the drivers' order, and
// each window's baseline.
void StoreTasks(ProgramState& state, const std::vector<WindowTask>& tasks,
                const std::vector<TimedWindow>& windows, const MessageSink& report,
                RunTimings* timings) {
  for (const WindowTask& task : tasks) {
    const TimedWindow& window = windows[task.window];
    for (const Message& message : task.messages) report(message);
    if (task.method == Fourier) {
      state.eventDetails[window.eventType][window.number].fourierParameters =
          task.timing.fourierParameters;
    }
    if (task.method == Model) {
      ProfileCurve curve = task.timing.profileCurve;
      curve.origin = window.rows.baseDay;
      state.eventDetails[window.eventType][window.number].modelCurve = curve;
    }
    StoreResult(state, task.method, window.eventType, window.number, window.rows.baseDay,
                task.timing.result);
    if (timings != nullptr) timings->method[task.method] += Milliseconds(task.spent);
  }
  for (const TimedWindow& window : windows) {
    StoreBaseline(window.rows, state.eventDetails[window.eventType][window.number]);
  }
}

// How many (weighted) rows of method calls make it worth starting one more thread: some 500
// microseconds of work, ten times what starting and joining a thread was measured to cost on a
// virtual machine. A one-night file, or Kwee and van Woerden alone on a large file, stays on one
// thread.
constexpr std::size_t RowsPerThread = 7500;

// With no method checked the run still stores the identification texts of every window of a
// selected EventType, so that the results file never shows the texts of an earlier file.
void IdentificationOnly(ProgramState& state, const Selection& selection) {
  ForEachTimedEvent(state, selection, [&](int e, int n) {
    StoreIdentification(state, e, n, state.windows.firstRow[e][n]);
  });
}

// More windows of a timed EventType than a data file's identification texts hold: the first 1000
// are timed and written, the rest are left out, and the user is told once per EventType.
void ReportWindowsLeftOut(const ProgramState& state, const Selection& selection,
                          const MessageSink& report) {
  const char* names[TimedEventTypeCount + 1] = {"", "primary minima", "secondary minima"};
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!selection.TimesEventType(e)) continue;
    const int leftOut = state.windows.windowCount[e] - TimedWindowCount(state, e);
    if (leftOut <= 0) continue;
    report({"Only the first " + std::to_string(MaxIdentifiedWindows) + " " + names[e] +
            " were timed; " + std::to_string(leftOut) + " more were left out."});
  }
}

}  // namespace

int RunThreadCount(int requested, std::size_t tasks, std::size_t workRows, int machineThreads) {
  const std::size_t limit = std::max<std::size_t>(tasks, 1);
  if (requested > 0)
    return static_cast<int>(std::min<std::size_t>(std::min(requested, MaxRunThreads), limit));
  const std::size_t worthwhile = std::max<std::size_t>(workRows / RowsPerThread, 1);
  const std::size_t machine =
      static_cast<std::size_t>(std::clamp(machineThreads, 1, MaxRunThreads));
  return static_cast<int>(std::min({worthwhile, machine, limit}));
}

TimingMethodSet RealTimingMethods(const WindowTimingOptions& limits) {
  TimingMethodSet set;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    set.timers[entry.method] = [time = entry.time, limits](const MethodWindow& window,
                                                           const MessageSink& report) {
      return time(window, report, limits);
    };
  }
  return set;
}

WindowTimingOptions TimingLimitsOf(const ProgramState& state) {
  return {.everyRow = IsLightCurve(state), .profile = state.profileEntries};
}

WindowTiming TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             const MethodWindow& window, const MessageSink& report) {
  return methods.timers.at(static_cast<std::size_t>(method))(window, report);
}

WindowTiming TimeEventWindow(const TimingMethodSet& methods, TimingMethod method,
                             std::span<const double> time, std::span<const double> mag,
                             const MessageSink& report) {
  return TimeEventWindow(methods, method, MethodWindow{time, mag}, report);
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& report, const RunOptions& options) {
  RunAll(state, phaseWindows, WindowChoice{}, selection, report, options);
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const WindowChoice& windows,
            const Selection& selection, const MessageSink& report, const RunOptions& options) {
  RunAll(state, phaseWindows, windows, selection, report, RealTimingMethods(TimingLimitsOf(state)),
         options);
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const Selection& selection,
            const MessageSink& report, const TimingMethodSet& methods, const RunOptions& options) {
  RunAll(state, phaseWindows, WindowChoice{}, selection, report, methods, options);
}

void RunAll(ProgramState& state, const PhaseWindows& phaseWindows, const WindowChoice& choice,
            const Selection& selection, const MessageSink& givenReport,
            const TimingMethodSet& methods, const RunOptions& options) {
  // The numeric routines always report; a caller without a sink simply does not see the texts.
  const MessageSink report = givenReport ? givenReport : [](const Message&) {};
  RunTimings* const timings = options.timings;
  if (timings != nullptr) *timings = {};
  const Clock::time_point start = Clock::now();
  state.phaseWindows = phaseWindows;
  state.lastWindowChoice = choice;
  if (choice.source == WindowSource::Ephemeris) {
    FindEphemerisWindows(state, choice);
  } else {
    FindEventWindows(state);
  }
  ClearEventEdits(state);  // they were windows of the last run's events
  const Clock::time_point found = Clock::now();

  state.haveBootstrapErrors = false;  // they belong to the run they were computed for
  state.heldProfileShape = {};        // each window is first timed alone
  std::vector<TimedWindow> windows = TimedWindows(state, selection);
  std::vector<WindowTask> tasks = DriverCalls(windows, selection);
  const int machine = options.threadCount > 0 ? options.threadCount : MachineThreads();
  TimeTasks(tasks, windows, methods, state,
            RunThreadCount(options.threadCount, tasks.size(), WorkRows(tasks, windows), machine),
            timings != nullptr);
  StoreTasks(state, tasks, windows, report, timings);
  // The methods that time the windows of an EventType together, once each was timed alone.
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (entry.jointPass != nullptr && selection.RunsMethod(entry.method)) {
      entry.jointPass(state, selection, report);
    }
  }
  if (!selection.RunsAnyMethod()) IdentificationOnly(state, selection);
  if (timings != nullptr) {
    timings->windows = Milliseconds(found - start);
    timings->run = Milliseconds(Clock::now() - found);
  }
  ReportWindowsLeftOut(state, selection, report);

  state.lastRunSelection = selection;
  state.haveRun = true;
  state.haveSolution = true;
}

}  // namespace kelvara
