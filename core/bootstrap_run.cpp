#include "core/bootstrap_run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "core/correlated_noise.h"
#include "core/timed_events.h"
#include "methods/observation_window.h"
#include "methods/window_curve.h"
#include "platform/machine_threads.h"
#include "platform/shared_work.h"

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
  for (const TimingMethodEntry& entry : TimingMethods()) outcome.reasons[entry.method] = reason;
}

}  // namespace

namespace {

// A window's bootstrap as far as it goes before its replicates are timed: the outcome so far, the
// methods that time the replicates, and those methods' times on the data.
struct WindowPlan {
  WindowBootstrap outcome;
  bool timesReplicates = false;  // false: the outcome is final, with its reasons
  std::optional<CurveSpread> spread;
  std::array<TimingMethod, TimingMethodCount> methods{};
  std::size_t methodCount = 0;
  WindowTiming fit;  // the Fourier method's time on the data, with its curve
  // A light curve's replicates' Fourier fits, started from the model curve (fastReplicates).
  std::optional<FourierReplicateFit> fourierReplicates;
  CurveEvaluation evaluation = CurveEvaluation::Exact;  // how the replicates' curves are drawn
};

WindowPlan PlanSharedReplicates(std::span<const double> time, std::span<const double> mag,
                                NoiseRows noiseRows, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work,
                                const WindowBootstrapOptions& options) {
  WindowPlan plan;
  WindowBootstrap& outcome = plan.outcome;
  if (time.size() < static_cast<std::size_t>(MinBootstrapObservations) ||
      time.size() != mag.size()) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::TooFewObservations);
    return plan;
  }
  if (noiseRows.abscissa.empty()) noiseRows = {time, mag};
  // Rows of at least two cycles folded by phase lie close enough for the neighbour estimates;
  // fewer are about the window's own rows, spread over its whole curve.
  const bool foldedNoise = noiseRows.abscissa.size() >= 2 * time.size();
  const std::optional<double> noise =
      NoiseEstimate(noiseRows.abscissa, noiseRows.mag, work.scratch);
  if (!noise) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoNoiseEstimate);
    return plan;
  }
  outcome.haveNoise = true;
  outcome.noise = *noise;

  // The model: the window's best curve, started also from the Fourier method's own fit.
  plan.fit = TimeEventWindow(timing, Fourier, time, mag, Silent);
  const TimingResult& fit = plan.fit.result;
  const FourierParameters& fitted = plan.fit.fourierParameters;
  const bool methodFitted = !fit.fellBack && std::isfinite(fit.time);
  if (methodFitted) {
    outcome.haveMethodCurveScatter = CurveScatter(time, mag, fitted, outcome.methodCurveScatter);
  }
  const WindowCurve curve = FitWindowCurve(time, mag, methodFitted ? &fitted : nullptr,
                                           options.limits.everyRow, options.fastReplicates);
  if (!curve.found) {
    SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoModel);
    return plan;
  }
  work.model.resize(time.size());
  std::array<double, FourierParameterCount + 1> derivatives{};
  for (std::size_t k = 0; k < time.size(); ++k) {
    work.model[k] = FourierModel(time[k], curve.parameters, derivatives);
    if (!std::isfinite(work.model[k])) {
      SetReasonOfEveryMethod(outcome, NoBootstrapReason::NoModel);
      return plan;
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
  outcome.replicateNoise = outcome.replicateNoise * options.noiseFactor;

  // The curves the data allow: spread about the fit by its covariance, where the window leaves
  // the degrees of freedom to measure it.
  if (outcome.haveCurveScatter && curve.haveInverseCurvature) {
    plan.spread = CurveSpreadOf(curve.inverseCurvature, outcome.replicateNoise);
  }
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (!methods.RunsMethod(entry.method)) {
      outcome.reasons[entry.method] = NoBootstrapReason::NotComputed;
      continue;
    }
    if (entry.ownBootstrap == nullptr) plan.methods[plan.methodCount++] = entry.method;
  }
  if (options.fastReplicates) {
    plan.evaluation = CurveEvaluation::ByRecurrence;
    if (methods.RunsMethod(Fourier)) plan.fourierReplicates.emplace(time, outcome.curve);
  }
  plan.timesReplicates = plan.methodCount > 0;
  return plan;
}

// The plan of the shared replicates, and the bootstrap of each selected method that brings its
// own (whatever the shared replicates' noise estimate and model gave: they are not its).
WindowPlan PlanWindowBootstrap(std::span<const double> time, std::span<const double> mag,
                               NoiseRows noiseRows, std::uint64_t seed, const Selection& methods,
                               const TimingMethodSet& timing, BootstrapWork& work,
                               const WindowBootstrapOptions& options) {
  WindowPlan plan = PlanSharedReplicates(time, mag, noiseRows, methods, timing, work, options);
  const MethodWindow window{time, mag, options.exposure, options.heldShape};
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (entry.ownBootstrap == nullptr || !methods.RunsMethod(entry.method)) continue;
    if (time.size() < static_cast<std::size_t>(MinBootstrapObservations) ||
        time.size() != mag.size()) {
      plan.outcome.reasons[entry.method] = NoBootstrapReason::TooFewObservations;
      continue;
    }
    plan.outcome.outcomes[entry.method] =
        entry.ownBootstrap(window, seed, options.noiseFactor, options.limits);
    plan.outcome.reasons[entry.method] = plan.outcome.outcomes[entry.method].haveError
                                             ? NoBootstrapReason::None
                                             : NoBootstrapReason::TooFewReplicates;
  }
  return plan;
}

// Completes the plan's outcome with each method's spread of replicate times, replicated[i]
// that of plan.methods[i], and the method's time on the data (time, mag) where it has an error.
WindowBootstrap FinishWindowBootstrap(WindowPlan& plan,
                                      std::span<const BootstrapOutcome> replicated,
                                      std::span<const double> time, std::span<const double> mag,
                                      const TimingMethodSet& timing) {
  WindowBootstrap& outcome = plan.outcome;
  for (std::size_t i = 0; i < plan.methodCount; ++i) {
    const TimingMethod m = plan.methods[i];
    outcome.outcomes[m] = replicated[i];
    outcome.reasons[m] = outcome.outcomes[m].haveError ? NoBootstrapReason::None
                                                       : NoBootstrapReason::TooFewReplicates;
    if (outcome.outcomes[m].haveError) {
      const TimingResult own =
          m == Fourier ? plan.fit.result : TimeEventWindow(timing, m, time, mag, Silent).result;
      WidenByModelDistance(own, outcome.centre, outcome.outcomes[m]);
    }
  }
  return outcome;
}

// The list's methods as they time a light curve's replicates: the Fourier fit's harmonics by
// recurrence, sliding integrations' differences by running sums.
TimingMethodSet ReplicateTimingMethods(WindowTimingOptions options) {
  options.fastHarmonics = true;
  options.runningSums = true;
  return RealTimingMethods(options);
}

// The time of one replicate by the method (the replicate's baseline already taken out): the very
// call the run makes, but for a light curve's Fourier fits, started from the window's model curve.
TimingResult TimeReplicate(const WindowPlan& plan, const TimingMethodSet& timing,
                           TimingMethod method, std::span<const double> time,
                           std::span<const double> replicateMag) {
  if (method == Fourier && plan.fourierReplicates)
    return plan.fourierReplicates->Time(replicateMag);
  return TimeEventWindow(timing, method, time, replicateMag, Silent).result;
}

}  // namespace

WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                NoiseRows noiseRows, std::uint64_t seed, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work,
                                const WindowBootstrapOptions& options) {
  WindowPlan plan = PlanWindowBootstrap(time, mag, noiseRows, seed, methods, timing, work, options);
  if (!plan.timesReplicates) return plan.outcome;
  // Every method times the same replicates, drawn once.
  const TimingMethodSet replicateTiming =
      options.fastReplicates ? ReplicateTimingMethods(options.limits) : timing;
  std::array<ReplicateTiming, TimingMethodCount> timeReplicate;
  std::vector<double> detrended;
  for (std::size_t i = 0; i < plan.methodCount; ++i) {
    timeReplicate[i] = [&, m = plan.methods[i]](std::span<const double> replicateMag) {
      return TimeReplicate(plan, replicateTiming, m, time,
                           TakeOutBaseline(options.baseline, time, replicateMag, detrended));
    };
  }
  std::array<BootstrapOutcome, TimingMethodCount> replicated{};
  CurveBootstrapErrors(time, plan.outcome.curve, plan.spread ? &*plan.spread : nullptr,
                       plan.outcome.replicateNoise, seed,
                       std::span(timeReplicate).first(plan.methodCount),
                       std::span(replicated).first(plan.methodCount), work.curves,
                       DefaultReplicateCells, plan.evaluation);
  return FinishWindowBootstrap(plan, std::span(replicated).first(plan.methodCount), time, mag,
                               timing);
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
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    details.haveBootstrapError[m] = b.outcomes[m].haveError;
    details.bootstrapError[m] = b.outcomes[m].error;
    details.noBootstrapReason[m] = b.reasons[m];
  }
}

WindowBootstrapOptions BootstrapOptionsOf(const ProgramState& state, const TimedRows& rows,
                                          double noiseFactor) {
  WindowBootstrapOptions options;
  options.limits = TimingLimitsOf(state);
  options.baseline = rows.baselineRequest;
  options.noiseFactor = noiseFactor;
  options.fastReplicates = IsLightCurve(state);
  options.exposure = rows.exposure;
  options.heldShape = rows.heldShape;
  return options;
}

std::uint64_t EventBootstrapSeed(const ProgramState& state, int e, int n, int firstRow) {
  if (IsLightCurve(state) && state.lastWindowChoice.source == WindowSource::Ephemeris) {
    return BootstrapSeed(static_cast<int>(std::floor(state.windows.cycle[e][n])), e);
  }
  return BootstrapSeed(firstRow, e);
}

void ComputeBootstrapErrors(ProgramState& state, int threadCount) {
  if (!state.haveRun || !state.haveSolution) return;
  const int rowCount = state.observations.rowCount;

  // The events to bootstrap, each with the details it fills.
  struct Job {
    int eventType, number, first, last;
    EventDetails* details;
  };
  std::vector<Job> jobs;
  ForEachEventOfTheLastRun(state, [&](int e, int n) {
    EventDetails& details = state.eventDetails[e][n];
    // A window set by hand got its bootstrap when it was re-timed (core/event_edit).
    if (state.eventEdits[e][n].edited) return;
    StoreWindowBootstrap(WindowBootstrap{}, details);
    details.noBootstrapReason.fill(NoBootstrapReason::NotComputed);
    const int f = state.windows.firstRow[e][n];
    const int l = state.windows.lastRow[e][n];
    if (f < 1 || l > rowCount || l < f) return;
    jobs.push_back({e, n, f, l, &details});
  });

  // Every window's bootstrap depends on that window and its night alone (the methods keep no
  // state between calls), and each replicate's time on that replicate alone. So the work is
  // shared out over threads in two stages: each window's noise, model and replicate curves (the
  // longest windows first), and as soon as a window has them, each of its replicates timed by
  // all methods as a task of its own, so that the threads end together on these small tasks. The
  // task that times a window's last replicate sums each method's spread over the replicates in
  // their order: the figures are the same to the bit whatever the number of threads.
  const TimingMethodSet timing = RealTimingMethods(TimingLimitsOf(state));
  const TimingMethodSet replicateTiming =
      IsLightCurve(state) ? ReplicateTimingMethods(TimingLimitsOf(state)) : timing;
  // The correlation of the curve's noise, once for each EventType's windows.
  std::array<double, TimedEventTypeCount + 1> noiseFactor{};
  for (int e = 1; e <= TimedEventTypeCount; ++e) noiseFactor[e] = CurveCorrelationFactor(state, e);
  const Selection methods = state.lastRunSelection;
  const int threads =
      std::min(threadCount > 0 ? threadCount : MachineThreads(), MaxBootstrapThreads);
  struct Window {
    TimedRows rows;
    std::span<const double> time, mag;
    WindowPlan plan;
    CurveReplicates replicates;
    std::vector<TimingResult> times;  // [i * BootstrapReplicateCount + b]: plan.methods[i]
    std::atomic<int> untimed{BootstrapReplicateCount};
  };
  std::vector<Window> windows(jobs.size());
  std::vector<std::size_t> order(jobs.size());
  for (std::size_t w = 0; w < order.size(); ++w) order[w] = w;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return jobs[a].last - jobs[a].first > jobs[b].last - jobs[b].first;
  });

  const auto plan = [&](std::size_t w) -> std::size_t {
    const Job& job = jobs[w];
    Window& window = windows[w];
    // Afresh, as when the stages are run again on one thread (platform/shared_work.h).
    window.untimed.store(BootstrapReplicateCount, std::memory_order_relaxed);
    MakeTimedRows(state, job.eventType, job.number, job.first, job.last, window.rows);
    window.time = window.rows.time;
    window.mag = window.rows.mag;
    const FoldedRows folded = FoldedNightRows(state, job.eventType, job.number);
    BootstrapWork work;
    window.plan = PlanWindowBootstrap(
        window.time, window.mag, {folded.phase, folded.mag},
        EventBootstrapSeed(state, job.eventType, job.number, job.first), methods, timing, work,
        BootstrapOptionsOf(state, window.rows, noiseFactor[job.eventType]));
    if (!window.plan.timesReplicates) {
      StoreWindowBootstrap(window.plan.outcome, *job.details);
      return 0;
    }
    const WindowBootstrap& outcome = window.plan.outcome;
    DrawCurveReplicates(window.time, outcome.curve,
                        window.plan.spread ? &*window.plan.spread : nullptr, outcome.replicateNoise,
                        EventBootstrapSeed(state, job.eventType, job.number, job.first),
                        window.replicates, window.plan.evaluation);
    window.times.resize(window.plan.methodCount * BootstrapReplicateCount);
    return BootstrapReplicateCount;
  };
  const auto finish = [&](std::size_t w) {
    Window& window = windows[w];
    std::array<BootstrapOutcome, TimingMethodCount> replicated{};
    for (std::size_t i = 0; i < window.plan.methodCount; ++i) {
      ReplicateSpread spread;
      for (std::size_t b = 0; b < BootstrapReplicateCount; ++b) {
        if (window.replicates.finite[b] == 0) continue;
        spread.Add(window.times[i * BootstrapReplicateCount + b], window.replicates.centres[b]);
      }
      replicated[i] = spread.Outcome();
    }
    StoreWindowBootstrap(
        FinishWindowBootstrap(window.plan, std::span(replicated).first(window.plan.methodCount),
                              window.time, window.mag, timing),
        *jobs[w].details);
    // Done with: a long light curve's thousands of windows would otherwise keep every one's
    // replicates to the end.
    window.replicates = CurveReplicates{};
    window.times = {};
    window.time = window.mag = {};
    window.rows = TimedRows{};
  };
  const auto timeReplicate = [&](std::size_t w, std::size_t b) {
    Window& window = windows[w];
    // A replicate whose curve is not finite at every row is left out.
    if (window.replicates.finite[b] != 0) {
      std::vector<double> detrended;
      const std::span<const double> replicate = TakeOutBaseline(
          window.rows.baselineRequest, window.time, window.replicates.Replicate(b), detrended);
      for (std::size_t i = 0; i < window.plan.methodCount; ++i) {
        window.times[i * BootstrapReplicateCount + b] = TimeReplicate(
            window.plan, replicateTiming, window.plan.methods[i], window.time, replicate);
      }
    }
    // The release of each task's times and the acquire of the last one's make them all seen.
    if (window.untimed.fetch_sub(1, std::memory_order_acq_rel) == 1) finish(w);
  };
  // A long light curve's thousands of windows in turns of WindowsInFlight, so that the
  // replicates kept at once (50 curves of a window's rows each) stay a few hundred windows'
  // worth; a data file's windows all in one turn, as ever.
  const std::size_t turn = IsLightCurve(state) ? WindowsInFlight : order.size();
  for (std::size_t from = 0; from < order.size(); from += turn) {
    const std::size_t count = std::min(turn, order.size() - from);
    ShareOutInStages(
        count, threads, [&](std::size_t i) { return plan(order[from + i]); },
        [&](std::size_t i, std::size_t b) { timeReplicate(order[from + i], b); });
  }
  state.haveBootstrapErrors = true;
}

void EnsureBootstrapErrors(ProgramState& state) {
  if (!state.haveBootstrapErrors) ComputeBootstrapErrors(state);
}

}  // namespace kelvara
