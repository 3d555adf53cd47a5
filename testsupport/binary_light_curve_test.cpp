/*
 * Checks the eclipsing-binary generator from its parts up to whole light curves: the Kepler solver
 * and the hidden-light fraction first, then the placed model, the three samplings, and last the
 * curves that join model and sampling. Expected values come from outside the generator where
 * possible: closed formulas, a brute-force cell count or a much finer integration. The model tests
 * start from one circular star, handed out by value, so a test can change its copy without
 * touching the others. The random parts run on fixed seeds, so the statistical bounds meet the
 * same data on each run.
 */
#include "testsupport/binary_light_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kelvara::testsupport {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Puts the returned E back into the equation instead of comparing it with a table. The residual is
// taken against M itself, not modulo a turn, so E must come back on the same revolution as M,
// negative values included.
TEST(EccentricAnomaly, SolvesKeplersEquation) {
  for (const double e : {0.0, 0.1, 0.5, 0.9, 0.97}) {
    for (double M = -3.1; M < 3.14; M += 0.37) {
      const double E = EccentricAnomaly(M, e);
      EXPECT_NEAR(E - e * std::sin(E), M, 1e-13) << "e " << e << " M " << M;
    }
  }
}

// The hidden light by brute force: the disc in polar cells, each counted when its centre lies
// behind the occulting disc.
double HiddenByCells(double p, double z, const LimbDarkening& ld) {
  // Two million cells for each call. The finite grid, not the function under test, sets the 2e-5
  // tolerance of the comparison below.
  const int rings = 1000, sectors = 2000;
  double hidden = 0.0, total = 0.0;
  for (int i = 0; i < rings; ++i) {
    const double r = (i + 0.5) / rings;
    const double mu = std::sqrt(1.0 - r * r);
    const double u2 = ld.law == LimbDarkeningLaw::Linear ? 0.0 : ld.u2;
    // The leading r is the cell's area: rings have equal width, so a cell grows with its radius.
    // The constant factors of the area are left out because they cancel in hidden / total.
    const double weight = r * (1.0 - ld.u1 * (1.0 - mu) - u2 * (1.0 - mu) * (1.0 - mu));
    for (int k = 0; k < sectors; ++k) {
      const double phi = (k + 0.5) * 2.0 * kPi / sectors;
      const double dx = r * std::cos(phi) - z;
      const double dy = r * std::sin(phi);
      total += weight;
      if (dx * dx + dy * dy < p * p) hidden += weight;
    }
  }
  return hidden / total;
}

TEST(HiddenFraction, UniformDiscIsTheLensArea) {
  const LimbDarkening uniform{LimbDarkeningLaw::Linear, 0.0, 0.0};
  struct Case {
    double p, z;
  };
  // The area of the lens of two circles of radii 1 and p at distance z, over pi.
  for (const Case c : {Case{0.5, 0.0}, Case{0.5, 0.3}, Case{0.5, 1.2}, Case{0.1, 0.95},
                       Case{1.5, 0.7}, Case{2.0, 2.5}, Case{0.3, 1.3}, Case{1.0, 1.0}}) {
    double expected = 0.0;
    if (c.z >= 1.0 + c.p) {
      expected = 0.0;
    } else if (c.z <= std::abs(1.0 - c.p)) {
      // One disc lies wholly inside the other. A smaller occulter hides its own area, p = 0.5
      // giving 0.25; a larger one hides the full disc, hence the cap at 1.
      expected = std::min(1.0, c.p * c.p);
    } else {
      // k0 and k1 are the half-angles of the common chord seen from the occulter's centre and from
      // the eclipsed disc's; s is the area of the kite between the two centres and the two
      // crossing points. The sectors minus the kite give the lens: for p = z = 1 both angles are
      // pi / 3 and s is 0.866, so the fraction is 0.391.
      const double k0 = std::acos((c.p * c.p + c.z * c.z - 1.0) / (2.0 * c.p * c.z));
      const double k1 = std::acos((1.0 - c.p * c.p + c.z * c.z) / (2.0 * c.z));
      const double s = std::sqrt(
          (4.0 * c.z * c.z - (1.0 + c.z * c.z - c.p * c.p) * (1.0 + c.z * c.z - c.p * c.p)) / 4.0);
      expected = (c.p * c.p * k0 + k1 - s) / kPi;
    }
    EXPECT_NEAR(HiddenFraction(c.p, c.z, uniform), expected, 1e-10) << c.p << " " << c.z;
  }
}

TEST(HiddenFraction, LimbDarkenedDiscAgreesWithBruteForce) {
  const LimbDarkening quadratic{LimbDarkeningLaw::Quadratic, 0.45, 0.25};
  const LimbDarkening linear{LimbDarkeningLaw::Linear, 0.6, 0.9};  // u2 ignored
  struct Case {
    double p, z;
    LimbDarkening ld;
  };
  for (const Case c :
       {Case{0.4, 0.0, quadratic}, Case{0.4, 0.5, quadratic}, Case{0.4, 1.3, quadratic},
        Case{1.3, 0.6, quadratic}, Case{0.7, 0.9, linear}, Case{0.2, 1.15, linear}}) {
    EXPECT_NEAR(HiddenFraction(c.p, c.z, c.ld), HiddenByCells(c.p, c.z, c.ld), 2e-5)
        << c.p << " " << c.z;
  }
  // Exact equality, just past last contact (1 + 0.3 < 1.31) and just inside total cover (0.9 + 1 <
  // 2): the quadrature must leave no rounding residue in either case.
  EXPECT_EQ(HiddenFraction(0.3, 1.31, quadratic), 0.0);
  EXPECT_EQ(HiddenFraction(2.0, 0.9, quadratic), 1.0);
}

// At 87 degrees the least separation is cos i = 0.0523, slightly more than radius1 - radius2 =
// 0.05. The smaller disc therefore never lies wholly within the larger, and neither eclipse has a
// flat floor.
BinaryStar CircularStar() {
  BinaryStar star;
  star.period = 1.7;
  star.epoch = 2459001.234;
  star.inclinationDegrees = 87.0;
  star.radius1 = 0.15;
  star.radius2 = 0.1;
  star.surfaceBrightnessRatio = 0.5;
  return star;
}

TEST(BinaryModel, CircularOrbitMinimaAtTheEpochAndHalfAPeriodLater) {
  const BinaryStar star = CircularStar();
  const BinaryModel model(star);
  const EclipseGeometry& g = model.geometry();
  EXPECT_NEAR(g.secondaryPhase, 0.5, 1e-9);
  EXPECT_GT(g.primaryDepth, g.secondaryDepth);
  EXPECT_GT(g.secondaryDepth, 0.0);
  const double minimum = model.Flux(star.epoch);
  EXPECT_NEAR(minimum, 1.0 - g.primaryDepth, 1e-12);
  // The contacts lie about 0.067 day from the minimum, so these offsets all fall inside the
  // eclipse, where the light must already have risen.
  for (const double dt : {1e-4, 0.003, 0.02, 0.05}) {
    EXPECT_GT(model.Flux(star.epoch + dt), minimum);
    EXPECT_NEAR(model.Flux(star.epoch + dt), model.Flux(star.epoch - dt), 1e-12);
  }
  // The duration from the radii: sin(pi D / P) = sqrt((r1 + r2)^2 - cos^2 i) / sin i.
  const double cosI = std::cos(star.inclinationDegrees * kPi / 180.0);
  const double sinI = std::sin(star.inclinationDegrees * kPi / 180.0);
  const double sum = star.radius1 + star.radius2;
  // With these radii the angle is asin(0.2445 / 0.9986) = 0.2473, which makes the duration 0.134
  // day, about 3.2 hours.
  EXPECT_NEAR(g.primaryDuration,
              star.period / kPi * std::asin(std::sqrt(sum * sum - cosI * cosI) / sinI), 1e-8);
}

TEST(BinaryModel, CentralTransitOfUniformDiscsHidesTheAreaRatio) {
  BinaryStar star = CircularStar();
  star.inclinationDegrees = 90.0;
  star.limbDarkening1 = star.limbDarkening2 = {LimbDarkeningLaw::Linear, 0.0, 0.0};
  // Star 1's share of the light. The radius ratio is 0.1 / 0.15 = 2/3, so star 2 gives 0.5 * 4/9 =
  // 0.222 of star 1's light and the share is 0.818. Hiding 4/9 of it makes a depth of 0.364, which
  // a third light of 0.25 dilutes to 0.273.
  const double light1 = 1.0 / (1.0 + star.surfaceBrightnessRatio * (2.0 / 3.0) * (2.0 / 3.0));
  EXPECT_NEAR(BinaryModel(star).geometry().primaryDepth, light1 * (2.0 / 3.0) * (2.0 / 3.0), 1e-12);
  star.thirdLight = 0.25;
  EXPECT_NEAR(BinaryModel(star).geometry().primaryDepth, 0.75 * light1 * (2.0 / 3.0) * (2.0 / 3.0),
              1e-12);
}

TEST(BinaryModel, TheEpochIsTheDeeperMinimumWhicheverStarIsEclipsed) {
  BinaryStar star = CircularStar();
  star.surfaceBrightnessRatio = 3.0;  // star 2 is the hotter: its eclipse is the deeper
  const BinaryModel model(star);
  const EclipseGeometry& g = model.geometry();
  EXPECT_GT(g.primaryDepth, g.secondaryDepth);
  EXPECT_NEAR(model.Flux(star.epoch), 1.0 - g.primaryDepth, 1e-12);
  // Half a period is the place of the other minimum only because this orbit is circular.
  EXPECT_NEAR(model.Flux(star.epoch + 0.5 * star.period), 1.0 - g.secondaryDepth, 1e-12);
}

TEST(BinaryModel, EccentricSecondaryAndMinimaFoundNumerically) {
  BinaryStar star = CircularStar();
  star.eccentricity = 0.05;
  star.periastronDegrees = 30.0;
  star.inclinationDegrees = 89.5;
  // Sterne (1939) to first order in e: the secondary's displacement (1/pi) e cos w (1 + csc^2 i).
  const double sinI = std::sin(star.inclinationDegrees * kPi / 180.0);
  // The shift is about 0.0276, so the secondary is expected near phase 0.5276. The 1e-3 tolerance
  // leaves room for the higher orders in e that the formula drops.
  const double expected =
      0.5 + star.eccentricity * std::cos(30.0 * kPi / 180.0) * (1.0 + 1.0 / (sinI * sinI)) / kPi;
  // Held as a copy, since geometry() returns a reference and the temporary model is gone after
  // this statement.
  const EclipseGeometry g = BinaryModel(star).geometry();
  EXPECT_NEAR(g.secondaryPhase, expected, 1e-3);
  // Each listed minimum is a minimum of the model's light.
  star.inclinationDegrees = 86.0;
  // The strict comparisons below need partial eclipses. At 86 degrees the separation at both
  // conjunctions stays above 0.05; at 89.5 the smaller star would be wholly hidden for a while and
  // its minimum flat.
  star.eccentricity = 0.3;
  const BinaryModel model(star);
  for (const TrueEclipse& e : model.EclipsesBetween(star.epoch, star.epoch + 3 * star.period)) {
    const double dt = 5.0 / 86400.0;
    EXPECT_LT(model.Flux(e.time), model.Flux(e.time - dt)) << e.time;
    EXPECT_LT(model.Flux(e.time), model.Flux(e.time + dt)) << e.time;
    EXPECT_LT(e.firstContact, e.time);
    EXPECT_GT(e.lastContact, e.time);
  }
}

TEST(TessSampling, SectorsOrbitGapsAndFlaggedJunk) {
  TessObserving observing;
  observing.sectors = {14, 15, 41};
  observing.cadenceSeconds = 120.0;
  const Sampling s = TessSampling(observing);
  // A sector of about 27 days less the one-day gap holds about 26 * 720 = 18720 rows at two
  // minutes.
  ASSERT_GT(s.size(), 3 * 18000);
  int flagged = 0, lost = 0, dumps = 0, straylight = 0;
  double longestGapInSector = 0.0;
  for (int i = 0; i < s.size(); ++i) {
    EXPECT_DOUBLE_EQ(s.exposure[i], 120.0 / 86400.0);
    if (s.quality[i] != 0) ++flagged;
    if (std::isnan(s.fluxFactor[i])) {
      ++lost;
      EXPECT_NE(s.quality[i], 0u) << "a lost flux is always flagged";
    }
    if (s.quality[i] == 0) {
      EXPECT_EQ(s.fluxFactor[i], 1.0) << "a good row is untouched";
    }
    if (s.quality[i] & tess_quality::Desaturation) ++dumps;
    if (s.quality[i] & tess_quality::Straylight) ++straylight;
    if (i > 0) {
      ASSERT_GT(s.time[i], s.time[i - 1]);
      // Steps between sectors are left out, or the jump from sector 15 to 41 would swamp the orbit
      // gap.
      if (s.segment[i] == s.segment[i - 1]) {
        longestGapInSector = std::max(longestGapInSector, s.time[i] - s.time[i - 1]);
      }
    }
  }
  EXPECT_NEAR(longestGapInSector, 1.0, 0.01) << "the orbit gap";
  EXPECT_GT(dumps, 0);
  EXPECT_GT(straylight, 0);
  EXPECT_GT(lost, 0);
  EXPECT_LT(flagged, s.size() / 10);
  EXPECT_EQ(s.segment.front(), 14);
  EXPECT_EQ(s.segment.back(), 41);
  // Sector 41 begins 27 sectors after sector 14.
  EXPECT_NEAR(s.time.back() - s.time.front(), 27 * 27.4 + 27.0, 0.01);
}

TEST(KeplerSampling, LongAndShortCadenceAndK2Thrusters) {
  KeplerObserving observing;
  observing.days = 40.0;
  Sampling s = KeplerSampling(observing);
  EXPECT_NEAR(s.time[1] - s.time[0], 1765.5 / 86400.0, 1e-9);
  EXPECT_EQ(s.segment.back(), 2) << "a monthly downlink";
  observing.shortCadence = true;
  observing.k2 = true;
  s = KeplerSampling(observing);
  EXPECT_NEAR(s.time[1] - s.time[0], 58.85 / 86400.0, 1e-9);
  const auto firings = std::count_if(s.quality.begin(), s.quality.end(), [](std::uint32_t q) {
    return (q & kepler_quality::ThrusterFiring) != 0;
  });
  // One flagged row every 6 hours is 4 a day, so 160 in 40 days.
  EXPECT_NEAR(static_cast<double>(firings), 40.0 * 4.0, 2.0);
}

TEST(GroundSampling, SeasonsOfShortNightsWithTheirOwnZeroPoints) {
  GroundObserving observing;
  const Sampling s = GroundSampling(observing);
  ASSERT_GT(s.size(), 0);
  const int nights = s.segment.back();
  // Nights are numbered from 1, so the last segment is their count. The expected 144 has a
  // binomial spread of about 9, well within the 30 allowed.
  EXPECT_NEAR(nights, 3 * 120 * 0.4, 30);
  double longest = 0.0, shortest = 1.0, first = s.time[0];
  for (int i = 1; i <= s.size(); ++i) {
    // The loop runs one step past the last row so that the final night is closed too; the size
    // test must come first, as it keeps the index from reading beyond the end.
    if (i == s.size() || s.segment[i] != s.segment[i - 1]) {
      longest = std::max(longest, s.time[i - 1] - first);
      shortest = std::min(shortest, s.time[i - 1] - first);
      if (i < s.size()) {
        EXPECT_NE(s.fluxFactor[i], s.fluxFactor[i - 1]) << "each night its own zero point";
        first = s.time[i];
      }
    } else {
      EXPECT_EQ(s.fluxFactor[i], s.fluxFactor[i - 1]);
    }
  }
  EXPECT_LE(longest, 6.0 / 24.0);
  // Measured from first to last row, a run can come out up to about a cadence short of its length,
  // hence 1.9 hours and not 2.
  EXPECT_GE(shortest, 1.9 / 24.0);
  EXPECT_GT(s.time.back() - s.time.front(), 2 * 365.0);
}

TEST(MakeBinaryLightCurve, SameInputsSameBits) {
  const BinaryStar star = CircularStar();
  Variability variability;
  variability.noise = {0.001, 0.0005, 0.2};
  variability.spots = {0.003, 0.0, 1.0, 20.0};
  TessObserving observing;
  observing.cadenceSeconds = 600.0;
  const Sampling s = TessSampling(observing);
  const BinaryLightCurve a = MakeBinaryLightCurve(BinaryModel(star), variability, s, 5);
  const BinaryLightCurve b = MakeBinaryLightCurve(BinaryModel(star), variability, s, 5);
  const BinaryLightCurve c = MakeBinaryLightCurve(BinaryModel(star), variability, s, 6);
  ASSERT_EQ(a.size(), s.size());
  int same = 0, differ = 0;
  for (int i = 0; i < a.size(); ++i) {
    // NaN compares unequal even to itself, so a lost row would fail the equality below.
    if (std::isnan(a.flux[i])) continue;
    EXPECT_EQ(a.flux[i], b.flux[i]);
    (a.flux[i] == c.flux[i] ? same : differ) += 1;
  }
  EXPECT_EQ(same, 0);
  EXPECT_GT(differ, 0);
}

TEST(MakeBinaryLightCurve, EachRowIsTheModelIntegratedOverItsExposure) {
  BinaryStar star = CircularStar();
  star.period = 0.9;
  TessObserving observing;
  observing.cadenceSeconds = 1800.0;
  const Sampling s = TessSampling(observing);
  const BinaryModel model(star);
  const BinaryLightCurve curve = MakeBinaryLightCurve(model, {}, s, 1);
  double worst = 0.0;
  int inEclipse = 0;
  for (int i = 0; i < curve.size(); i += 7) {
    if (s.quality[i] != 0) continue;
    double sum = 0.0;
    const int fine = 2000;
    for (int k = 0; k < fine; ++k) {
      // Midpoints 0.9 s apart, against up to 20 s in the generator; the 2e-4 bound covers that
      // difference.
      sum += model.Flux(s.time[i] + ((k + 0.5) / fine - 0.5) * s.exposure[i]);
    }
    if (sum / fine < 0.999) ++inEclipse;
    worst = std::max(worst, std::abs(curve.flux[i] - sum / fine));
  }
  // Without rows in eclipse the comparison would only test a constant level.
  EXPECT_GT(inEclipse, 10);
  EXPECT_LT(worst, 2e-4);
}

TEST(MakeBinaryLightCurve, TruthListsEveryEclipseWithItsCoverage) {
  const BinaryStar star = CircularStar();
  TessObserving observing;
  observing.firstSectorStart = star.epoch - 0.3;
  const Sampling s = TessSampling(observing);
  const BinaryModel model(star);
  const BinaryLightCurve curve = MakeBinaryLightCurve(model, {}, s, 1);
  const double span = curve.time.back() - curve.time.front();
  EXPECT_NEAR(static_cast<double>(curve.eclipses.size()), 2.0 * span / star.period, 2.0);
  int covered = 0;
  for (const TrueEclipse& e : curve.eclipses) {
    const auto row = std::lower_bound(curve.time.begin(), curve.time.end(), e.time);
    // Half a day either side of the sector's middle, 27.4 / 2 = 13.7 days.
    const bool inOrbitGap = e.time > s.time[0] + 13.2 && e.time < s.time[0] + 14.2;
    if (inOrbitGap) {
      EXPECT_FALSE(e.fullyCovered) << e.time;
    }
    if (!e.fullyCovered) continue;
    ++covered;
    EXPECT_GT(e.points, 30);
    // The faintest good row near a covered minimum lies within a cadence of it.
    int faintest = -1;
    // Twenty rows are 40 minutes, well inside the half-duration of about 96, so the window stays
    // within the eclipse.
    for (auto i = (row - curve.time.begin()) - 20; i < (row - curve.time.begin()) + 20; ++i) {
      if (curve.quality[i] != 0) continue;
      if (faintest < 0 || curve.flux[i] < curve.flux[faintest]) faintest = static_cast<int>(i);
    }
    ASSERT_GE(faintest, 0);
    EXPECT_LE(std::abs(curve.time[faintest] - e.time), s.cadence) << e.time;
    const EclipseGeometry& g = model.geometry();
    const double expectedDepth = e.kind == EclipseKind::Primary ? g.primaryDepth : g.secondaryDepth;
    EXPECT_NEAR(e.depth, expectedDepth, 1e-12);
  }
  // The one-day gap can take two minima, which are 0.85 day apart; the rest of the allowance is
  // for flagged rows and the ends.
  EXPECT_GE(covered, static_cast<int>(curve.eclipses.size()) - 4);
}

TEST(MakeBinaryLightCurve, SpotsAndRedNoiseHaveTheirAmplitudeAndTimescale) {
  BinaryStar star = CircularStar();
  star.inclinationDegrees = 0.0;  // seen pole-on: no eclipse
  TessObserving observing;
  observing.cadenceSeconds = 600.0;
  observing.junkFraction = 0.0;
  const Sampling s = TessSampling(observing);
  Variability spotted;
  spotted.spots.amplitude = 0.01;
  spotted.spots.period = 3.3;
  const BinaryLightCurve curve = MakeBinaryLightCurve(BinaryModel(star), spotted, s, 1);
  EXPECT_TRUE(curve.eclipses.empty());
  double low = 2.0, high = 0.0;
  for (int i = 0; i < curve.size(); ++i) {
    if (!std::isfinite(curve.flux[i]) || curve.quality[i] != 0) continue;
    low = std::min(low, curve.flux[i]);
    high = std::max(high, curve.flux[i]);
  }
  // Peak to peak is twice the amplitude. The sector spans about eight rotations, and ten-minute
  // rows come close enough to the extremes for 1e-4.
  EXPECT_NEAR(high - low, 0.02, 1e-4);

  Variability red;
  red.noise = {0.0, 0.002, 0.5};
  const BinaryLightCurve noisy = MakeBinaryLightCurve(BinaryModel(star), red, s, 2);
  double sum = 0.0, sumSquares = 0.0, lagged = 0.0;
  int count = 0;
  for (int i = 1; i < noisy.size(); ++i) {
    if (noisy.quality[i] != 0 || noisy.quality[i - 1] != 0) continue;
    const double x = noisy.flux[i] - 1.0, y = noisy.flux[i - 1] - 1.0;
    sum += x, sumSquares += x * x, lagged += x * y, ++count;
  }
  const double variance = sumSquares / count - (sum / count) * (sum / count);
  // A sector holds only about 54 correlation times, so the measured scatter is itself uncertain
  // and the tolerance is wide.
  EXPECT_NEAR(std::sqrt(sumSquares / count), 0.002, 0.001);
  // A 10-minute step of a process with a half-day correlation time: exp(-1/72).
  EXPECT_GT((lagged / count - (sum / count) * (sum / count)) / variance, 0.95);
}

}  // namespace
}  // namespace kelvara::testsupport
