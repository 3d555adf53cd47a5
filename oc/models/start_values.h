// Starting values of a model's nonlinear least-squares fit, found from the minima alone.
//
// Light-time orbits: a periodogram of the O - C, the sinusoid of each trial period fitted
// together with the linear (or quadratic) ephemeris (the generalised periodogram of Zechmeister &
// Kurster 2009, A&A 496, 577, with the trend floating), on a grid of frequencies spaced a fifth of
// 1 / span from 1 / (the longest period allowed) to 1 / (the shortest); at the best few periods
// (and twice the best one, where an eccentric orbit's harmonic won) a coarse grid of e, omega and
// phase, each orbit's shape fitted linearly with the ephemeris, its amplitude the coefficient. The
// second body of lite2 is found the same way in the residuals of the best one-body fit.
// Apsidal motion: the first-order term -+ Ps (2 + k) e cos(w0 + E dw/dE) / 2 pi, opposite for
// primary and secondary minima, fitted linearly with the ephemeris on a grid of dw/dE spaced a
// quarter of 2 pi / (cycle span); the best few rates give e and w0.
// Used inside oc/models only.
#pragma once

#include <vector>

#include "oc/models/fit_problem.h"

namespace kelvara::oc::internal {

// The starts to fit from, the most promising first; for a linear model its exact solution.
std::vector<std::vector<double>> StartingValues(const FitProblem& problem);

// The weighted least-squares fit of the ephemeris' polynomial terms alone (t0, p and q where the
// model has it), the nonlinear terms left at zero amplitude; nothing when degenerate.
std::optional<std::vector<double>> PolynomialSolution(const FitProblem& problem);

}  // namespace kelvara::oc::internal
