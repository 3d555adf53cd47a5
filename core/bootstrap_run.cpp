#include "core/bootstrap_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>

#include "core/machine_threads.h"
#include "methods/fourier_fit.h"
#include "methods/observation_window.h"

namespace kelvara {
namespace {

void Silent(const Message&) {}

}  // namespace

WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                std::uint64_t seed, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work) {
  WindowBootstrap outcome;
  const std::optional<double> noise = NoiseEstimate(time, mag, work.scratch);
  if (!noise) return outcome;
  outcome.haveNoise = true;
  outcome.noise = *noise;

  // The model: the window's Fourier fit and its curve at the window's times.
  const FourierFitOptions silent{Silent};
  const FourierFitResult model = timing.fourier(time, mag, silent);
  if (model.fellBack || !std::isfinite(model.time)) return outcome;
  work.model.resize(time.size());
  work.replicate.resize(time.size());
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (std::size_t k = 0; k < time.size(); ++k) {
    work.model[k] = FourierModel(time[k], model.parameters, derivatives);
    if (!std::isfinite(work.model[k])) return outcome;
  }
  outcome.haveModel = true;
  outcome.centre = model.time;

  for (TimingMethod m : {Kwee, Fourier, SI}) {
    if (!methods.RunsMethod(m)) continue;
    const ReplicateTiming timeReplicate = [&](std::span<const double> replicateMag) {
      return TimeEventWindow(timing, m, time, replicateMag, silent).result;
    };
    outcome.outcomes[m] = BootstrapError(work.model, outcome.noise, seed, outcome.centre,
                                         work.replicate, timeReplicate);
  }
  return outcome;
}

void ComputeBootstrapErrors(ProgramState& state, int threadCount) {
  if (!state.haveRun || !state.haveSolution) return;
  const std::span<const double> time = state.observations.nightTime.span();
  const std::span<const double> mag = state.observations.vMinusC.span();
  const int rowCount = state.observations.rowCount;

  // The events to bootstrap, each with the details it fills.
  struct Job {
    int eventType, first, last;
    EventDetails* details;
  };
  std::vector<Job> jobs;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!state.lastRunSelection.TimesEventType(e)) continue;
    const int count = std::min<int>(state.windows.windowCount[e], MaxIdentifiedWindows);
    for (int n = 1; n <= count; ++n) {
      EventDetails& details = state.eventDetails[e][n];
      details.haveBootstrapError = {};
      details.bootstrapError = {};
      details.haveNoise = false;
      details.noise = 0.0;
      const int f = state.windows.firstRow[e][n];
      const int l = state.windows.lastRow[e][n];
      if (f < 1 || l > rowCount || l < f) continue;
      jobs.push_back({e, f, l, &details});
    }
  }

  // Every window's bootstrap depends on that window alone (the methods keep no state between
  // calls, and each thread has its own BootstrapWork), so the windows are shared out over
  // threads, each taking the next window not yet taken (windows differ in cost, so that no thread
  // is left with several while the others wait); the figures are the same to the bit whatever the
  // number of threads.
  const TimingMethodSet timing = RealTimingMethods();
  const Selection methods = state.lastRunSelection;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    BootstrapWork storage;
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < jobs.size();
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      const Job& job = jobs[i];
      const WindowBootstrap b = BootstrapWindow(
          WindowSpan(time, job.first, job.last), WindowSpan(mag, job.first, job.last),
          BootstrapSeed(job.first, job.eventType), methods, timing, storage);
      job.details->haveNoise = b.haveNoise;
      job.details->noise = b.noise;
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        job.details->haveBootstrapError[m] = b.outcomes[m].haveError;
        job.details->bootstrapError[m] = b.outcomes[m].error;
      }
    }
  };
  const std::size_t machine = static_cast<std::size_t>(MachineThreads());
  const std::size_t threads = std::min(
      {threadCount > 0 ? static_cast<std::size_t>(threadCount) : machine,
       static_cast<std::size_t>(MaxBootstrapThreads), std::max<std::size_t>(jobs.size(), 1)});
  std::vector<std::thread> helpers;
  for (std::size_t started = 1; started < threads; ++started) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: those started and the calling thread do the rest
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  state.haveBootstrapErrors = true;
}

void EnsureBootstrapErrors(ProgramState& state) {
  if (!state.haveBootstrapErrors) ComputeBootstrapErrors(state);
}

}  // namespace kelvara
