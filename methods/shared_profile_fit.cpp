/*
 * Fits many eclipses at once with one common shape: each eclipse has a parameter block of its own,
 * and all of them share the shape's block. LayoutOf decides which quantity goes in which block,
 * EclipseCost turns the two blocks into residuals and derivatives for Ceres, and FitSharedProfile
 * finds the starts, solves, and then works out each centre's error from the normal matrix. An
 * eclipse that fails a check becomes a fallback in its own slot while the others go on.
 * HeldShapeOptions carries the shape over to fits of single windows.
 */
#include "methods/shared_profile_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile_fit_internal.h"

namespace kelvara {
namespace {

using detail::FreeQuantities;

// The quantities of each eclipse's block (its centre's offset from its start first) and of the
// shared shape's block.
struct Layout {
  FreeQuantities eclipse;
  FreeQuantities shape;
};

// The order of the add calls is the order of the parameters in a block. The centre must stay first
// in the eclipse's block: ValuesOf, the zero start and the unit vector of the covariance all take
// it to be element 0. With depthPerEclipse and baselineDegree 1 the block is centre, depth,
// baseline 0, baseline 1, so its count is 4.
Layout LayoutOf(const SharedProfileOptions& options) {
  Layout layout;
  const auto add = [](FreeQuantities& f, int q) { f.index[f.count++] = q; };
  add(layout.eclipse, ProfileCentre);
  add(options.depthPerEclipse ? layout.eclipse : layout.shape, ProfileDepth);
  add(layout.eclipse, ProfileBaseline0);
  if (options.baselineDegree >= 1) add(layout.eclipse, ProfileBaseline1);
  if (options.baselineDegree >= 2) add(layout.eclipse, ProfileBaseline2);
  add(layout.shape, ProfileLogWidth);
  if (options.terms.kurtosis) add(layout.shape, ProfileLogKurtosis);
  if (options.terms.correction) add(layout.shape, ProfileCorrection);
  if (options.terms.quartic) add(layout.shape, ProfileQuartic);
  if (options.terms.asymmetry) add(layout.shape, ProfileAsymmetry);
  return layout;
}

// One eclipse's residuals m_obs(t_i) - y_i, depending on its own block and the shape's.
class EclipseCost final : public ceres::CostFunction {
 public:
  EclipseCost(EclipseRows rows, const Layout& layout, const ProfileValues& held, double centreStart,
              const BaselineFrame& frame, const ExposureSampling& sampling)
      : rows_(rows),
        layout_(layout),
        held_(held),
        centreStart_(centreStart),
        frame_(frame),
        sampling_(sampling) {
    // Ceres takes the problem's dimensions from here: one residual per row, then the eclipse's
    // block before the shape's. Evaluate receives its parameters and Jacobians in that same order.
    set_num_residuals(static_cast<int>(rows.time.size()));
    mutable_parameter_block_sizes()->push_back(layout.eclipse.count);
    mutable_parameter_block_sizes()->push_back(layout.shape.count);
  }

  // A quantity that is free in neither block keeps its held value; the free ones are overwritten
  // from the blocks.
  ProfileValues ValuesOf(const double* eclipse, const double* shape) const {
    ProfileValues v = held_;
    for (int i = 0; i < layout_.eclipse.count; ++i) v[layout_.eclipse.index[i]] = eclipse[i];
    for (int i = 0; i < layout_.shape.count; ++i) v[layout_.shape.index[i]] = shape[i];
    // Must follow the loops, which have put the bare offset in the centre's place: with a start of
    // 100.25 and an offset of 0.5 they leave 0.5, and this makes it 100.75.
    v[ProfileCentre] = centreStart_ + eclipse[0];
    return v;
  }

  // Ceres passes no Jacobians at all when it wants residuals only, and a null entry for a block
  // whose derivatives it does not need. Returning false tells it that the model could not be
  // evaluated at these parameters.
  bool Evaluate(double const* const* parameters, double* residuals,
                double** jacobians) const override {
    const ProfileValues v = ValuesOf(parameters[0], parameters[1]);
    ProfileValues d{};
    const std::size_t k = static_cast<std::size_t>(layout_.eclipse.count);
    const std::size_t s = static_cast<std::size_t>(layout_.shape.count);
    for (std::size_t r = 0; r < rows_.time.size(); ++r) {
      double m = 0.0;
      if (!ExposedProfileMagnitude(rows_.time[r], v, frame_, sampling_, m, d)) return false;
      residuals[r] = m - rows_.mag[r];
      if (jacobians == nullptr) continue;
      if (jacobians[0] != nullptr) {
        // Row by row, as Ceres lays out a Jacobian: with k = 4 the derivative of row 2 by quantity
        // 1 is element 9. The derivative by the centre serves for the offset too, since the two
        // differ by a constant.
        for (std::size_t i = 0; i < k; ++i) jacobians[0][r * k + i] = d[layout_.eclipse.index[i]];
      }
      if (jacobians[1] != nullptr) {
        for (std::size_t i = 0; i < s; ++i) jacobians[1][r * s + i] = d[layout_.shape.index[i]];
      }
    }
    return true;
  }

  const ExposureSampling& sampling() const { return sampling_; }
  const BaselineFrame& frame() const { return frame_; }

 private:
  EclipseRows rows_;
  Layout layout_;
  ProfileValues held_;
  double centreStart_;
  BaselineFrame frame_;
  ExposureSampling sampling_;
};

using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// What the covariance needs of one eclipse: its block of the normal matrix, and the block that
// couples it to the shape.
struct NormalBlocks {
  Eigen::MatrixXd own;       // H_ee = J_e^T J_e
  Eigen::MatrixXd coupling;  // H_es = J_e^T J_s
};

}  // namespace

SharedProfileResult FitSharedProfile(std::span<const EclipseRows> eclipses,
                                     const SharedProfileOptions& options) {
  SharedProfileResult result;
  result.eclipses.resize(eclipses.size());
  const Layout layout = LayoutOf(options);

  // Each eclipse's start, and the shape's: the median of the eclipses' widths and depths.
  std::vector<detail::ProfileStart> starts(eclipses.size());
  std::vector<double> widths, depths;
  for (std::size_t e = 0; e < eclipses.size(); ++e) {
    starts[e] = detail::StartOfProfile(eclipses[e].time, eclipses[e].mag);
    ProfileFitResult& r = result.eclipses[e];
    r.rows = static_cast<int>(eclipses[e].time.size());
    r.parameters = layout.eclipse.count;
    // Set before any check, because a fallback reports this value as its time: the start's centre,
    // else the first time of the window, else 0 for a window without rows.
    r.centreStart = starts[e].found ? starts[e].values[ProfileCentre]
                                    : (eclipses[e].time.empty() ? 0.0 : eclipses[e].time[0]);
    if (!starts[e].found) {
      r = detail::FallBackProfile(r, starts[e].outcome);
    } else if (r.rows < layout.eclipse.count + 2) {
      // Two rows more than the eclipse's own parameters are needed, which also keeps the divisor
      // of the scatter at 2 or more: with 4 parameters, 5 rows fall back and 6 are fitted.
      // Clearing the flag keeps the eclipse out of the spans, the problem and the residual pass.
      starts[e].found = false;
      r = detail::FallBackProfile(r, ProfileFitOutcome::TooFewRows);
    } else {
      widths.push_back(starts[e].values[ProfileLogWidth]);
      depths.push_back(starts[e].values[ProfileDepth]);
    }
  }
  // Every eclipse is a fallback by now, and the medians below would have nothing to work on.
  if (widths.empty()) return result;
  std::vector<double> spans;
  for (const detail::ProfileStart& s : starts) {
    if (s.found) spans.push_back(s.last - s.first);
  }
  const double medianSpan = MedianOf(spans);
  ProfileValues held{};
  // A logarithm, hence the exp where the exposure samples are counted.
  held[ProfileLogWidth] = MedianOf(widths);
  held[ProfileDepth] = MedianOf(depths);
  std::vector<double> shape(static_cast<std::size_t>(layout.shape.count));
  for (int i = 0; i < layout.shape.count; ++i) shape[i] = held[layout.shape.index[i]];
  // One sampling serves all eclipses. Its count is settled from the median starting width and
  // stays fixed while the solver changes the width.
  const ExposureSampling sampling{
      options.exposure > 0.0 ? options.exposure : 0.0,
      ExposureSampleCount(options.exposure, std::exp(held[ProfileLogWidth]))};

  // The problem: a block and a cost for each eclipse that starts.
  const std::size_t k = static_cast<std::size_t>(layout.eclipse.count);
  // Eclipse e has its block at e * k, whether or not it is fitted. Ceres keeps pointers into this
  // vector and into shape, so neither may be resized once blocks are being added.
  std::vector<double> blocks(eclipses.size() * k);
  std::vector<std::unique_ptr<EclipseCost>> costs(eclipses.size());
  ceres::Problem::Options problemOptions;
  // The costs are evaluated again after the solve and belong to the unique_ptrs; if the problem
  // owned them too, they would be deleted twice.
  problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problemOptions);
  auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
  for (std::size_t e = 0; e < eclipses.size(); ++e) {
    if (!starts[e].found) continue;
    double* block = blocks.data() + e * k;
    ProfileValues start = starts[e].values;
    for (std::size_t i = 0; i < k; ++i) block[i] = start[layout.eclipse.index[i]];
    // The parameter is the offset from the start, not the time itself, so the start's centre just
    // copied in is replaced by zero.
    block[0] = 0.0;
    ProfileValues eclipseHeld = held;
    // A baseline term above the chosen degree stays at this zero: with baselineDegree 1, ValuesOf
    // overwrites terms 0 and 1 and leaves term 2.
    for (int q : {ProfileBaseline0, ProfileBaseline1, ProfileBaseline2}) eclipseHeld[q] = 0.0;
    costs[e] = std::make_unique<EclipseCost>(eclipses[e], layout, eclipseHeld, start[ProfileCentre],
                                             starts[e].frame, sampling);
    problem.AddResidualBlock(costs[e].get(), nullptr, block, shape.data());
    // Group 0 is eliminated first. No residual depends on two eclipses' blocks, so these can be
    // eliminated independently, and the system left to solve is only as large as the shape's block
    // in group 1.
    ordering->AddElementToGroup(block, 0);
    ++result.fitted;
  }
  ordering->AddElementToGroup(shape.data(), 1);
  detail::BoundShape(problem, shape.data(), layout.shape, medianSpan);
  ceres::Solver::Options solver =
      detail::ProfileSolverOptions(options.maxIterations, ceres::DENSE_SCHUR);
  solver.linear_solver_ordering = ordering;
  ceres::Solver::Summary summary;
  ceres::Solve(solver, &problem, &summary);
  result.iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
  // The shape is common to all, so a failure here turns each eclipse that took part into a
  // fallback in the loop below.
  result.solved =
      summary.IsSolutionUsable() &&
      std::all_of(shape.begin(), shape.end(), [](double v) { return std::isfinite(v); });
  // Stored even when the solve failed; result.solved tells whether the shape is a solution.
  for (int i = 0; i < layout.shape.count; ++i) result.shape[layout.shape.index[i]] = shape[i];

  // Each eclipse's residuals and Jacobians, its noise and its blocks of the normal matrix.
  const std::size_t s = static_cast<std::size_t>(layout.shape.count);
  Eigen::MatrixXd shapeNormal = Eigen::MatrixXd::Zero(s, s);
  std::vector<NormalBlocks> normal(eclipses.size());
  std::vector<double> residuals, model, scratch, jacobianOwn, jacobianShape;
  for (std::size_t e = 0; e < eclipses.size(); ++e) {
    if (!starts[e].found) continue;
    ProfileFitResult& r = result.eclipses[e];
    const double* block = blocks.data() + e * k;
    r.values = costs[e]->ValuesOf(block, shape.data());
    r.frame = costs[e]->frame();
    r.sampling = sampling;
    r.iterations = result.iterations;
    if (!result.solved) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::SolverFailed);
      continue;
    }
    const std::size_t n = eclipses[e].time.size();
    residuals.resize(n);
    jacobianOwn.resize(n * k);
    jacobianShape.resize(n * s);
    const double* parameters[] = {block, shape.data()};
    double* jacobians[] = {jacobianOwn.data(), jacobianShape.data()};
    // Evaluated once more at the solution, to have the residuals and both Jacobians for the noise
    // and the covariance.
    if (!costs[e]->Evaluate(parameters, residuals.data(), jacobians)) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::SolverFailed);
      continue;
    }
    const double centre = r.values[ProfileCentre];
    if (centre < starts[e].first || centre > starts[e].last) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::CentreOutside);
      continue;
    }
    // Written as a negation so that a NaN depth falls back too. When the depth is shared, a depth
    // that is not positive fails each eclipse that gets this far.
    if (!(r.values[ProfileDepth] > 0.0)) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::NoDepth);
      continue;
    }
    double sum = 0.0;
    model.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      sum = sum + residuals[i] * residuals[i];
      // The residual is model minus observation, so adding the magnitude gives the model back
      // without another evaluation: -0.02 and 0.50 give 0.48.
      model[i] = residuals[i] + eclipses[e].mag[i];
    }
    // The divisor takes off the eclipse's own parameters and not the shared ones: 30 rows with a
    // block of 4 give 26.
    r.scatter = std::sqrt(sum / static_cast<double>(r.rows - layout.eclipse.count));
    r.noise = MirrorNoiseEstimate(eclipses[e].time, eclipses[e].mag, model, centre, scratch)
                  .value_or(r.scatter);
    // Views of the arrays as Evaluate filled them, without a copy. The products must be formed in
    // this pass, since the next eclipse overwrites the arrays.
    const Eigen::Map<const RowMajor> je(jacobianOwn.data(), static_cast<Eigen::Index>(n),
                                        static_cast<Eigen::Index>(k));
    const Eigen::Map<const RowMajor> js(jacobianShape.data(), static_cast<Eigen::Index>(n),
                                        static_cast<Eigen::Index>(s));
    normal[e].own = je.transpose() * je;
    normal[e].coupling = je.transpose() * js;
    // An eclipse that fell back above never gets here and adds nothing to the shape's part.
    shapeNormal += js.transpose() * js;
    r.outcome = ProfileFitOutcome::Fitted;
  }

  // The covariance of each centre with the shape's uncertainty:
  //   Var(T_e) = [H_ee^-1]_00 + g^T S^-1 g,   g = H_es^T H_ee^-1 e_0,
  // S = H_ss - sum_e H_es^T H_ee^-1 H_es the Schur complement of the eclipses' blocks.
  std::vector<Eigen::LDLT<Eigen::MatrixXd>> own(eclipses.size());
  Eigen::MatrixXd schur = shapeNormal;
  for (std::size_t e = 0; e < eclipses.size(); ++e) {
    if (result.eclipses[e].outcome != ProfileFitOutcome::Fitted) continue;
    // The factor is kept because the second loop solves with it again for the centre.
    own[e].compute(normal[e].own);
    if (own[e].info() != Eigen::Success || !own[e].isPositive()) {
      result.eclipses[e] =
          detail::FallBackProfile(result.eclipses[e], ProfileFitOutcome::NoCovariance);
      continue;
    }
    schur -= normal[e].coupling.transpose() * own[e].solve(normal[e].coupling);
  }
  // Factored only after each fitted eclipse's part has been subtracted, which is why the errors
  // need a second loop. Without a usable factor no centre can be given an error, and all the
  // remaining eclipses fall back.
  const Eigen::LDLT<Eigen::MatrixXd> schurFactor(schur);
  const bool haveSchur = schurFactor.info() == Eigen::Success && schurFactor.isPositive();
  for (std::size_t e = 0; e < eclipses.size(); ++e) {
    ProfileFitResult& r = result.eclipses[e];
    if (r.outcome != ProfileFitOutcome::Fitted) continue;
    if (!haveSchur) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::NoCovariance);
      continue;
    }
    Eigen::VectorXd unit = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(k));
    unit(0) = 1.0;
    // The first column of H_ee^-1. Its element 0 is the centre's variance, for unit noise, if the
    // shape were known exactly; the term in g adds what the shape's uncertainty contributes.
    const Eigen::VectorXd first = own[e].solve(unit);
    const Eigen::VectorXd g = normal[e].coupling.transpose() * first;
    const double variance = first(0) + g.dot(schurFactor.solve(g));
    r.timing.time = r.values[ProfileCentre];
    // The Jacobians carry no weights, so the noise enters here, for each eclipse its own: a
    // variance of 0.03 + 0.01 = 0.04 and a noise of 0.005 give an error of 0.2 * 0.005 = 0.001.
    r.timing.error = r.noise * std::sqrt(variance);
    r.timing.summary.passes = result.iterations;
    // The root of a negative variance is NaN. The fallback then replaces the time and error just
    // written by the centre's start and 0.
    if (!(variance > 0.0) || !std::isfinite(r.timing.error)) {
      r = detail::FallBackProfile(r, ProfileFitOutcome::NoCovariance);
    }
  }
  return result;
}

// Options for fitting one window with the shared shape held fixed. Exposure, baseline degree and
// terms are taken over so that the shape is used in the same model it was fitted in. The shape is
// copied as it stands, so check shared.solved before calling.
ProfileFitOptions HeldShapeOptions(const SharedProfileOptions& options,
                                   const SharedProfileResult& shared) {
  ProfileFitOptions o;
  o.exposure = options.exposure;
  o.baselineDegree = options.baselineDegree;
  o.terms = options.terms;
  o.maxIterations = options.maxIterations;
  o.holdShape = true;
  o.shape = shared.shape;
  return o;
}

}  // namespace kelvara
