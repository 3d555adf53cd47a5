/*
 * Turns a finished fit into the curve its replicates scatter about, then hands BootstrapError a
 * refit callback.
 */
#include "methods/eclipse_profile_bootstrap.h"

namespace kelvara {

BootstrapOutcome ProfileBootstrapError(std::span<const double> time, const ProfileFitResult& fit,
                                       const ProfileFitOptions& options, std::uint64_t seed,
                                       ProfileBootstrapWork& work) {
  if (fit.timing.fellBack || time.empty()) return {};
  // ProfileModelCurve fills no more than the shorter of its two spans, so the model must have its
  // full length first.
  work.model.resize(time.size());
  work.replicate.resize(time.size());
  ProfileModelCurve(fit, time, work.model);
  return BootstrapError(work.model, fit.noise, seed, fit.timing.time, work.replicate,
                        [&](std::span<const double> replicateMag) {
                          return FitEclipseProfile(time, replicateMag, options, work.fit).timing;
                        });
}

}  // namespace kelvara
