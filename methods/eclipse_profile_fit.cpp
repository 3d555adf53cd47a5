/*
 * Times one eclipse by least squares: start values come from simple statistics of the window,
 * Ceres refines the free quantities against the exposure-averaged profile, and the centre's error
 * follows from the residual noise and the Jacobian at the solution. The steps depend on one
 * another: the start fixes the frame, the held values, the baseline degree and the number of
 * exposure instants before the cost is built. The centre is the first free quantity throughout,
 * and the solver sees it as an offset. Each way of failing leaves through FallBackProfile, which
 * keeps what was found so far and puts a fallback time in `timing`.
 */
#include "methods/eclipse_profile_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile_fit_internal.h"

namespace kelvara {
namespace detail {
namespace {

// The residuals m_obs(t_i) - y_i of one window as the solver takes them: one parameter block,
// the free quantities in FreeQuantities order, the centre as its offset from the start value
// (which keeps the parameter small beside the times of a long light curve).
class WindowCost final : public ceres::CostFunction {
 public:
  WindowCost(std::span<const double> time, std::span<const double> mag, const FreeQuantities& free,
             const ProfileValues& held, double centreStart, const BaselineFrame& frame,
             const ExposureSampling& sampling)
      : time_(time),
        mag_(mag),
        free_(free),
        held_(held),
        centreStart_(centreStart),
        frame_(frame),
        sampling_(sampling) {
    // Ceres takes the sizes of its residual and Jacobian arrays from these two settings, so they
    // must agree with what Evaluate writes: one residual per row and `free.count` columns.
    set_num_residuals(static_cast<int>(time.size()));
    mutable_parameter_block_sizes()->push_back(free.count);
  }

  // Rebuilds the full set of quantities from the solver's block: those not free keep their held
  // values. The loop first writes the bare offset into the centre, so the line after it must stay
  // last to restore the start value.
  ProfileValues ValuesOf(const double* p) const {
    ProfileValues v = held_;
    for (int i = 0; i < free_.count; ++i) v[free_.index[i]] = p[i];
    v[ProfileCentre] = centreStart_ + p[0];
    return v;
  }

  // The residual is model minus data, so the model's derivatives go into the Jacobian with their
  // sign unchanged. The centre's column needs no factor either, because shifting by a constant
  // start value leaves the derivative the same. Returning false on a model that is not finite
  // tells Ceres that the point cannot be evaluated.
  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    const ProfileValues v = ValuesOf(parameters[0]);
    ProfileValues d{};
    for (std::size_t r = 0; r < time_.size(); ++r) {
      double m = 0.0;
      if (!ExposedProfileMagnitude(time_[r], v, frame_, sampling_, m, d)) return false;
      residuals[r] = m - mag_[r];
      // Ceres passes null here when it wants residuals alone, as when it tests a trial step.
      if (jacobians != nullptr && jacobians[0] != nullptr) {
        // Row-major layout: with 6 free quantities, the derivatives of row 2 begin at element 12.
        // FirstVarianceFactor reads the same layout.
        double* row = jacobians[0] + r * static_cast<std::size_t>(free_.count);
        for (int i = 0; i < free_.count; ++i) row[i] = d[free_.index[i]];
      }
    }
    return true;
  }

 private:
  std::span<const double> time_;
  std::span<const double> mag_;
  FreeQuantities free_;
  ProfileValues held_;
  double centreStart_;
  BaselineFrame frame_;
  ExposureSampling sampling_;
};

}  // namespace

// A requested degree is clamped to 0..2. The automatic choice allows a slope only where both sides
// of the eclipse have at least MinFlankRows rows beyond `reach`; with one flank thin, a slope
// could trade off against the eclipse's own shape, so the baseline stays constant.
int BaselineDegreeFor(const ProfileFitOptions& options, std::span<const double> time,
                      const ProfileStart& start) {
  if (options.baselineDegree != AutomaticBaseline) return std::clamp(options.baselineDegree, 0, 2);
  const double centre = start.values[ProfileCentre];
  const double reach = FlankWidths * std::exp(start.values[ProfileLogWidth]);
  int before = 0;
  int after = 0;
  for (double t : time) {
    if (t < centre - reach) ++before;
    if (t > centre + reach) ++after;
  }
  return before >= MinFlankRows && after >= MinFlankRows ? 1 : 0;
}

// Lists the fitted quantities in the order of the solver's block. The centre must come first,
// since ValuesOf, the start block and FirstVarianceFactor all use position 0 for it. The degree
// must already be resolved by BaselineDegreeFor. With kurtosis as the only extra term and degree 1
// the block has 6 entries; with the shape held and degree 0 it has 3: centre, depth and b0.
FreeQuantities FreeQuantitiesOf(const ProfileFitOptions& options) {
  FreeQuantities free;
  const auto add = [&](int q) { free.index[free.count++] = q; };
  add(ProfileCentre);
  add(ProfileDepth);
  if (!options.holdShape) {
    add(ProfileLogWidth);
    if (options.terms.kurtosis) add(ProfileLogKurtosis);
    if (options.terms.correction) add(ProfileCorrection);
    if (options.terms.quartic) add(ProfileQuartic);
    if (options.terms.asymmetry) add(ProfileAsymmetry);
  }
  add(ProfileBaseline0);
  if (options.baselineDegree >= 1) add(ProfileBaseline1);
  if (options.baselineDegree >= 2) add(ProfileBaseline2);
  return free;
}

ProfileStart StartOfProfile(std::span<const double> time, std::span<const double> mag) {
  ProfileStart start;
  if (time.empty() || time.size() != mag.size()) return start;
  start.outcome = ProfileFitOutcome::NoTimeSpan;
  const auto [lowest, highest] = std::minmax_element(time.begin(), time.end());
  start.first = *lowest;
  start.last = *highest;
  const double span = start.last - start.first;
  // These checks come before any use of the extremes, which mean nothing if a time is NaN. A
  // positive span also implies at least two rows, so the division by n - 1 below is sound.
  if (!std::all_of(time.begin(), time.end(), [](double t) { return std::isfinite(t); }) ||
      !std::all_of(mag.begin(), mag.end(), [](double m) { return std::isfinite(m); }) ||
      !(span > 0.0) || !std::isfinite(span)) {
    return start;
  }
  const std::size_t n = time.size();
  // The mean spacing, with gaps included: 5 rows over 0.4 days give 0.1. The frame below makes v
  // run from -1 at the first time to 1 at the last.
  start.step = span / static_cast<double>(n - 1);
  start.frame.centre = 0.5 * (start.first + start.last);
  start.frame.scale = 0.5 * span;

  // The baseline: the median of the rows in the window's outer quarters (a window centred on
  // its eclipse has its flanks there).
  std::vector<double> outer;
  for (std::size_t r = 0; r < n; ++r) {
    // The first and last rows satisfy these tests, so the median has values to work on. In a
    // window from 0 to 8, the rows up to 2 and from 6 on are taken.
    if (time[r] <= start.first + 0.25 * span || time[r] >= start.last - 0.25 * span) {
      outer.push_back(mag[r]);
    }
  }
  const double baseline = MedianOf(outer);
  const double faintest = *std::max_element(mag.begin(), mag.end());
  const double depth = faintest - baseline;
  if (!(depth > 0.0)) {
    start.outcome = ProfileFitOutcome::NoEclipse;
    return start;
  }
  // The centre: the mean time of the rows deeper than half the depth, weighed by how much
  // deeper; the half-width at half depth: half their spread and half a step.
  double weightSum = 0.0;
  double weightedTime = 0.0;
  // The limits start crossed over, so the first deep row sets both of them.
  double deepFirst = start.last;
  double deepLast = start.first;
  for (std::size_t r = 0; r < n; ++r) {
    const double excess = mag[r] - baseline - 0.5 * depth;
    if (!(excess >= 0.0)) continue;
    weightSum = weightSum + excess;
    weightedTime = weightedTime + excess * time[r];
    deepFirst = std::min(deepFirst, time[r]);
    deepLast = std::max(deepLast, time[r]);
  }
  const double centre = weightSum > 0.0 ? weightedTime / weightSum : 0.5 * (deepFirst + deepLast);
  // The half step keeps the width positive when a single row is deep, and so keeps its logarithm
  // finite. Deep rows from 3.0 to 3.4 at a step of 0.1 give 0.2 + 0.05 = 0.25.
  const double halfWidth = 0.5 * (deepLast - deepFirst) + 0.5 * start.step;
  start.values[ProfileCentre] = centre;
  start.values[ProfileDepth] = depth;
  start.values[ProfileLogWidth] = std::log(halfWidth / KernelHalfDepth);
  start.values[ProfileLogKurtosis] = 0.0;
  start.values[ProfileBaseline0] = baseline;
  start.found = true;
  start.outcome = ProfileFitOutcome::Fitted;
  return start;
}

ceres::Solver::Options ProfileSolverOptions(int maxIterations,
                                            ceres::LinearSolverType linearSolver) {
  ceres::Solver::Options solver;
  solver.linear_solver_type = linearSolver;
  solver.num_threads = 1;
  solver.max_num_iterations = maxIterations;
  solver.function_tolerance = 1e-12;
  solver.gradient_tolerance = 1e-14;
  solver.parameter_tolerance = 1e-12;
  solver.logging_type = ceres::SILENT;
  solver.minimizer_progress_to_stdout = false;
  return solver;
}

// Bounds are set by position in the block, not by quantity number, and in logarithms because the
// block holds ln D and ln Gamma. A span of 0.4 days confines D to 0.0004..0.8 days. A held shape
// is not in the block and gets no bounds.
void BoundShape(ceres::Problem& problem, double* block, const FreeQuantities& free, double span) {
  for (int i = 0; i < free.count; ++i) {
    if (free.index[i] == ProfileLogWidth) {
      problem.SetParameterLowerBound(block, i, std::log(1e-3 * span));
      problem.SetParameterUpperBound(block, i, std::log(2.0 * span));
    }
    if (free.index[i] == ProfileLogKurtosis) {
      problem.SetParameterLowerBound(block, i, std::log(MinKurtosis));
      problem.SetParameterUpperBound(block, i, std::log(MaxKurtosis));
    }
  }
}

// `outcome` keeps the exact cause, while the timing carries a coarser reason: all but NoRows and
// NoTimeSpan become FitNotFinite. The passes are set after FallbackResult because that assignment
// replaces the whole timing.
ProfileFitResult FallBackProfile(ProfileFitResult result, ProfileFitOutcome outcome) {
  FallbackReason reason = FallbackReason::FitNotFinite;
  if (outcome == ProfileFitOutcome::NoRows) reason = FallbackReason::NoRows;
  if (outcome == ProfileFitOutcome::NoTimeSpan) reason = FallbackReason::NoTimeSpan;
  result.outcome = outcome;
  result.timing = FallbackResult(result.centreStart, reason);
  result.timing.summary.passes = result.iterations;
  return result;
}

}  // namespace detail

namespace {

using detail::FreeQuantities;

// The variance factor (J^T J)^-1 of the first parameter, from the Jacobian `jacobian` (rows x
// count, row major); false where J^T J is not positive definite.
bool FirstVarianceFactor(const std::vector<double>& jacobian, int rows, int count, double& factor) {
  const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> j(
      jacobian.data(), rows, count);
  const Eigen::MatrixXd normal = j.transpose() * j;
  const Eigen::LDLT<Eigen::MatrixXd> ldlt(normal);
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) return false;
  const Eigen::VectorXd d = ldlt.vectorD();
  // isPositive also accepts a semidefinite matrix, so the pivots are compared as well: a tiny
  // ratio means that some quantities cannot be told apart by these rows. Written this way, the
  // test rejects NaN too.
  if (!(d.minCoeff() > 1e-14 * d.maxCoeff())) return false;
  Eigen::VectorXd unit = Eigen::VectorXd::Zero(count);
  unit(0) = 1.0;
  // Solving against the first unit vector yields the first column of the inverse without forming
  // the rest. For J^T J = [[4, 2], [2, 2]] the factor is 0.5, not 1/4: the centre's variance
  // includes its correlation with the other free quantities.
  const Eigen::VectorXd column = ldlt.solve(unit);
  factor = column(0);
  return std::isfinite(factor) && factor > 0.0;
}

}  // namespace

ProfileFitResult FitEclipseProfile(std::span<const double> time, std::span<const double> mag,
                                   const ProfileFitOptions& options, ProfileFitWork& work) {
  ProfileFitResult result;
  detail::ProfileStart start = detail::StartOfProfile(time, mag);
  if (options.holdShape) {
    // A held shape replaces the estimated one before the baseline degree, the exposure sampling
    // and the cost's held values are derived from the start.
    for (int q : detail::ShapeQuantities) start.values[q] = options.shape[q];
  }
  result.rows = static_cast<int>(time.size());
  // Set before the first fallback, which reports this time.
  result.centreStart = start.found ? start.values[ProfileCentre] : (time.empty() ? 0.0 : time[0]);
  if (!start.found) return detail::FallBackProfile(result, start.outcome);

  ProfileFitOptions resolved = options;
  resolved.baselineDegree = detail::BaselineDegreeFor(options, time, start);
  const FreeQuantities free = detail::FreeQuantitiesOf(resolved);
  result.parameters = free.count;
  // Leaves at least two degrees of freedom, so the scatter's divisor below cannot reach zero; 6
  // free quantities need 8 rows.
  if (result.rows < free.count + 2)
    return detail::FallBackProfile(result, ProfileFitOutcome::TooFewRows);
  result.frame = start.frame;
  result.sampling.length = options.exposure > 0.0 ? options.exposure : 0.0;
  // The count comes from the start width and stays fixed, so the model does not jump while the
  // solver changes D. An exposure of 0.02 days with D = 0.03 needs ceil(3.33) = 4 parts, made odd
  // as 5.
  result.sampling.samples =
      ExposureSampleCount(result.sampling.length, std::exp(start.values[ProfileLogWidth]));

  std::array<double, ProfileQuantityCount> parameters{};
  for (int i = 0; i < free.count; ++i) parameters[i] = start.values[free.index[i]];
  parameters[0] = 0.0;  // the centre's offset from its start

  detail::WindowCost cost(time, mag, free, start.values, result.centreStart, start.frame,
                          result.sampling);
  ceres::Problem::Options problemOptions;
  // The cost lives on this function's stack and is used again after the solve, so the problem must
  // not delete it.
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  problem.AddResidualBlock(&cost, nullptr, parameters.data());
  detail::BoundShape(problem, parameters.data(), free, start.last - start.first);
  ceres::Solver::Summary summary;
  ceres::Solve(detail::ProfileSolverOptions(options.maxIterations, ceres::DENSE_QR), &problem,
               &summary);
  result.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
  result.values = cost.ValuesOf(parameters.data());
  if (!summary.IsSolutionUsable() || !std::all_of(result.values.begin(), result.values.end(),
                                                  [](double v) { return std::isfinite(v); })) {
    return detail::FallBackProfile(result, ProfileFitOutcome::SolverFailed);
  }
  const double centre = result.values[ProfileCentre];
  if (centre < start.first || centre > start.last) {
    return detail::FallBackProfile(result, ProfileFitOutcome::CentreOutside);
  }
  if (!(result.values[ProfileDepth] > 0.0))
    return detail::FallBackProfile(result, ProfileFitOutcome::NoDepth);

  // The residual scatter and the covariance of the centre.
  const std::size_t rows = time.size();
  std::vector<double> residuals(rows);
  work.jacobian.resize(rows * static_cast<std::size_t>(free.count));
  const double* blocks[] = {parameters.data()};
  double* jacobians[] = {work.jacobian.data()};
  // Evaluated afresh at the solution, so that residuals and Jacobian both belong to the final
  // values.
  if (!cost.Evaluate(blocks, residuals.data(), jacobians)) {
    return detail::FallBackProfile(result, ProfileFitOutcome::SolverFailed);
  }
  double sum = 0.0;
  for (double r : residuals) sum = sum + r * r;
  result.scatter = std::sqrt(sum / static_cast<double>(result.rows - free.count));
  // The noise behind the error: the part of the residuals that is not symmetric about the
  // centre. The profile is not the eclipse's exact shape, and on a precise light curve its
  // misfit is several times the noise; but a symmetric misfit leaves the same residual at a row
  // and at its mirror image and moves no centre, while noise and an asymmetric misfit (which
  // does move it) remain. Where too few rows have a mirror image (a branch in a gap), the whole
  // residual scatter.
  work.model.resize(rows);
  // Adding the data back to the residual gives the model without computing the profile again.
  for (std::size_t r = 0; r < rows; ++r) work.model[r] = residuals[r] + mag[r];
  result.noise =
      MirrorNoiseEstimate(time, mag, work.model, centre, work.scratch).value_or(result.scatter);
  double factor = 0.0;
  if (!FirstVarianceFactor(work.jacobian, result.rows, free.count, factor)) {
    return detail::FallBackProfile(result, ProfileFitOutcome::NoCovariance);
  }
  result.outcome = ProfileFitOutcome::Fitted;
  result.timing.time = centre;
  // Noise of 0.01 mag with a factor of 0.0004 gives 0.01 * 0.02 = 0.0002 days.
  result.timing.error = result.noise * std::sqrt(factor);
  result.timing.summary.passes = result.iterations;
  if (!std::isfinite(result.timing.error))
    return detail::FallBackProfile(result, ProfileFitOutcome::NoCovariance);
  return result;
}

TimingResult EclipseProfileTime(std::span<const double> time, std::span<const double> mag,
                                const ProfileFitOptions& options) {
  ProfileFitWork work;
  return FitEclipseProfile(time, mag, options, work).timing;
}

// Uses the fit's own frame and sampling, so the curve is averaged over the exposure just as it was
// in the fit. Elements beyond the shorter span are left untouched.
void ProfileModelCurve(const ProfileFitResult& fit, std::span<const double> time,
                       std::span<double> model) {
  const std::size_t n = std::min(time.size(), model.size());
  for (std::size_t k = 0; k < n; ++k) {
    model[k] = ExposedProfileMagnitude(time[k], fit.values, fit.frame, fit.sampling);
  }
}

}  // namespace kelvara
