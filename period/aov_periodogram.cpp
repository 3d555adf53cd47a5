/*
 * Measures how strongly a light curve repeats at each trial frequency, by comparing the variance
 * between phase bins with the variance inside them. LayeredAovPeriodograms coarsens the curves to
 * suit each part of the frequency grid, cuts them at gaps and hands them to SummedAovPeriodograms,
 * which spreads the frequencies over threads and calls AovPowers for each stretch. There FillBins
 * folds the points and AovFromBins turns the bins into the statistic. Curves handled together must
 * share times and weights, since the folding reads these from the first curve only.
 */
#include "period/aov_periodogram.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "period/parallel_tasks.h"

namespace kelvara::period {

// The power law gives 0.035 at 1 day; it meets the upper limit below about 0.29 days and the lower
// one above about 73 days.
double ShortestEclipse(double period) {
  return std::clamp(0.035 * std::pow(period, -2.0 / 3.0), 0.002, 0.08);
}

int PhaseBinsFor(double period) {
  // At 1 day 2.5 / 0.035 = 71.4, rounded up to 72 bins.
  return std::clamp(static_cast<int>(std::ceil(2.5 / ShortestEclipse(period))), 25, 1250);
}

std::vector<double> FrequencyGrid(double minPeriod, double maxPeriod, double baseline) {
  std::vector<double> frequencies;
  const double highest = 1.0 / minPeriod;
  for (double f = 1.0 / maxPeriod; f <= highest;) {
    frequencies.push_back(f);
    // The step is taken anew from the current frequency, because the eclipse fraction changes with
    // period: at 1 cycle a day over a 30-day baseline it is 0.035 / 90 = 0.00039. The baseline
    // must be positive for the grid to ascend.
    f += ShortestEclipse(1.0 / f) / (3.0 * baseline);
  }
  return frequencies;
}

// These sums do not depend on the folding, so one call per stretch serves all its frequencies.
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

namespace {

// The statistic from one curve's sums over the bins: its points' count, the weight and weighted
// brightness of each bin.
double AovFromBins(int n, const double* binW, const double* binWY, int bins, const AovSums& sums) {
  double between = 0.0;  // sum of W_b ybar_b^2
  int occupied = 0;
  for (int b = 0; b < bins; ++b) {
    if (binW[b] > 0.0) {
      between += binWY[b] * binWY[b] / binW[b];
      ++occupied;
    }
  }
  // Both variances need at least one degree of freedom: two occupied bins for the first, more
  // points than occupied bins for the second.
  if (occupied < 2 || n <= occupied) return 0.0;
  const double s1 = between - sums.sumWY * sums.sumWY / sums.sumW;
  const double s2 = sums.sumWYY - between;
  // Written as a negation so that NaN also gives 0, as does a within-bin sum that is zero or
  // rounded below it.
  if (!(s2 > 0.0)) return 0.0;
  const double theta = (s1 / (occupied - 1)) / (s2 / (n - occupied));
  // With 73 occupied bins and theta = 1.5 this is 0.5 x sqrt(36) = 3.
  return (theta - 1.0) * std::sqrt(0.5 * (occupied - 1));
}

}  // namespace

namespace {

// The phase bins' weights and weighted brightness of `count` curves (1 or 2) sharing their times
// and weights, at one frequency: binW, then each curve's binWY.
template <int count>
void FillBins(const BinnedCurve* const* curves, double frequency, int bins, double* binW) {
  const BinnedCurve& first = *curves[0];
  const int n = first.size();
  const double* t = first.time.data();
  const double* w = first.weight.data();
  const double* y0 = curves[0]->y.data();
  const double* y1 = count > 1 ? curves[1]->y.data() : nullptr;
  double* binWY0 = binW + bins;
  // For a single curve this points just past the end of the scratch and is never written through.
  double* binWY1 = binW + 2 * bins;
  for (int i = 0; i < n; ++i) {
    // Times count from the first point, so the phase is never negative and truncation floors it.
    const double cycles = t[i] * frequency;
    const double phase = cycles - static_cast<double>(static_cast<long long>(cycles));
    // A phase just below 1 can round up to `bins` when multiplied, hence the limit. For example,
    // 12.75 cycles give phase 0.75 and, of 72 bins, bin 54.
    const int bin = std::min(bins - 1, static_cast<int>(phase * bins));
    binW[bin] += w[i];
    binWY0[bin] += w[i] * y0[i];
    if constexpr (count > 1) binWY1[bin] += w[i] * y1[i];
  }
}

}  // namespace

void AovPowers(std::span<const BinnedCurve* const> curves, std::span<const AovSums> sums,
               double frequency, int bins, std::vector<double>& scratch, std::span<double> powers) {
  // Curves are folded two at a time, so five of them take passes of 2, 2 and 1.
  for (std::size_t first = 0; first < curves.size(); first += 2) {
    const std::size_t count = std::min<std::size_t>(2, curves.size() - first);
    // The bins must start from zero on each pass; assign also sets the size, as the bin count
    // changes with frequency.
    scratch.assign((1 + count) * static_cast<std::size_t>(bins), 0.0);
    if (count == 2) {
      FillBins<2>(curves.data() + first, frequency, bins, scratch.data());
    } else {
      FillBins<1>(curves.data() + first, frequency, bins, scratch.data());
    }
    for (std::size_t c = 0; c < count; ++c) {
      powers[first + c] = AovFromBins(curves[0]->size(), scratch.data(),
                                      scratch.data() + (1 + c) * static_cast<std::size_t>(bins),
                                      bins, sums[first + c]);
    }
  }
}

double AovPower(const BinnedCurve& curve, const AovSums& sums, double frequency, int bins,
                std::vector<double>& scratch) {
  const BinnedCurve* const curves[] = {&curve};
  double power = 0.0;
  AovPowers(curves, {&sums, 1}, frequency, bins, scratch, {&power, 1});
  return power;
}

std::vector<BinnedCurve> SplitAtGaps(const BinnedCurve& curve, double gap) {
  std::vector<BinnedCurve> stretches;
  for (int i = 0; i < curve.size(); ++i) {
    // The test for the first point comes first, so time[i - 1] is never read before the start. The
    // cut depends on the times alone, so curves with the same times split alike.
    if (i == 0 || curve.time[i] - curve.time[i - 1] > gap) stretches.emplace_back();
    stretches.back().time.push_back(curve.time[i]);
    stretches.back().y.push_back(curve.y[i]);
    stretches.back().weight.push_back(curve.weight[i]);
  }
  return stretches;
}

std::vector<std::vector<double>> SummedAovPeriodograms(
    const std::vector<std::vector<BinnedCurve>>& curves, std::span<const double> frequencies,
    int threads, const std::atomic<bool>* cancel) {
  const std::size_t m = curves.size();
  std::vector<std::vector<double>> power(m, std::vector<double>(frequencies.size(), 0.0));
  // Returns before curves[0] is read below.
  if (m == 0) return power;
  const std::size_t stretches = curves[0].size();
  // [s]: the curves' s-th stretches and their sums.
  std::vector<std::vector<const BinnedCurve*>> stretch(stretches);
  std::vector<std::vector<AovSums>> sums(stretches);
  for (std::size_t s = 0; s < stretches; ++s) {
    for (std::size_t c = 0; c < m; ++c) {
      // The pointers refer into `curves`, which must stay unchanged until the periodogram is done.
      stretch[s].push_back(&curves[c][s]);
      sums[s].push_back(SumsOf(curves[c][s]));
    }
  }
  const double norm = 1.0 / std::sqrt(static_cast<double>(std::max<std::size_t>(1, stretches)));
  // Each frequency's values depend on nothing else, so any thread may take any chunk.
  std::vector<std::vector<double>> scratch(static_cast<std::size_t>(WorkersOf(threads)));
  // One buffer for each worker, so that threads never share one while folding.
  std::vector<std::vector<double>> values(static_cast<std::size_t>(WorkersOf(threads)),
                                          std::vector<double>(m));
  RunEach(
      frequencies.size(), threads, 64,
      [&](std::size_t k, int worker) {
        const int bins = PhaseBinsFor(1.0 / frequencies[k]);
        std::vector<double>& value = values[static_cast<std::size_t>(worker)];
        std::vector<double> sum(m, 0.0);
        for (std::size_t s = 0; s < stretches; ++s) {
          AovPowers(stretch[s], sums[s], frequencies[k], bins,
                    scratch[static_cast<std::size_t>(worker)], value);
          for (std::size_t c = 0; c < m; ++c) sum[c] += value[c];
        }
        // Each frequency writes only its own element k, so the threads need no lock; elements not
        // reached keep their initial 0.
        for (std::size_t c = 0; c < m; ++c) power[c][k] = sum[c] * norm;
      },
      [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); });
  return power;
}

std::vector<std::vector<double>> LayeredAovPeriodograms(const std::vector<BinnedCurve>& curves,
                                                        double width, double gap,
                                                        std::span<const double> frequencies,
                                                        int threads,
                                                        const std::atomic<bool>* cancel) {
  const std::size_t m = curves.size();
  std::vector<std::vector<double>> power(m, std::vector<double>(frequencies.size(), 0.0));
  // The layer of each frequency: the doublings of the bins its shortest eclipse allows.
  const auto layerOf = [width](double frequency) {
    // A fifth of the eclipse's duration in days. At 1 day it is 0.007, so with a `width` of 0.001
    // the bins double to 0.004 and stop before 0.008: layer 2. At 8 days it is 0.014, which allows
    // 0.008: layer 3.
    const double allowed = ShortestEclipse(1.0 / frequency) / frequency / 5.0;
    int layer = 0;
    while (layer < 30 && width * std::ldexp(1.0, layer + 1) <= allowed) ++layer;
    return layer;
  };
  // Frequencies ascend and the layers descend: each layer a stretch of the grid, from the top.
  std::size_t end = frequencies.size();
  while (end > 0) {
    // The last frequency left always belongs to its own layer, so `begin` moves down by at least
    // one and the outer loop ends.
    const int layer = layerOf(frequencies[end - 1]);
    std::size_t begin = end;
    while (begin > 0 && layerOf(frequencies[begin - 1]) == layer) --begin;
    std::vector<std::vector<BinnedCurve>> stretches;
    for (const BinnedCurve& curve : curves) {
      // Each layer is binned from the original curve, not from the layer before, and is cut only
      // after binning, so the gap is measured between the new bins' times.
      stretches.push_back(
          SplitAtGaps(layer == 0 ? curve : Rebinned(curve, width * std::ldexp(1.0, layer)), gap));
    }
    const std::vector<std::vector<double>> part =
        SummedAovPeriodograms(stretches, frequencies.subspan(begin, end - begin), threads, cancel);
    for (std::size_t c = 0; c < m; ++c) {
      std::copy(part[c].begin(), part[c].end(),
                power[c].begin() + static_cast<std::ptrdiff_t>(begin));
    }
    end = begin;
  }
  return power;
}

std::vector<double> SummedAovPeriodogram(const std::vector<BinnedCurve>& stretches,
                                         std::span<const double> frequencies, int threads,
                                         const std::atomic<bool>* cancel) {
  // The braces make a list of one curve, copying its stretches, so the result has exactly one row.
  return SummedAovPeriodograms({stretches}, frequencies, threads, cancel)[0];
}

}  // namespace kelvara::period
