// The scores of a period search on generated binaries (binary_population.h): whether each found
// period is the true one within 1e-4 relative, whether its epoch lies within 3 errors of a true
// primary minimum, the period error's normalised deviation; and their shares over a set.
#pragma once

#include <string>
#include <vector>

#include "period/period_search.h"
#include "testsupport/binary_population.h"
#include "testsupport/real_eclipses.h"

namespace kelvara::testsupport {

struct PeriodCase {
  bool rightPeriod = false;  // within 1e-4 relative (so also the right one of P, P/2 and 2P)
  bool flagged = false;      // ambiguous-half-period
  double periodZ = 0.0;      // (found - true) / error
  double epochZ = 0.0;       // (found - true minimum) / error
};

class PeriodScore {
 public:
  // The case scored and counted. With ambiguous-half-period or ambiguous-primary the epoch may be
  // either minimum (two equal eclipses have no deeper one).
  PeriodCase Add(const StudyBinary& binary, const period::PeriodSearchResult& result);

  int cases() const { return cases_; }
  double RightShare() const;
  double EpochShare() const;  // of the right periods
  double WrongUnflaggedShare() const;
  // The standard deviation of periodZ over the periods within 1 % (the right one of P, P/2, 2P).
  double PeriodSpread() const;
  double RobustPeriodSpread() const;  // 1.4826 times their median absolute deviation
  std::string Summary() const;

 private:
  int cases_ = 0, right_ = 0, epochsWithin_ = 0, wrongUnflagged_ = 0, flaggedWrong_ = 0;
  std::vector<double> periodZ_;
};

// The period of a real curve's reference minima: a straight line through the primaries' times
// against their cycle numbers from the curve's own ephemeris.
double ReferencePeriod(const RealLightCurve& curve);

}  // namespace kelvara::testsupport
