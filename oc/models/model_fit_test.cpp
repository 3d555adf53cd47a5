/*
 * Checks the fits, from the minima list to the reported text, against numbers worked out by hand,
 * a separate ephemeris fit of the same data and the known orbits behind generated lists. Other
 * tests feed short, degenerate or odd lists and expect a typed problem wherever no fit comes back,
 * and the last one sets the sampler beside the covariance errors. Random data come from a
 * RandomStream with a fixed seed; its draws follow one another, so adding or moving a draw changes
 * the later numbers of that test and may push a result past its tolerance.
 */
#include "oc/models/fit_oc_model.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>

#include "oc/ephemeris_fit.h"
#include "oc/models/fit_lines.h"
#include "oc/models/oc_generator.h"

namespace kelvara::oc {
namespace {

constexpr double Pi = std::numbers::pi;

// The shortest text that reads back as the same double, at most 24 characters, so the buffer has
// room to spare. Expected lines are built with it from the fitted values, which keeps a text
// comparison free of rounding in the last digit.
std::string ShortestText(double value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Names the error method outright, so the tests that use it do not hang on the default of
// OcFitOptions.
OcFitOptions Covariance() {
  OcFitOptions options;
  options.errors = ErrorMethod::Covariance;
  return options;
}

MinimaList ListOf(std::initializer_list<Minimum> minima, double epoch = 0.0, double period = 0.0) {
  MinimaList list;
  list.minima = minima;
  list.epoch = epoch;
  list.period = period;
  return list;
}

// Four minima 0.001 d apart in error on cycles 0..3, O - C 0, 0, 0, 0.004 d against T0 = 100,
// P = 1.5. By hand: slope 0.006 / 5 = 0.0012 d, intercept 0.001 - 1.5 * 0.0012 = -0.0008 d,
// residuals 0.8, -0.4, -1.6, 1.2 (1e-3 d), chi^2 = 4.8, dof 2, errors scaled by sqrt(2.4);
// period error 0.001 / sqrt(5) sqrt(2.4), epoch error 0.001 sqrt(1/4 + 1.5^2 / 5) sqrt(2.4);
// BIC = 4.8 + 2 ln 4.
MinimaList HandList() {
  // Only the last time departs from the ephemeris: 100 + 3 * 1.5 = 104.5, plus the 0.004 d of O -
  // C.
  return ListOf({{100.0, 0.001, MinimumKind::Primary, 0.0},
                 {101.5, 0.001, MinimumKind::Primary, 1.0},
                 {103.0, 0.001, MinimumKind::Primary, 2.0},
                 {104.504, 0.001, MinimumKind::Primary, 3.0}},
                100.0, 1.5);
}

TEST(ModelFit, LinearAgainstHandDerivedValues) {
  const OcFitOutcome outcome = FitOcModel(HandList(), OcModel::Linear, Covariance());
  ASSERT_TRUE(outcome.fit);
  const OcModelFit& fit = *outcome.fit;
  const double scale = std::sqrt(2.4);
  // The fit reports corrected elements, not corrections: the intercept -0.0008 d is added to T0 =
  // 100 and the slope 0.0012 d to P = 1.5.
  EXPECT_NEAR(fit.Find("epoch")->value, 100.0 - 0.0008, 1e-12);
  EXPECT_NEAR(fit.Find("period")->value, 1.5012, 1e-12);
  EXPECT_NEAR(fit.Find("period")->error, 0.001 / std::sqrt(5.0) * scale, 1e-12);
  EXPECT_NEAR(fit.Find("epoch")->error, 0.001 * std::sqrt(0.25 + 2.25 / 5.0) * scale, 1e-12);
  EXPECT_NEAR(fit.chi2, 4.8, 1e-9);
  EXPECT_EQ(fit.dof, 2);
  EXPECT_NEAR(fit.bic, 4.8 + 2.0 * std::log(4.0), 1e-9);
  // The second argument is an offset added to the epoch in the text; the epoch's error and the
  // period stay as fitted. The comparison runs to the end of the period line, so it also fixes the
  // order of the first three lines.
  const std::string lines = OcFitLines(fit, 2400000.0);
  EXPECT_EQ(lines.substr(0, lines.find('\n', lines.find("period="))),
            "model=linear\n"
            "epoch=" +
                ShortestText(2400000.0 + fit.Find("epoch")->value) + " \u00b1" +
                ShortestText(fit.Find("epoch")->error) +
                "\n"
                "period=" +
                ShortestText(fit.Find("period")->value) + " \u00b1" +
                ShortestText(fit.Find("period")->error));
  // These searches match the beginning of a number and leave its later digits open: 4.8 / 2 = 2.4,
  // sqrt(2.4) = 1.549..., and 4.8 + 2 ln 4 = 7.57....
  EXPECT_NE(lines.find("\nchi2dof=2.4"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nerror_scale=1.549"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nbic=7.57"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\npoints=4\nerrors=covariance\n"), std::string::npos) << lines;
}

// The quadratic model gives the numbers of the linear-ephemeris fit the O-C window has used.
TEST(ModelFit, QuadraticReproducesTheEphemerisFit) {
  RandomStream random(5);
  MinimaList list;
  list.epoch = 55000.0;
  list.period = 0.8;
  std::vector<kelvara::FitPoint> points;
  for (int i = 0; i < 60; ++i) {
    // Cycle i falls within 50 of -3000 + 100 i, so the sixty cycles are distinct and ascending,
    // and they lie on both sides of zero. The quadratic term is 3e-11 E^2, which makes the true
    // dP/dE twice that, 6e-11.
    const double cycle = std::floor(-3000.0 + 100.0 * i + 50.0 * random.Uniform());
    const double sigma = 0.0002 * random.Uniform(0.5, 1.5);
    const double oc = 0.001 + 2e-7 * cycle + 3e-11 * cycle * cycle + sigma * random.Normal();
    const double time = list.epoch + list.period * cycle + oc;
    list.minima.push_back({time, sigma, MinimumKind::Primary, cycle});
    // The O - C as the window forms it from the time (not the generated one, a few 1e-12 d off).
    points.push_back({cycle, time - (list.epoch + list.period * cycle), sigma});
  }
  // Both fits see the same data in different form: this one takes O - C values, FitOcModel takes
  // the times and the list's ephemeris.
  const kelvara::EphemerisFitOutcome present =
      kelvara::FitEphemeris(points, kelvara::EphemerisModel::Quadratic, list.epoch, list.period);
  const OcFitOutcome outcome = FitOcModel(list, OcModel::Quadratic, Covariance());
  ASSERT_TRUE(present.fit && outcome.fit);
  const OcModelFit& fit = *outcome.fit;
  // The tolerances follow the size of the numbers: doubles near 55000 are about 7e-12 apart, so
  // the epoch cannot be held as tightly as the period, where the spacing near 0.8 is about 1e-16.
  EXPECT_NEAR(fit.Find("epoch")->value, present.fit->epoch, 1e-10);
  EXPECT_NEAR(fit.Find("epoch")->error, present.fit->epochError, 1e-12);
  EXPECT_NEAR(fit.Find("period")->value, present.fit->period, 1e-15);
  EXPECT_NEAR(fit.Find("period")->error, present.fit->periodError, 1e-16);
  EXPECT_NEAR(fit.Find("dPdE")->value, present.fit->dPdE, 1e-18);
  EXPECT_NEAR(fit.Find("dPdE")->error, present.fit->dPdEError, 1e-19);
  EXPECT_NEAR(fit.Find("dPdt_s_per_yr")->value, present.fit->dPdtSecondsPerYear, 1e-9);
  EXPECT_NEAR(fit.Find("dPdt_s_per_yr")->error, present.fit->dPdtError, 1e-9);
  EXPECT_NEAR(fit.chi2PerDof, present.fit->chi2PerDof, 1e-9);
}

// The example orbit with less noise than the sampler's comparison has.
LiteRecipe QuietLite() {
  LiteRecipe recipe = ExampleLiteRecipe();
  recipe.layout.noiseSeconds = 5.0;
  return recipe;
}

TEST(ModelFit, LightTimeOrbitRecoveredWithoutStartingValues) {
  RandomStream random(3);
  const LiteRecipe recipe = QuietLite();
  const MinimaList list = GenerateLiteList(recipe, random);
  OcFitOptions options = Covariance();
  // The minimum mass of the outer body depends on the mass of the binary, so this must be the same
  // 2.0 that MinimumThirdMass gets below.
  options.binaryMass = 2.0;
  const OcFitOutcome outcome = FitOcModel(list, OcModel::Lite, options);
  ASSERT_TRUE(outcome.fit);
  const OcModelFit& fit = *outcome.fit;
  EXPECT_GT(fit.starts, 1);
  EXPECT_NEAR(fit.chi2PerDof, 1.0, 0.3);
  struct Expected {
    const char* name;
    double truth;
  };
  // The fit may report any passage through periastron, so the true one is moved by whole orbits to
  // the nearest. With a period of 3000 d, a true passage at 50000 and a fitted one at 56010, the
  // ratio 2.003 rounds to 2 and the expected value is 56000.
  const double periastron =
      recipe.orbit.periastron +
      recipe.orbit.period *
          std::nearbyint((fit.Find("lite_periastron")->value - recipe.orbit.periastron) /
                         recipe.orbit.period);
  for (const Expected& e :
       {Expected{"lite_amplitude", recipe.orbit.amplitude},
        Expected{"lite_period", recipe.orbit.period}, Expected{"lite_e", recipe.orbit.eccentricity},
        Expected{"lite_omega", recipe.orbit.omega * 180.0 / Pi},
        Expected{"lite_periastron", periastron}, Expected{"epoch", recipe.epoch},
        Expected{"period", recipe.period}}) {
    const FittedParameter* p = fit.Find(e.name);
    ASSERT_TRUE(p) << e.name;
    // The allowance is five of the fit's own errors, so this tests the errors along with the
    // values: errors that come out too small fail here even when the value is close.
    EXPECT_NEAR(p->value, e.truth, 5.0 * p->error) << e.name;
  }
  // The mass function goes as amplitude cubed over period squared, so an amplitude 1 % off already
  // moves it by 3 %; hence the 5 % allowed.
  const double massFunction = MassFunction(recipe.orbit.amplitude, recipe.orbit.period);
  EXPECT_NEAR(fit.Find("lite_mass_function")->value, massFunction, 0.05 * massFunction);
  EXPECT_NEAR(fit.Find("lite_min_mass")->value, MinimumThirdMass(massFunction, 2.0), 0.05);
  // The drawn curve is the fitted model: at a minimum of the list, the reported elements' delay.
  const Minimum& m = list.minima[40];
  // The orbit takes omega in radians while the fit reports degrees, so it is converted back.
  LightTimeOrbit fitted{fit.Find("lite_amplitude")->value, fit.Find("lite_period")->value,
                        fit.Find("lite_e")->value, fit.Find("lite_omega")->value * Pi / 180.0,
                        fit.Find("lite_periastron")->value};
  // ModelOcAt answers against the list's ephemeris, so the straight part is the fitted ephemeris
  // minus the list's at this cycle. A period longer by 1e-6 d gives 0.001 d at cycle 1000.
  const double linear = fit.Find("epoch")->value + fit.Find("period")->value * m.cycle -
                        (list.epoch + list.period * m.cycle);
  EXPECT_NEAR(ModelOcAt(fit, m.cycle, m.time, m.kind), linear + LightTimeDelay(fitted, m.time),
              1e-9);
}

TEST(ModelFit, TwoOuterBodies) {
  RandomStream random(8);
  LiteRecipe recipe = QuietLite();
  // A span of 12000 d covers the added 700 d orbit about 17 times.
  recipe.layout.span = 12000.0;
  recipe.layout.minima = 250;
  MinimaList list = GenerateLiteList(recipe, random);
  // A second, shorter orbit added to the times.
  const LightTimeOrbit inner{0.002, 700.0, 0.1, 4.0, 50100.0};
  // The delay is taken at the time before it is added, with an amplitude of 0.002 d, about 173 s
  // against a noise of 5 s.
  for (Minimum& m : list.minima) m.time += LightTimeDelay(inner, m.time);
  const OcFitOutcome outcome = FitOcModel(list, OcModel::Lite2, Covariance());
  ASSERT_TRUE(outcome.fit);
  // The two bodies enter the model alike, so either orbit may come out as the first. The longer
  // and the shorter period are compared instead of lite and lite2.
  const double p1 = outcome.fit->Find("lite_period")->value;
  const double p2 = outcome.fit->Find("lite2_period")->value;
  EXPECT_NEAR(std::max(p1, p2), recipe.orbit.period, 20.0);
  EXPECT_NEAR(std::min(p1, p2), inner.period, 5.0);
  EXPECT_NEAR(outcome.fit->chi2PerDof, 1.0, 0.3);
}

TEST(ModelFit, ApsidalMotionWithTheInclinationHeldOrFitted) {
  RandomStream random(4);
  ApsidalRecipe recipe;
  recipe.epoch = 51000.0;
  recipe.siderealPeriod = 2.3;
  recipe.e = 0.15;
  recipe.omega0Degrees = 75.0;
  recipe.domegaDegreesPerCycle = 0.02;
  recipe.inclinationDegrees = 82.0;
  recipe.layout.start = 50000.0;
  // The period and the apsidal rate must be set before this call. At 0.02 degrees a cycle a full
  // turn takes 360 / 0.02 = 18000 cycles, 41400 d at 2.3 d each, so the list covers 1.2 turns,
  // about 49700 d.
  recipe.layout.span = 1.2 * recipe.ApsidalPeriodYears() * 365.25;
  recipe.layout.minima = 200;
  // The apsidal model refuses a list without both kinds. The secondary's angle is half a turn from
  // the primary's, so the two shift in opposite senses to first order in e, which tells apsidal
  // motion from a change of the ephemeris.
  recipe.layout.secondaryFraction = 0.5;
  recipe.layout.noiseSeconds = 20.0;
  const MinimaList list = GenerateApsidalList(recipe, random);
  for (const bool fitInclination : {false, true}) {
    OcFitOptions options = Covariance();
    // When held, the inclination has to be the true one, since the fit cannot correct it. When
    // fitted, it is given as 88 degrees, six off the true 82, and the fit has to find its way
    // back.
    options.inclinationDegrees = fitInclination ? 88.0 : recipe.inclinationDegrees;
    options.fitInclination = fitInclination;
    const OcFitOutcome outcome = FitOcModel(list, OcModel::Apsidal, options);
    ASSERT_TRUE(outcome.fit) << fitInclination;
    const OcModelFit& fit = *outcome.fit;
    EXPECT_NEAR(fit.Find("apsidal_e")->value, recipe.e, 5.0 * fit.Find("apsidal_e")->error);
    EXPECT_NEAR(fit.Find("apsidal_omega0")->value, recipe.omega0Degrees,
                5.0 * fit.Find("apsidal_omega0")->error);
    EXPECT_NEAR(fit.Find("apsidal_U_years")->value, recipe.ApsidalPeriodYears(),
                5.0 * fit.Find("apsidal_U_years")->error);
    EXPECT_NEAR(fit.Find("apsidal_domega_dE")->value, recipe.domegaDegreesPerCycle,
                5.0 * fit.Find("apsidal_domega_dE")->error);
    // A held inclination is not a reported parameter, so Find returns null for it.
    EXPECT_EQ(fit.Find("apsidal_inclination") != nullptr, fitInclination);
    if (fitInclination) {
      EXPECT_NEAR(fit.Find("apsidal_inclination")->value, recipe.inclinationDegrees,
                  5.0 * fit.Find("apsidal_inclination")->error);
    }
  }
}

TEST(ModelFit, LinearPreferredByBicWithoutASignal) {
  RandomStream random(21);
  LiteRecipe recipe = QuietLite();
  // With no amplitude the list holds a linear ephemeris and noise, so the five parameters of the
  // orbit have only noise to fit.
  recipe.orbit.amplitude = 0.0;
  recipe.layout.noiseSeconds = 60.0;
  const MinimaList list = GenerateLiteList(recipe, random);
  const std::vector<OcModel> models = *OcModelsFromList("linear,lite");
  const std::vector<OcFitOutcome> outcomes = FitOcModels(list, models, Covariance());
  ASSERT_TRUE(outcomes[0].fit && outcomes[1].fit);
  // Lite pays 5 ln n more than linear for its five extra parameters, about 23 for 100 minima, and
  // fitting noise should not lower chi^2 by that much.
  EXPECT_LT(outcomes[0].fit->bic, outcomes[1].fit->bic);
  // Linear is lite with an amplitude of zero, so the best lite fit cannot have the larger chi^2. A
  // failure here means that the search stopped short of the best fit.
  EXPECT_LE(outcomes[1].fit->chi2, outcomes[0].fit->chi2);
  const std::string lines = BicComparisonLines(outcomes);
  EXPECT_EQ(lines.substr(0, lines.find('\n')).find("linear bic="), 0u) << lines;
  EXPECT_NE(lines.find("dbic=0.00 (preferred)"), std::string::npos) << lines;
}

// Every way a list can fail to give a fit is a typed problem with a message, never a crash.
TEST(ModelFit, FailuresAreTypedProblems) {
  const Minimum p0{100.0, 0.001, MinimumKind::Primary, 0.0};
  const Minimum p1{101.0, 0.001, MinimumKind::Primary, 1.0};
  const Minimum p2{102.0, 0.001, MinimumKind::Primary, 2.0};
  OcFitOptions badInclination = Covariance();
  badInclination.inclinationDegrees = 95.0;
  OcFitOptions badMass = Covariance();
  badMass.binaryMass = -1.0;
  OcFitOptions badPeriods = Covariance();
  badPeriods.minLightTimePeriod = 500.0;
  badPeriods.maxLightTimePeriod = 100.0;
  // Eight minima are just enough for lite and more than the six apsidal needs with its inclination
  // held, so the cases with bad options cannot end as too few points. Lite2 needs 12 + 1 = 13 and
  // does.
  MinimaList eight = ListOf({p0, p1, p2}, 100.0, 1.0);
  for (int i = 3; i < 8; ++i)
    eight.minima.push_back({100.0 + i, 0.001, MinimumKind::Primary, i * 1.0});
  // Enough minima for a line by count, but a single cycle leaves the period undetermined.
  MinimaList sameCycle = ListOf({p0, p0, p0}, 100.0, 1.0);
  // Two minima would do for a line, so the expected problem shows that those without a finite time
  // are not counted.
  MinimaList nonFinite = ListOf(
      {{NAN, 0.001, MinimumKind::Primary, 0.0}, {INFINITY, 0.001, MinimumKind::Primary, 1.0}});
  struct Case {
    MinimaList list;
    OcModel model;
    OcFitOptions options;
    OcFitProblem expected;
    const char* why;
  };
  // The row with i = 95 degrees has primaries only and still expects InvalidOptions, so the
  // options must be checked before the kinds of minima.
  const Case cases[] = {
      {ListOf({}), OcModel::Linear, Covariance(), OcFitProblem::TooFewPoints, "an empty list"},
      {ListOf({p0}), OcModel::Linear, Covariance(), OcFitProblem::TooFewPoints, "one minimum"},
      {nonFinite, OcModel::Linear, Covariance(), OcFitProblem::TooFewPoints, "no finite time"},
      {ListOf({p0, p1, p2}, 100.0, 1.0), OcModel::Lite, Covariance(), OcFitProblem::TooFewPoints,
       "three minima for seven parameters"},
      {eight, OcModel::Lite2, Covariance(), OcFitProblem::TooFewPoints, "eight for twelve"},
      {sameCycle, OcModel::Linear, Covariance(), OcFitProblem::DegenerateList, "one cycle"},
      {ListOf({p0, p0, p1}, 100.0, 1.0), OcModel::Quadratic, Covariance(),
       OcFitProblem::DegenerateList, "two cycles for a parabola"},
      {eight, OcModel::Apsidal, Covariance(), OcFitProblem::NeedsBothKinds, "primaries only"},
      {eight, OcModel::Apsidal, badInclination, OcFitProblem::InvalidOptions, "i = 95 deg"},
      {eight, OcModel::Lite, badMass, OcFitProblem::InvalidOptions, "a negative mass"},
      {eight, OcModel::Lite, badPeriods, OcFitProblem::InvalidOptions, "periods reversed"},
  };
  for (const Case& c : cases) {
    const OcFitOutcome outcome = FitOcModel(c.list, c.model, c.options);
    EXPECT_EQ(outcome.problem, c.expected) << c.why;
    EXPECT_FALSE(outcome.fit) << c.why;
    EXPECT_FALSE(
        OcFitProblemText(outcome.problem, c.model, outcome.usablePoints, c.options).empty());
  }
  // Lite has 2 + 5 = 7 parameters and, being nonlinear, asks for one more.
  EXPECT_EQ(OcFitProblemText(OcFitProblem::TooFewPoints, OcModel::Lite, 3, Covariance()),
            "The lite model needs at least 8 minima; there are 3.");
}

// Odd lists (few minima, repeated cycles and times, errors of zero, below zero or not a number,
// far cycles) through every model: a fit or a typed problem, never a crash or a hang.
TEST(ModelFit, OddListsGiveAFitOrAProblem) {
  RandomStream random(13);
  // An error of 1e-300 is positive and finite, but its weight 1 / sigma = 1e300 overflows a double
  // once squared.
  const double oddErrors[] = {0.0, -0.001, NAN, INFINITY, 1e-300, 0.001};
  for (int n = 0; n < 150; ++n) {
    MinimaList list;
    list.epoch = random.Uniform() < 0.5 ? 0.0 : 50000.0;
    list.period = random.Uniform() < 0.3 ? 0.0 : 0.7;
    // Between 0 and 13 minima, so the lists fall on both sides of the counts the models need;
    // lite2 with its 13 is reached only by the longest.
    const int count = static_cast<int>(random.Below(14));
    for (int i = 0; i < count; ++i) {
      Minimum m;
      // A fifth of the minima share cycle 5, which makes repeated cycles and rank-deficient fits
      // common.
      m.cycle = random.Uniform() < 0.2 ? 5.0 : std::floor(random.Uniform(-1e4, 1e4));
      // At 1e15 doubles are 0.125 apart: the half cycle added to a secondary survives, but the
      // noise of 0.001 d in its time is lost.
      if (random.Uniform() < 0.05) m.cycle = 1e15;
      m.kind = random.Uniform() < 0.3 ? MinimumKind::Secondary : MinimumKind::Primary;
      if (m.kind == MinimumKind::Secondary) m.cycle += 0.5;
      m.time = random.Uniform() < 0.1 ? 50000.0 : 50000.0 + 0.7 * m.cycle + 0.001 * random.Normal();
      m.error = oddErrors[random.Below(6)];
      list.minima.push_back(m);
    }
    for (const OcModelEntry& entry : OcModelEntries()) {
      OcFitOptions options = Covariance();
      options.fitInclination = random.Uniform() < 0.5;
      const OcFitOutcome outcome = FitOcModel(list, entry.model, options);
      // Holds in both directions: a fit without a problem and a problem without a fit are equally
      // wrong.
      EXPECT_EQ(outcome.problem == OcFitProblem::None, outcome.fit.has_value()) << n;
      if (outcome.fit) {
        EXPECT_FALSE(OcFitLines(*outcome.fit).empty());
      }
    }
  }
}

TEST(ModelFit, ModelNamesAndLists) {
  EXPECT_EQ(OcModelFromName("lite+quadratic"), OcModel::LiteQuadratic);
  EXPECT_FALSE(OcModelFromName("cubic"));
  // The blank after a comma is ignored, and the repeated linear keeps its first place.
  EXPECT_EQ(*OcModelsFromList("linear, quadratic,lite,linear"),
            (std::vector<OcModel>{OcModel::Linear, OcModel::Quadratic, OcModel::Lite}));
  // The empty item between two commas counts as an unknown name and voids the whole list.
  EXPECT_FALSE(OcModelsFromList("linear,,lite"));
  EXPECT_FALSE(OcModelsFromList(""));
  // Runs over the catalog itself, so a new entry is covered at once, and two entries sharing a
  // name would fail.
  for (const OcModelEntry& entry : OcModelEntries()) {
    EXPECT_EQ(OcModelFromName(entry.name), entry.model);
  }
  EXPECT_EQ(ReportedParameterNames(OcModel::Apsidal, false),
            (std::vector<std::string>{"epoch", "period", "apsidal_e", "apsidal_omega0",
                                      "apsidal_domega_dE", "apsidal_U_years"}));
}

// The sampler's errors agree with the covariance errors on a well-determined orbit, and the same
// seed gives the same numbers, on one thread or several.
TEST(ModelFit, SampledErrorsReproducibleAndLikeTheCovariance) {
  RandomStream random(3);
  LiteRecipe recipe = QuietLite();
  recipe.layout.minima = 80;
  recipe.layout.noiseSeconds = 30.0;
  const MinimaList list = GenerateLiteList(recipe, random);
  OcFitOptions options;
  options.errors = ErrorMethod::Mcmc;
  options.keepChain = true;
  options.sampler.burnInSteps = 500;
  options.sampler.steps = 1500;
  // With the limit equal to the steps asked for, the chain cannot be extended, and the 1500 steps
  // and the row count below stay exact.
  options.sampler.maxSteps = 1500;
  options.sampler.seed = 9;
  const OcFitOutcome sampled = FitOcModel(list, OcModel::Lite, options);
  // The number of threads is the one difference between the two sampled runs, so a difference in
  // their texts comes from the threading.
  options.sampler.threads = 4;
  const OcFitOutcome threaded = FitOcModel(list, OcModel::Lite, options);
  const OcFitOutcome covariance = FitOcModel(list, OcModel::Lite, Covariance());
  ASSERT_TRUE(sampled.fit && threaded.fit && covariance.fit);
  EXPECT_EQ(OcFitLines(*sampled.fit), OcFitLines(*threaded.fit));
  EXPECT_EQ(ComposeChainCsv(*sampled.fit), ComposeChainCsv(*threaded.fit));
  const ChainSummary& chain = *sampled.fit->chain;
  EXPECT_EQ(chain.steps, 1500);
  EXPECT_GT(chain.acceptanceFraction, 0.1);
  EXPECT_GT(chain.maxAutocorrelationTime, 1.0);
  for (const char* name : {"lite_amplitude", "lite_period", "lite_e"}) {
    const FittedParameter& s = *sampled.fit->Find(name);
    const FittedParameter& c = *covariance.fit->Find(name);
    // The sampler reports a median and the least squares a best fit, which differ when the
    // posterior is skewed; half an error is allowed for that and for the finite chain.
    EXPECT_NEAR(s.value, c.value, 0.5 * c.error) << name;
    EXPECT_NEAR(s.error, c.error, 0.35 * c.error) << name;
    EXPECT_LT(s.lower95, s.lower);
    EXPECT_GT(s.upper95, s.upper);
  }
  const std::string csv = ComposeChainCsv(*sampled.fit);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "walker,step,log_posterior,epoch,period,lite_amplitude,lite_period,lite_e,lite_omega,"
            "lite_periastron,lite_mass_function");
  // One header line and one row for each walker at each kept step: 32 walkers, for example, would
  // give 1 + 1500 * 32 = 48001 line ends.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 1500 * chain.walkers);
  const std::string lines = OcFitLines(*sampled.fit);
  EXPECT_NE(lines.find("errors=mcmc\nmcmc_acceptance="), std::string::npos) << lines;
}

}  // namespace
}  // namespace kelvara::oc
