/*
 * Builds artificial lists of minima from a recipe, so that fits can be compared with a known
 * truth. Both list generators first draw the slots (cycle and noise level), then work out the
 * noiseless time at each slot's cycle and add the noise in Observed. The recipe functions fill in
 * the same structures from chosen ranges. The random stream is the state they share: a draw added,
 * dropped or moved changes what the same seed gives afterwards.
 */
#include "oc/models/oc_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "oc/models/apsidal_series.h"

namespace kelvara::oc {
namespace {

constexpr double DaysPerYear = 365.25;
constexpr double SecondsPerDay = 86400.0;

// Equal factors are equally likely: between 10 and 200 half the draws fall below sqrt(10 * 200),
// about 45. Both bounds must be above zero for the logarithm.
double LogUniform(RandomStream& random, double low, double high) {
  return std::exp(random.Uniform(std::log(low), std::log(high)));
}

// The times the minima are looked for: uniform within the span, outside the gaps and within the
// seasons; each a primary or a secondary minimum, at a cycle not yet taken.
struct Slot {
  double cycle;  // whole, or whole + 0.5
  double sigma;  // days
};

// The drawn time only selects a cycle; the caller computes the minimum's real time from that
// cycle, so it can lie a little outside the span or inside a gap. The list comes back sorted by
// cycle, and shorter than layout.minima if the attempts run out first.
std::vector<Slot> DrawSlots(const ListLayout& layout, double epoch, double period,
                            RandomStream& random) {
  struct Gap {
    double from, to;
  };
  std::vector<Gap> gaps;
  for (int g = 0; g < layout.gaps; ++g) {
    const double width = random.Uniform(0.05, 0.2) * layout.span;
    // The gap's centre lies between 0.1 and 0.9 of the span and its half width is at most 0.1, so
    // a gap stays within the span. Gaps may overlap.
    const double from = layout.start + random.Uniform(0.1, 0.9) * layout.span - 0.5 * width;
    gaps.push_back({from, from + width});
  }
  const double seasonStart = random.Uniform(0.0, DaysPerYear);
  std::set<double> taken;
  std::vector<Slot> slots;
  const double sigma = layout.noiseSeconds / SecondsPerDay;
  for (int attempt = 0; static_cast<int>(slots.size()) < layout.minima && attempt < 100000;
       ++attempt) {
    const double t = layout.start + random.Uniform() * layout.span;
    const bool inGap = std::any_of(gaps.begin(), gaps.end(),
                                   [t](const Gap& g) { return t >= g.from && t < g.to; });
    // fmod keeps the sign of its first argument, so a large whole number of years is added first.
    // A difference of -100 days then gives day 265.25, which is out of season, rather than -100,
    // which would pass the test.
    const double dayOfSeason = std::fmod(t - seasonStart + 1e6 * DaysPerYear, DaysPerYear);
    if (inGap || (layout.seasons && dayOfSeason > 240.0)) continue;
    const bool secondary = random.Uniform() < layout.secondaryFraction;
    // The cycle nearest to t. With epoch 50000, period 2 and t = 50007.2 the quotient is 3.6: a
    // primary gets cycle 4, a secondary rounds 3.1 to 3 and becomes 3.5.
    double cycle = std::nearbyint((t - epoch) / period - (secondary ? 0.5 : 0.0));
    if (secondary) cycle += 0.5;
    // Whole and half cycles are exact in a double, so the set finds duplicates reliably. A
    // duplicate still uses up an attempt, which ends the loop when the span holds too few cycles.
    if (!taken.insert(cycle).second) continue;
    slots.push_back({cycle, sigma * random.Uniform(0.7, 1.3)});
  }
  std::sort(slots.begin(), slots.end(),
            [](const Slot& a, const Slot& b) { return a.cycle < b.cycle; });
  return slots;
}

Minimum Observed(double truth, const Slot& slot, RandomStream& random) {
  Minimum m;
  m.time = truth + slot.sigma * random.Normal();
  m.error = slot.sigma;
  m.cycle = slot.cycle;
  // Comparing with floor also works for the negative cycles of minima before the epoch.
  m.kind = slot.cycle == std::floor(slot.cycle) ? MinimumKind::Primary : MinimumKind::Secondary;
  return m;
}

}  // namespace

MinimaList GenerateLiteList(const LiteRecipe& recipe, RandomStream& random) {
  MinimaList list;
  list.epoch = recipe.epoch;
  list.period = recipe.period;
  for (const Slot& slot : DrawSlots(recipe.layout, recipe.epoch, recipe.period, random)) {
    const double linear = recipe.epoch + recipe.period * slot.cycle;
    double truth = linear;
    if (recipe.orbit.amplitude > 0.0) {
      // The delay depends on the time being sought, so the first step evaluates it at the linear
      // time and the later ones at the previous estimate.
      for (int step = 0; step < 3; ++step) truth = linear + LightTimeDelay(recipe.orbit, truth);
    }
    list.minima.push_back(Observed(truth, slot, random));
  }
  return list;
}

MinimaList GenerateApsidalList(const ApsidalRecipe& recipe, RandomStream& random) {
  MinimaList list;
  list.epoch = recipe.epoch;
  list.period = recipe.siderealPeriod;
  const double i = recipe.inclinationDegrees * std::numbers::pi / 180.0;
  const double cotI = std::cos(i) / std::sin(i);
  // The cosine of 90 degrees computed from a rounded pi is not exactly zero, so that case is set
  // by hand. The inclination must not be 0, where the sine vanishes.
  const double k = recipe.inclinationDegrees == 90.0 ? 0.0 : cotI * cotI;
  for (const Slot& slot : DrawSlots(recipe.layout, recipe.epoch, recipe.siderealPeriod, random)) {
    const bool secondary = slot.cycle != std::floor(slot.cycle);
    double w = (recipe.omega0Degrees + recipe.domegaDegreesPerCycle * slot.cycle) *
               std::numbers::pi / 180.0;
    if (secondary) w += std::numbers::pi;
    // The displacement is an angle, turned into days by P / 2 pi: 0.0628 with a period of 2 days
    // is about 0.02 days.
    const double truth = recipe.epoch + recipe.siderealPeriod * slot.cycle +
                         recipe.siderealPeriod *
                             ApsidalDisplacement(recipe.e, std::cos(w), std::sin(w), k) /
                             (2.0 * std::numbers::pi);
    list.minima.push_back(Observed(truth, slot, random));
  }
  return list;
}

LiteRecipe RandomLiteRecipe(RandomStream& random) {
  LiteRecipe recipe;
  recipe.period = LogUniform(random, 0.3, 3.0);
  recipe.orbit.amplitude = LogUniform(random, 0.001, 0.02);
  recipe.orbit.period = LogUniform(random, 300.0, 20000.0);
  recipe.orbit.eccentricity = random.Uniform(0.0, 0.8);
  recipe.orbit.omega = random.Uniform(0.0, 2.0 * std::numbers::pi);
  recipe.layout.span = random.Uniform(1.0, 4.0) * recipe.orbit.period;
  recipe.layout.start = 40000.0 + random.Uniform(0.0, 10000.0);
  // Needs the start and the span, which itself needs the outer period, so these are drawn first.
  recipe.epoch = recipe.layout.start + random.Uniform(0.0, recipe.layout.span);
  recipe.orbit.periastron = recipe.layout.start + random.Uniform(0.0, recipe.orbit.period);
  recipe.layout.minima = 60 + static_cast<int>(random.Below(191));
  recipe.layout.noiseSeconds = LogUniform(random, 10.0, 200.0);
  recipe.layout.gaps = static_cast<int>(random.Below(3));
  recipe.layout.secondaryFraction = 0.2;
  return recipe;
}

ApsidalRecipe RandomApsidalRecipe(RandomStream& random) {
  ApsidalRecipe recipe;
  recipe.siderealPeriod = LogUniform(random, 0.8, 5.0);
  recipe.e = random.Uniform(0.02, 0.3);
  recipe.omega0Degrees = random.Uniform(0.0, 360.0);
  const double years = LogUniform(random, 20.0, 150.0);
  // One full turn in the drawn number of years: for a period of 2 days and 50 years there are
  // 9131.25 cycles, hence about 0.0394 degrees per cycle.
  recipe.domegaDegreesPerCycle = 360.0 * recipe.siderealPeriod / (years * DaysPerYear);
  recipe.inclinationDegrees = random.Uniform(80.0, 90.0);
  recipe.layout.span = random.Uniform(0.5, 1.5) * years * DaysPerYear;
  recipe.layout.start = 40000.0 + random.Uniform(0.0, 10000.0);
  recipe.epoch = recipe.layout.start + random.Uniform(0.0, recipe.layout.span);
  recipe.layout.minima = 60 + static_cast<int>(random.Below(191));
  recipe.layout.noiseSeconds = LogUniform(random, 10.0, 120.0);
  recipe.layout.gaps = static_cast<int>(random.Below(3));
  recipe.layout.secondaryFraction = 0.5;
  return recipe;
}

LiteRecipe ExampleLiteRecipe() {
  LiteRecipe recipe;
  recipe.epoch = 52000.0;
  recipe.period = 1.3;
  recipe.orbit = {0.006, 2400.0, 0.45, 1.2, 50500.0};
  recipe.layout.start = 50000.0;
  recipe.layout.span = 6000.0;
  recipe.layout.minima = 150;
  recipe.layout.noiseSeconds = 30.0;
  return recipe;
}

LiteRecipe RandomFlatRecipe(RandomStream& random) {
  LiteRecipe recipe = RandomLiteRecipe(random);
  // Cleared after the draws, so the stream advances just as for RandomLiteRecipe and the same seed
  // gives the same ephemeris and layout.
  recipe.orbit.amplitude = 0.0;
  return recipe;
}

}  // namespace kelvara::oc
