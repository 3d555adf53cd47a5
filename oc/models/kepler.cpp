#include "oc/models/kepler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvara::oc {
namespace {

// Markley's (1995, Celest. Mech. Dyn. Astron. 63, 101) starting value for
// 0 <= M <= pi: the root of a cubic that approximates Kepler's equation through a Pade form of
// sin E, good to about 1e-4 over every eccentricity, so that Halley's step reaches the last bit
// in one or two more.
double MarkleyStart(double m, double e) {
  constexpr double Pi = std::numbers::pi;
  const double alpha = (3.0 * Pi * Pi + 1.6 * Pi * (Pi - m) / (1.0 + e)) / (Pi * Pi - 6.0);
  const double d = 3.0 * (1.0 - e) + alpha * e;
  const double q = 2.0 * alpha * d * (1.0 - e) - m * m;
  const double r = 3.0 * alpha * d * (d - 1.0 + e) * m + m * m * m;
  const double root = std::cbrt(std::fabs(r) + std::sqrt(q * q * q + r * r));
  const double w = root * root;
  return (2.0 * r * w / (w * w + w * q + q * q) + m) / d;
}

}  // namespace

EccentricAnomaly SolveKepler(double meanAnomaly, double e) {
  constexpr double Pi = std::numbers::pi;
  constexpr double TwoPi = 2.0 * std::numbers::pi;
  if (!std::isfinite(meanAnomaly) || !(e >= 0.0 && e < 1.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  // The turn the mean anomaly is in, and its place within it, -pi <= m <= pi; the half orbit
  // m < 0 is the mirror image of m > 0.
  const double turns = std::nearbyint(meanAnomaly / TwoPi);
  const double reduced = meanAnomaly - TwoPi * turns;
  const bool mirrored = reduced < 0.0;
  const double m = std::min(std::fabs(reduced), Pi);

  double anomaly = m;
  double sine, cosine;
  if (e == 0.0 || m == 0.0) {
    sine = std::sin(m);
    cosine = std::cos(m);
  } else {
    double low = m, high = std::min(m + e, Pi);
    anomaly = MarkleyStart(m, e);
    if (!(anomaly >= low && anomaly <= high)) anomaly = std::min(m + 0.85 * e, high);
    sine = std::sin(anomaly);
    cosine = std::cos(anomaly);
    // Markley's fifth-order correction (three nested steps of increasing order
    // from the one sine and cosine), accepted where Kepler's equation then holds to the last bits;
    // otherwise (far from where the cubic is good) the bracketed iteration below goes on.
    {
      const double f0 = anomaly - e * sine - m;
      const double f1 = 1.0 - e * cosine, f2 = e * sine, f3 = e * cosine;
      const double d3 = -f0 / (f1 - 0.5 * f0 * f2 / f1);
      const double d4 = -f0 / (f1 + 0.5 * d3 * f2 + d3 * d3 * f3 / 6.0);
      const double d5 = -f0 / (f1 + 0.5 * d4 * f2 + d4 * d4 * f3 / 6.0 - d4 * d4 * d4 * f2 / 24.0);
      if (std::fabs(d5) < 1e-3) {
        const double corrected = anomaly + d5;
        const double c2 = d5 * d5;
        const double cosChange = 1.0 - 0.5 * c2 + c2 * c2 / 24.0;
        const double sinChange = d5 * (1.0 - c2 / 6.0 + c2 * c2 / 120.0);
        const double s = sine * cosChange + cosine * sinChange;
        const double c = cosine * cosChange - sine * sinChange;
        if (std::fabs(corrected - e * s - m) <= 2e-16 * (1.0 + corrected) && corrected >= low &&
            corrected <= high) {
          anomaly = corrected;
          sine = s;
          cosine = c;
          low = high = anomaly;  // done
        }
      }
    }
    for (int step = 0; step < 100 && low < high; ++step) {
      const double f = anomaly - e * sine - m;
      if (f > 0.0) {
        high = anomaly;
      } else {
        low = anomaly;
      }
      const double slope = 1.0 - e * cosine;
      const double curvature = e * sine;
      const double delta = -f / (slope - 0.5 * f * curvature / slope);
      double next = anomaly + delta;
      const bool halley = next >= low && next <= high;
      if (!halley) next = 0.5 * (low + high);
      const double change = next - anomaly;
      anomaly = next;
      if (std::fabs(change) < 1e-3) {
        // sin and cos of the new value from the old ones by the series of cos(change) and
        // sin(change) to the fifth order (the next term is below 2e-21).
        const double c2 = change * change;
        const double cosChange = 1.0 - 0.5 * c2 + c2 * c2 / 24.0;
        const double sinChange = change * (1.0 - c2 / 6.0 + c2 * c2 / 120.0);
        const double s = sine, c = cosine;
        sine = s * cosChange + c * sinChange;
        cosine = c * cosChange - s * sinChange;
      } else {
        sine = std::sin(anomaly);
        cosine = std::cos(anomaly);
      }
      // Halley's step is of third order: one more from an error this small would leave an error
      // far below the last bit.
      if ((halley && std::fabs(change) <= 1e-9) || change == 0.0) break;
    }
  }
  if (mirrored) {
    anomaly = -anomaly;
    sine = -sine;
  }
  return {anomaly + TwoPi * turns, sine, cosine};
}

}  // namespace kelvara::oc
