// The analysis-of-variance periodogram of a curve folded in phase bins (Schwarzenberg-Czerny 1989,
// MNRAS 241, 153), on a frequency grid fitted to eclipses: the bins and the step follow the
// shortest eclipse a detached binary of each period may show.
#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "period/prepared_curve.h"

namespace kelvara::period {

// The shortest eclipse (first to last contact) the search resolves at `period` days, as a fraction
// of the period: 0.035 P^(-2/3) (Kepler's third law: a fixed stellar radius over a separation
// growing as P^(2/3); 0.035 is two 0.4-solar-radius dwarfs, or a grazing eclipse of larger stars),
// at most 0.08 (the widest eclipses need no finer bins) and at least 0.002.
double ShortestEclipse(double period);

// The phase bins for `period`: about 2.5 per shortest eclipse, 25 to 1250.
int PhaseBinsFor(double period);

// Ascending frequencies (cycles a day) from 1 / maxPeriod to 1 / minPeriod, each step a third of
// the shortest eclipse over the baseline, so that an eclipse drifts by at most a sixth of its
// width between the first and last points at the nearest grid frequency.
std::vector<double> FrequencyGrid(double minPeriod, double maxPeriod, double baseline);

// The standardised statistic: (theta - 1) sqrt((r - 1) / 2), theta the ratio of the between-bin
// to the within-bin variance (each over its degrees of freedom) for r occupied bins, which for
// pure noise has a mean of 0 and a spread of about 1 whatever r.
struct AovSums {
  double sumW = 0.0, sumWY = 0.0, sumWYY = 0.0;
};
AovSums SumsOf(const BinnedCurve& curve);
double AovPower(const BinnedCurve& curve, const AovSums& sums, double frequency, int bins,
                std::vector<double>& scratch);
// The statistic of each of several curves that share their times and weights (the same points
// with other brightness: a curve and its flattened copy) at one frequency, into `powers`: the
// phases and bins found once for all of them, each the bits AovPower gives it.
void AovPowers(std::span<const BinnedCurve* const> curves, std::span<const AovSums> sums,
               double frequency, int bins, std::vector<double>& scratch, std::span<double> powers);

// The curve cut where consecutive points are more than `gap` days apart.
std::vector<BinnedCurve> SplitAtGaps(const BinnedCurve& curve, double gap);

// The statistic of each stretch at every frequency, summed over the stretches and divided by the
// square root of their number (so again of unit spread for noise): stretches months apart need not
// keep their phase to add up, so the grid need only resolve the longest stretch. With `threads`
// threads; the same values on any number. Once `cancel` (where given) is set the threads stop
// taking frequencies, and the values not yet computed stay 0.
std::vector<double> SummedAovPeriodogram(const std::vector<BinnedCurve>& stretches,
                                         std::span<const double> frequencies, int threads,
                                         const std::atomic<bool>* cancel = nullptr);
// The same of several curves at once, [c] their stretches (the same times and weights, cut at the
// same gaps): [c][k] each curve's, the bits SummedAovPeriodogram gives it.
std::vector<std::vector<double>> SummedAovPeriodograms(
    const std::vector<std::vector<BinnedCurve>>& curves, std::span<const double> frequencies,
    int threads, const std::atomic<bool>* cancel = nullptr);

// SummedAovPeriodograms of `curves` (the same times and weights, binned in time bins of `width`
// days, a fifth of the shortest eclipse at the highest frequency) over ascending `frequencies`,
// cut into stretches at gaps longer than `gap`; each frequency's on the curves binned as coarsely
// as the shortest eclipse at its period allows, in bins of `width` 2^L days, the widest not above
// a fifth of that eclipse (an eclipse lasts as P^(1/3): each doubling of the bins serves periods
// eight times as long, a third of the grid's frequencies at half the cost).
std::vector<std::vector<double>> LayeredAovPeriodograms(const std::vector<BinnedCurve>& curves,
                                                        double width, double gap,
                                                        std::span<const double> frequencies,
                                                        int threads,
                                                        const std::atomic<bool>* cancel = nullptr);

}  // namespace kelvara::period
