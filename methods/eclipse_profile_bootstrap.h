// The bootstrap error of the eclipse-profile fit (methods/eclipse_profile_fit.h): a parametric
// bootstrap about the fit's own curve (Efron and Tibshirani, An Introduction to the Bootstrap,
// 1993, ch. 6). BootstrapReplicateCount replicate light curves, each the fitted curve at the
// window's times plus Gaussian noise of the fit's noise sigma (NormalDeviates from `seed`, the
// same deviates the other methods' replicates take), are timed by the very fit that timed the
// data, from their own start values; the error is the root-mean-square distance of their times
// from the fitted centre (methods/bootstrap_replicates.h, BootstrapError).
//
// The other methods' replicates are drawn about the window's cosine-series curve
// (methods/window_curve.h). That curve is made to follow any window a method may meet; the
// profile fit on a replicate of it meets a shape of another family, ripples and all, and its
// spread about the series' centre measures the two models' difference as much as the noise
// (on generated long-cadence windows it doubled the error). The profile's own curve has the
// shape the fit describes, so its replicates measure the noise's effect alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "methods/bootstrap_replicates.h"
#include "methods/eclipse_profile_fit.h"

namespace kelvara {

struct ProfileBootstrapWork {
  std::vector<double> model;
  std::vector<double> replicate;
  ProfileFitWork fit;
};

// The bootstrap error of `fit`, the fit with `options` of the window whose rows' times are
// `time`; no error for a fit that fell back.
BootstrapOutcome ProfileBootstrapError(std::span<const double> time, const ProfileFitResult& fit,
                                       const ProfileFitOptions& options, std::uint64_t seed,
                                       ProfileBootstrapWork& work);

}  // namespace kelvara
