// The steps of the eclipse-profile fit (methods/eclipse_profile_fit.h) that the shared-shape fit
// (methods/shared_profile_fit.h) and the tests use, and what the two fits set up alike in Ceres
// Solver: the solver's settings, the bounds of the shape's parameters and the fallback outcome.
// Callers time windows through FitEclipseProfile or EclipseProfileTime; the public headers of
// methods/ name no Ceres type.
#pragma once

#include <ceres/ceres.h>

#include <array>
#include <span>

#include "methods/eclipse_profile.h"
#include "methods/eclipse_profile_fit.h"

namespace kelvara::detail {

// The half-width at half depth of psi for Gamma = 1, in units of D: acosh(1 + ln 2).
inline constexpr double KernelHalfDepth = 1.1182308528192448;
// Bounds of the fitted kurtosis: below 0.3 the profile is a spike, above 10 a box whose edges
// no sampling resolves.
inline constexpr double MinKurtosis = 0.3;
inline constexpr double MaxKurtosis = 10.0;

// The quantities of the profile's shape, which a shared fit shares.
inline constexpr int ShapeQuantities[] = {ProfileLogWidth, ProfileLogKurtosis, ProfileCorrection,
                                          ProfileQuartic, ProfileAsymmetry};

// What a window gives the fit to start from, and the frame of its baseline.
struct ProfileStart {
  bool found = false;
  ProfileFitOutcome outcome = ProfileFitOutcome::NoRows;  // why not, when not found
  double first = 0.0;                                     // the window's earliest and latest times
  double last = 0.0;
  double step = 0.0;  // its mean step between rows
  BaselineFrame frame;
  ProfileValues values{};
};

// The start values of the window's profile (the baseline from the window's outer quarters, the
// depth from its faintest row, the centre from the rows deeper than half the depth, the width
// from their spread); Gamma 1, C, K, S and the baseline's slope and bend 0.
ProfileStart StartOfProfile(std::span<const double> time, std::span<const double> mag);

// The baseline degree of `options` for this window and start (AutomaticBaseline resolved).
int BaselineDegreeFor(const ProfileFitOptions& options, std::span<const double> time,
                      const ProfileStart& start);

// The quantities a fit frees, in the order of its parameter vector; the centre is always
// first.
struct FreeQuantities {
  std::array<int, ProfileQuantityCount> index{};
  int count = 0;
};
FreeQuantities FreeQuantitiesOf(const ProfileFitOptions& options);

// Levenberg-Marquardt on one thread, silent, with tolerances tight enough that the centre
// settles far below its error; `linearSolver` dense QR for one window, dense Schur for many.
ceres::Solver::Options ProfileSolverOptions(int maxIterations,
                                            ceres::LinearSolverType linearSolver);

// Bounds the width and the kurtosis among the parameters `free` of `block`: the width from a
// thousandth of the window's span `span` to twice it, the kurtosis MinKurtosis to MaxKurtosis.
void BoundShape(ceres::Problem& problem, double* block, const FreeQuantities& free, double span);

// `result` as the fallback of `outcome`: the centre's start value with error 0, the reason the
// nearest FallbackReason.
ProfileFitResult FallBackProfile(ProfileFitResult result, ProfileFitOutcome outcome);

}  // namespace kelvara::detail
