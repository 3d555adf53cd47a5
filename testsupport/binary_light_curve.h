// A deterministic generator of eclipsing-binary photometry with its truth, for the period search,
// the timing of space photometry and the benchmarks: a physical model of two limb-darkened stars
// on a Keplerian orbit, sampled as TESS, Kepler/K2 or a ground-based observer samples it, with
// starspot modulation, red and white noise and the junk rows a mission flags. The same star,
// variability, sampling and seed always give the same bits.
//
// The model (not a phenomenological eclipse profile, so that a profile fitted to the data is
// tested against something it is not):
// - Orbit: Kepler's equation E - e sin E = M solved by Newton's method from the starting value
//   E0 = M + 0.85 e sign(sin M) (Danby 1988, Fundamentals of Celestial Mechanics, 6.6); the true
//   anomaly and the projected separation of the relative orbit as in Murray and Dermott (1999,
//   Solar System Dynamics, ch. 2). Star 2 is in front of star 1 when the true anomaly plus the
//   argument of periastron is 90 degrees.
// - Eclipse: the light of the eclipsed star's limb-darkened disc behind the other disc, the
//   geometry of two overlapping circles as in Mandel and Agol (2002, ApJ 580, L171): the fully
//   covered centre in closed form, the partly covered annuli (the covered arc of each annulus)
//   by quadrature in the radius. Linear (Milne 1921) or quadratic (Kopal 1950) limb darkening.
// - Proximity effects, for contact-like and W UMa-like curves: the leading cosine terms in the
//   phase angle from primary conjunction, ellipsoidal -A cos 2 theta (Morris 1985, ApJ 295, 143)
//   and reflection A (1 - cos theta) / 2 (Kopal 1959, Close Binary Systems), added to the light.
// - Times of minimum: the least projected separation near each conjunction, found numerically
//   (for eccentric orbits it is not the conjunction; Sterne 1939, MNRAS 99, 451). The eclipsed
//   light falls monotonically with the separation, so this is the minimum of the eclipse light;
//   for circular orbits the proximity terms are symmetric about it too. Which eclipse is the
//   primary (the deeper) is decided from the model, and the star's `epoch` is put on it.
//
// Times are BJD_TDB in days (the full Julian date: 2459000.5, not 59000.5); at that size a double
// resolves 40 microseconds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kelvara::testsupport {

enum class LimbDarkeningLaw { Linear, Quadratic };

// I(mu) / I(1) = 1 - u1 (1 - mu) - u2 (1 - mu)^2; the linear law ignores u2.
struct LimbDarkening {
  LimbDarkeningLaw law = LimbDarkeningLaw::Quadratic;
  double u1 = 0.4;
  double u2 = 0.2;
};

struct BinaryStar {
  double period = 2.4611357;  // days
  double epoch = 2459000.5;   // BJD_TDB of a primary (the deeper) minimum
  double eccentricity = 0.0;
  double periastronDegrees = 90.0;  // argument of periastron
  double inclinationDegrees = 89.0;
  double radius1 = 0.10;  // the stars' radii, as fractions of the semi-major axis
  double radius2 = 0.08;
  double surfaceBrightnessRatio = 0.6;  // star 2's central surface brightness over star 1's
  LimbDarkening limbDarkening1;
  LimbDarkening limbDarkening2;
  double thirdLight = 0.0;            // fraction of the out-of-eclipse light from a third source
  double ellipsoidalAmplitude = 0.0;  // half-amplitude of -A cos 2 theta, relative flux
  double reflectionAmplitude = 0.0;   // full amplitude of A (1 - cos theta) / 2, relative flux
};

// Rotational modulation by starspots: the flux times 1 + a(t) sin(2 pi (t - epoch) / period +
// phase(t)). With an evolution time the amplitude grows and shrinks by half and the phase drifts
// by up to 0.3 radian over about that time, as spot groups come and go.
struct Starspots {
  double amplitude = 0.0;      // relative flux
  double period = 0.0;         // days; 0: the orbital period (a synchronised star)
  double phase = 0.0;          // radians
  double evolutionTime = 0.0;  // days; 0: no evolution
};

struct Noise {
  double white = 0.0;         // standard deviation of one point's relative flux (its flux error)
  double red = 0.0;           // standard deviation of the correlated part (relative flux)
  double redTimescale = 0.1;  // days: the correlation time of the red part (Ornstein-Uhlenbeck)
};

struct Variability {
  Starspots spots;
  Noise noise;
};

// The SPOC QUALITY bits of TESS (TESS Science Data Products Description, table 28).
namespace tess_quality {
inline constexpr std::uint32_t AttitudeTweak = 1;
inline constexpr std::uint32_t SafeMode = 2;
inline constexpr std::uint32_t CoarsePoint = 4;
inline constexpr std::uint32_t EarthPoint = 8;
inline constexpr std::uint32_t Argabrightening = 16;
inline constexpr std::uint32_t Desaturation = 32;  // momentum dump
inline constexpr std::uint32_t ApertureCosmic = 64;
inline constexpr std::uint32_t ManualExclude = 128;
inline constexpr std::uint32_t Discontinuity = 256;
inline constexpr std::uint32_t ImpulsiveOutlier = 512;
inline constexpr std::uint32_t CollateralCosmic = 1024;
inline constexpr std::uint32_t Straylight = 2048;  // scattered light
inline constexpr std::uint32_t Straylight2 = 4096;
}  // namespace tess_quality

// The QUALITY bits of Kepler and K2 (Kepler Archive Manual, table 2-3).
namespace kepler_quality {
inline constexpr std::uint32_t AttitudeTweak = 1;
inline constexpr std::uint32_t SafeMode = 2;
inline constexpr std::uint32_t CoarsePoint = 4;
inline constexpr std::uint32_t EarthPoint = 8;
inline constexpr std::uint32_t ZeroCrossing = 16;
inline constexpr std::uint32_t Desaturation = 32;
inline constexpr std::uint32_t Argabrightening = 64;
inline constexpr std::uint32_t ApertureCosmic = 128;
inline constexpr std::uint32_t ManualExclude = 256;
inline constexpr std::uint32_t ImpulsiveOutlier = 2048;
inline constexpr std::uint32_t ThrusterFiring = 1048576;  // K2
}  // namespace kepler_quality

// When and how an instrument took its points, before the star is put in: one entry per row, in
// time order.
struct Sampling {
  std::vector<double> time;      // mid-exposure, BJD_TDB
  std::vector<double> exposure;  // days over which the row's flux is integrated
  std::vector<std::uint32_t> quality;
  // The instrument's factor on the row's flux: a night's zero point, a flagged row's outlier
  // (several per cent) or scattered-light ramp, NaN for a row whose flux is lost; 1 otherwise.
  std::vector<double> fluxFactor;
  std::vector<int> segment;  // the sector, quarter or night (from 1)
  double cadence = 0.0;      // days between rows within a segment
  int size() const { return static_cast<int>(time.size()); }
};

// TESS: each sector about 27.4 days, with the orbit's data downlink gap of about a day in its
// middle; sector n begins at firstSectorStart + (n - sectors[0]) * 27.4 days. Momentum dumps every
// few days (a few rows flagged Desaturation and CoarsePoint, some with NaN or outlying flux),
// scattered light over the first hours of some orbits (flagged Straylight, the flux ramped),
// impulsive outliers (flagged).
struct TessObserving {
  double firstSectorStart = 2459000.5;
  std::vector<int> sectors = {1};  // sector numbers, ascending; gaps allowed
  double cadenceSeconds = 120.0;   // 20, 120, 200, 600 or 1800
  double junkFraction = 0.01;      // about this fraction of rows is flagged
  std::uint64_t seed = 1;
};
Sampling TessSampling(const TessObserving& observing);

// Kepler (quarters of about 93 days, monthly downlink gaps of about a day) or K2 (campaigns of
// about 80 days, a thruster firing every 6 hours, its row flagged); long cadence 29.4 minutes
// (1765.5 s) or short 58.85 s.
struct KeplerObserving {
  double start = 2455000.5;
  double days = 90.0;
  bool shortCadence = false;
  bool k2 = false;
  double junkFraction = 0.005;
  std::uint64_t seed = 1;
};
Sampling KeplerSampling(const KeplerObserving& observing);

// A ground-based observer: seasons of nights, each night a few hours when the sky is clear, its
// own zero point (the flux times 10^(-0.4 offset) for a Gaussian offset in magnitudes).
struct GroundObserving {
  double start = 2459000.5;  // the first season's first night (its evening)
  int seasons = 3;
  double seasonSpacing = 365.25;  // days
  double seasonLength = 120.0;    // days over which the star is observable
  double clearFraction = 0.4;     // the chance that a night is observed
  double minHours = 2.0;          // the length of a night's run, uniform between these
  double maxHours = 6.0;
  double cadenceSeconds = 90.0;  // exposure plus read-out
  double exposureSeconds = 60.0;
  double nightOffsetMagnitudes = 0.01;  // standard deviation of the nights' zero points
  std::uint64_t seed = 1;
};
Sampling GroundSampling(const GroundObserving& observing);

enum class EclipseKind { Primary, Secondary };

// One eclipse of the model, without spots or noise.
struct TrueEclipse {
  EclipseKind kind = EclipseKind::Primary;
  long cycle = 0;     // primary: epoch + cycle * period; secondary: the one after that primary
  double time = 0.0;  // the time of minimum light, BJD_TDB
  double firstContact = 0.0;
  double lastContact = 0.0;
  double depth = 0.0;  // 1 minus the model's relative flux at minimum
  // Rows with quality 0 and a finite flux lie on both sides within a quarter of the duration of
  // the contacts, and none of them is more than a tenth of the duration (or 1.5 cadences, if
  // longer) from the next between the two.
  bool fullyCovered = false;
  int points = 0;  // good rows between the contacts
};

// What the model says of its two eclipses.
struct EclipseGeometry {
  double secondaryPhase = 0.5;   // of the secondary minimum after the primary, in [0, 1)
  double primaryDepth = 0.0;     // 1 minus the relative flux at minimum
  double secondaryDepth = 0.0;   // 0 when the orbit gives no secondary eclipse
  double primaryDuration = 0.0;  // days from first to last contact (0: no eclipse)
  double secondaryDuration = 0.0;
};

// The star's model, placed once: its periastron put so that the deeper minimum falls on the
// epoch, the two eclipses' minima and contacts found. Throws std::invalid_argument for an
// impossible star (a period not above 0, e outside [0, 1), radii that touch at periastron).
class BinaryModel {
 public:
  explicit BinaryModel(const BinaryStar& star);
  // The relative flux at `time` (1 outside eclipse without proximity terms), without spots or
  // noise.
  double Flux(double time) const;
  const EclipseGeometry& geometry() const;
  // Every eclipse whose minimum lies in [from, to], in time order, coverage not decided.
  std::vector<TrueEclipse> EclipsesBetween(double from, double to) const;
  const BinaryStar& star() const;

 private:
  struct Placed;
  std::shared_ptr<const Placed> placed_;
};

struct BinaryLightCurve {
  std::vector<double> time;  // mid-exposure, BJD_TDB
  std::vector<double> flux;  // relative flux (the out-of-eclipse level about 1); may be NaN
  std::vector<double> fluxError;
  std::vector<std::uint32_t> quality;
  std::vector<double> exposure;  // days
  std::vector<int> segment;
  double cadence = 0.0;  // days
  // Every eclipse from the first row to the last, with its coverage by the good rows.
  std::vector<TrueEclipse> eclipses;
  int size() const { return static_cast<int>(time.size()); }
};

// The star observed with `sampling`: each row's flux the model integrated over its exposure (at
// most 20 s between the supersamples), times the spots, the red noise and the instrument's factor,
// plus white noise.
BinaryLightCurve MakeBinaryLightCurve(const BinaryModel& model, const Variability& variability,
                                      const Sampling& sampling, std::uint64_t seed);

// -2.5 log10(flux) of each row (NaN where the flux is not positive or not a number).
std::vector<double> Magnitudes(const std::vector<double>& flux);

// Solves Kepler's equation E - e sin E = M for the eccentric anomaly (0 <= e < 1).
double EccentricAnomaly(double meanAnomaly, double eccentricity);

// The fraction of a limb-darkened disc of radius 1 hidden behind a dark disc of radius
// `radiusRatio` whose centre is `separation` from its own.
double HiddenFraction(double radiusRatio, double separation, const LimbDarkening& limbDarkening);

}  // namespace kelvara::testsupport
