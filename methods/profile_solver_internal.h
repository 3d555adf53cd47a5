// What the fit of one window (methods/eclipse_profile_fit.h) and the shared-shape fit
// (methods/shared_profile_fit.h) set up alike in Ceres Solver: the solver's settings, the
// bounds of the shape's parameters, and the fallback outcome. For those two files only: the
// other headers of methods/ name no Ceres type.
#pragma once

#include <ceres/ceres.h>

#include "methods/eclipse_profile_fit.h"
#include "methods/eclipse_profile_fit_internal.h"

namespace kelvara::detail {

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
