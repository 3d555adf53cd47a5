// A linear ephemeris fitted to timed eclipses by weighted least squares: primaries at
// T0 + P E, secondaries at T0 + P E + D (their own phase D / P, constant without apsidal motion).
#pragma once

#include <vector>

namespace kelvara::period {

struct TimedEclipse {
  long cycle = 0;
  double time = 0.0;  // days
  double error = 0.0;
  bool secondary = false;
};

struct LinearEphemeris {
  bool ok = false;
  double period = 0.0, periodError = 0.0;
  double epoch = 0.0, epochError = 0.0;  // the primary of cycle `epochCycle`
  long epochCycle = 0;
  double secondaryOffset = 0.0;  // days after the primary of the same cycle
  double chiSquare = 0.0;        // with the times' errors as given
  int degreesOfFreedom = 0;
  int rejected = 0;  // eclipses left out as outliers
  // The factor on the errors: the square root of (chiSquare + k prior^2) / (dof + k), the
  // scatter's own estimate of the errors' scale drawn towards the prior one as if that had k = 3
  // degrees of freedom, so that a fit of few eclipses neither trusts its scatter alone nor ignores
  // it.
  double scale = 1.0;
};

// The ephemeris of `eclipses` (at least two primaries, or a primary and a secondary in two
// cycles); its epoch the primary cycle, among those from the first to the last timed, whose
// predicted time the fit knows best. `priorScale` is the errors' scale known beforehand (the
// red-noise factor). Eclipses more than 5 scaled errors off the line are left out one at a time,
// the worst first, up to a fifth of them.
LinearEphemeris FitLinearEphemeris(std::vector<TimedEclipse> eclipses, double priorScale = 1.0);

}  // namespace kelvara::period
