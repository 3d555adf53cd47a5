#include "testsupport/binary_light_curve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

namespace kelvara::testsupport {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSecondsPerDay = 86400.0;
// The longest step between the supersamples of one exposure.
constexpr double kSupersampleStep = 20.0 / kSecondsPerDay;
// Gauss-Legendre nodes (in the angle of the substitution below) over the partly covered annuli:
// the hidden fraction to about 1e-9 of the disc's light (the test compares the lens area).
constexpr int kAnnulusNodes = 48;

// std::mt19937_64's sequence is fixed by the C++ standard; the distributions are not, so the
// uniform and Gaussian deviates are made here from its raw output, the same on every library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Uniform in (0, 1), never 0.
  double Uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53; }
  double Between(double low, double high) { return low + (high - low) * Uniform(); }
  // Box-Muller, one of the pair.
  double Gaussian() {
    const double u1 = Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
  }

 private:
  std::mt19937_64 engine_;
};

struct Quadrature {
  std::array<double, kAnnulusNodes> node{}, weight{};  // on [-1, 1]
};

// The Gauss-Legendre rule: the roots of P_n by Newton's method from Tricomi's estimate
// cos(pi (k + 0.75) / (n + 0.5)), the weights 2 / ((1 - x^2) P_n'(x)^2) (Abramowitz and Stegun
// 25.4.29).
Quadrature MakeGaussLegendre() {
  Quadrature q;
  const int n = kAnnulusNodes;
  for (int k = 0; k < n; ++k) {
    double x = std::cos(kPi * (k + 0.75) / (n + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      // P_n(x) and P_{n-1}(x) by the three-term recurrence.
      double p0 = 1.0, p1 = x;
      for (int j = 2; j <= n; ++j) {
        const double p2 = ((2.0 * j - 1.0) * x * p1 - (j - 1.0) * p0) / j;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::abs(step) < 1e-15) break;
    }
    q.node[k] = x;
    q.weight[k] = 2.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return q;
}

const Quadrature& AnnulusQuadrature() {
  static const Quadrature quadrature = MakeGaussLegendre();
  return quadrature;
}

// The integral of 2 mu I(mu) d mu from 0 to mu for I = 1 - u1 (1 - mu) - u2 (1 - mu)^2: with
// x dx = -mu d mu it gives the light inside the radius sqrt(1 - mu^2), over pi.
double LightInside(double mu, double u1, double u2) {
  const double mu2 = mu * mu;
  const double mu3 = mu2 * mu;
  return mu2 - u1 * (mu2 - 2.0 * mu3 / 3.0) - u2 * (mu2 - 4.0 * mu3 / 3.0 + mu2 * mu2 / 2.0);
}

double Intensity(double x, double u1, double u2) {
  const double oneMinusMu = 1.0 - std::sqrt(std::max(0.0, 1.0 - x * x));
  return 1.0 - u1 * oneMinusMu - u2 * oneMinusMu * oneMinusMu;
}

// The orbit's constants and the light of the two stars.
struct Model {
  double period = 0.0;
  double eccentricity = 0.0;
  double omega = 0.0;  // radians
  double cosI = 0.0;
  double periastronTime = 0.0;
  double radius1 = 0.0, radius2 = 0.0;
  double light1 = 0.0, light2 = 0.0;  // out-of-eclipse fractions of the two stars' light
  LimbDarkening ld1, ld2;
  double thirdLight = 0.0;
  double ellipsoidal = 0.0, reflection = 0.0;
};

struct Position {
  double separation = 0.0;  // projected, in semi-major axes
  bool star2InFront = false;
  double phaseAngle = 0.0;  // from primary conjunction (star 2 in front), radians
};

Position PositionAt(const Model& m, double time) {
  const double cycles = (time - m.periastronTime) / m.period;
  double meanAnomaly = 2.0 * kPi * (cycles - std::floor(cycles));
  if (meanAnomaly > kPi) meanAnomaly -= 2.0 * kPi;
  const double e = m.eccentricity;
  const double E = EccentricAnomaly(meanAnomaly, e);
  const double trueAnomaly = 2.0 * std::atan2(std::sqrt(1.0 + e) * std::sin(0.5 * E),
                                              std::sqrt(1.0 - e) * std::cos(0.5 * E));
  const double r = 1.0 - e * std::cos(E);
  const double u = trueAnomaly + m.omega;
  const double s = std::sin(u);
  const double c = std::cos(u);
  Position p;
  // The sky-projected separation r sqrt(1 - sin^2 u sin^2 i).
  p.separation = r * std::sqrt(c * c + s * s * m.cosI * m.cosI);
  p.star2InFront = s > 0.0;
  p.phaseAngle = u - 0.5 * kPi;
  return p;
}

double EclipseLight(const Model& m, const Position& p) {
  if (p.separation >= m.radius1 + m.radius2) return 1.0;
  if (p.star2InFront) {
    const double hidden = HiddenFraction(m.radius2 / m.radius1, p.separation / m.radius1, m.ld1);
    return 1.0 - m.light1 * hidden;
  }
  const double hidden = HiddenFraction(m.radius1 / m.radius2, p.separation / m.radius2, m.ld2);
  return 1.0 - m.light2 * hidden;
}

double FluxAt(const Model& m, double time) {
  const Position p = PositionAt(m, time);
  const double eclipse = EclipseLight(m, p);
  return (1.0 - m.thirdLight) * eclipse + m.thirdLight -
         m.ellipsoidal * std::cos(2.0 * p.phaseAngle) +
         m.reflection * 0.5 * (1.0 - std::cos(p.phaseAngle));
}

double SeparationAt(const Model& m, double time) {
  return PositionAt(m, time).separation;
}

// The time in [low, high] of the least projected separation, by golden-section search (the
// separation has one minimum near a conjunction).
double LeastSeparationTime(const Model& m, double low, double high) {
  const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
  double a = low, b = high;
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = SeparationAt(m, c), fd = SeparationAt(m, d);
  for (int i = 0; i < 200 && b - a > 1e-11 * m.period; ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - ratio * (b - a), fc = SeparationAt(m, c);
    } else {
      a = c, c = d, fc = fd;
      d = a + ratio * (b - a), fd = SeparationAt(m, d);
    }
  }
  return 0.5 * (a + b);
}

// The time between `inside` (separation below `contact`) and `outside` (above) where the
// separation equals `contact`, by bisection.
double ContactTime(const Model& m, double inside, double outside, double contact) {
  for (int i = 0; i < 100 && std::abs(outside - inside) > 1e-11 * m.period; ++i) {
    const double middle = 0.5 * (inside + outside);
    (SeparationAt(m, middle) < contact ? inside : outside) = middle;
  }
  return 0.5 * (inside + outside);
}

// One conjunction's eclipse, on the model's own time scale.
struct ConjunctionEclipse {
  double minimum = 0.0;
  double firstContact = 0.0, lastContact = 0.0;  // equal to the minimum when there is no eclipse
  double flux = 1.0;                             // the model's flux at minimum
  bool eclipsed = false;
};

// The eclipse near the conjunction at true anomaly `conjunctionAnomaly`.
ConjunctionEclipse EclipseNear(const Model& m, double conjunctionAnomaly) {
  const double e = m.eccentricity;
  const double E =
      2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(0.5 * conjunctionAnomaly));
  const double meanAnomaly = E - e * std::sin(E);
  const double conjunction = m.periastronTime + meanAnomaly / (2.0 * kPi) * m.period;
  ConjunctionEclipse eclipse;
  eclipse.minimum =
      LeastSeparationTime(m, conjunction - 0.02 * m.period, conjunction + 0.02 * m.period);
  eclipse.firstContact = eclipse.lastContact = eclipse.minimum;
  eclipse.flux = FluxAt(m, eclipse.minimum);
  const double contact = m.radius1 + m.radius2;
  if (SeparationAt(m, eclipse.minimum) >= contact) return eclipse;
  eclipse.eclipsed = true;
  for (const double reach : {0.25, 0.45}) {
    const double before = eclipse.minimum - reach * m.period;
    const double after = eclipse.minimum + reach * m.period;
    if (SeparationAt(m, before) > contact && SeparationAt(m, after) > contact) {
      eclipse.firstContact = ContactTime(m, eclipse.minimum, before, contact);
      eclipse.lastContact = ContactTime(m, eclipse.minimum, after, contact);
      break;
    }
  }
  return eclipse;
}

double LuminosityFactor(const LimbDarkening& ld) {
  return LightInside(1.0, ld.u1, ld.law == LimbDarkeningLaw::Linear ? 0.0 : ld.u2);
}

// The model with its periastron put so that the deeper minimum falls on the star's epoch, and
// the two eclipses relative to the epoch.
struct PlacedModel {
  Model model;
  ConjunctionEclipse primary, secondary;  // times relative to the epoch
};

PlacedModel PlaceModel(const BinaryStar& star) {
  if (!(star.period > 0.0) || !(star.eccentricity >= 0.0 && star.eccentricity < 1.0) ||
      !(star.radius1 > 0.0 && star.radius2 > 0.0) ||
      !(star.radius1 + star.radius2 < 1.0 - star.eccentricity)) {
    throw std::invalid_argument("binary star: impossible orbit or radii");
  }
  Model m;
  m.period = star.period;
  m.eccentricity = star.eccentricity;
  m.omega = star.periastronDegrees * kPi / 180.0;
  m.cosI = std::cos(star.inclinationDegrees * kPi / 180.0);
  m.radius1 = star.radius1;
  m.radius2 = star.radius2;
  m.ld1 = star.limbDarkening1;
  m.ld2 = star.limbDarkening2;
  if (m.ld1.law == LimbDarkeningLaw::Linear) m.ld1.u2 = 0.0;
  if (m.ld2.law == LimbDarkeningLaw::Linear) m.ld2.u2 = 0.0;
  const double l1 = star.radius1 * star.radius1 * LuminosityFactor(m.ld1);
  const double l2 =
      star.radius2 * star.radius2 * LuminosityFactor(m.ld2) * star.surfaceBrightnessRatio;
  m.light1 = l1 / (l1 + l2);
  m.light2 = l2 / (l1 + l2);
  m.thirdLight = star.thirdLight;
  m.ellipsoidal = star.ellipsoidalAmplitude;
  m.reflection = star.reflectionAmplitude;
  m.periastronTime = 0.0;

  ConjunctionEclipse first = EclipseNear(m, 0.5 * kPi - m.omega);   // star 1 eclipsed
  ConjunctionEclipse second = EclipseNear(m, 1.5 * kPi - m.omega);  // star 2 eclipsed
  if (second.flux < first.flux) std::swap(first, second);
  // Periastron such that the deeper minimum is at the epoch.
  const double shift = star.epoch - first.minimum;
  m.periastronTime = shift;
  PlacedModel placed{m, first, second};
  for (ConjunctionEclipse* e : {&placed.primary, &placed.secondary}) {
    e->minimum -= first.minimum;
    e->firstContact -= first.minimum;
    e->lastContact -= first.minimum;
  }
  // The secondary after the primary.
  const double after = std::floor(placed.secondary.minimum / m.period) * m.period;
  placed.secondary.minimum -= after;
  placed.secondary.firstContact -= after;
  placed.secondary.lastContact -= after;
  return placed;
}

// Whether the good rows cover the eclipse from before its first contact to after its last.
void DecideCoverage(TrueEclipse& eclipse, const std::vector<double>& goodTimes, double cadence) {
  const double first = eclipse.firstContact;
  const double last = eclipse.lastContact;
  const double duration = last - first;
  const double margin = 0.25 * duration;
  const double longestGap = std::max(0.1 * duration, 1.5 * cadence);
  const auto begin = std::lower_bound(goodTimes.begin(), goodTimes.end(), first - margin);
  const auto end = std::upper_bound(begin, goodTimes.end(), last + margin);
  bool before = false, after = false, gapless = true;
  eclipse.points = 0;
  for (auto it = begin; it != end; ++it) {
    before = before || *it <= first;
    after = after || *it >= last;
    if (*it > first && *it < last) ++eclipse.points;
    // A step between two rows that reaches into the eclipse.
    const auto next = it + 1;
    if (next != end && *next > first && *it<last&& * next - *it> longestGap) gapless = false;
  }
  eclipse.fullyCovered = duration > 0.0 && before && after && gapless;
}

}  // namespace

double EccentricAnomaly(double meanAnomaly, double eccentricity) {
  const double e = eccentricity;
  if (e == 0.0) return meanAnomaly;
  double E = meanAnomaly + 0.85 * e * (std::sin(meanAnomaly) < 0.0 ? -1.0 : 1.0);
  for (int i = 0; i < 60; ++i) {
    const double step = (E - e * std::sin(E) - meanAnomaly) / (1.0 - e * std::cos(E));
    E -= step;
    if (std::abs(step) < 1e-15) break;
  }
  return E;
}

double HiddenFraction(double radiusRatio, double separation, const LimbDarkening& limbDarkening) {
  const double p = radiusRatio;
  const double z = std::abs(separation);
  if (z >= 1.0 + p) return 0.0;
  if (p >= 1.0 + z) return 1.0;
  const double u1 = limbDarkening.u1;
  const double u2 = limbDarkening.law == LimbDarkeningLaw::Linear ? 0.0 : limbDarkening.u2;
  const double total = LightInside(1.0, u1, u2);
  // The centre out to radius p - z lies wholly behind the other disc.
  double hidden = 0.0;
  if (p > z) {
    const double covered = std::min(1.0, p - z);
    hidden = total - LightInside(std::sqrt(std::max(0.0, 1.0 - covered * covered)), u1, u2);
  }
  // Annuli from |z - p| to min(1, z + p) are partly behind it: the arc of the annulus of radius x
  // inside the other disc is 2 acos((x^2 + z^2 - p^2) / (2 x z)). With x = a + (b - a)(1 - cos t)
  // / 2 the square-root ends of the integrand become smooth in t, which Gauss-Legendre
  // quadrature then integrates to near rounding.
  const double a = std::abs(z - p);
  const double b = std::min(1.0, z + p);
  if (b > a && z > 0.0) {
    const Quadrature& q = AnnulusQuadrature();
    double sum = 0.0;
    for (int k = 0; k < kAnnulusNodes; ++k) {
      const double t = 0.5 * kPi * (q.node[k] + 1.0);
      const double x = a + 0.5 * (b - a) * (1.0 - std::cos(t));
      const double dx = 0.5 * (b - a) * std::sin(t) * 0.5 * kPi * q.weight[k];
      const double cosine = std::clamp((x * x + z * z - p * p) / (2.0 * x * z), -1.0, 1.0);
      sum += 2.0 * x * Intensity(x, u1, u2) * std::acos(cosine) * dx;
    }
    hidden += sum / kPi;
  }
  return std::clamp(hidden / total, 0.0, 1.0);
}

struct BinaryModel::Placed {
  BinaryStar star;
  PlacedModel placed;
  EclipseGeometry geometry;
};

BinaryModel::BinaryModel(const BinaryStar& star) {
  auto p = std::make_shared<Placed>();
  p->star = star;
  p->placed = PlaceModel(star);
  const PlacedModel& placed = p->placed;
  EclipseGeometry& g = p->geometry;
  g.secondaryPhase = placed.secondary.minimum / star.period;
  g.primaryDepth = placed.primary.eclipsed ? 1.0 - placed.primary.flux : 0.0;
  g.secondaryDepth = placed.secondary.eclipsed ? 1.0 - placed.secondary.flux : 0.0;
  g.primaryDuration = placed.primary.lastContact - placed.primary.firstContact;
  g.secondaryDuration = placed.secondary.lastContact - placed.secondary.firstContact;
  placed_ = std::move(p);
}

double BinaryModel::Flux(double time) const {
  return FluxAt(placed_->placed.model, time);
}

const EclipseGeometry& BinaryModel::geometry() const {
  return placed_->geometry;
}

const BinaryStar& BinaryModel::star() const {
  return placed_->star;
}

std::vector<TrueEclipse> BinaryModel::EclipsesBetween(double from, double to) const {
  const BinaryStar& star = placed_->star;
  const PlacedModel& placed = placed_->placed;
  std::vector<TrueEclipse> eclipses;
  const long firstCycle = static_cast<long>(std::floor((from - star.epoch) / star.period)) - 1;
  const long lastCycle = static_cast<long>(std::ceil((to - star.epoch) / star.period)) + 1;
  for (long cycle = firstCycle; cycle <= lastCycle; ++cycle) {
    const double base = star.epoch + static_cast<double>(cycle) * star.period;
    for (const ConjunctionEclipse* e : {&placed.primary, &placed.secondary}) {
      if (!e->eclipsed) continue;
      TrueEclipse eclipse;
      eclipse.kind = e == &placed.primary ? EclipseKind::Primary : EclipseKind::Secondary;
      eclipse.cycle = cycle;
      eclipse.time = base + e->minimum;
      eclipse.firstContact = base + e->firstContact;
      eclipse.lastContact = base + e->lastContact;
      eclipse.depth = 1.0 - e->flux;
      if (eclipse.time >= from && eclipse.time <= to) eclipses.push_back(eclipse);
    }
  }
  return eclipses;
}

std::vector<double> Magnitudes(const std::vector<double>& flux) {
  std::vector<double> mag(flux.size());
  for (std::size_t i = 0; i < flux.size(); ++i) {
    mag[i] = flux[i] > 0.0 ? -2.5 * std::log10(flux[i]) : std::numeric_limits<double>::quiet_NaN();
  }
  return mag;
}

BinaryLightCurve MakeBinaryLightCurve(const BinaryModel& model, const Variability& variability,
                                      const Sampling& sampling, std::uint64_t seed) {
  const BinaryStar& star = model.star();
  Random random(seed);
  const Starspots& spots = variability.spots;
  const Noise& noise = variability.noise;
  const double spotPeriod = spots.period > 0.0 ? spots.period : star.period;

  BinaryLightCurve curve;
  curve.time = sampling.time;
  curve.exposure = sampling.exposure;
  curve.quality = sampling.quality;
  curve.segment = sampling.segment;
  curve.cadence = sampling.cadence;
  const int n = sampling.size();
  curve.flux.resize(n);
  curve.fluxError.assign(n, noise.white);
  double red = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = sampling.time[i];
    const double exposure = sampling.exposure[i];
    const int samples = std::max(1, static_cast<int>(std::ceil(exposure / kSupersampleStep)));
    double sum = 0.0;
    for (int k = 0; k < samples; ++k) {
      sum += model.Flux(t + ((k + 0.5) / samples - 0.5) * exposure);
    }
    double flux = sum / samples;
    if (spots.amplitude != 0.0) {
      double amplitude = spots.amplitude;
      double phase = spots.phase;
      if (spots.evolutionTime > 0.0) {
        const double age = (t - star.epoch) / spots.evolutionTime;
        amplitude *= 1.0 + 0.5 * std::sin(2.0 * kPi * age + spots.phase);
        phase += 0.3 * std::sin(2.0 * kPi * age / 1.7);
      }
      const double cycles = (t - star.epoch) / spotPeriod;
      flux *= 1.0 + amplitude * std::sin(2.0 * kPi * (cycles - std::floor(cycles)) + phase);
    }
    if (noise.red > 0.0) {
      // An Ornstein-Uhlenbeck process sampled at the rows: exact for any spacing.
      const double rho = i == 0 ? 0.0 : std::exp(-(t - sampling.time[i - 1]) / noise.redTimescale);
      red = rho * red + std::sqrt(1.0 - rho * rho) * noise.red * random.Gaussian();
      flux *= 1.0 + red;
    }
    curve.flux[i] = flux * sampling.fluxFactor[i] + noise.white * random.Gaussian();
  }

  if (n > 0) {
    std::vector<double> goodTimes;
    for (int i = 0; i < n; ++i) {
      if (curve.quality[i] == 0 && std::isfinite(curve.flux[i])) goodTimes.push_back(curve.time[i]);
    }
    curve.eclipses = model.EclipsesBetween(curve.time.front(), curve.time.back());
    for (TrueEclipse& eclipse : curve.eclipses) DecideCoverage(eclipse, goodTimes, curve.cadence);
  }
  return curve;
}

namespace {

void AddRow(Sampling& s, double time, double exposure, int segment) {
  s.time.push_back(time);
  s.exposure.push_back(exposure);
  s.quality.push_back(0);
  s.fluxFactor.push_back(1.0);
  s.segment.push_back(segment);
}

// A flagged row whose flux is lost (NaN) or thrown off by up to `spread` either way.
void SpoilRow(Sampling& s, int row, std::uint32_t bits, double lostChance, double spread,
              Random& random) {
  s.quality[row] |= bits;
  s.fluxFactor[row] = random.Uniform() < lostChance ? std::numeric_limits<double>::quiet_NaN()
                                                    : 1.0 + random.Between(-spread, spread);
}

// Momentum dumps every few days from `from` to `to`: the rows within five minutes of each are
// flagged with `bits`, half of them lost.
void AddMomentumDumps(Sampling& s, int firstRow, double from, double to, std::uint32_t bits,
                      Random& random) {
  for (double dump = from + random.Between(0.5, 3.0); dump < to; dump += random.Between(2.5, 5.0)) {
    for (int i = firstRow; i < s.size(); ++i) {
      if (std::abs(s.time[i] - dump) <= 5.0 / 1440.0) SpoilRow(s, i, bits, 0.5, 0.05, random);
    }
  }
}

// Scattered isolated outliers among the rows from `firstRow` on, flagged with `bits`.
void AddImpulsiveOutliers(Sampling& s, int firstRow, double chance, std::uint32_t bits,
                          Random& random) {
  for (int i = firstRow; i < s.size(); ++i) {
    if (s.quality[i] == 0 && random.Uniform() < chance) SpoilRow(s, i, bits, 0.1, 0.1, random);
  }
}

}  // namespace

Sampling TessSampling(const TessObserving& observing) {
  constexpr double sectorLength = 27.4;
  constexpr double orbitEnd = 13.2;    // the first orbit's data end, days after the sector start
  constexpr double orbitGap = 1.0;     // the downlink gap between the two orbits
  constexpr double sectorData = 27.0;  // the second orbit's data end
  Sampling s;
  s.cadence = observing.cadenceSeconds / kSecondsPerDay;
  Random random(observing.seed);
  if (observing.sectors.empty()) return s;
  for (const int sector : observing.sectors) {
    const double start =
        observing.firstSectorStart + (sector - observing.sectors.front()) * sectorLength;
    const int firstRow = s.size();
    for (const auto& [from, to] :
         {std::pair{0.0, orbitEnd}, std::pair{orbitEnd + orbitGap, sectorData}}) {
      const int orbitRow = s.size();
      // TESS's cadences lie on a fixed grid.
      const long first = static_cast<long>(std::ceil(from / s.cadence));
      for (long k = first; (k + 0.5) * s.cadence < to; ++k) {
        AddRow(s, start + (k + 0.5) * s.cadence, s.cadence, sector);
      }
      // Scattered light over the first hours of about half the orbits, the flux ramped.
      if (random.Uniform() < 0.5) {
        const double length = random.Between(0.2, 1.0);
        const double ramp = random.Between(0.005, 0.03);
        for (int i = orbitRow; i < s.size(); ++i) {
          const double age = s.time[i] - (start + from);
          if (age >= length) break;
          s.quality[i] |= tess_quality::Straylight;
          s.fluxFactor[i] = 1.0 + ramp * (1.0 - age / length) * (1.0 - age / length);
        }
      }
    }
    AddMomentumDumps(s, firstRow, start, start + sectorData,
                     tess_quality::Desaturation | tess_quality::CoarsePoint, random);
    AddImpulsiveOutliers(s, firstRow, observing.junkFraction / 2.0, tess_quality::ImpulsiveOutlier,
                         random);
  }
  return s;
}

Sampling KeplerSampling(const KeplerObserving& observing) {
  Sampling s;
  s.cadence = (observing.shortCadence ? 58.85 : 1765.5) / kSecondsPerDay;
  Random random(observing.seed);
  // Kepler's monthly downlinks; a K2 campaign has none within it.
  const double downlinkEvery = observing.k2 ? 1e9 : 31.0;
  int segment = 1;
  double segmentStart = observing.start;
  for (double t = observing.start + 0.5 * s.cadence; t < observing.start + observing.days;
       t += s.cadence) {
    if (t - segmentStart >= downlinkEvery) {
      segmentStart = t + 1.0;
      ++segment;
      t += 1.0;
    }
    AddRow(s, t, s.cadence, segment);
  }
  AddMomentumDumps(s, 0, observing.start, observing.start + observing.days,
                   kepler_quality::Desaturation, random);
  if (observing.k2) {
    // A thruster firing every 6 hours resets the drifting pointing: that row is flagged.
    for (double firing = observing.start + random.Between(0.0, 0.25);
         firing < observing.start + observing.days; firing += 0.25) {
      const auto it = std::lower_bound(s.time.begin(), s.time.end(), firing);
      if (it != s.time.end()) {
        SpoilRow(s, static_cast<int>(it - s.time.begin()), kepler_quality::ThrusterFiring, 0.0,
                 0.01, random);
      }
    }
  }
  AddImpulsiveOutliers(s, 0, observing.junkFraction / 2.0, kepler_quality::ImpulsiveOutlier,
                       random);
  return s;
}

Sampling GroundSampling(const GroundObserving& observing) {
  Sampling s;
  s.cadence = observing.cadenceSeconds / kSecondsPerDay;
  Random random(observing.seed);
  const double darkHours = 9.0;  // the longest run a night allows
  int night = 0;
  for (int season = 0; season < observing.seasons; ++season) {
    const double seasonStart = observing.start + season * observing.seasonSpacing;
    for (int day = 0; day < static_cast<int>(observing.seasonLength); ++day) {
      if (random.Uniform() >= observing.clearFraction) continue;
      ++night;
      const double hours = random.Between(observing.minHours, observing.maxHours);
      const double begin =
          seasonStart + day + random.Between(0.0, std::max(0.0, darkHours - hours)) / 24.0;
      const double factor =
          std::pow(10.0, -0.4 * observing.nightOffsetMagnitudes * random.Gaussian());
      for (double t = begin; t < begin + hours / 24.0; t += s.cadence * random.Between(0.9, 1.1)) {
        AddRow(s, t, observing.exposureSeconds / kSecondsPerDay, night);
        s.fluxFactor.back() = factor;
      }
    }
  }
  return s;
}

}  // namespace kelvara::testsupport
