#include "core/bootstrap_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/machine_threads.h"
#include "methods/observation_window.h"
#include "methods/window_curve.h"

namespace kelvara {
namespace {

void Silent(const Message&) {}

// sqrt(SSR / (N - 8)) of the curve `a` over the window, where N - 8 is at least
// MinAdequacyDegreesOfFreedom.
bool CurveScatter(std::span<const double> time, std::span<const double> mag,
                  const FourierParameters& a, double& scatter) {
  const int freedom = static_cast<int>(time.size()) - FourierParameterCount;
  if (freedom < MinAdequacyDegreesOfFreedom) return false;
  std::array<double, FourierParameterCount + 1> derivatives{};
  double sum = 0.0;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const double r = mag[k] - FourierModel(time[k], a, derivatives);
    sum = sum + r * r;
  }
  scatter = std::sqrt(sum / static_cast<double>(freedom));
  return std::isfinite(scatter);
}

// The replicates are made to be like the data, so the method's time on the data should lie
// about the model's centre as its replicate times lie about theirs. One that lies further than
// ModelDistanceRatio errors from it is not like them (the method failed on the data in a way it
// seldom fails on the replicates, or the model is wrong about where the centre is), and the two
// centres are independent estimates of one time: its error then covers their distance d as well,
// sqrt(b^2 + d^2). A time that fell back is flagged as such and keeps its error.
void WidenByModelDistance(const TimingResult& own, double centre, BootstrapOutcome& outcome) {
  if (own.fellBack || !std::isfinite(own.time)) return;
  const double distance = own.time - centre;
  if (!(std::fabs(distance) > ModelDistanceRatio * outcome.error)) return;
  outcome.error = std::sqrt(outcome.error * outcome.error + distance * distance);
  outcome.widened = true;
}

void SetReasonOfEveryMethod(WindowBootstrap& outcome, NoBootstrapReason reason) {
  for (TimingMethod m : {Kwee, Fourier, SI}) outcome.reasons[m] = reason;
}

}  // namespace

WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                NoiseRows noiseRows, std::uint64_t seed, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work) {
  WindowBootstrap outcome;
  if (time.size() < static_cast<std::size_t>(MinBootstrapObservations) ||
      time.size() != mag.size()) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::TooFewObservations);
    return outcome;
  }
  if (noiseRows.abscissa.empty()) noiseRows = {time, mag};
  // Rows of at least two cycles folded by phase lie close enough for the neighbour estimates;
  // fewer are about the window's own rows, spread over its whole curve.
  const bool foldedNoise = noiseRows.abscissa.size() >= 2 * time.size();
  const std::optional<double> noise =
      NoiseEstimate(noiseRows.abscissa, noiseRows.mag, work.scratch);
  if (!noise) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoNoiseEstimate);
    return outcome;
  }
  outcome.haveNoise = true;
  outcome.noise = *noise;

  // The model: the window's best curve, started also from the Fourier method's own fit.
  const FourierFitOptions silent{Silent};
  const FourierFitResult fit = timing.fourier(time, mag, silent);
  const bool methodFitted = !fit.fellBack && std::isfinite(fit.time);
  if (methodFitted) {
    outcome.haveMethodCurveScatter =
        CurveScatter(time, mag, fit.parameters, outcome.methodCurveScatter);
  }
  const WindowCurve curve = FitWindowCurve(time, mag, methodFitted ? &fit.parameters : nullptr);
  if (!curve.found) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoModel);
    return outcome;
  }
  work.model.resize(time.size());
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (std::size_t k = 0; k < time.size(); ++k) {
    work.model[k] = FourierModel(time[k], curve.parameters, derivatives);
    if (!std::isfinite(work.model[k])) {
      SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoModel);
      return outcome;
    }
  }
  outcome.haveModel = true;
  outcome.curve = curve.parameters;
  outcome.centre = curve.parameters[8];
  outcome.eclipseHalfWidth = HalfDepthHalfWidth(curve.parameters, time.front(), time.back());
  outcome.haveCurveScatter = CurveScatter(time, mag, curve.parameters, outcome.curveScatter);
  // Where the window leaves the model degrees of freedom: the residuals that are not symmetric
  // about its centre where the rows are mirrored (a symmetric misfit, the series' ripples about
  // a narrow eclipse, does not move a time), else all of them, noise and misfit (a branch in a
  // gap: nothing shows how the misfit moves the time). Where it does not (fewer than 12 rows),
  // the neighbour estimate of rows folded from several cycles, or else the scatter about an even
  // polynomial through the window's own few rows, whose bend the neighbour estimates read as
  // noise.
  outcome.replicateNoise = outcome.noise;
  if (outcome.haveCurveScatter) {
    outcome.replicateNoise = outcome.curveScatter;
    const std::optional<double> mirror =
        MirrorNoiseEstimate(time, mag, work.model, outcome.centre, work.scratch);
    if (mirror) outcome.replicateNoise = *mirror;
  } else if (!foldedNoise) {
    const std::optional<double> polynomial = EvenPolynomialNoise(time, mag, outcome.centre);
    if (polynomial) outcome.replicateNoise = *polynomial;
  }

  // The curves the data allow: spread about the fit by its covariance, where the window leaves
  // the degrees of freedom to measure it.
  std::optional<CurveSpread> spread;
  if (outcome.haveCurveScatter && curve.haveInverseCurvature) {
    spread = CurveSpreadOf(curve.inverseCurvature, outcome.replicateNoise);
  }
  // Every method times the same replicates, drawn once.
  std::array<TimingMethod, TimingMethodCount> run{};
  std::array<ReplicateTiming, TimingMethodCount> timeReplicate;
  std::size_t count = 0;
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    if (!methods.RunsMethod(m)) {
      outcome.reasons[m] = NoBootstrapReason::NotComputed;
      continue;
    }
    run[count] = m;
    timeReplicate[count] = [&, m](std::span<const double> replicateMag) {
      return TimeEventWindow(timing, m, time, replicateMag, silent).result;
    };
    ++count;
  }
  std::array<BootstrapOutcome, TimingMethodCount> replicated{};
  CurveBootstrapErrors(time, curve.parameters, spread ? &*spread : nullptr, outcome.replicateNoise,
                       seed, std::span(timeReplicate).first(count),
                       std::span(replicated).first(count), work.curves);
  for (std::size_t i = 0; i < count; ++i) {
    const TimingMethod m = run[i];
    outcome.outcomes[m] = replicated[i];
    outcome.reasons[m] = outcome.outcomes[m].haveError ? NoBootstrapReason::None
                                                       : NoBootstrapReason::TooFewReplicates;
    if (outcome.outcomes[m].haveError) {
      const TimingResult own = m == Fourier ? static_cast<const TimingResult&>(fit)
                                            : TimeEventWindow(timing, m, time, mag, silent).result;
      WidenByModelDistance(own, outcome.centre, outcome.outcomes[m]);
    }
  }
  return outcome;
}

FoldedRows FoldedNightRows(const ProgramState& state, int e, int n) {
  FoldedRows folded;
  const ObservationTable& obs = state.observations;
  const int f = state.windows.firstRow[e][n];
  const int l = state.windows.lastRow[e][n];
  if (f < 1 || l > obs.rowCount || l < f) return folded;
  // The night: rows joined by steps of at most NightBreakGap, as the reader makes nights.
  int nightFirst = f;
  while (nightFirst > 1 && obs.hjd[nightFirst] - obs.hjd[nightFirst - 1] <= NightBreakGap) {
    --nightFirst;
  }
  int nightLast = l;
  while (nightLast < obs.rowCount && obs.hjd[nightLast + 1] - obs.hjd[nightLast] <= NightBreakGap) {
    ++nightLast;
  }
  // The phase counted from the window's start, in [0, 1): a window that runs through phase 0
  // (0.9 to 0.1) is one stretch 0 to 0.2.
  const double start = state.phaseWindows[e].startPhase;
  const double length = state.phaseWindows[e].endPhase - start;
  const double span = length - std::floor(length);
  std::vector<std::pair<double, double>> rows;
  for (int r = nightFirst; r <= nightLast; ++r) {
    const double offset = obs.phase[r] - start;
    const double within = offset - std::floor(offset);
    // The window's own rows always count (their phases lie within the window by its detection,
    // up to the rows at its two ends, which lie just past its boundaries).
    if ((r >= f && r <= l) || within <= span) rows.emplace_back(within, obs.vMinusC[r]);
  }
  // Rows at one phase keep their order in the table, so the result does not depend on the sort.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [phase, mag] : rows) {
    folded.phase.push_back(phase);
    folded.mag.push_back(mag);
  }
  return folded;
}

void StoreWindowBootstrap(const WindowBootstrap& b, EventDetails& details) {
  details.haveNoise = b.haveNoise;
  details.noise = b.noise;
  details.haveCurveScatter = b.haveCurveScatter;
  details.curveScatter = b.curveScatter;
  details.haveMethodCurveScatter = b.haveMethodCurveScatter;
  details.methodCurveScatter = b.methodCurveScatter;
  details.eclipseHalfWidth = b.eclipseHalfWidth;
  for (TimingMethod m : {Kwee, Fourier, SI}) {
    details.haveBootstrapError[m] = b.outcomes[m].haveError;
    details.bootstrapError[m] = b.outcomes[m].error;
    details.noBootstrapReason[m] = b.reasons[m];
  }
}

void ComputeBootstrapErrors(ProgramState& state, int threadCount) {
  if (!state.haveRun || !state.haveSolution) return;
  const std::span<const double> time = state.observations.nightTime.span();
  const std::span<const double> mag = state.observations.vMinusC.span();
  const int rowCount = state.observations.rowCount;

  // The events to bootstrap, each with the details it fills.
  struct Job {
    int eventType, number, first, last;
    EventDetails* details;
  };
  std::vector<Job> jobs;
  for (int e = 1; e <= TimedEventTypeCount; ++e) {
    if (!state.lastRunSelection.TimesEventType(e)) continue;
    const int count = std::min<int>(state.windows.windowCount[e], MaxIdentifiedWindows);
    for (int n = 1; n <= count; ++n) {
      EventDetails& details = state.eventDetails[e][n];
      // A window set by hand got its bootstrap when it was re-timed (core/event_edit).
      if (state.eventEdits[e][n].edited) continue;
      StoreWindowBootstrap(WindowBootstrap{}, details);
      details.noBootstrapReason.fill(NoBootstrapReason::NotComputed);
      const int f = state.windows.firstRow[e][n];
      const int l = state.windows.lastRow[e][n];
      if (f < 1 || l > rowCount || l < f) continue;
      jobs.push_back({e, n, f, l, &details});
    }
  }

  // Every window's bootstrap depends on that window and its night alone (the methods keep no
  // state between calls, and each thread has its own BootstrapWork), so the windows are shared
  // out over threads, each taking the next window not yet taken (windows differ in cost, so that
  // no thread is left with several while the others wait); the figures are the same to the bit
  // whatever the number of threads.
  const TimingMethodSet timing = RealTimingMethods();
  const Selection methods = state.lastRunSelection;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    BootstrapWork storage;
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < jobs.size();
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      const Job& job = jobs[i];
      const FoldedRows folded = FoldedNightRows(state, job.eventType, job.number);
      const WindowBootstrap b =
          BootstrapWindow(WindowSpan(time, job.first, job.last),
                          WindowSpan(mag, job.first, job.last), {folded.phase, folded.mag},
                          BootstrapSeed(job.first, job.eventType), methods, timing, storage);
      StoreWindowBootstrap(b, *job.details);
    }
  };
  const std::size_t machine = static_cast<std::size_t>(MachineThreads());
  const std::size_t threads = std::min(
      {threadCount > 0 ? static_cast<std::size_t>(threadCount) : machine,
       static_cast<std::size_t>(MaxBootstrapThreads), std::max<std::size_t>(jobs.size(), 1)});
  // Work that runs out of memory must not end the program, as an exception that leaves a thread
  // (or a thread left running when the calling thread's exception unwinds) would: every share
  // notes it, and once all threads have joined the calling thread throws it on.
  std::atomic<bool> outOfMemory{false};
  const auto share = [&] {
    try {
      work();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (std::size_t started = 1; started < threads; ++started) {
    try {
      helpers.emplace_back(share);
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
      break;  // no more threads to be had: those started and the calling thread do the rest
    }
  }
  share();
  for (std::thread& helper : helpers) helper.join();
  if (outOfMemory) throw std::bad_alloc();
  state.haveBootstrapErrors = true;
}

void EnsureBootstrapErrors(ProgramState& state) {
  if (!state.haveBootstrapErrors) ComputeBootstrapErrors(state);
}

}  // namespace kelvara
