// The posterior the ensemble sampler draws from, in coordinates that make it quick to sample.
// Used inside oc/models only.
//
// The terms of the ephemeris that enter the O - C linearly (t0, p and q: O - C = t0 + p x + q x^2
// plus the light-time orbits; for apsidal motion only t0, since the sidereal period also scales
// the apsidal term) have flat priors, so their integral is a normal one: for the other parameters
// theta, the marginal posterior is exp(-chi2_min(theta) / 2 s^2) times a constant, chi2_min the
// least chi^2 over the linear terms, from the projection of the weighted residuals on the
// orthonormal columns Q of the weighted design (X W^1/2 = Q R, fixed for the list): chi2_min =
// |y|^2 - |Q^T y|^2. The sampler moves theta alone (fewer dimensions, fewer steps between
// independent samples); each kept sample's linear terms are then drawn from their conditional
// normal distribution, R^-1 (Q^T y + s z) from the best fit's, z standard normal deviates, which
// makes the pair an exact draw of the joint posterior (the collapsed sampler of Liu 1994, JASA
// 89, 958). Q^T y is the sample's blob (ensemble_sampler.h), kept beside it.
//
// The eccentricity and argument of periastron of each orbit are sampled as
// (sqrt(e) cos w, sqrt(e) sin w): the prior flat in e and w is flat there (the Jacobian of
// (e cos w, e sin w) is e, of these 1/2), so the density has no 1/e spike at e = 0 for the walkers
// to meet (Eastman, Gaudi & Agol 2013, PASP 125, 83). The priors are those of fit_problem.h.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "oc/models/ensemble_sampler.h"
#include "oc/models/fit_problem.h"

namespace kelvara::oc::internal {

class SampledPosterior {
 public:
  // About the best fit `best` (the fit's parameter vector) with the errors multiplied by
  // sqrt(variance). The problem's mean longitudes are taken on the turn about the best fit's.
  SampledPosterior(const FitProblem& problem, std::span<const double> best, double variance);

  int dimension() const { return static_cast<int>(coordinates_.size()); }
  // The numbers each sample keeps (Q^T y): one per linear term integrated out.
  int blobSize() const { return static_cast<int>(linear_.size()); }

  // The sampled coordinates of the parameter vector `p`.
  std::vector<double> Coordinates(const double* p) const;
  // The log posterior of the coordinates `theta` up to a constant, with Q^T y in `blob`;
  // -infinity outside the priors' support. Safe to call from several threads at once.
  double LogDensity(std::span<const double> theta, std::span<double> blob) const;
  // The parameter vector of a sample: `theta`, and the linear terms drawn with the standard
  // normal deviates `normals` (blobSize of them) from their distribution given theta and `blob`.
  std::vector<double> Parameters(const double* theta, const double* blob,
                                 const double* normals) const;
  // Calls `visit` with the parameter vector of every kept sample of `run` (a run of the sampler on
  // this posterior), in the chain's order, the linear terms drawn with the deviates of one random
  // stream of `seed` taken in that order (the same on any number of the sampler's threads).
  void ForEachSample(const SamplerRun& run, std::uint64_t seed,
                     const std::function<void(std::span<const double>)>& visit) const;

 private:
  // One sampled coordinate: the parameter it is, or the first or second of an orbit's
  // (sqrt(e) cos w, sqrt(e) sin w).
  struct Coordinate {
    int parameter;
    bool rootEccentricity;
  };
  void Fill(const double* theta, double* p) const;

  FitProblem problem_;
  std::vector<double> best_;
  double inverseVariance_ = 1.0, scale_ = 1.0;
  std::vector<int> linear_;  // the parameters integrated out
  std::vector<Coordinate> coordinates_;
  // The O - C less the linear terms at the best fit, and the orthonormal weighted design's rows
  // (point i's are q_[i * linear_.size() + j]), its R and R^-1.
  std::vector<double> target_, q_;
  Eigen::MatrixXd r_, rInverse_;
  // Whether the model has terms besides the light time that the integration leaves
  // (apsidal motion, with the period's correction).
  bool rest_ = false;
};

}  // namespace kelvara::oc::internal
