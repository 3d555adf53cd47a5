/*
 * Fits an O - C model's parameters to the minima with Ceres and forms the covariance matrix at a
 * given parameter vector. Both tasks build their cost through MakeCost, so the covariance rests on
 * the same weighted residuals that the fit minimises. After the solve the fit wraps the angles,
 * pulls the eccentricities inside their limit, and only then takes chi2 and checks the priors, so
 * both describe the parameters returned. A negative offset in the layout marks an absent body or
 * term, which is skipped throughout.
 */
#include "oc/models/least_squares.h"

#include <ceres/ceres.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace kelvara::oc::internal {
namespace {

// All the minima's weighted residuals as one block, for automatic differentiation.
struct OcResiduals {
  // Not owned: the problem must outlive every cost built on it.
  const FitProblem* problem;

  template <typename T>
  bool operator()(T const* const* parameters, T* residuals) const {
    // All parameters form one block, so the layout's offsets index parameters[0] directly.
    const T* p = parameters[0];
    // A step outside the orbits' domain (e >= 1, P3 <= 0) is refused; Levenberg-Marquardt then
    // takes a shorter one.
    for (const int b : problem->layout.lightTime) {
      if (b < 0) continue;
      // The comparisons are written negated so that a NaN is refused too.
      const double e = std::hypot(ScalarOf(p[b + 2]), ScalarOf(p[b + 3]));
      if (!(e < 0.999) || !(ScalarOf(p[b + 1]) > 0.0)) return false;
    }
    if (problem->layout.apsidal >= 0) {
      const int a = problem->layout.apsidal;
      if (!(std::hypot(ScalarOf(p[a]), ScalarOf(p[a + 1])) < 0.999)) return false;
    }
    for (std::size_t i = 0; i < problem->points.size(); ++i) {
      const PreparedPoint& point = problem->points[i];
      residuals[i] =
          (point.oc - PredictedOc(problem->layout, problem->constants, p, point)) * point.weight;
    }
    return true;
  }
};

using OcCost = ceres::DynamicAutoDiffCostFunction<OcResiduals, 8>;

std::unique_ptr<OcCost> MakeCost(const FitProblem& problem) {
  // The cost owns the functor, but the functor only points at the problem. Derivatives are taken
  // eight parameters at a time, so 12 parameters need two passes over the minima.
  auto cost = std::make_unique<OcCost>(new OcResiduals{&problem}, ceres::TAKE_OWNERSHIP);
  cost->AddParameterBlock(problem.layout.count);
  cost->SetNumResiduals(static_cast<int>(problem.points.size()));
  return cost;
}

}  // namespace

void WrapAngles(const FitProblem& problem, std::vector<double>& p) {
  for (const int b : problem.layout.lightTime) {
    if (b < 0) continue;
    // The remainder is taken to the nearest whole turn, so 4.0 becomes 4.0 - 2 pi = -2.283.
    p[static_cast<std::size_t>(b + 4)] =
        std::remainder(p[static_cast<std::size_t>(b + 4)], 2.0 * std::numbers::pi);
  }
}

LeastSquaresResult FitFromStart(const FitProblem& problem, std::vector<double> start) {
  LeastSquaresResult result;
  ceres::Problem::Options problemOptions;
  // The unique_ptr below keeps the cost; if Ceres owned it as well it would be deleted twice.
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem leastSquares(problemOptions);
  std::unique_ptr<OcCost> cost = MakeCost(problem);
  // Ceres writes the solution through this pointer into start itself, so the vector must not be
  // resized or moved before the solve ends.
  double* p = start.data();
  leastSquares.AddResidualBlock(cost.get(), nullptr, p);
  const ParameterLayout& layout = problem.layout;
  const double root = problem.maxEccentricity;
  for (const int b : layout.lightTime) {
    if (b < 0) continue;
    leastSquares.SetParameterLowerBound(p, b, 0.0);
    leastSquares.SetParameterUpperBound(p, b, problem.maxAmplitude);
    leastSquares.SetParameterLowerBound(p, b + 1, problem.minLightPeriod);
    leastSquares.SetParameterUpperBound(p, b + 1, problem.maxLightPeriod);
    for (const int j : {b + 2, b + 3}) {
      leastSquares.SetParameterLowerBound(p, j, -root);
      leastSquares.SetParameterUpperBound(p, j, root);
    }
  }
  if (layout.apsidal >= 0) {
    for (const int j : {layout.apsidal, layout.apsidal + 1}) {
      leastSquares.SetParameterLowerBound(p, j, -root);
      leastSquares.SetParameterUpperBound(p, j, root);
    }
    // The parameter is the rate times cycleScale, so its limits are scaled alike.
    leastSquares.SetParameterLowerBound(p, layout.apsidal + 2,
                                        problem.minRate * problem.constants.cycleScale);
    leastSquares.SetParameterUpperBound(p, layout.apsidal + 2,
                                        problem.maxRate * problem.constants.cycleScale);
  }
  if (layout.inclination >= 0) {
    leastSquares.SetParameterLowerBound(p, layout.inclination, problem.minInclination);
    leastSquares.SetParameterUpperBound(p, layout.inclination, 0.5 * std::numbers::pi);
  }

  ceres::Solver::Options options;
  // QR works on the Jacobian itself; forming J^T J would square its condition number.
  options.linear_solver_type = ceres::DENSE_QR;
  options.max_num_iterations = 200;
  options.num_threads = 1;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  options.function_tolerance = 1e-12;
  options.parameter_tolerance = 1e-12;
  options.gradient_tolerance = 1e-14;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &leastSquares, &summary);

  // The longitudes have no bounds in the solve, so they may have run past a turn; the prior check
  // below needs them near 0.
  WrapAngles(problem, start);
  // The box bounds of e cos w and e sin w let e reach sqrt(2) emax in a corner: a solution past
  // emax is moved back along its own omega to just inside.
  const auto inside = [&](int first) {
    const double e = std::hypot(start[static_cast<std::size_t>(first)],
                                start[static_cast<std::size_t>(first + 1)]);
    if (e >= problem.maxEccentricity) {
      // With emax = 0.9, the corner (0.9, 0.9) has e = 1.273; the factor 0.7064 brings both to
      // 0.636 and e to 0.8991.
      const double shrink = 0.999 * problem.maxEccentricity / e;
      start[static_cast<std::size_t>(first)] *= shrink;
      start[static_cast<std::size_t>(first + 1)] *= shrink;
    }
  };
  for (const int b : layout.lightTime) {
    if (b >= 0) inside(b + 2);
  }
  if (layout.apsidal >= 0) inside(layout.apsidal);
  // Taken anew, since Ceres' final cost is half the sum of squares and predates the shrinking.
  result.chi2 = ChiSquare(problem, start.data());
  result.parameters = std::move(start);
  // The mean longitudes are wrapped about 0 here, so the priors' turn is taken about 0 too.
  FitProblem centred = problem;
  centred.lambdaCentre[0] = centred.lambdaCentre[1] = 0.0;
  // Ceres also calls a solution usable when it stopped at the iteration limit, so usable does not
  // mean converged.
  result.usable = summary.IsSolutionUsable() && std::isfinite(result.chi2) &&
                  WithinPriors(centred, result.parameters.data());
  return result;
}

std::optional<Eigen::MatrixXd> CovarianceAt(const FitProblem& problem,
                                            const std::vector<double>& p) {
  const std::unique_ptr<OcCost> cost = MakeCost(problem);
  const int n = static_cast<int>(problem.points.size());
  const int k = problem.layout.count;
  std::vector<double> residuals(static_cast<std::size_t>(n));
  // Ceres fills Jacobians row by row, while Eigen's default is by column.
  Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> jacobian(n, k);
  const double* parameters[] = {p.data()};
  double* jacobians[] = {jacobian.data()};
  // Evaluation fails where the functor refuses p, for instance at e >= 0.999.
  if (!cost->Evaluate(parameters, residuals.data(), jacobians)) return std::nullopt;
  Eigen::MatrixXd scaled = jacobian;
  Eigen::VectorXd norms(k);
  for (int j = 0; j < k; ++j) {
    norms(j) = scaled.col(j).norm();
    // A zero column means the parameter changes no residual, so it has no finite variance.
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j))) return std::nullopt;
    scaled.col(j) /= norms(j);
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(scaled);
  // A column within 1e-12 (relative) of the others' span: the minima cannot separate that
  // parameter from the others.
  qr.setThreshold(1e-12);
  // With fewer minima than parameters the rank stays below k, so this also guards the k by k
  // corner taken next.
  if (qr.rank() < k) return std::nullopt;
  const Eigen::MatrixXd r = qr.matrixR().topLeftCorner(k, k).triangularView<Eigen::Upper>();
  const Eigen::MatrixXd rInverse =
      r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(k, k));
  // With J P = Q R, Q cancels in J^T J and its inverse is P R^-1 R^-T P^T; the permutations
  // restore the parameters' order.
  const Eigen::MatrixXd unpermuted =
      qr.colsPermutation() * (rInverse * rInverse.transpose()) * qr.colsPermutation().transpose();
  Eigen::MatrixXd covariance(k, k);
  for (int i = 0; i < k; ++i) {
    // Undoes the column scaling: for a column of length 1000, a scaled variance of 1 becomes 1e-6.
    for (int j = 0; j < k; ++j) covariance(i, j) = unpermuted(i, j) / (norms(i) * norms(j));
  }
  if (!covariance.allFinite()) return std::nullopt;
  return covariance;
}

}  // namespace kelvara::oc::internal
