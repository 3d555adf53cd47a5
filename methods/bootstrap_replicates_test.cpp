#include "methods/bootstrap_replicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "testsupport/padded_window.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using testsupport::PaddedWindow;

// The noise estimate of a window amid NaN cells (testsupport/padded_window.h): a read outside
// the window turns it into a NaN.
std::optional<double> Noise(const PaddedWindow& w, std::vector<double>& scratch) {
  return NoiseEstimate(w.time(), w.mag(), scratch);
}

TEST(MedianOf, MiddleValueOrMeanOfTheTwoMiddleOnes) {
  struct Case {
    std::vector<double> values;
    double median;  // by hand
  };
  const Case cases[] = {
      {{3.0}, 3.0},
      {{5.0, 1.0, 4.0}, 4.0},
      {{4.0, 1.0, 3.0, 2.0}, 2.5},  // even count: mean of 2 and 3
      {{1.0, 1.0, 1.0, 7.0}, 1.0},
      {{9.0, -2.0, 0.5, 0.25, 8.0, 1.0}, 0.75},  // sorted -2, .25, .5, 1, 8, 9
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.values;
    EXPECT_EQ(MedianOf(values), c.median);
  }
  std::vector<double> none;
  EXPECT_TRUE(std::isnan(MedianOf(none)));
}

TEST(NoiseEstimate, ScaledResidualsAboutTheNeighboursLine) {
  struct Case {
    const char* what;
    std::vector<double> t, y;
    double sigma;  // worked by hand from the definition
  };
  const Case cases[] = {
      // Even spacing: u = 1/2, scale sqrt(1.5); every |r| = 1.
      {"zigzag", {0, 1, 2, 3, 4}, {0, 1, 0, 1, 0}, 1.4826 / std::sqrt(1.5)},
      // A straight line, unevenly sampled, has no residual about its neighbours' lines.
      {"line", {0, 0.1, 0.35, 0.4, 0.9, 1.0}, {2, 2.3, 3.05, 3.2, 4.7, 5.0}, 0.0},
      // t = 0, 1, 3, 4, 6: u = 1/3, 2/3, 1/3 (scales sqrt(14/9) each); r = 1, -1 - 2/3, 1:
      // the scaled values 3/sqrt(14), 5/sqrt(14), 3/sqrt(14); the median is 3/sqrt(14).
      {"uneven", {0, 1, 3, 4, 6}, {0, 1, 0, 0, 3}, 1.4826 * 3.0 / std::sqrt(14.0)},
      // Six rows, four interior: even spacing, |r| = 1, 2, 3, 4 (y_k = k-th value, neighbours
      // 0): the scaled values are |r| / sqrt(1.5); the median is the mean of the middle two.
      {"even count",
       {0, 1, 2, 3, 4, 5},
       {0, 1, -1, 2, -2, 0},
       // r_2 = 1 - 0 - (-1 - 0)/2 = 1.5; r_3 = -1 - 1 - (2 - 1)/2 = -2.5;
       // r_4 = 2 + 1 - (-2 + 1)/2 = 3.5; r_5 = -2 - 2 - (0 - 2)/2 = -3: median (2.5 + 3) / 2
       1.4826 * 2.75 / std::sqrt(1.5)},
  };
  for (const Case& c : cases) {
    std::vector<double> scratch;
    const std::optional<double> sigma = Noise(PaddedWindow(c.t, c.y), scratch);
    ASSERT_TRUE(sigma) << c.what;
    EXPECT_NEAR(*sigma, c.sigma, 1e-12) << c.what;
  }
}

TEST(NoiseEstimate, NeedsFiveObservationsOfEqualLength) {
  std::vector<double> scratch;
  EXPECT_FALSE(Noise(PaddedWindow({0, 1, 2, 3}, {0, 1, 0, 1}), scratch));  // four observations
  EXPECT_TRUE(Noise(PaddedWindow({0, 1, 2, 3, 4}, {0, 1, 0, 1, 0}), scratch));
  const std::vector<double> five{0, 1, 2, 3, 4};
  const std::vector<double> six{0, 1, 0, 1, 0, 1};
  EXPECT_FALSE(NoiseEstimate(five, six, scratch));  // times and magnitudes of other lengths
  EXPECT_FALSE(NoiseEstimate(six, five, scratch));
}

TEST(NoiseEstimate, RowsBetweenNeighboursAtOneTimeAreLeftOut) {
  // Rows 2, 3 and 4 share a time: row 3's neighbours (rows 2 and 4) are both at t = 1, so its u
  // is 0 / 0 and it is left out; rows 2 (u = 1) and 4 (u = 0) count as usual.
  std::vector<double> scratch;
  const std::optional<double> sigma =
      Noise(PaddedWindow({0, 1, 1, 1, 2}, {0, 0, 0, 5, 0}), scratch);
  ASSERT_TRUE(sigma);
  EXPECT_TRUE(std::isfinite(*sigma));
  EXPECT_EQ(scratch.size(), 2u);
  // Every interior row between neighbours at one time: nothing to estimate from.
  EXPECT_FALSE(Noise(PaddedWindow({1, 1, 1, 1, 1}, {0, 1, 0, 1, 0}), scratch));
}

TEST(NoiseEstimate, RecoversTheNoiseOfACurvedLightCurve) {
  // An eclipse-like dip of 0.7 mag sampled 2000 times with known Gaussian noise: the estimate is
  // within a few per cent of the truth (a missing sqrt(1 + u^2 + (1 - u)^2) would give 1.22 times
  // it, a missing 1.4826 0.67 times). The noise comes from the generator under test elsewhere.
  for (const double noise : {0.003, 0.01, 0.03}) {
    NormalDeviates g(7);
    std::vector<double> t, y;
    for (int k = 0; k < 2000; ++k) {
      const double x = -1.0 + 2.0 * (k + 0.3 * g.Uniform()) / 2000.0;
      t.push_back(x);
      y.push_back(0.7 * std::exp(-8.0 * x * x) + noise * g.Next());
    }
    std::vector<double> scratch;
    const std::optional<double> sigma = Noise(PaddedWindow(t, y), scratch);
    ASSERT_TRUE(sigma);
    EXPECT_NEAR(*sigma / noise, 1.0, 0.06) << noise;
  }
}

TEST(EvenPolynomialNoise, NoResidualAboutAnEvenPolynomialOfDegreeEight) {
  // y = 1 + 2 x^2 - 3 x^4 + 0.5 x^6 + 4 x^8 about the centre 0.3, on uneven rows reaching 0.7
  // from it (so x = (t - 0.3) / 0.7): the fit reproduces it, leaving nothing.
  const std::vector<double> t{-0.4, -0.2, -0.05, 0.1, 0.28, 0.35, 0.6, 0.8, 0.95, 1.0};
  std::vector<double> y;
  for (double time : t) {
    const double x = (time - 0.3) / 0.7;
    const double x2 = x * x;
    y.push_back(1.0 + x2 * (2.0 + x2 * (-3.0 + x2 * (0.5 + x2 * 4.0))));
  }
  const PaddedWindow w(t, y);
  const std::optional<double> scatter = EvenPolynomialNoise(w.time(), w.mag(), 0.3);
  ASSERT_TRUE(scatter);
  EXPECT_LT(*scatter, 1e-12);
}

TEST(EvenPolynomialNoise, NeedsEightRowsOfEqualLengthAwayFromTheCentre) {
  struct Case {
    const char* what;
    std::vector<double> t, y;
    bool estimated;
  };
  const std::vector<double> eight{0, 1, 2, 3, 4, 5, 6, 7};
  const std::vector<double> wiggle{0, 1, 0, 2, 0, 1, 3, 0};
  const Case cases[] = {
      {"eight rows", eight, wiggle, true},
      {"seven rows", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 0, 2, 0, 1, 3}, false},
      {"other lengths", eight, {0, 1, 0, 2, 0, 1, 3}, false},
      {"all at the centre", std::vector<double>(8, 3.5), wiggle, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvenPolynomialNoise(c.t, c.y, 3.5).has_value(), c.estimated) << c.what;
  }
}

TEST(EvenPolynomialNoise, HoldsOnShortWindowsWhereTheNeighboursReadTheBend) {
  // Detached eclipses sampled by 8 to 11 points inside the window of the eclipse, noise 0.003 to
  // 0.03 mag: the neighbour estimate reads the bend of the minimum as noise (median 1.7 times the
  // truth in the error study), the scatter about the even polynomial does not (1.07).
  const testsupport::EclipsingBinary star;
  const double halfSpan = 1.1 * star.eclipseHalfWidth * star.period;
  std::vector<double> polynomial, neighbours, scratch;
  NormalDeviates pick(11);
  for (int i = 0; i < 200; ++i) {
    const int count = 8 + static_cast<int>(4.0 * pick.Uniform() - 1e-9);
    const double noise = 0.003 * std::pow(10.0, pick.Uniform());
    const testsupport::SyntheticWindow w =
        testsupport::MakeSampledMinimum(star, halfSpan, count, noise, 300 + i);
    polynomial.push_back(
        EvenPolynomialNoise(w.timeRows(), w.magRows(), w.trueMinimum).value_or(NaN) / noise);
    neighbours.push_back(NoiseEstimate(w.timeRows(), w.magRows(), scratch).value_or(NaN) / noise);
  }
  const double polynomialMedian = MedianOf(polynomial);
  EXPECT_GT(polynomialMedian, 0.85);
  EXPECT_LT(polynomialMedian, 1.2);
  EXPECT_GT(MedianOf(neighbours), 1.4);
}

TEST(MirrorNoiseEstimate, DifferencesOfEachResidualAndItsMirrorImages) {
  struct Case {
    const char* what;
    std::vector<double> t, y, model;
    double centre;
    std::optional<double> sigma;  // worked by hand from the definition
  };
  const std::vector<double> seven{-3, -2, -1, 0, 1, 2, 3};
  const std::vector<double> zero(7, 0.0);
  const Case cases[] = {
      // Mirror images fall on rows (u = 0 or 1, scale sqrt(2)); the centre row is its own image
      // and left out. |a| / sqrt(2) = (1, 1 (rows -3, 3), 0, 0, 2, 2) / sqrt(2); the smallest
      // ceil(0.8 * 6) = 5 have the mean square (0 + 0 + 1 + 1 + 4) / 2 / 5 = 0.6; three pairs,
      // one taken by the centre: times sqrt(3 / 2).
      {"on rows",
       seven,
       {1, 0, 2, 5, 0, 0, 0},
       zero,
       0.0,
       std::sqrt(0.6 / TrimmedNormalSquare) * std::sqrt(1.5)},
      // A symmetric misfit (the model misses a bump that both branches show) cancels.
      {"symmetric misfit", seven, {0.3, 0.1, 0.2, 0.5, 0.2, 0.1, 0.3}, zero, 0.0, 0.0},
      // About the centre 0.5 of a grid of 1 the images fall on rows again, those of 0 and 1 on
      // each other. The residual t - 0.5 is antisymmetric and counts whole: |a| = |2 t - 1| = 9,
      // 7, 5, 3, 1, 1, 3, 5, 7, 9 (over sqrt(2)); the smallest 8 have the mean square
      // (2 + 18 + 50 + 98) / 2 / 8 = 10.5; five pairs: times sqrt(5 / 4).
      {"antisymmetric residual",
       {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5},
       {-4.5, -3.5, -2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.5, 4.5},
       std::vector<double>(10, 0.0),
       0.5,
       std::sqrt(10.5 / TrimmedNormalSquare) * std::sqrt(5.0 / 4.0)},
      // One branch only: no image lies within the window.
      {"one branch",
       {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 1, 0, 1, 0, 1, 0, 1},
       std::vector<double>(8, 0.0),
       -0.5,
       std::nullopt},
      // The images of the rows beyond 2 fall in the gap between 2 and 8, wider than 2.5 median
      // steps: 4 of 9 rows mirrored.
      {"branch in a gap",
       {-4, -3, -2, -1, 0, 1, 2, 8, 9},
       {1, 0, 1, 0, 1, 0, 1, 0, 1},
       std::vector<double>(9, 0.0),
       0.0,
       std::nullopt},
  };
  std::vector<double> scratch;
  for (const Case& c : cases) {
    const PaddedWindow w(c.t, c.y);
    const PaddedWindow m(c.t, c.model);
    const std::optional<double> sigma =
        MirrorNoiseEstimate(w.time(), w.mag(), m.mag(), c.centre, scratch);
    ASSERT_EQ(sigma.has_value(), c.sigma.has_value()) << c.what;
    if (sigma) {
      EXPECT_NEAR(*sigma, *c.sigma, 1e-12) << c.what;
    }
  }
  EXPECT_FALSE(MirrorNoiseEstimate(seven, zero, std::vector<double>(6, 0.0), 0.0, scratch));
}

TEST(NormalDeviates, UniformsComeFromTheStandardsMersenneTwister) {
  // The C++ standard fixes the 10000th output of a default-seeded mt19937_64 (seed 5489) as
  // 9981545732273789042; its top 53 bits, plus one, times 2^-53 is the uniform.
  NormalDeviates g(5489);
  g.engine.discard(9999);
  const double expected = static_cast<double>((9981545732273789042ULL >> 11) + 1) * 0x1.0p-53;
  EXPECT_EQ(g.Uniform(), expected);
}

TEST(NormalDeviates, AreStandardNormalAndIndependent) {
  // 200000 deviates: mean 0 and variance 1 within about 4 standard errors, the share inside one
  // and beyond two standard deviations of a normal law (0.682689, 0.045500), and no correlation
  // between consecutive deviates (the two of one Box-Muller pair, and those of successive pairs).
  NormalDeviates g(BootstrapSeed(17, 1));
  const int count = 200000;
  double sum = 0.0, squares = 0.0, lagged = 0.0, previous = 0.0;
  int inside1 = 0, beyond2 = 0;
  for (int i = 0; i < count; ++i) {
    const double x = g.Next();
    sum += x;
    squares += x * x;
    if (i > 0) lagged += x * previous;
    previous = x;
    if (std::fabs(x) < 1.0) ++inside1;
    if (std::fabs(x) > 2.0) ++beyond2;
  }
  const double mean = sum / count;
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(squares / count - mean * mean, 1.0, 0.015);
  EXPECT_NEAR(static_cast<double>(inside1) / count, 0.682689, 0.005);
  EXPECT_NEAR(static_cast<double>(beyond2) / count, 0.045500, 0.002);
  EXPECT_NEAR(lagged / (count - 1), 0.0, 0.01);
}

TEST(NormalDeviates, ThePairIsCosineThenSineOfOneRadiusAndAngle) {
  NormalDeviates g(99);
  NormalDeviates uniforms(99);
  for (int pair = 0; pair < 3; ++pair) {
    const double u1 = uniforms.Uniform();
    const double u2 = uniforms.Uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    const double angle = 6.28318530717958647692 * u2;
    EXPECT_EQ(g.Next(), radius * std::cos(angle));
    EXPECT_EQ(g.Next(), radius * std::sin(angle));
  }
}

TEST(BootstrapSeed, DependsOnTheFirstRowAndTheEventType) {
  std::set<std::uint64_t> seeds;
  for (int row = 1; row <= 30000; row += 7) {
    for (int e = 1; e <= 2; ++e) seeds.insert(BootstrapSeed(row, e));
  }
  EXPECT_EQ(seeds.size(), 2u * ((30000 - 1) / 7 + 1));
  EXPECT_EQ(BootstrapSeed(123, 2), BootstrapSeed(123, 2));
}

TEST(BootstrapSeed, GivesTheSameDeviatesOnEveryMachine) {
  // Pinned values: the report's bootstrap errors depend on them, so a change of the seeding, the
  // engine or the transform shows here first. Worked out apart from this code: the seed by the
  // splitmix64 finaliser of (1 << 8 | 1), the two deviates by a separate implementation of the
  // standard's mt19937_64 recurrence and the Box-Muller formulas in double precision.
  NormalDeviates g(BootstrapSeed(1, 1));
  EXPECT_EQ(BootstrapSeed(1, 1), 8298218915660572452ULL);
  EXPECT_EQ(g.Next(), -0.77091691226979209);
  EXPECT_EQ(g.Next(), 0.75477211680344702);
}

// A model of a window of five rows amid NaN cells, the five cells for its replicates amid cells
// that hold -5, and a recorder of the replicates it is handed.
struct Replicates {
  std::vector<double> modelCells = {NaN, NaN, NaN, 1.0, 1.1, 1.4, 1.1, 1.0, NaN};
  std::vector<double> replicateCells = std::vector<double>(9, -5.0);
  std::vector<std::vector<double>> seen;

  std::span<const double> model() const {
    return std::span<const double>(modelCells).subspan(3, 5);
  }
  std::span<double> replicate() { return std::span<double>(replicateCells).subspan(3, 5); }
};

TEST(BootstrapError, ReplicatesAreTheModelPlusScaledDeviatesInRowOrder) {
  Replicates r;
  const double noise = 0.02;
  const BootstrapOutcome outcome =
      BootstrapError(r.model(), noise, 42, 0.0, r.replicate(), [&](std::span<const double> y) {
        r.seen.emplace_back(y.begin(), y.end());
        return TimingResult{0.0, 0.0, false};
      });
  EXPECT_EQ(outcome.kept, BootstrapReplicateCount);
  ASSERT_EQ(r.seen.size(), static_cast<std::size_t>(BootstrapReplicateCount));
  NormalDeviates g(42);
  for (const std::vector<double>& y : r.seen) {
    ASSERT_EQ(y.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(y[k], r.model()[k] + noise * g.Next());
  }
  // Cells outside the window's are not touched.
  EXPECT_EQ(r.replicateCells[2], -5.0);
  EXPECT_EQ(r.replicateCells[8], -5.0);
}

TEST(BootstrapError, SpreadAboutTheCentreOfTheKeptReplicates) {
  struct Case {
    const char* what;
    double offset;    // each kept replicate's time less the centre: alternately +a, -a
    int fallingBack;  // the first this many replicates fall back
    bool haveError;
    double error;
  };
  const Case cases[] = {
      // A constant bias counts fully: the spread is about the centre, not the replicates' mean.
      {"bias", 0.25, 0, true, 0.25},
      {"25 kept", 0.5, BootstrapReplicateCount - MinBootstrapReplicates, true, 0.5},
      {"24 kept", 0.5, BootstrapReplicateCount - MinBootstrapReplicates + 1, false, 0.0},
      {"all fall back", 0.5, BootstrapReplicateCount, false, 0.0},
  };
  for (const Case& c : cases) {
    Replicates r;
    int calls = 0;
    const double centre = 10.0;
    const BootstrapOutcome outcome =
        BootstrapError(r.model(), 0.01, 1, centre, r.replicate(), [&](std::span<const double>) {
          ++calls;
          if (calls <= c.fallingBack) return TimingResult{999.0, 0.0, true};
          return TimingResult{centre + (c.what[0] == 'b' || calls % 2 ? c.offset : -c.offset), 0.0,
                              false};
        });
    EXPECT_EQ(calls, BootstrapReplicateCount) << c.what;
    EXPECT_EQ(outcome.kept, BootstrapReplicateCount - c.fallingBack) << c.what;
    EXPECT_EQ(outcome.haveError, c.haveError) << c.what;
    EXPECT_NEAR(outcome.error, c.error, 1e-12) << c.what;
  }
}

TEST(BootstrapError, MixedOffsetsGiveTheRootMeanSquare) {
  // Offsets 1, 2, 3, 4, 5 repeated ten times: sqrt((1 + 4 + 9 + 16 + 25) / 5) = sqrt(11).
  Replicates r;
  int calls = 0;
  const BootstrapOutcome outcome =
      BootstrapError(r.model(), 0.01, 1, 0.0, r.replicate(), [&](std::span<const double>) {
        return TimingResult{static_cast<double>(calls++ % 5 + 1), 0.0, false};
      });
  ASSERT_TRUE(outcome.haveError);
  EXPECT_NEAR(outcome.error, std::sqrt(11.0), 1e-12);
}

TEST(BootstrapError, ANonFiniteReplicateTimeIsLeftOutLikeAFallback) {
  Replicates r;
  int calls = 0;
  const BootstrapOutcome outcome =
      BootstrapError(r.model(), 0.01, 1, 0.0, r.replicate(), [&](std::span<const double>) {
        return TimingResult{++calls == 1 ? NaN : 0.5, 0.0, false};
      });
  EXPECT_EQ(outcome.kept, BootstrapReplicateCount - 1);
  EXPECT_NEAR(outcome.error, 0.5, 1e-15);
}

TEST(BootstrapError, TheSameSeedGivesTheSameReplicates) {
  // What makes the methods' errors comparable: each sees the same 50 curves.
  std::vector<std::vector<double>> runs[2];
  for (auto& seen : runs) {
    Replicates r;
    BootstrapError(r.model(), 0.03, BootstrapSeed(3, 2), 0.0, r.replicate(),
                   [&](std::span<const double> y) {
                     seen.emplace_back(y.begin(), y.end());
                     return TimingResult{};
                   });
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST(BootstrapError, NoModelOrAReplicateOfAnotherLengthGivesNoError) {
  Replicates r;
  int calls = 0;
  const ReplicateTiming count = [&](std::span<const double>) {
    ++calls;
    return TimingResult{};
  };
  EXPECT_FALSE(BootstrapError({}, 0.01, 1, 0.0, {}, count).haveError);
  EXPECT_FALSE(BootstrapError(r.model(), 0.01, 1, 0.0, r.replicate().first(4), count).haveError);
  EXPECT_FALSE(BootstrapError(r.model().first(4), 0.01, 1, 0.0, r.replicate(), count).haveError);
  EXPECT_EQ(calls, 0);
}

// A window of 40 rows over a minimum, the curve fitted to it, and a spread of its parameters.
struct CurveWindow {
  std::vector<double> time;
  FourierParameters curve{0.0, 0.3, 0.12, 0.04, 0.01, 0.004, 1.2, 24.0, 0.05};
  CurveSpread spread;
  explicit CurveWindow(double spreadScale) {
    for (int k = 0; k < 40; ++k) time.push_back(0.004 * k);
    // A lower factor with every entry set, small beside the parameters (the frequency's and the
    // centre's the largest, as in a fit).
    constexpr int P = FourierParameterCount;
    for (int i = 0; i < P; ++i) {
      for (int j = 0; j <= i; ++j) {
        spread.lower[static_cast<std::size_t>(i * P + j)] = spreadScale * (i == j ? 1.0 : 0.25) *
                                                            (i == 6   ? 0.1
                                                             : i == 7 ? 0.0002
                                                                      : 0.001);
      }
    }
  }
};

TEST(CurveBootstrapError, ReplicatesAreTheDrawnCurvesPlusScaledDeviatesInRowOrder) {
  struct Case {
    const char* what;
    double spreadScale;
    bool withSpread;
    bool drawsKept;  // the drawn curves pass the move test
  };
  const Case cases[] = {
      {"no spread", 1.0, false, false},
      {"small spread", 1.0, true, true},
      {"a spread that swings the curve", 1e4, true, false},
  };
  constexpr int P = FourierParameterCount;
  for (const Case& c : cases) {
    const CurveWindow w(c.spreadScale);
    const double noise = 0.01;
    std::vector<std::vector<double>> seen;
    std::vector<double> centres;
    const ReplicateTiming record = [&](std::span<const double> y) {
      seen.emplace_back(y.begin(), y.end());
      return TimingResult{w.curve[8], 0.0, false};
    };
    const BootstrapOutcome outcome =
        CurveBootstrapError(w.time, w.curve, c.withSpread ? &w.spread : nullptr, noise, 7, record);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(BootstrapReplicateCount)) << c.what;
    EXPECT_EQ(outcome.kept, BootstrapReplicateCount) << c.what;
    // The recipe, replicate by replicate, from the same deviates.
    NormalDeviates g(7);
    std::array<double, P + 1> d{};
    int kept = 0;
    for (const std::vector<double>& y : seen) {
      FourierParameters a = w.curve;
      double squares = 0.0;
      if (c.withSpread) {
        double z[P];
        for (double& value : z) {
          value = g.Next();
          squares = squares + value * value;
        }
        for (int i = 0; i < P; ++i) {
          for (int j = 0; j <= i; ++j) a[i + 1] = a[i + 1] + w.spread.lower[i * P + j] * z[j];
        }
      }
      double moved = 0.0;
      for (double t : w.time) {
        const double m = (FourierModel(t, a, d) - FourierModel(t, w.curve, d)) / noise;
        moved = moved + m * m;
      }
      if (c.withSpread && !(moved <= MaxCurveMove * std::max(squares, double{P}))) {
        a = w.curve;
      } else if (c.withSpread) {
        ++kept;
      }
      for (std::size_t k = 0; k < w.time.size(); ++k) {
        EXPECT_EQ(y[k], FourierModel(w.time[k], a, d) + noise * g.Next()) << c.what << " row " << k;
      }
    }
    EXPECT_EQ(kept > 0, c.drawsKept) << c.what;
  }
}

TEST(CurveBootstrapErrors, EachMethodGetsToTheBitWhatItGetsAloneWhateverTheRun) {
  const CurveWindow w(1.0);
  std::array<double, FourierParameterCount + 1> d{};
  const double fittedAtRow10 = FourierModel(w.time[10], w.curve, d);
  // Timings of different costs and outcomes: the Fourier method itself, one that falls back on
  // some replicates, one whose time is the replicate's weighted mean row.
  const ReplicateTiming timings[] = {
      [&](std::span<const double> y) -> TimingResult { return FourierFitTime(w.time, y); },
      [&](std::span<const double> y) {
        return TimingResult{w.time[5] + y[5], 0.0, y[10] > fittedAtRow10 + 0.01};
      },
      [&](std::span<const double> y) {
        double weighted = 0.0;
        double sum = 0.0;
        for (std::size_t k = 0; k < y.size(); ++k) {
          weighted = weighted + y[k] * w.time[k];
          sum = sum + y[k];
        }
        return TimingResult{weighted / sum, 0.0, false};
      },
  };
  for (const CurveSpread* spread : {static_cast<const CurveSpread*>(nullptr), &w.spread}) {
    BootstrapOutcome alone[3];
    for (int m = 0; m < 3; ++m) {
      alone[m] = CurveBootstrapError(w.time, w.curve, spread, 0.01, 99, timings[m]);
      EXPECT_TRUE(alone[m].haveError) << "timing " << m << " kept " << alone[m].kept;
    }
    EXPECT_LT(alone[1].kept, BootstrapReplicateCount);  // some fell back
    const std::size_t rows = w.time.size();
    for (std::size_t cells :
         {std::size_t{1}, rows, 7 * rows, 3 * rows + 1, 50 * rows, DefaultReplicateCells}) {
      CurveReplicateWork work;
      work.replicates.assign(5, NaN);  // what a previous window left
      BootstrapOutcome together[3];
      CurveBootstrapErrors(w.time, w.curve, spread, 0.01, 99, timings, together, work, cells);
      for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(together[m].kept, alone[m].kept) << cells << " cells, timing " << m;
        EXPECT_EQ(together[m].haveError, alone[m].haveError) << cells << " cells, timing " << m;
        EXPECT_EQ(together[m].error, alone[m].error) << cells << " cells, timing " << m;
      }
    }
  }
}

TEST(CurveBootstrapErrors, NoRowsOrUnequalListsGiveNoErrorAndTimeNothing) {
  const CurveWindow w(1.0);
  int calls = 0;
  const ReplicateTiming count = [&](std::span<const double>) {
    ++calls;
    return TimingResult{};
  };
  const ReplicateTiming two[] = {count, count};
  CurveReplicateWork work;
  BootstrapOutcome outcomes[2];
  CurveBootstrapErrors({}, w.curve, nullptr, 0.01, 1, two, outcomes, work);
  EXPECT_FALSE(outcomes[0].haveError || outcomes[1].haveError);
  CurveBootstrapErrors(w.time, w.curve, nullptr, 0.01, 1, two, std::span(outcomes).first(1), work);
  EXPECT_FALSE(outcomes[0].haveError);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kelvara
