// An affine-invariant ensemble sampler of a posterior density: the stretch move of Goodman & Weare
// (2010, Comm. App. Math. Comp. Sci. 5, 65, sec. 2-3), with the ensemble updated in two halves,
// each walker of one half moved against walkers of the other (their "parallel" form, as emcee
// does it: Foreman-Mackey et al. 2013, PASP 125, 306, algorithm 3), mixed with the
// differential-evolution move of ter Braak (2006, Stat. Comput. 16, 239), which is affine
// invariant too and emcee's DEMove.
//
// Stretch: a walker X_k of one half draws a walker X_j of the other half and z from
// g(z) ~ 1/sqrt(z) on [1/a, a], proposes Y = X_j + z (X_k - X_j) and takes it with probability
// min(1, z^(d-1) p(Y) / p(X_k)), d the dimension. Differential evolution: X_k draws two walkers of
// the other half and proposes Y = X_k + gamma (X_i - X_j), taken with probability
// min(1, p(Y) / p(X_k)). Every walker draws from a random stream of its own (random_stream.h), and
// a half's walkers read only the other half, so the walkers of one half can be moved on several
// threads and the chain is the same, bit for bit, on any number of them.
//
// The integrated autocorrelation time of each parameter is estimated as emcee's does it: the
// autocorrelation function of each walker's chain (by FFT, Eigen's), averaged over the walkers,
// tau = 1 + 2 sum_{t=1}^{M} rho(t) with Sokal's (1997, Functional Integration, 131) automatic
// window, the least M >= 5 tau(M). The estimate is trustworthy when the chain is at least 50 tau
// long (emcee's guide); the sampler runs on, up to a limit, until it is.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kelvara::oc {

struct SamplerOptions {
  int walkers = 0;         // 0: the larger of 32 and 4 times the dimension (even)
  int burnInSteps = 1000;  // steps left out before the chain is kept
  int steps = 3000;        // steps kept at the least
  int maxSteps = 12000;    // steps kept at the most, while the chain is shorter than 50 tau
  double stretch = 2.0;    // a
  // The share of moves that are differential-evolution moves instead of stretch moves: on the
  // light-time posterior of bench/oc_sampler_compare.cpp the mixture's autocorrelation time is 21
  // steps, the stretch move's alone 61 (emcee recommends such mixtures for posteriors near a
  // normal one; the stretch moves keep the ensemble's own scale moving).
  double differentialEvolution = 0.8;
  std::uint64_t seed = 1;
  int threads = 1;  // walkers of a half moved on this many threads (at most walkers / 4)
};

// The logarithm of the (unnormalised) posterior at a point; -infinity outside the prior's support.
// Called from several threads at once when SamplerOptions::threads > 1.
using LogDensity = std::function<double(std::span<const double>)>;
// The same, with numbers of the point's own that the density works out on the way and the chain
// keeps beside the positions (emcee's "blobs"): a posterior with terms integrated out gives there
// what a draw of them needs, so that no point is evaluated twice.
using LogDensityWithBlob =
    std::function<double(std::span<const double> position, std::span<double> blob)>;

struct SamplerRun {
  int dimension = 0;
  int walkers = 0;
  int steps = 0;  // kept
  // The kept positions: chain[(step * walkers + walker) * dimension + j].
  std::vector<double> chain;
  std::vector<double> logDensity;           // [step * walkers + walker]
  std::vector<double> blobs;                // [(step * walkers + walker) * blobSize + j]
  double acceptanceFraction = 0.0;          // over the kept steps, all walkers
  std::vector<double> autocorrelationTime;  // per parameter, in steps
  double maxAutocorrelationTime = 0.0;
  bool converged = false;  // the kept chain is at least 50 times the longest tau
};

// Runs the sampler from `start` (walkers x dimension positions, each with a finite log density).
SamplerRun RunEnsembleSampler(const LogDensity& logDensity, int dimension,
                              std::span<const double> start, const SamplerOptions& options);
// The same with `blobSize` numbers of each point kept (SamplerRun::blobs).
SamplerRun RunEnsembleSampler(const LogDensityWithBlob& logDensity, int dimension, int blobSize,
                              std::span<const double> start, const SamplerOptions& options);

// The integrated autocorrelation time of one parameter from its chains, series[walker][step].
double IntegratedAutocorrelationTime(const std::vector<std::vector<double>>& series);

// The number of walkers the options give for `dimension`.
int WalkerCount(const SamplerOptions& options, int dimension);

}  // namespace kelvara::oc
