/*
 * Rebuilds the curve of a finished fit and words the reasons a fit was stopped. ModelOcAt turns
 * what the fit stored back into the layout, constants and point that PredictedOc takes, so the
 * drawn curve comes from the formula in model_terms.h. OcFitProblemText derives its minimum count
 * from the same layout, so the message follows a change in a model's parameters.
 */
#include "oc/models/model_fit.h"

#include <cmath>

#include "oc/models/model_terms.h"

namespace kelvara::oc {

// The pointer leads into `parameters`, so it lasts only while that vector stays unchanged.
const FittedParameter* OcModelFit::Find(std::string_view name) const {
  for (const FittedParameter& p : parameters) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

double ModelOcAt(const OcModelFit& fit, double cycle, double time, MinimumKind kind) {
  const OcModelEntry& entry = EntryOf(fit.model);
  internal::PreparedPoint point;
  point.cycle = cycle;
  if (entry.apsidal) {
    // Apsidal motion is evaluated at the nominal cycle: a secondary at 12.497 becomes 12.5, and
    // the return adds P (12.5 - 12.497) to refer the result to the given cycle. For the other
    // models that term is zero.
    point.cycle = kind == MinimumKind::Secondary ? std::floor(cycle) + 0.5 : std::nearbyint(cycle);
  }
  point.x = point.cycle / fit.cycleScale;
  point.tau = time - fit.referenceTime;
  point.secondary = kind == MinimumKind::Secondary;
  internal::ModelConstants constants;
  constants.referencePeriod = fit.referencePeriod;
  constants.cycleScale = fit.cycleScale;
  constants.fixedCotSquared = fit.fixedCotSquared;
  // Must match the layout of the stored fit, or the indices into bestParameters shift.
  const internal::ParameterLayout layout = internal::ParameterLayout::Of(entry, fit.fitInclination);
  const double nominal = internal::PredictedOc(layout, constants, fit.bestParameters.data(), point);
  // Against the cycle as the list gives it.
  return nominal + fit.referencePeriod * (point.cycle - cycle);
}

std::string OcFitProblemText(OcFitProblem problem, OcModel model, int usablePoints,
                             const OcFitOptions& options) {
  const std::string name = std::string("The ") + OcModelName(model) + " model";
  const OcModelEntry& entry = EntryOf(model);
  switch (problem) {
    case OcFitProblem::None:
      return {};
    case OcFitProblem::TooFewPoints: {
      const internal::ParameterLayout layout =
          internal::ParameterLayout::Of(entry, entry.apsidal && options.fitInclination);
      const bool nonlinear = entry.lightTimeBodies > 0 || entry.apsidal;
      // Nonlinear models ask for one minimum more than their parameters: lite has 2 + 5 = 7 and
      // asks for 8, linear asks for 2.
      const int needed = layout.count + (nonlinear ? 1 : 0);
      return name + " needs at least " + std::to_string(needed) + " minima; there " +
             (usablePoints == 1 ? "is " : "are ") + std::to_string(usablePoints) + ".";
    }
    case OcFitProblem::NeedsBothKinds:
      return name + " needs primary and secondary minima.";
    case OcFitProblem::DegenerateList:
      return name + " cannot be fitted: the minima cannot separate its parameters.";
    case OcFitProblem::InvalidOptions:
      return name +
             " cannot be fitted: the inclination must lie in (0, 90] degrees (in [60, 90] when "
             "fitted), the binary mass must not be negative, the largest eccentricity must lie "
             "in (0, 1) and the outer-period bounds must be positive and in order.";
    case OcFitProblem::NoConvergence:
      return name + " did not converge from any start.";
  }
  return {};
}

}  // namespace kelvara::oc
