#include "period/aov_periodogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

namespace kelvara::period {

double ShortestEclipse(double period) {
  return std::clamp(0.035 * std::pow(period, -2.0 / 3.0), 0.002, 0.08);
}

int PhaseBinsFor(double period) {
  return std::clamp(static_cast<int>(std::ceil(2.5 / ShortestEclipse(period))), 25, 1250);
}

std::vector<double> FrequencyGrid(double minPeriod, double maxPeriod, double baseline) {
  std::vector<double> frequencies;
  const double highest = 1.0 / minPeriod;
  for (double f = 1.0 / maxPeriod; f <= highest;) {
    frequencies.push_back(f);
    f += ShortestEclipse(1.0 / f) / (3.0 * baseline);
  }
  return frequencies;
}

AovSums SumsOf(const BinnedCurve& curve) {
  AovSums sums;
  for (int i = 0; i < curve.size(); ++i) {
    const double w = curve.weight[i];
    sums.sumW += w;
    sums.sumWY += w * curve.y[i];
    sums.sumWYY += w * curve.y[i] * curve.y[i];
  }
  return sums;
}

double AovPower(const BinnedCurve& curve, const AovSums& sums, double frequency, int bins,
                std::vector<double>& scratch) {
  scratch.assign(2 * static_cast<std::size_t>(bins), 0.0);
  double* binW = scratch.data();
  double* binWY = scratch.data() + bins;
  const int n = curve.size();
  const double* t = curve.time.data();
  const double* y = curve.y.data();
  const double* w = curve.weight.data();
  for (int i = 0; i < n; ++i) {
    // Times count from the first point, so the phase is never negative and truncation floors it.
    const double cycles = t[i] * frequency;
    const double phase = cycles - static_cast<double>(static_cast<long long>(cycles));
    const int bin = std::min(bins - 1, static_cast<int>(phase * bins));
    binW[bin] += w[i];
    binWY[bin] += w[i] * y[i];
  }
  double between = 0.0;  // sum of W_b ybar_b^2
  int occupied = 0;
  for (int b = 0; b < bins; ++b) {
    if (binW[b] > 0.0) {
      between += binWY[b] * binWY[b] / binW[b];
      ++occupied;
    }
  }
  if (occupied < 2 || n <= occupied) return 0.0;
  const double s1 = between - sums.sumWY * sums.sumWY / sums.sumW;
  const double s2 = sums.sumWYY - between;
  if (!(s2 > 0.0)) return 0.0;
  const double theta = (s1 / (occupied - 1)) / (s2 / (n - occupied));
  return (theta - 1.0) * std::sqrt(0.5 * (occupied - 1));
}

std::vector<BinnedCurve> SplitAtGaps(const BinnedCurve& curve, double gap) {
  std::vector<BinnedCurve> stretches;
  for (int i = 0; i < curve.size(); ++i) {
    if (i == 0 || curve.time[i] - curve.time[i - 1] > gap) stretches.emplace_back();
    stretches.back().time.push_back(curve.time[i]);
    stretches.back().y.push_back(curve.y[i]);
    stretches.back().weight.push_back(curve.weight[i]);
  }
  return stretches;
}

std::vector<double> SummedAovPeriodogram(const std::vector<BinnedCurve>& stretches,
                                         std::span<const double> frequencies, int threads) {
  std::vector<double> power(frequencies.size(), 0.0);
  std::vector<AovSums> sums;
  for (const BinnedCurve& stretch : stretches) sums.push_back(SumsOf(stretch));
  const double norm =
      1.0 / std::sqrt(static_cast<double>(std::max<std::size_t>(1, stretches.size())));
  const std::size_t chunk = 64;
  std::atomic<std::size_t> next{0};
  // Each frequency's value depends on nothing else, so any thread may take any chunk.
  const auto work = [&] {
    std::vector<double> scratch;
    for (std::size_t begin = next.fetch_add(chunk); begin < frequencies.size();
         begin = next.fetch_add(chunk)) {
      const std::size_t end = std::min(frequencies.size(), begin + chunk);
      for (std::size_t k = begin; k < end; ++k) {
        const int bins = PhaseBinsFor(1.0 / frequencies[k]);
        double sum = 0.0;
        for (std::size_t s = 0; s < stretches.size(); ++s) {
          sum += AovPower(stretches[s], sums[s], frequencies[k], bins, scratch);
        }
        power[k] = sum * norm;
      }
    }
  };
  const int helpers = std::max(0, std::min(threads, 64) - 1);
  std::vector<std::thread> crew;
  crew.reserve(static_cast<std::size_t>(helpers));
  for (int i = 0; i < helpers; ++i) {
    try {
      crew.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already started (and this one) share the rest
    }
  }
  work();
  for (std::thread& thread : crew) thread.join();
  return power;
}

}  // namespace kelvara::period
