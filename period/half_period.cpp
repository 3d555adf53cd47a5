#include "period/half_period.h"

namespace kelvara::period {
namespace {

constexpr double kDifferent = 4.0;
constexpr double kAlike = 2.5;
constexpr double kSeen = 5.0;
// A faint dip: exactly half a cycle on, a depth beyond kAlike errors is no chance (one fold in a
// hundred reaches it by noise); elsewhere, where the deepest of a hundred boxes is looked for,
// beyond 4.
constexpr double kFaintElsewhere = 4.0;

}  // namespace

HalfPeriodDecision DecideHalfPeriod(const HalfPeriodEvidence& e) {
  const bool oddEvenMarginal =
      !e.oddEvenKnown || (e.oddEvenDifference > kAlike && e.oddEvenDifference <= kDifferent);
  if (e.emptyCycleClasses > 1 && e.fullClassSignificance > kSeen) {
    return {PeriodStep::Multiply, false, e.emptyCycleClasses};
  }
  if (e.oddEvenKnown && e.oddEvenDifference > kDifferent) return {PeriodStep::Double, false};
  if (e.halfPhaseSignificance > kSeen && e.halfPhaseDifference < kAlike) {
    return {PeriodStep::Halve, false};
  }
  if (e.secondarySignificance > kSeen) {
    // A secondary half a cycle on that is only just unlike the primary could be the primary.
    const bool halfMarginal = e.secondaryAtHalfPhase && e.halfPhaseDifference <= kDifferent;
    return {PeriodStep::Keep, oddEvenMarginal || halfMarginal};
  }
  // A faint secondary: this period, though the dip could be noise.
  if (e.halfPhaseSignificance > kAlike || e.secondarySignificance > kFaintElsewhere) {
    return {PeriodStep::Keep, true};
  }
  // No secondary: it is either too faint to see (this period) or an equal twin of the primary
  // half an orbit on (twice this period). Photometry cannot tell; twins are the common case.
  return {PeriodStep::DoubleAlike, true};
}

}  // namespace kelvara::period
