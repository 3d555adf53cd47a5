/*
 * Scores period searches against the binaries they were run on, and derives a reference period for
 * real curves. Each call to Add classifies one result and updates the counters and the list of
 * period deviations, from which the shares, spreads and summary are computed on request. Before
 * anything is added they return 0.
 */
#include "testsupport/period_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvara::testsupport {

// Two tolerances apply. For a true period of 2 d, a find within 0.02 d enters the calibration, but
// only one within 0.0002 d is right and has its epoch judged.
PeriodCase PeriodScore::Add(const StudyBinary& binary, const period::PeriodSearchResult& result) {
  PeriodCase c;
  const double truePeriod = binary.star.period;
  const bool found = result.outcome == period::PeriodSearchOutcome::Found;
  c.flagged = found && result.has(period::PeriodFlag::AmbiguousHalfPeriod);
  c.rightPeriod = found && std::abs(result.period - truePeriod) < 1e-4 * truePeriod;
  ++cases_;
  // The right one of P, P/2 and 2P: its error's calibration counts even where the noise put it
  // more than 1e-4 off.
  if (found && std::abs(result.period - truePeriod) < 0.01 * truePeriod) {
    c.periodZ = (result.period - truePeriod) / result.periodError;
    periodZ_.push_back(c.periodZ);
  }
  // A search that found nothing is never flagged, so it counts among the unflagged wrong ones.
  if (!c.rightPeriod) {
    (c.flagged ? flaggedWrong_ : wrongUnflagged_) += 1;
    return c;
  }
  ++right_;
  // The found epoch may lie any number of cycles away, so it is compared with the nearest true
  // primary.
  const double cycle = std::round((result.epoch - binary.star.epoch) / truePeriod);
  const double primary = binary.star.epoch + cycle * truePeriod;
  c.epochZ = (result.epoch - primary) / result.epochError;
  // Two eclipses of equal depth within their errors have no deeper one.
  if (c.flagged || result.has(period::PeriodFlag::AmbiguousPrimary)) {
    const double phase = binary.geometry.secondaryPhase;
    // The phase is taken off before rounding to reach the nearest secondary: 10.5 periods on at
    // phase 0.5 gives cycle 10 and a deviation of zero.
    const double secondaryCycle =
        std::round((result.epoch - binary.star.epoch) / truePeriod - phase);
    const double secondary = binary.star.epoch + (secondaryCycle + phase) * truePeriod;
    const double secondaryZ = (result.epoch - secondary) / result.epochError;
    if (std::abs(secondaryZ) < std::abs(c.epochZ)) c.epochZ = secondaryZ;
  }
  if (std::abs(c.epochZ) <= 3.0) ++epochsWithin_;
  return c;
}

double PeriodScore::RightShare() const {
  return cases_ ? static_cast<double>(right_) / cases_ : 0.0;
}

double PeriodScore::EpochShare() const {
  return right_ ? static_cast<double>(epochsWithin_) / right_ : 0.0;
}

double PeriodScore::WrongUnflaggedShare() const {
  return cases_ ? static_cast<double>(wrongUnflagged_) / cases_ : 0.0;
}

double PeriodScore::PeriodSpread() const {
  if (periodZ_.size() < 2) return 0.0;
  double sum = 0.0, squares = 0.0;
  for (const double z : periodZ_) sum += z, squares += z * z;
  const double n = static_cast<double>(periodZ_.size());
  // The sample variance, with n - 1, from the running sums; hence the need for two values.
  return std::sqrt((squares - sum * sum / n) / (n - 1.0));
}

double PeriodScore::RobustPeriodSpread() const {
  if (periodZ_.empty()) return 0.0;
  std::vector<double> z = periodZ_;
  std::sort(z.begin(), z.end());
  // With an even count this is the upper of the two middle values.
  const double median = z[z.size() / 2];
  for (double& v : z) v = std::abs(v - median);
  std::sort(z.begin(), z.end());
  // The factor turns the median absolute deviation into a standard deviation for normally
  // distributed values.
  return 1.4826 * z[z.size() / 2];
}

std::string PeriodScore::Summary() const {
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "binaries %d\n"
      "period within 1e-4 and the right one of P, P/2: %d (%.1f %%)\n"
      "wrong with ambiguous-half-period: %d, without: %d (%.1f %%)\n"
      "epoch within 3 errors: %d of %d right periods (%.1f %%)\n"
      "period error's normalised spread: %.3f (robust %.3f) over %zu periods within 1 %%\n",
      cases_, right_, 100.0 * RightShare(), flaggedWrong_, wrongUnflagged_,
      100.0 * WrongUnflaggedShare(), epochsWithin_, right_, 100.0 * EpochShare(), PeriodSpread(),
      RobustPeriodSpread(), periodZ_.size());
  return text;
}

double ReferencePeriod(const RealLightCurve& curve) {
  double sumW = 0.0, sumE = 0.0, sumT = 0.0, sumEE = 0.0, sumET = 0.0;
  for (const ReferenceMinimum& m : curve.references) {
    if (m.eventType != 1) continue;
    const double e = std::round((m.time - curve.epoch) / curve.period);
    sumW += 1.0, sumE += e, sumT += m.time, sumEE += e * e, sumET += e * m.time;
  }
  const double denominator = sumW * sumEE - sumE * sumE;
  // The least-squares slope. With fewer than two distinct cycles there is no slope, and the
  // curve's own period is returned.
  return denominator > 0.0 ? (sumW * sumET - sumE * sumT) / denominator : curve.period;
}

}  // namespace kelvara::testsupport
