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
  std::vector<double> position;    // [walker * dimension + j]
  std::vector<double> logDensity;  // [walker]
  std::vector<RandomStream> streams;
  std::vector<long long> accepted;
};

void MoveWalker(Ensemble& ensemble, const LogDensity& logDensity, int walker, int half,
                double stretch, std::vector<double>& proposal) {
  const int halfSize = ensemble.walkers / 2;
  const int d = ensemble.dimension;
  RandomStream& stream = ensemble.streams[static_cast<std::size_t>(walker)];
  const int other =
      (1 - half) * halfSize + static_cast<int>(stream.Below(static_cast<std::uint64_t>(halfSize)));
  // z from g(z) = 1 / sqrt(z) on [1/a, a]: z = ((a - 1) u + 1)^2 / a.
  const double u = stream.Uniform();
  const double root = (stretch - 1.0) * u + 1.0;
  const double z = root * root / stretch;
  const double* x = &ensemble.position[static_cast<std::size_t>(walker * d)];
  const double* y = &ensemble.position[static_cast<std::size_t>(other * d)];
  for (int j = 0; j < d; ++j) proposal[static_cast<std::size_t>(j)] = y[j] + z * (x[j] - y[j]);
  const double proposed = logDensity(proposal);
  const double logAccept =
      (d - 1) * std::log(z) + proposed - ensemble.logDensity[static_cast<std::size_t>(walker)];
  const double draw = stream.Uniform();
  if (std::isfinite(proposed) && std::log(draw) < logAccept) {
    std::copy(proposal.begin(), proposal.end(),
              ensemble.position.begin() + static_cast<std::ptrdiff_t>(walker * d));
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
  const int walkers = static_cast<int>(start.size()) / dimension;
  if (dimension < 1 || walkers < 2 || walkers % 2 != 0 ||
      start.size() != static_cast<std::size_t>(walkers * dimension)) {
    throw std::invalid_argument("the sampler needs an even number of walkers of the dimension");
  }
  Ensemble ensemble{dimension,
                    walkers,
                    std::vector<double>(start.begin(), start.end()),
                    std::vector<double>(static_cast<std::size_t>(walkers)),
                    {},
                    std::vector<long long>(static_cast<std::size_t>(walkers), 0)};
  for (int w = 0; w < walkers; ++w) {
    ensemble.streams.emplace_back(options.seed, static_cast<std::uint64_t>(w));
    ensemble.logDensity[static_cast<std::size_t>(w)] = logDensity(std::span<const double>(
        ensemble.position.data() + static_cast<std::ptrdiff_t>(w * dimension),
        static_cast<std::size_t>(dimension)));
  }

  SamplerRun run;
  run.dimension = dimension;
  run.walkers = walkers;
  const int threads = std::clamp(options.threads, 1, walkers / 2);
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
    std::vector<double> proposal(static_cast<std::size_t>(dimension));
    while (!finished) {
      for (int half = 0; half < 2; ++half) {
        for (int w = half * halfSize; w < (half + 1) * halfSize; ++w) {
          MoveWalker(ensemble, logDensity, w, half, options.stretch, proposal);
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
      std::vector<double> proposal(static_cast<std::size_t>(dimension));
      while (!finished) {
        const int h = half;
        const int first = h * halfSize + share * halfSize / threads;
        const int last = h * halfSize + (share + 1) * halfSize / threads;
        for (int w = first; w < last; ++w) {
          MoveWalker(ensemble, logDensity, w, h, options.stretch, proposal);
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
