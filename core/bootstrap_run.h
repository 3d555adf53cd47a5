// The bootstrap error of every timed event and method of the last run, the events shared out over
// threads: one parametric bootstrap around the event's Fourier fit, the same recipe for the three
// methods (methods/bootstrap_replicates.h).
//
// For one event window: the window is fitted by FourierFitTime (whether or not the run ran the
// Fourier fit; this fit is only the bootstrap's model), which gives the centre T_F and the model
// values M_k at the window's times; the noise sigma is estimated from the data; then each
// method times the same 50 replicate light curves M_k + sigma g through TimeEventWindow, the
// very call the run makes, and the spread of the replicate times about T_F is its bootstrap
// error, in days for all three methods (the sliding-integrations method too, whose own figure
// is in magnitude times day). A window of fewer than 5 observations, a model fit that fell back,
// or fewer than 25 replicates that did not fall back give no bootstrap error.
//
// The solver messages of the model fit and of the replicate fits are the bootstrap's own
// business and are not shown. The result tables and the run's stored Fourier parameters are
// left as they are.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/program_state.h"
#include "core/run_driver.h"
#include "methods/bootstrap_replicates.h"

namespace kelvara {

// Working storage reused from one window to the next.
struct BootstrapWork {
  std::vector<double> model;      // M_k of the window's rows
  std::vector<double> replicate;  // y*_k of the window's rows
  std::vector<double> scratch;    // the noise estimate's scaled residuals
};

// What the bootstrap gives for one window.
struct WindowBootstrap {
  bool haveNoise = false;
  double noise = 0.0;  // sigma, magnitudes
  bool haveModel = false;
  double centre = 0.0;  // T_F, on the scale of the time column
  std::array<BootstrapOutcome, TimingMethodCount + 1> outcomes{};  // [m], element 0 unused
};

// The bootstrap of the window whose rows' times (night-relative) and magnitudes are `time` and
// `mag`, with replicates from deviates seeded by `seed` (BootstrapSeed of the window's first row
// and EventType), for each method that `methods` runs, timed by `timing`.
WindowBootstrap BootstrapWindow(std::span<const double> time, std::span<const double> mag,
                                std::uint64_t seed, const Selection& methods,
                                const TimingMethodSet& timing, BootstrapWork& work);

// At most this many threads share the windows of one ComputeBootstrapErrors.
inline constexpr int MaxBootstrapThreads = 16;

// Fills the bootstrap errors and noise estimates of the eventDetails for every event and method
// of the last run (nothing while no solution is held) and sets haveBootstrapErrors. The windows
// are shared out over `threadCount` threads (0: as many as the machine runs at once, at most
// MaxBootstrapThreads), all finished on return; the figures do not depend on the number.
void ComputeBootstrapErrors(ProgramState& state, int threadCount = 0);

// ComputeBootstrapErrors unless the last run's errors are already there.
void EnsureBootstrapErrors(ProgramState& state);

}  // namespace kelvara
