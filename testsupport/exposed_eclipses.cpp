#include "testsupport/exposed_eclipses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "methods/bootstrap_replicates.h"

namespace kelvara::testsupport {
namespace {

constexpr double Pi = std::numbers::pi;
// Steps of the integral over the eclipsed star's disc, and instants of each exposure.
constexpr int DiscSteps = 300;
constexpr int ExposureInstants = 25;

// The half-angle of the arc of the circle of radius r (about the eclipsed star's centre) that
// lies inside a disc of radius `radius` whose centre is `distance` away.
double CoveredHalfAngle(double r, double radius, double distance) {
  if (distance >= r + radius || r >= distance + radius) return 0.0;
  if (r <= radius - distance) return Pi;
  if (r <= distance - radius) return 0.0;
  const double cosine = (r * r + distance * distance - radius * radius) / (2.0 * r * distance);
  return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// The flux of a limb-darkened disc of radius `radius` (central brightness 1) hidden by a disc of
// radius `cover` at `distance`: the integral over the disc of I(mu) = 1 - u (1 - mu), in
// r = radius sin(beta), which is smooth at the limb.
double HiddenFlux(double radius, double cover, double distance, double u) {
  double sum = 0.0;
  const double step = 0.5 * Pi / DiscSteps;
  for (int k = 0; k < DiscSteps; ++k) {
    const double beta = (k + 0.5) * step;
    const double r = radius * std::sin(beta);
    const double mu = std::cos(beta);
    const double brightness = 1.0 - u * (1.0 - mu);
    sum += brightness * 2.0 * r * CoveredHalfAngle(r, cover, distance) * radius * mu * step;
  }
  return sum;
}

double DiscFlux(double radius, double u) {
  return Pi * radius * radius * (1.0 - u / 3.0);
}

double RelativeFlux(const DetachedBinary& star, double phase) {
  const double angle = 2.0 * Pi * phase;
  const double cosI = std::cos(star.inclination * Pi / 180.0);
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double distance = std::sqrt(s * s + cosI * cosI * c * c);
  const double u = star.limbDarkening;
  const double flux1 = DiscFlux(star.radius1, u);
  const double flux2 = star.brightness2 * DiscFlux(star.radius2, u);
  // Near phase 0 star 2 is in front of star 1, near phase 0.5 behind it.
  const double hidden =
      c > 0.0 ? HiddenFlux(star.radius1, star.radius2, distance, u)
              : star.brightness2 * HiddenFlux(star.radius2, star.radius1, distance, u);
  return (flux1 + flux2 - hidden) / (flux1 + flux2);
}

}  // namespace

double DetachedBinaryMagnitude(const DetachedBinary& star, double phase) {
  return -2.5 * std::log10(RelativeFlux(star, phase));
}

SyntheticWindow MakeExposedEclipse(const DetachedBinary& star, const WindowObserving& observing,
                                   std::uint64_t seed) {
  NormalDeviates random(seed);
  SyntheticWindow window;
  const double shift = observing.cadence * (random.Uniform() - 0.5);
  window.trueMinimum = 0.5 + shift;
  const int steps = static_cast<int>(std::floor(observing.halfSpan / observing.cadence));
  const double gapStart = 0.5 - observing.halfSpan +
                          (2.0 * observing.halfSpan - observing.gapLength) * random.Uniform();
  window.time = {0.0};
  window.mag = {0.0};
  for (int i = -steps; i <= steps; ++i) {
    const double jitter = observing.jitter * observing.cadence * (2.0 * random.Uniform() - 1.0);
    const double t = 0.5 + i * observing.cadence + jitter;
    const bool dropped = random.Uniform() <= observing.dropChance;
    const double noise = observing.noise * random.Next();
    if (dropped ||
        (observing.gapLength > 0.0 && t >= gapStart && t <= gapStart + observing.gapLength)) {
      continue;
    }
    // The exposure's mean flux, by the midpoint rule over ExposureInstants instants.
    double flux = 0.0;
    const int instants = observing.exposure > 0.0 ? ExposureInstants : 1;
    for (int k = 0; k < instants; ++k) {
      const double at = t + (k + 0.5 - 0.5 * instants) * observing.exposure / instants;
      flux += RelativeFlux(star, (at - window.trueMinimum) / star.period);
    }
    window.time.push_back(t);
    window.mag.push_back(-2.5 * std::log10(flux / instants) + noise);
  }
  window.last = static_cast<int>(window.time.size()) - 1;
  return window;
}

WindowObserving DenseSpaceObserving() {
  WindowObserving o;
  o.cadence = 2.0 / 1440.0;
  o.exposure = o.cadence;
  return o;
}

WindowObserving TenMinuteObserving() {
  WindowObserving o;
  o.cadence = 10.0 / 1440.0;
  o.exposure = o.cadence;
  return o;
}

WindowObserving LongCadenceObserving() {
  WindowObserving o;
  o.cadence = 29.4 / 1440.0;
  o.exposure = o.cadence;
  return o;
}

WindowObserving SparseGroundObserving() {
  WindowObserving o;
  o.cadence = 4.0 / 1440.0;
  o.exposure = 1.0 / 1440.0;
  o.noise = 0.006;
  o.jitter = 0.3;
  o.dropChance = 0.1;
  o.gapLength = 20.0 / 1440.0;
  return o;
}

}  // namespace kelvara::testsupport
