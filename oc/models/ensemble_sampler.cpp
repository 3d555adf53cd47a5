#include "oc/models/ensemble_sampler.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <thread>

#include "oc/models/random_stream.h"

namespace kelvara::oc {
namespace {

// The normalised autocorrelation function of one series, by FFT of the series padded with zeros
// to at least twice its length (no wrap-around).
std::vector<double> Autocorrelation(const std::vector<double>& series) {
  const std::size_t n = series.size();
  std::size_t size = 1;
  while (size < 2 * n) size *= 2;
  double mean = 0.0;
  for (const double v : series) mean += v;
  mean /= static_cast<double>(n);
  std::vector<double> padded(size, 0.0);
  for (std::size_t i = 0; i < n; ++i) padded[i] = series[i] - mean;
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> spectrum;
  fft.fwd(spectrum, padded);
  for (std::complex<double>& c : spectrum) c = std::complex<double>(std::norm(c), 0.0);
  std::vector<double> correlation;
  fft.inv(correlation, spectrum);
  correlation.resize(n);
  const double zero = correlation[0];
  for (double& c : correlation) c = zero > 0.0 ? c / zero : 0.0;
  return correlation;
}

// One walker's move of the stretch move against the other half's walkers.
struct Ensemble {
  int dimension;
  int walkers;
  int blobSize;
  std::vector<double> position;    // [walker * dimension + j]
  std::vector<double> logDensity;  // [walker]
  std::vector<double> blobs;       // [walker * blobSize + j]
  std::vector<RandomStream> streams;
  std::vector<long long> accepted;
};

// A walker's working storage for its proposals.
struct Proposal {
  std::vector<double> position, blob;
};

void MoveWalker(Ensemble& ensemble, const LogDensityWithBlob& logDensity, int walker, int half,
                const SamplerOptions& options, Proposal& proposal) {
  const int halfSize = ensemble.walkers / 2;
  const int d = ensemble.dimension;
  RandomStream& stream = ensemble.streams[static_cast<std::size_t>(walker)];
  const double* x = &ensemble.position[static_cast<std::size_t>(walker * d)];
  const int otherHalf = (1 - half) * halfSize;
  double logProposalRatio = 0.0;
  if (options.differentialEvolution > 0.0 && stream.Uniform() < options.differentialEvolution) {
    // The differential-evolution move (ter Braak 2006, Stat. Comput. 16, 239; emcee's DEMove):
    // Y = X + gamma (X_j - X_k) for two walkers j != k of the other half, gamma = 2.38 /
    // sqrt(2 d) with a jitter of 1e-5 of it, and gamma = 1 in a tenth of the moves (ter Braak's
    // jump between modes, from one walker's place to another's); the proposal is symmetric.
    const int j = otherHalf + static_cast<int>(stream.Below(static_cast<std::uint64_t>(halfSize)));
    int k = otherHalf + static_cast<int>(stream.Below(static_cast<std::uint64_t>(halfSize - 1)));
    if (k >= j) ++k;
    const double jitter = 1.0 + 1e-5 * stream.Normal();
    const double gamma = (stream.Uniform() < 0.1 ? 1.0 : 2.38 / std::sqrt(2.0 * d)) * jitter;
    const double* a = &ensemble.position[static_cast<std::size_t>(j * d)];
    const double* b = &ensemble.position[static_cast<std::size_t>(k * d)];
    for (int i = 0; i < d; ++i) {
      proposal.position[static_cast<std::size_t>(i)] = x[i] + gamma * (a[i] - b[i]);
    }
  } else {
    const int other =
        otherHalf + static_cast<int>(stream.Below(static_cast<std::uint64_t>(halfSize)));
    // z from g(z) = 1 / sqrt(z) on [1/a, a]: z = ((a - 1) u + 1)^2 / a.
    const double stretch = options.stretch;
    const double u = stream.Uniform();
    const double root = (stretch - 1.0) * u + 1.0;
    const double z = root * root / stretch;
    const double* y = &ensemble.position[static_cast<std::size_t>(other * d)];
    for (int j = 0; j < d; ++j) {
      proposal.position[static_cast<std::size_t>(j)] = y[j] + z * (x[j] - y[j]);
    }
    logProposalRatio = (d - 1) * std::log(z);
  }
  const double proposed = logDensity(proposal.position, proposal.blob);
  const double logAccept =
      logProposalRatio + proposed - ensemble.logDensity[static_cast<std::size_t>(walker)];
  const double draw = stream.Uniform();
  if (std::isfinite(proposed) && std::log(draw) < logAccept) {
    std::copy(proposal.position.begin(), proposal.position.end(),
              ensemble.position.begin() + static_cast<std::ptrdiff_t>(walker * d));
    std::copy(proposal.blob.begin(), proposal.blob.end(),
              ensemble.blobs.begin() + static_cast<std::ptrdiff_t>(walker * ensemble.blobSize));
    ensemble.logDensity[static_cast<std::size_t>(walker)] = proposed;
    ++ensemble.accepted[static_cast<std::size_t>(walker)];
  }
}

}  // namespace

int WalkerCount(const SamplerOptions& options, int dimension) {
  int walkers = options.walkers > 0 ? options.walkers : std::max(32, 4 * dimension);
  walkers = std::max(walkers, 2 * dimension + 2);
  if (walkers % 2 != 0) ++walkers;
  return walkers;
}

double IntegratedAutocorrelationTime(const std::vector<std::vector<double>>& series) {
  if (series.empty() || series.front().size() < 2) return 0.0;
  const std::size_t n = series.front().size();
  std::vector<double> mean(n, 0.0);
  for (const std::vector<double>& s : series) {
    const std::vector<double> rho = Autocorrelation(s);
    for (std::size_t t = 0; t < n; ++t) mean[t] += rho[t];
  }
  for (double& m : mean) m /= static_cast<double>(series.size());
  // tau(M) = 1 + 2 sum_{t=1}^{M} rho(t); Sokal's window: the least M with M >= 5 tau(M).
  double tau = 1.0;
  for (std::size_t m = 1; m < n; ++m) {
    tau += 2.0 * mean[m];
    if (static_cast<double>(m) >= 5.0 * tau) return tau;
  }
  return tau;
}

SamplerRun RunEnsembleSampler(const LogDensity& logDensity, int dimension,
                              std::span<const double> start, const SamplerOptions& options) {
  return RunEnsembleSampler([&logDensity](std::span<const double> position,
                                          std::span<double>) { return logDensity(position); },
                            dimension, 0, start, options);
}

SamplerRun RunEnsembleSampler(const LogDensityWithBlob& logDensity, int dimension, int blobSize,
                              std::span<const double> start, const SamplerOptions& options) {
  const int walkers = dimension > 0 ? static_cast<int>(start.size()) / dimension : 0;
  if (dimension < 1 || walkers < 2 || walkers % 2 != 0 || blobSize < 0 ||
      start.size() != static_cast<std::size_t>(walkers * dimension)) {
    throw std::invalid_argument("the sampler needs an even number of walkers of the dimension");
  }
  const std::size_t blobs = static_cast<std::size_t>(blobSize);
  Ensemble ensemble{dimension,
                    walkers,
                    blobSize,
                    std::vector<double>(start.begin(), start.end()),
                    std::vector<double>(static_cast<std::size_t>(walkers)),
                    std::vector<double>(static_cast<std::size_t>(walkers) * blobs),
                    {},
                    std::vector<long long>(static_cast<std::size_t>(walkers), 0)};
  for (int w = 0; w < walkers; ++w) {
    ensemble.streams.emplace_back(options.seed, static_cast<std::uint64_t>(w));
    ensemble.logDensity[static_cast<std::size_t>(w)] = logDensity(
        std::span<const double>(
            ensemble.position.data() + static_cast<std::ptrdiff_t>(w * dimension),
            static_cast<std::size_t>(dimension)),
        std::span<double>(ensemble.blobs.data() + static_cast<std::size_t>(w) * blobs, blobs));
  }
  const auto newProposal = [&]() {
    return Proposal{std::vector<double>(static_cast<std::size_t>(dimension)),
                    std::vector<double>(blobs)};
  };

  SamplerRun run;
  run.dimension = dimension;
  run.walkers = walkers;
  // Each thread moves at least two walkers of a half: with fewer the barrier between half-steps
  // costs more than the moves (32 walkers of the light-time posterior: 1.18 s on 15 threads,
  // 0.88 s on 8).
  const int threads = std::clamp(options.threads, 1, std::max(1, walkers / 4));
  const int halfSize = walkers / 2;
  // The steps: burn-in, then the kept steps in blocks until the chain is 50 tau long or the
  // limit is reached.
  int kept = 0;
  int target = options.burnInSteps + std::max(options.steps, 1);
  const int limit = options.burnInSteps + std::max(options.maxSteps, options.steps);
  long long acceptedBefore = 0;

  // Each thread moves the walkers of a share of each half; a barrier ends each half-step.
  int step = 0;
  bool finished = false;
  const auto recordStep = [&]() {
    if (step >= options.burnInSteps) {
      run.chain.insert(run.chain.end(), ensemble.position.begin(), ensemble.position.end());
      run.logDensity.insert(run.logDensity.end(), ensemble.logDensity.begin(),
                            ensemble.logDensity.end());
      run.blobs.insert(run.blobs.end(), ensemble.blobs.begin(), ensemble.blobs.end());
      ++kept;
    }
    if (step + 1 == options.burnInSteps) {
      acceptedBefore = 0;
      for (const long long a : ensemble.accepted) acceptedBefore += a;
    }
    ++step;
    if (step == target) {
      std::vector<std::vector<double>> series(static_cast<std::size_t>(walkers));
      double longest = 0.0;
      run.autocorrelationTime.assign(static_cast<std::size_t>(dimension), 0.0);
      for (int j = 0; j < dimension; ++j) {
        for (int w = 0; w < walkers; ++w) {
          std::vector<double>& s = series[static_cast<std::size_t>(w)];
          s.resize(static_cast<std::size_t>(kept));
          for (int t = 0; t < kept; ++t) {
            s[static_cast<std::size_t>(t)] =
                run.chain[static_cast<std::size_t>((t * walkers + w) * dimension + j)];
          }
        }
        const double tau = IntegratedAutocorrelationTime(series);
        run.autocorrelationTime[static_cast<std::size_t>(j)] = tau;
        longest = std::max(longest, tau);
      }
      run.maxAutocorrelationTime = longest;
      run.converged = kept >= 50.0 * longest;
      if (run.converged || target >= limit) {
        finished = true;
      } else {
        // Long enough for 50 tau at the present estimate, in steps of at least a thousand.
        const int wanted = static_cast<int>(std::ceil(50.0 * longest)) - kept;
        target = std::min(limit, target + std::max(wanted, 1000));
      }
    }
  };

  if (threads == 1) {
    Proposal proposal = newProposal();
    while (!finished) {
      for (int half = 0; half < 2; ++half) {
        for (int w = half * halfSize; w < (half + 1) * halfSize; ++w) {
          MoveWalker(ensemble, logDensity, w, half, options, proposal);
        }
      }
      recordStep();
    }
  } else {
    // The step's bookkeeping runs on the barrier's completion, on one thread, between steps.
    int half = 0;
    const auto completion = [&]() noexcept {
      if (half == 1) recordStep();
      half = 1 - half;
    };
    std::barrier sync(threads, completion);
    const auto work = [&](int share) {
      Proposal proposal = newProposal();
      while (!finished) {
        const int h = half;
        const int first = h * halfSize + share * halfSize / threads;
        const int last = h * halfSize + (share + 1) * halfSize / threads;
        for (int w = first; w < last; ++w) {
          MoveWalker(ensemble, logDensity, w, h, options, proposal);
        }
        sync.arrive_and_wait();
      }
    };
    std::vector<std::jthread> helpers;
    for (int share = 1; share < threads; ++share) helpers.emplace_back(work, share);
    work(0);
  }

  run.steps = kept;
  long long acceptedTotal = 0;
  for (const long long a : ensemble.accepted) acceptedTotal += a;
  const long long moves = static_cast<long long>(kept) * walkers;
  run.acceptanceFraction =
      moves > 0 ? static_cast<double>(acceptedTotal - acceptedBefore) / static_cast<double>(moves)
                : 0.0;
  return run;
}

}  // namespace kelvara::oc
