/*
 * Checks the ensemble sampler against results known in closed form: the moments of a correlated
 * normal density and the autocorrelation time of AR(1) series. Seeded random streams supply both
 * the starting walkers and the series, so each run repeats exactly. The remaining tests compare
 * whole chains across repeated runs, thread counts and seeds, and require an exception for an odd
 * ensemble.
 */
#include "oc/models/ensemble_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "oc/models/random_stream.h"

namespace kelvara::oc {
namespace {

// A correlated two-dimensional normal density of very unequal widths (1 and 100, correlation
// 0.9), which an affine-invariant sampler handles as well as a round one.
double CorrelatedNormal(std::span<const double> p) {
  // Dividing y by its width leaves both scaled coordinates with variance 1 and covariance rho,
  // which are the moments the first test expects.
  const double x = p[0], y = p[1] / 100.0, rho = 0.9;
  return -0.5 * (x * x - 2.0 * rho * x * y + y * y) / (1.0 - rho * rho);
}

// The spread is 0.01 in every coordinate, so along an axis of width 100 the walkers start far too
// close together and burn-in has to spread them out.
std::vector<double> SmallBall(int walkers, int dimension, std::uint64_t seed) {
  RandomStream random(seed);
  std::vector<double> start;
  for (int i = 0; i < walkers * dimension; ++i) start.push_back(0.01 * random.Normal());
  return start;
}

TEST(EnsembleSampler, SamplesACorrelatedNormalOfUnequalWidths) {
  SamplerOptions options;
  options.steps = 4000;
  options.maxSteps = 4000;
  // Two dimensions give the default of max(32, 4 * 2) = 32 walkers, matching the start; equal
  // steps and maxSteps fix the chain's length.
  const SamplerRun run = RunEnsembleSampler(CorrelatedNormal, 2, SmallBall(32, 2, 7), options);
  ASSERT_EQ(run.steps, 4000);
  double sum[2] = {0, 0}, square[2] = {0, 0}, cross = 0.0;
  const std::size_t n = run.chain.size() / 2;
  for (std::size_t s = 0; s < n; ++s) {
    const double x = run.chain[2 * s], y = run.chain[2 * s + 1] / 100.0;
    sum[0] += x;
    sum[1] += y;
    square[0] += x * x;
    square[1] += y * y;
    cross += x * y;
  }
  // n / tau independent samples: the mean's error is sqrt(tau / n).
  const double meanError = std::sqrt(run.maxAutocorrelationTime / static_cast<double>(n));
  for (int j = 0; j < 2; ++j) {
    EXPECT_NEAR(sum[j] / n, 0.0, 4.0 * meanError);
    EXPECT_NEAR(square[j] / n, 1.0, 0.1);
  }
  EXPECT_NEAR(cross / n, 0.9, 0.05);
  // Goodman & Weare's a = 2 accepts some half of the moves on a normal density.
  EXPECT_GT(run.acceptanceFraction, 0.3);
  EXPECT_LT(run.acceptanceFraction, 0.9);
  // With 4000 kept steps this needs a longest tau of at most 80 steps.
  EXPECT_TRUE(run.converged);
}

TEST(EnsembleSampler, SameSeedSameChainOnAnyNumberOfThreads) {
  SamplerOptions options;
  options.burnInSteps = 50;
  options.steps = 300;
  options.maxSteps = 300;
  options.seed = 42;
  const std::vector<double> start = SmallBall(16, 2, 1);
  const SamplerRun one = RunEnsembleSampler(CorrelatedNormal, 2, start, options);
  const SamplerRun again = RunEnsembleSampler(CorrelatedNormal, 2, start, options);
  // Three threads cannot share the 8 walkers of a half evenly, so the split between them is uneven
  // too.
  options.threads = 3;
  const SamplerRun threads = RunEnsembleSampler(CorrelatedNormal, 2, start, options);
  // Exact equality, without a tolerance, because the promise is bit-for-bit identity.
  EXPECT_EQ(one.chain, again.chain);
  EXPECT_EQ(one.chain, threads.chain);
  EXPECT_EQ(one.logDensity, threads.logDensity);
  EXPECT_EQ(one.acceptanceFraction, threads.acceptanceFraction);
  options.seed = 43;
  options.threads = 1;
  const SamplerRun other = RunEnsembleSampler(CorrelatedNormal, 2, start, options);
  EXPECT_NE(one.chain, other.chain);
}

// An AR(1) series x_t = phi x_{t-1} + noise has tau = (1 + phi) / (1 - phi).
TEST(EnsembleSampler, AutocorrelationTimeOfAnAutoregressiveSeries) {
  // The expected times are 1, 3 and 19 steps, so 20000 steps cover even the longest about a
  // thousand times.
  for (const double phi : {0.0, 0.5, 0.9}) {
    RandomStream random(11);
    std::vector<std::vector<double>> series(16, std::vector<double>(20000));
    for (std::vector<double>& s : series) {
      double x = 0.0;
      for (double& v : s) {
        x = phi * x + random.Normal();
        v = x;
      }
    }
    const double expected = (1.0 + phi) / (1.0 - phi);
    EXPECT_NEAR(IntegratedAutocorrelationTime(series), expected, 0.1 * expected) << phi;
  }
}

TEST(EnsembleSampler, RefusesAnOddEnsemble) {
  const std::vector<double> start(6, 0.0);  // 3 walkers of 2
  EXPECT_THROW(RunEnsembleSampler(CorrelatedNormal, 2, start, {}), std::invalid_argument);
}

}  // namespace
}  // namespace kelvara::oc
