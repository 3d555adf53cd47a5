// Generated minima lists with a known truth, for the models' tests and calibration.
//
// Times of minimum follow the linear ephemeris T = T0 + P E, plus
//   - a light-time orbit (Irwin 1952, light_time.h), evaluated at the time of the minimum itself
//     (three fixed-point steps of T = T0 + P E + dt(T); dt changes by less than 2 pi A / P3 per
//     day, so each step gains six digits and more), or
//   - apsidal motion, T = T0 + Ps E + Ps D(e, w0 + (dw/dE) E, cot^2 i) / 2 pi (the e^5 series of
//     apsidal_series.h, with E whole for primary and whole + 1/2 for secondary minima),
// and Gaussian noise of a standard deviation that varies from minimum to minimum (0.7 to 1.3
// times the list's noise level), which is each minimum's error as written: the errors are honest.
// The minima fall at random in observing seasons (a star is seen 240 days of each year) within
// the span, with random gaps of 5 to 20 % of the span left empty; each is a secondary minimum
// with the recipe's probability.
#pragma once

#include <cstdint>

#include "oc/models/light_time.h"
#include "oc/models/minimum.h"
#include "oc/models/random_stream.h"

namespace kelvara::oc {

struct ListLayout {
  double start = 50000.0;  // the first day the minima may fall on (reduced JD)
  double span = 3000.0;    // days
  int minima = 150;
  double secondaryFraction = 0.2;
  double noiseSeconds = 60.0;
  int gaps = 1;  // 0 to 3 empty stretches
  bool seasons = true;
};

struct LiteRecipe {
  double epoch = 50000.0;  // T0 (reduced JD)
  double period = 1.0;     // P (days)
  LightTimeOrbit orbit;    // amplitude 0: no light-time effect
  ListLayout layout;
};

struct ApsidalRecipe {
  double epoch = 50000.0;
  double siderealPeriod = 2.0;  // Ps (days)
  double e = 0.1;
  double omega0Degrees = 0.0;
  double domegaDegreesPerCycle = 0.01;
  double inclinationDegrees = 88.0;
  ListLayout layout;

  double ApsidalPeriodYears() const {
    return 360.0 / domegaDegreesPerCycle * siderealPeriod / 365.25;
  }
};

// The lists, with the truth's ephemeris as the list's ephemeris.
MinimaList GenerateLiteList(const LiteRecipe& recipe, RandomStream& random);
MinimaList GenerateApsidalList(const ApsidalRecipe& recipe, RandomStream& random);

// Recipes drawn from the calibration's ranges. Light time: A 0.001-0.02 d and P3 300-20000 d
// (uniform in their logarithms), e 0-0.8, omega and the periastron's phase uniform, noise 10-200 s
// (uniform in the logarithm), a span of 1 to 4 outer periods, 60-250 minima, 0-2 gaps, a fifth of
// them secondary minima; the binary's period 0.3-3 d. Apsidal motion: Ps 0.8-5 d, e 0.02-0.3,
// omega0 uniform, U 20-150 years (uniform in the logarithm), i 80-90 deg, noise 10-120 s, a span of
// 0.5 to 1.5 U, 60-250 minima, half of them secondary.
LiteRecipe RandomLiteRecipe(RandomStream& random);
ApsidalRecipe RandomApsidalRecipe(RandomStream& random);
// A well-determined orbit (A 0.006 d, P3 2400 d, e 0.45, 150 minima over 6000 d, noise 30 s),
// for the tests and the sampler's comparison with emcee.
LiteRecipe ExampleLiteRecipe();
// A list without a signal: RandomLiteRecipe's layout and ephemeris, no third body.
LiteRecipe RandomFlatRecipe(RandomStream& random);

}  // namespace kelvara::oc
