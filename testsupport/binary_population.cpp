/*
 * Turns an integer index into a reproducible eclipsing binary and its light curve, and supplies
 * fixed stars and text output for tests. MakeStudyBinary draws the observing setup first, then the
 * star through DrawStar, then spots and noise, with one Draw generator feeding all of it. Because
 * those draws share a single sequence, adding, removing or reordering one changes what follows it
 * for a given index. GoodRowsOf and ColumnsText work on a finished curve: the first filters its
 * rows, the second prints them.
 */
#include "testsupport/binary_population.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace kelvara::testsupport {
namespace {

// Uniform deviates from std::mt19937_64's raw output (its sequence is fixed by the standard).
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  double Uniform(double low, double high) {
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the added half keeps
    // the lowest draw above zero. std::uniform_real_distribution would not do here, since its
    // algorithm differs between standard libraries.
    return low + (high - low) * (static_cast<double>(engine_() >> 11) + 0.5) * 0x1.0p-53;
  }
  double LogUniform(double low, double high) {
    return std::exp(Uniform(std::log(low), std::log(high)));
  }
  // Takes one number from the sequence whatever p is, so changing a probability does not by itself
  // shift the later draws; a changed outcome can, where it guards further draws.
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }

 private:
  std::mt19937_64 engine_;
};

// A binary with both eclipses, the secondary at least a twentieth of the primary's depth.
BinaryStar DrawStar(Draw& draw, double period, double epoch) {
  for (int attempt = 0;; ++attempt) {
    BinaryStar star;
    star.period = period;
    star.epoch = epoch;
    // The sum goes as period to the power -2/3. At 0.2 days the factor is 2.92, giving 0.53 to
    // 1.32 before the clamp and so at most 0.6; at 30 days it is 0.104, giving 0.019 to 0.047,
    // raised to at least 0.02.
    const double radiusSum =
        std::clamp(0.3 * std::pow(period, -2.0 / 3.0) * draw.Uniform(0.6, 1.5), 0.02, 0.6);
    const double ratio = draw.Uniform(0.3, 1.0);
    // Splits the sum so that radius2 / radius1 equals ratio: a sum of 0.3 with ratio 0.5 gives 0.2
    // and 0.1. Star 1 is never the smaller one.
    star.radius1 = radiusSum / (1.0 + ratio);
    star.radius2 = radiusSum - star.radius1;
    if (period > 1.5 && draw.Chance(0.2)) {
      // The cap keeps the periastron separation, 1 - e, above the radii's sum. Above 1.5 days that
      // sum stays below 0.35, so the cap is over 0.58 and the drawn limit of 0.4 is reached first.
      star.eccentricity = std::min(draw.Uniform(0.05, 0.4), 0.9 * (1.0 - radiusSum));
      star.periastronDegrees = draw.Uniform(0.0, 360.0);
    }
    // An impact parameter below 0.8 of the radii's sum at a circular orbit's conjunction.
    const double cosI = draw.Uniform(0.0, 0.8) * radiusSum;
    star.inclinationDegrees = std::acos(cosI) * 180.0 / 3.14159265358979323846;
    star.surfaceBrightnessRatio = draw.LogUniform(0.03, 1.0);
    // Braced initialisers are evaluated left to right, which fixes the order of the two draws; as
    // arguments of an ordinary function call their order would be unspecified.
    star.limbDarkening1 = {LimbDarkeningLaw::Quadratic, draw.Uniform(0.2, 0.6),
                           draw.Uniform(0.0, 0.3)};
    star.limbDarkening2 = {LimbDarkeningLaw::Quadratic, draw.Uniform(0.2, 0.6),
                           draw.Uniform(0.0, 0.3)};
    if (draw.Chance(0.3)) star.thirdLight = draw.Uniform(0.0, 0.3);
    if (radiusSum > 0.45) {
      // Contact-like: a continuously varying curve.
      star.ellipsoidalAmplitude = draw.Uniform(0.03, 0.12);
    } else {
      star.ellipsoidalAmplitude = 0.5 * star.radius1 * star.radius1 * star.radius1;
    }
    star.reflectionAmplitude = draw.Uniform(0.0, 0.05) * radiusSum * radiusSum;
    const EclipseGeometry g = BinaryModel(star).geometry();
    const bool both = g.primaryDepth > 0.0 && g.secondaryDepth >= 0.05 * g.primaryDepth;
    // A rejected star is redrawn whole, apart from period and epoch. The 52nd attempt is returned
    // even if it fails the test, so the loop ends but the depth condition is not guaranteed.
    if (both || attempt > 50) return star;
  }
}

double PrimaryPointsInEclipse(const BinaryLightCurve& curve) {
  double points = 0.0;
  for (const TrueEclipse& e : curve.eclipses) {
    if (e.kind == EclipseKind::Primary) points += e.points;
  }
  return points;
}

}  // namespace

StudyBinary MakeStudyBinary(int index, int maxRows) {
  Draw draw(0x5eedULL * 1000003ULL + static_cast<std::uint64_t>(index));
  StudyBinary binary;
  binary.ground = draw.Chance(0.4);
  const double start = 2459000.5 + draw.Uniform(0.0, 1000.0);
  Sampling sampling;
  double period = 0.0;
  if (!binary.ground) {
    period = draw.LogUniform(0.2, 30.0);
    TessObserving observing;
    observing.firstSectorStart = start;
    observing.seed = static_cast<std::uint64_t>(index) + 1;
    // 120 s is listed twice, which gives it a third of the draws.
    const double cadences[] = {20.0, 120.0, 120.0, 200.0, 600.0, 1800.0};
    observing.cadenceSeconds = cadences[static_cast<int>(draw.Uniform(0.0, 6.0))];
    // The drawn count of 1 to 3 is raised until the span covers 2.7 periods. A period of 15 days
    // needs 40.5 days: one sector gives 27.0, two give 54.4, so two are used. Three sectors give
    // 81.8 days, enough for the longest period's 81.
    int sectors = 1 + static_cast<int>(draw.Uniform(0.0, 3.0));
    while (sectors < 3 && sectors * 27.4 - 0.4 < 2.7 * period) ++sectors;
    observing.sectors.clear();
    for (int s = 1; s <= sectors; ++s) observing.sectors.push_back(s);
    sampling = TessSampling(observing);
    binary.label = "tess " + std::to_string(sectors) + "x" +
                   std::to_string(static_cast<int>(observing.cadenceSeconds)) + "s";
  } else {
    period = draw.LogUniform(0.2, 3.0);
    GroundObserving observing;
    observing.start = start;
    observing.seasons = 2 + static_cast<int>(draw.Uniform(0.0, 3.0));
    observing.clearFraction = draw.Uniform(0.3, 0.6);
    observing.cadenceSeconds = draw.Uniform(60.0, 180.0);
    observing.exposureSeconds = 0.7 * observing.cadenceSeconds;
    observing.nightOffsetMagnitudes = draw.Uniform(0.002, 0.01);
    observing.seed = static_cast<std::uint64_t>(index) + 1;
    sampling = GroundSampling(observing);
    binary.label = "ground " + std::to_string(observing.seasons) + " seasons";
  }
  // Puts the epoch within one period after the start of the observations.
  binary.star = DrawStar(draw, period, start + draw.Uniform(0.0, period));
  if (!binary.ground) {
    // No eclipse shorter than four cadences: a mission's long cadence is not used to time a
    // contact binary's minima.
    const double duration = BinaryModel(binary.star).geometry().primaryDuration;
    // Cadence and duration are both in days. An eclipse of 4320 s sampled every 1800 s fails, as
    // 7200 exceeds 4320; a quarter of it is 1080 s, so the cadence becomes 120 s. The 20 s cadence
    // is for eclipses of 480 s or less.
    if (sampling.cadence * 4.0 > duration) {
      TessObserving observing;
      observing.firstSectorStart = start;
      observing.seed = static_cast<std::uint64_t>(index) + 1;
      observing.cadenceSeconds = duration / 4.0 * 86400.0 > 120.0 ? 120.0 : 20.0;
      // Recovers the number of sectors from the time span: a last row 81.8 days after the start
      // gives 2.99, rounded to 3.
      const int sectors = static_cast<int>(std::lround((sampling.time.back() - start) / 27.4));
      observing.sectors.clear();
      for (int s = 1; s <= std::max(1, sectors); ++s) observing.sectors.push_back(s);
      sampling = TessSampling(observing);
      binary.label = "tess " + std::to_string(observing.sectors.size()) + "x" +
                     std::to_string(static_cast<int>(observing.cadenceSeconds)) + "s";
    }
  }
  const BinaryModel model(binary.star);
  binary.geometry = model.geometry();
  // Returns with label, star and geometry set but signalToNoise still 0. The star has been drawn
  // by now, so maxRows does not affect it.
  if (sampling.size() > maxRows) return binary;

  Variability variability;
  if (draw.Chance(0.4)) {
    variability.spots.amplitude = draw.Uniform(0.05, 0.3) * binary.geometry.primaryDepth;
    variability.spots.period = draw.Chance(0.5) ? 0.0 : period * draw.Uniform(0.7, 1.5);
    variability.spots.phase = draw.Uniform(0.0, 6.283);
    variability.spots.evolutionTime = draw.Uniform(5.0, 40.0);
  }
  // The white noise that gives the drawn signal-to-noise ratio over the covered primaries.
  const BinaryLightCurve noiseless = MakeBinaryLightCurve(model, {}, sampling, 1);
  binary.signalToNoise = draw.LogUniform(50.0, 5000.0);
  // With no primary covered the count is 0, which would make the white noise zero; 1 stands in for
  // it. For a depth of 0.5, 400 points and a ratio of 100, the noise is 0.6 * 0.5 * 20 / 100 =
  // 0.06.
  const double points = std::max(1.0, PrimaryPointsInEclipse(noiseless));
  variability.noise.white =
      0.6 * binary.geometry.primaryDepth * std::sqrt(points) / binary.signalToNoise;
  if (draw.Chance(0.4)) {
    variability.noise.red = draw.Uniform(0.1, 0.5) * variability.noise.white;
    variability.noise.redTimescale = draw.Uniform(0.02, 0.3);
  }
  binary.variability = variability;
  binary.curve =
      MakeBinaryLightCurve(model, variability, sampling, static_cast<std::uint64_t>(index) + 7);
  return binary;
}

BinaryStar DetachedTestStar() {
  BinaryStar star;
  star.period = 2.3456;
  star.epoch = 2459000.8;
  star.radius1 = 0.09;
  star.radius2 = 0.07;
  star.inclinationDegrees = 88.5;
  star.surfaceBrightnessRatio = 0.35;
  return star;
}

BinaryLightCurve TessCurveOf(const BinaryStar& star, double noise, double cadenceSeconds,
                             std::vector<int> sectors, std::uint64_t seed) {
  TessObserving observing;
  // With the test star's period of 2.3456 days, this start puts one more primary minimum 0.75 days
  // into the data, ahead of the epoch.
  observing.firstSectorStart = star.epoch - 3.1;
  observing.sectors = std::move(sectors);
  observing.cadenceSeconds = cadenceSeconds;
  observing.seed = seed;
  Variability variability;
  variability.noise.white = noise;
  return MakeBinaryLightCurve(BinaryModel(star), variability, TessSampling(observing), seed + 10);
}

StudyBinary PeriodBenchTarget() {
  StudyBinary binary;
  binary.label = "tess 3x20s";
  binary.star.period = 1.8374;
  binary.star.epoch = 2459001.3;
  binary.star.radius1 = 0.10;
  binary.star.radius2 = 0.08;
  binary.star.inclinationDegrees = 88.0;
  binary.star.surfaceBrightnessRatio = 0.5;
  binary.geometry = BinaryModel(binary.star).geometry();
  TessObserving observing;
  observing.firstSectorStart = 2459000.5;
  observing.sectors = {1, 2, 3};
  observing.cadenceSeconds = 20.0;
  Variability variability;
  // These values are positional: reordering the members of either struct would silently change the
  // benchmark's target.
  variability.spots = {0.003, 3.1, 0.5, 20.0};
  variability.noise = {0.004, 0.0005, 0.1};
  binary.curve =
      MakeBinaryLightCurve(BinaryModel(binary.star), variability, TessSampling(observing), 3);
  return binary;
}

std::string ColumnsText(const GoodRows& rows) {
  std::string text = "# BJD_TDB flux flux_err\n";
  // A %.17g number takes at most 24 characters, so a line needs at most 76 with its separators and
  // terminator. Seventeen digits bring each double back exactly when read.
  char line[96];
  for (std::size_t i = 0; i < rows.time.size(); ++i) {
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", rows.time[i], rows.flux[i],
                  rows.error[i]);
    text += line;
  }
  return text;
}

GoodRows GoodRowsOf(const BinaryLightCurve& curve) {
  GoodRows rows;
  for (int i = 0; i < curve.size(); ++i) {
    if (curve.quality[i] != 0 || !std::isfinite(curve.flux[i])) continue;
    rows.time.push_back(curve.time[i]);
    rows.flux.push_back(curve.flux[i]);
    rows.error.push_back(curve.fluxError[i]);
  }
  return rows;
}

}  // namespace kelvara::testsupport
