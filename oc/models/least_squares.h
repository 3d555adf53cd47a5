// The nonlinear least-squares fit of a model from one start (Ceres Solver's Levenberg-Marquardt
// with the parameters' bounds, derivatives by automatic differentiation) and the covariance matrix
// at a solution. Used inside oc/models only.
#pragma once

#include <Eigen/Dense>
#include <optional>
#include <vector>

#include "oc/models/fit_problem.h"

namespace kelvara::oc::internal {

struct LeastSquaresResult {
  std::vector<double> parameters;
  double chi2 = 0.0;
  bool usable = false;  // a finite solution within the priors' support
};

LeastSquaresResult FitFromStart(const FitProblem& problem, std::vector<double> start);

// (J^T W J)^-1 at `p`, from a column-pivoting QR decomposition of the weighted Jacobian with its
// columns scaled to unit length; nothing when the Jacobian has lower rank than the parameters.
std::optional<Eigen::MatrixXd> CovarianceAt(const FitProblem& problem,
                                            const std::vector<double>& p);

// Turns each body's mean longitude into (-pi, pi] (the same orbit).
void WrapAngles(const FitProblem& problem, std::vector<double>& p);

}  // namespace kelvara::oc::internal
