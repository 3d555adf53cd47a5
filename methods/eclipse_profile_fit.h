// Time of minimum by the eclipse-profile model (methods/eclipse_profile.h) fitted to one event
// window: profile and local baseline together, each observation's model averaged over its
// exposure, by nonlinear least squares with Ceres Solver (Levenberg-Marquardt, dense QR, one
// thread, so that a window gives the same bits on any thread and in any order).
//
// The error of the centre T0 is the square root of its diagonal element of the covariance
// sigma^2 (J^T J)^-1 at the solution, J the Jacobian of the residuals and sigma the noise of the
// observations measured from the residuals themselves (the fit assumes none): the part of them
// that is not symmetric about the fitted centre (MirrorNoiseEstimate, methods/
// bootstrap_replicates.h), since the profile's misfit to a real eclipse is mostly symmetric and
// moves no centre, else their whole scatter s = sqrt(SSR / (N - p)).
//
// The fit starts from the window alone (no state outlives a call and nothing is shared between
// calls): the baseline from the window's outer quarters, the depth from its faintest
// observation, the centre from the mean time of the rows deeper than half the depth, the width
// from their spread. So the bootstrap can time its replicate curves by the very call that times
// the data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "methods/eclipse_profile.h"
#include "methods/timing_result.h"

namespace kelvara {

// Which shape terms the fit frees besides the depth and the width.
struct ProfileShapeTerms {
  bool kurtosis = true;     // Gamma (else held at 1)
  bool correction = false;  // C (else 0)
  bool quartic = false;     // K (else 0)
  bool asymmetry = false;   // S (else 0)
};

// The baseline's degree chosen from the window: linear where at least MinFlankRows rows on each
// side lie outside the eclipse (further than FlankWidths widths D from the start's centre, where
// a Gamma = 1 profile is below 1 % of its depth), else constant. A window that holds only the
// eclipse (an observer's cut of it, a night that starts or ends in it) leaves a sloping
// baseline free to trade with the centre: on the CM Dra eclipses a linear one moved the centre
// by 1 to 5 s, a constant one by 0.6 to 1.4 s from Deeg's times.
inline constexpr int AutomaticBaseline = -1;
inline constexpr int MinFlankRows = 3;
inline constexpr double FlankWidths = 2.5;

struct ProfileFitOptions {
  double exposure = 0.0;  // the observations' exposure, days (0: instantaneous)
  // 0 constant, 1 linear, 2 quadratic, or AutomaticBaseline.
  int baselineDegree = AutomaticBaseline;
  ProfileShapeTerms terms;
  int maxIterations = 100;
  // Hold the shape (ln D, ln Gamma, C, K and S of `shape`) and fit only the centre, the depth
  // and the baseline: one eclipse of a shape fitted to many (methods/shared_profile_fit.h).
  bool holdShape = false;
  ProfileValues shape{};
};

// Why a fit gave no time of its own.
enum class ProfileFitOutcome : std::uint8_t {
  Fitted,
  NoRows,         // no rows, or times and magnitudes of different lengths
  NoTimeSpan,     // the window's times span nothing (or are not all finite)
  TooFewRows,     // fewer rows than the fit's parameters and two more
  NoEclipse,      // no observation lies deeper than the baseline start
  SolverFailed,   // the solver ended without a usable solution (or with numbers that are none)
  CentreOutside,  // the fitted centre lies outside the window's first to last time
  NoDepth,        // the fitted depth is not positive
  NoCovariance,   // J^T J at the solution is singular: no error can be formed
};

// Where the centre would stand without a fit of its own: the start value, which a
// ProfileFitOutcome other than Fitted returns as the fallback time.
struct ProfileFitResult {
  TimingResult timing;  // time, error (days), and whether and why it fell back
  ProfileFitOutcome outcome = ProfileFitOutcome::NoRows;
  ProfileValues values{};     // the fitted quantities (those held: their fixed values)
  BaselineFrame frame;        // of the baseline polynomial
  ExposureSampling sampling;  // the exposure as the fit sampled it
  double scatter = 0.0;       // s, magnitudes
  double noise = 0.0;         // sigma of the error, magnitudes
  int rows = 0;
  int parameters = 0;        // p
  int iterations = 0;        // the solver's iterations
  double centreStart = 0.0;  // the start value of T0
};

// Working storage, reused from one window to the next.
struct ProfileFitWork {
  std::vector<double> jacobian;  // rows x parameters, row major
  std::vector<double> model;     // the fitted curve at the rows
  std::vector<double> scratch;   // the noise estimate's
};

// Fits the profile to the window whose rows' times and V-C magnitudes are `time` and `mag`.
ProfileFitResult FitEclipseProfile(std::span<const double> time, std::span<const double> mag,
                                   const ProfileFitOptions& options, ProfileFitWork& work);

// The same as a timing method: the time of minimum and its error, as the other methods return
// them (the fallback's reason the nearest of FallbackReason: NoRows, NoTimeSpan or
// FitNotFinite).
TimingResult EclipseProfileTime(std::span<const double> time, std::span<const double> mag,
                                const ProfileFitOptions& options = {});

// The model curve of a fit at the times t (the exposure averaged as in the fit), for plots and
// for replicate curves.
void ProfileModelCurve(const ProfileFitResult& fit, std::span<const double> time,
                       std::span<double> model);

}  // namespace kelvara
