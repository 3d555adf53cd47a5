#include "oc/models/light_time.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "oc/models/kepler.h"

namespace kelvara::oc {

double LightTimeDelay(const LightTimeOrbit& orbit, double time) {
  const double meanAnomaly = 2.0 * std::numbers::pi * (time - orbit.periastron) / orbit.period;
  const EccentricAnomaly anomaly = SolveKepler(meanAnomaly, orbit.eccentricity);
  const double root = std::sqrt(1.0 - orbit.eccentricity * orbit.eccentricity);
  return orbit.amplitude *
         (std::sin(orbit.omega) * anomaly.cosine + root * std::cos(orbit.omega) * anomaly.sine);
}

double MassFunction(double amplitudeDays, double periodDays) {
  const double projected = LightSpeedAuPerDay * amplitudeDays;  // a12 sin i3, au
  const double k = GaussianGravitationalConstant;
  return 4.0 * std::numbers::pi * std::numbers::pi * projected * projected * projected /
         (k * k * periodDays * periodDays);
}

double MinimumThirdMass(double massFunction, double binaryMass) {
  if (!(std::isfinite(massFunction) && massFunction > 0.0 && std::isfinite(binaryMass) &&
        binaryMass > 0.0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  // m^3 / (m12 + m)^2 rises from 0 without bound, so the root is bracketed once the upper end's
  // value exceeds f; bisection on that bracket, to the last bit.
  const auto excess = [&](double m) {
    const double total = binaryMass + m;
    return m * m * m / (total * total) - massFunction;
  };
  double low = 0.0, high = binaryMass + massFunction;
  while (excess(high) < 0.0) high *= 2.0;
  for (int step = 0; step < 200; ++step) {
    const double middle = 0.5 * (low + high);
    if (middle <= low || middle >= high) break;
    if (excess(middle) < 0.0) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return 0.5 * (low + high);
}

}  // namespace kelvara::oc
