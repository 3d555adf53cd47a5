// The bootstrap error of every timed event and method of the last run, the events shared out over
// threads, and the bootstrap of one window that it is made of: the same recipe for the three
// methods (methods/bootstrap_replicates.h for the replicates and their spread).
//
// For one event window:
//  1. the noise sigma: NoiseEstimate over the rows of the window's night whose phase lies in the
//     window's phase window, in phase order. Where the night holds several cycles (a space
//     mission's light curve is one long night) their rows interleave in phase, ten times as
//     densely as one cycle's rows lie in time, so the estimate no longer reads a sparsely sampled
//     curve's bend as noise; a night of one minimum gives the window's own rows.
//  2. the model: the Fourier method's fit of the window, and from it and from other starts the
//     window's best cosine series (methods/window_curve.h), whose centre T_M and values M_k at
//     the window's times the replicates are made of. It is not the Fourier method's result: where
//     that fit stops early or settles on a wrong curve, the replicates still look like the data,
//     so the method fails on them as it failed on the data, and its spread shows it.
//  3. the replicate noise tau: where the window has at least MinAdequacyDegreesOfFreedom degrees
//     of freedom beyond the series' eight parameters (12 rows or more), the mirror estimate
//     (MirrorNoiseEstimate: the residuals about the model that are not symmetric about T_M) where
//     the rows are mirrored about T_M, else the model's residual scatter s = sqrt(SSR / (N - 8)),
//     which holds the model's misfit too: where a branch of the minimum lies in a gap nothing
//     shows how that misfit moves the time, and it widens every method's error. A shorter window
//     takes sigma where it came from rows folded from several cycles (at least twice the window's
//     rows), else the scatter about an even polynomial through its own rows
//     (EvenPolynomialNoise), since a neighbour estimate over a few rows reads the curve's bend as
//     noise. A light curve's window has tau widened by the correlation of the curve's noise
//     (WindowBootstrapOptions::noiseFactor).
//  4. each method times the same 50 replicates (a method with a bootstrap of its own, the model
//     method's about its own fitted curve, takes that instead: TimingMethodEntry::ownBootstrap) M_k
//     + tau g through TimeEventWindow, the very call the run makes (a window whose local baseline
//     was taken out has one fitted to each replicate and taken out first, so that the baseline's
//     own error counts); a light curve's dense windows' replicates are timed faster to the same
//     figures (fastReplicates: their curves and the Fourier fits' harmonics by recurrence, the
//     Fourier fits started from the model, methods/fourier_fit.h's FourierReplicateFit, sliding
//     integrations by running sums; measured again on the dense windows of the error study and
//     the generated targets); the spread of the replicate times about their curves' centres is
//     its bootstrap error b, in days for all three methods (the sliding-integrations method too,
//     whose own figure is in magnitude times day).
//  5. the method's time on the data lies about T_M as its replicate times about theirs; one
//     further than ModelDistanceRatio b from T_M is not like them (the method failed on the data
//     in a way it seldom fails on the replicates, or the model's centre is wrong), and its error
//     becomes sqrt(b^2 + d^2), d its distance from T_M.
// A window of fewer than 5 observations, no noise estimate, no model, or fewer than 25
// replicates that did not fall back give no bootstrap error, with the reason kept.
//
// The solver messages of the fits and of the replicate fits are the bootstrap's own business and
// are not shown. The result tables and the run's stored Fourier parameters are left as they are.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/local_baseline.h"
#include "core/program_state.h"
#include "core/run_driver.h"
#include "methods/bootstrap_replicates.h"
#include "methods/fourier_fit.h"

namespace kelvara {

// A method's time on the data further than this many bootstrap errors from the model's centre
// widens its error by that distance.
inline constexpr double ModelDistanceRatio = 3.0;

// The model's residual scatter counts once the window keeps this many degrees of freedom beyond
// the eight parameters of the series (12 rows or more).
inline constexpr int MinAdequacyDegreesOfFreedom = 4;

// Working storage reused from one window to the next.
struct BootstrapWork {
  std::vector<double> model;    // M_k of the window's rows
  std::vector<double> scratch;  // the noise estimate's scaled residuals
  CurveReplicateWork curves;    // the replicates, drawn once for every method
};

// What the bootstrap gives for one window.
struct WindowBootstrap {
  bool haveNoise = false;
  double noise = 0.0;  // sigma, magnitudes
  bool haveModel = false;
  double centre = 0.0;  // T_M, on the scale of the time column
  FourierParameters curve{};
  // The residual scatter of the model and of the Fourier method's own curve, sqrt(SSR / (N - 8))
  // (magnitudes), where the window has at least MinAdequacyDegreesOfFreedom degrees of freedom.
  bool haveCurveScatter = false;
  double curveScatter = 0.0;
  bool haveMethodCurveScatter = false;
  double methodCurveScatter = 0.0;
  double replicateNoise = 0.0;    // tau, magnitudes
  double eclipseHalfWidth = 0.0;  // of the model at half depth, days (0: none)
  std::array<BootstrapOutcome, TimingMethodCount + 1> outcomes{};  // [m], element 0 unused
  std::array<NoBootstrapReason, TimingMethodCount + 1> reasons{};  // [m], element 0 unused
};

// The rows whose noise a window's sigma is estimated from: abscissae (times or phases) in
// ascending order and their magnitudes.
struct NoiseRows {
  std::span<const double> abscissa;
  std::span<const double> mag;
};

// The bootstrap of the window whose rows' times (night-relative) and magnitudes are `time` and
// `mag`, with the noise estimated from `noiseRows` (the window's own rows when empty) and
// replicates from deviates seeded by `seed` (BootstrapSeed of the window's first row and
// EventType), for each method that `methods` runs, timed by `timing`.
// What a light curve's window asks of its bootstrap beyond a data file's.
struct WindowBootstrapOptions {
  WindowTimingOptions limits;  // those `timing` was made with (RealTimingMethods): the model's fit
                               // follows them
  BaselineRequest baseline;    // the window's local baseline (core/timed_rows.h), taken out of each
                               // replicate again before it is timed
  // The replicates' noise widened by this: the correlation of a long light curve's noise over an
  // eclipse branch (core/correlated_noise.h), where an instrument's and a star's noise over tens
  // of minutes moves the times more than white noise of the same scatter.
  double noiseFactor = 1.0;
  // A light curve's, whose windows of a thousand rows make the replicates' timing the bulk of
  // the bootstrap: the replicates' curves and the Fourier fits' harmonics by recurrence
  // (CurveEvaluation::ByRecurrence, WindowTimingOptions::fastHarmonics), the Fourier fits
  // started from the model curve (FourierReplicateFit), sliding integrations by running sums
  // (WindowTimingOptions::runningSums), the model's own fit by recurrence; the method's times on
  // the data are `timing`'s as ever.
  bool fastReplicates = false;
  // What a method with a bootstrap of its own (the model method) is given of the window beyond
  // its rows (core/timing_methods.h, MethodWindow).
  double exposure = 0.0;
  const ProfileValues* heldShape = nullptr;
};

// The options of event (e, n)'s bootstrap, its rows as `rows` and the correlation factor of its
// EventType's windows `noiseFactor`: a data file's none.
WindowBootstrapOptions BootstrapOptionsOf(const ProgramState& state, const TimedRows& rows,
                                          double noiseFactor);

WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                NoiseRows noiseRows, std::uint64_t seed, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work,
                                const WindowBootstrapOptions& options = {});

// The seed of event (e, n)'s replicates: from its window's first row, or for a window about a
// predicted minimum from its cycle number (the same whichever part of the light curve was
// loaded).
std::uint64_t EventBootstrapSeed(const ProgramState& state, int eventType, int n, int firstRow);

// The rows of event (e, n)'s night whose phase lies in EventType e's phase window, in phase
// order (the phase counted from the window's start): the noise rows of its bootstrap.
struct FoldedRows {
  std::vector<double> phase;
  std::vector<double> mag;
};
FoldedRows FoldedNightRows(const ProgramState& state, int eventType, int n);

// Keeps what the bootstrap of event (e, n) gave in its details.
void StoreWindowBootstrap(const WindowBootstrap& bootstrap, EventDetails& details);

// At most this many threads share the windows of one ComputeBootstrapErrors.
inline constexpr int MaxBootstrapThreads = 16;
// A light curve's windows are bootstrapped this many at a time (their replicates in memory).
inline constexpr std::size_t WindowsInFlight = 256;

// Fills the bootstrap errors, noise estimates and the flags' evidence of the eventDetails for
// every event and method of the last run (nothing while no solution is held) and sets
// haveBootstrapErrors, each event's figures those BootstrapWindow gives its window. The windows,
// then their replicates, are shared out over `threadCount` threads (0: as many as the
// machine runs at once, at most MaxBootstrapThreads), all finished on return; the figures do not
// depend on the number. Should memory run out on any thread, std::bad_alloc is thrown on the
// calling thread once all have finished (haveBootstrapErrors stays false).
void ComputeBootstrapErrors(ProgramState& state, int threadCount = 0);

// ComputeBootstrapErrors unless the last run's errors are already there.
void EnsureBootstrapErrors(ProgramState& state);

}  // namespace kelvara
