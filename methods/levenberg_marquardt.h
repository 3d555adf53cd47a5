// One step of Levenberg-Marquardt weighted least squares (Marquardt 1963, J. SIAM 11, 431; in
// the formulation of Press et al., Numerical Recipes, section 14.4), with a list of which
// parameters are fitted and which are held, and the covariance matrix on request.
#pragma once

#include "methods/gauss_jordan.h"
#include "methods/message_sink.h"

namespace kelvara {

inline constexpr int MaxFitParameters = 8;

}  // namespace kelvara
