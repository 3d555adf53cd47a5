#include "methods/levenberg_marquardt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace kelvara {
namespace {

int modelCalls = 0;

// y = a1 + a2 t + a3 t^2: linear in its parameters, so the curvature matrix is exact.
double Quadratic(double t, std::span<const double> a, std::span<double> d) {
  ++modelCalls;
  d[1] = 1.0;
  d[2] = t;
  d[3] = t * t;
  return a[1] + a[2] * t + a[3] * (t * t);
}

// A value that does not move with a1, reported with derivative 1: every trial step lands on
// exactly the same chi-square.
double Flat(double, std::span<const double>, std::span<double> d) {
  ++modelCalls;
  d[1] = 1.0;
  return 1.0;
}

// y = a1 reported with the wrong sign of its derivative: every trial goes uphill.
double WrongSign(double, std::span<const double> a, std::span<double> d) {
  ++modelCalls;
  d[1] = -1.0;
  return a[1];
}

using Matrix8 = std::array<double, MaxFitParameters * MaxFitParameters>;
MatrixView View(Matrix8& cells) {
  return MatrixView{cells.data(), MaxFitParameters};
}

// Everything the caller of the step owns, for ma parameters.
struct Fit {
  std::vector<double> x{0.0}, y{0.0}, sigma{0.0};  // element 0 unused
  std::array<double, MaxFitParameters + 1> a{};
  std::array<int, MaxFitParameters + 1> lista{};
  int ma = 1;
  int mfit = 1;
  Matrix8 c{};
  Matrix8 alpha{};
  double chiSquare = 0.0;
  double lambda = -1.0;
  LevenbergMarquardtState state;
  FitModel model = Quadratic;
  std::vector<std::string> messages;

  void Add(double xi, double yi, double si) {
    x.push_back(xi);
    y.push_back(yi);
    sigma.push_back(si);
  }
  int n() const { return static_cast<int>(x.size()) - 1; }
  void Step() {
    LevenbergMarquardtStep(x, y, sigma, n(), a, ma, lista, mfit, View(c), View(alpha), chiSquare,
                           model, lambda, state,
                           [this](const Message& message) { messages.push_back(message.text); });
  }
};

// Points of y = 1 - 2 t + 0.5 t^2 with alternating offsets (so the fit is not exact), sigma 0.1.
Fit QuadraticData() {
  Fit fit;
  const double t[] = {-2.0, -1.0, -0.5, 0.0, 0.5, 1.5, 3.0};
  double offset = 0.05;
  for (double ti : t) {
    fit.Add(ti, 1.0 - 2.0 * ti + 0.5 * ti * ti + offset, 0.1);
    offset = -offset;
  }
  fit.ma = 3;
  return fit;
}

// The curvature matrix sum w d_p d_q of the quadratic model in parameter order, computed
// directly.
std::array<std::array<double, 4>, 4> QuadraticCurvature(const Fit& fit) {
  std::array<std::array<double, 4>, 4> alpha{};
  for (int i = 1; i <= fit.n(); ++i) {
    const double t = fit.x[i];
    const double d[4] = {0.0, 1.0, t, t * t};
    const double w = 1.0 / (fit.sigma[i] * fit.sigma[i]);
    for (int p = 1; p <= 3; ++p) {
      for (int q = 1; q <= 3; ++q) alpha[p][q] += w * d[p] * d[q];
    }
  }
  return alpha;
}

TEST(LevenbergMarquardtStep, AcceptsATrialOfEqualChiSquare) {
  Fit fit;
  fit.model = Flat;
  fit.Add(0.0, 0.0, 1.0);
  fit.Add(1.0, 0.0, 1.0);
  fit.a[1] = 3.0;
  fit.lista[1] = 1;
  fit.Step();  // initialising call: chi-square 2 at the start and at the trial
  EXPECT_EQ(fit.chiSquare, 2.0);
  EXPECT_EQ(fit.lambda, 0.001 * 0.1);
  // Gradient -2, curvature 2 (1 + 0.001): the parameter moved by -1 / 1.001.
  EXPECT_DOUBLE_EQ(fit.a[1], 3.0 - 1.0 / 1.001);
  EXPECT_EQ(fit.state.previousChiSquare, 2.0);
  EXPECT_TRUE(fit.messages.empty());

  const double before = fit.a[1];
  fit.Step();
  EXPECT_EQ(fit.lambda, 0.001 * 0.1 * 0.1);
  EXPECT_LT(fit.a[1], before);
}

TEST(LevenbergMarquardtStep, RejectsAnUphillTrialAndRaisesLambdaTenfold) {
  Fit fit;
  fit.model = WrongSign;
  fit.Add(0.0, 0.0, 1.0);
  fit.a[1] = 1.0;
  fit.lista[1] = 1;
  fit.Step();  // chi-square 1 at a = 1; the trial a = 1 + 1/1.001 is worse
  double expectedLambda = 0.001 * 10.0;
  EXPECT_EQ(fit.lambda, expectedLambda);
  EXPECT_EQ(fit.chiSquare, 1.0);
  EXPECT_EQ(fit.a[1], 1.0);
  EXPECT_EQ(View(fit.alpha)(1, 1), 1.0);
  for (int call = 0; call < 3; ++call) {
    fit.Step();
    expectedLambda = expectedLambda * 10.0;
    EXPECT_EQ(fit.lambda, expectedLambda);  // 0.1, 1, 10
    EXPECT_EQ(fit.chiSquare, 1.0);          // set back to that of the parameters held
    EXPECT_EQ(fit.a[1], 1.0);
    EXPECT_EQ(fit.state.previousChiSquare, 1.0);
  }
}

TEST(LevenbergMarquardtStep, EvaluatesTheModelTwicePerPointWhenInitialising) {
  Fit fit = QuadraticData();
  fit.mfit = 3;
  fit.lista = {0, 1, 2, 3};
  modelCalls = 0;
  fit.Step();
  EXPECT_EQ(modelCalls, 2 * fit.n());
  modelCalls = 0;
  fit.Step();
  EXPECT_EQ(modelCalls, fit.n());
  modelCalls = 0;
  fit.lambda = 0.0;
  fit.Step();
  EXPECT_EQ(modelCalls, 0);
}

TEST(LevenbergMarquardtStep, CovarianceCallChangesNothingButTheWorkMatrix) {
  Fit fit = QuadraticData();
  fit.mfit = 3;
  fit.lista = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) fit.Step();
  const auto a = fit.a;
  const auto alpha = fit.alpha;
  const double chiSquare = fit.chiSquare;
  const LevenbergMarquardtState state = fit.state;
  fit.lambda = 0.0;
  fit.Step();
  EXPECT_EQ(fit.a, a);
  EXPECT_EQ(fit.alpha, alpha);
  EXPECT_EQ(fit.chiSquare, chiSquare);
  EXPECT_EQ(fit.lambda, 0.0);
  EXPECT_EQ(fit.state.previousChiSquare, state.previousChiSquare);
  EXPECT_EQ(fit.state.gradient, state.gradient);
  // c is the inverse of alpha.
  Matrix8 alphaCells = fit.alpha;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double product = 0.0;
      for (int k = 1; k <= 3; ++k) product += View(alphaCells)(i, k) * View(fit.c)(k, j);
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-12);
    }
  }
}

// Each fit keeps its own state: two fits stepped in turn end exactly as each does alone.
TEST(LevenbergMarquardtStep, FitsSteppedInTurnKeepTheirOwnState) {
  const auto stepAlone = [](Fit fit, int steps) {
    for (int i = 0; i < steps; ++i) fit.Step();
    return fit;
  };
  Fit quadratic = QuadraticData();
  quadratic.mfit = 3;
  quadratic.lista = {0, 1, 2, 3};
  Fit uphill;
  uphill.model = WrongSign;
  uphill.Add(0.0, 0.0, 1.0);
  uphill.a[1] = 1.0;
  uphill.lista[1] = 1;
  const Fit quadraticAlone = stepAlone(quadratic, 5);
  const Fit uphillAlone = stepAlone(uphill, 5);
  for (int i = 0; i < 5; ++i) {
    quadratic.Step();
    uphill.Step();
  }
  EXPECT_EQ(quadratic.a, quadraticAlone.a);
  EXPECT_EQ(quadratic.chiSquare, quadraticAlone.chiSquare);
  EXPECT_EQ(quadratic.lambda, quadraticAlone.lambda);
  EXPECT_EQ(quadratic.state.gradient, quadraticAlone.state.gradient);
  EXPECT_EQ(uphill.a, uphillAlone.a);
  EXPECT_EQ(uphill.lambda, uphillAlone.lambda);
  EXPECT_EQ(uphill.state.previousChiSquare, uphillAlone.state.previousChiSquare);
}

// With a2 held, the fit is a straight least-squares fit of a1 + a3 t^2 to y - a2 t; its normal
// equations (2 x 2, solved here by Cramer's rule) give the parameters and the covariance.
TEST(LevenbergMarquardtStep, HoldsParametersOutsideTheFittedList) {
  Fit fit = QuadraticData();
  fit.mfit = 2;
  fit.lista = {0, 3, 1, 0};
  fit.a = {0.0, 0.0, -1.5, 0.0};
  fit.Step();
  EXPECT_EQ(fit.lista[3], 2);  // the held parameter's number completes the list
  for (int i = 0; i < 8; ++i) {
    fit.Step();
    EXPECT_EQ(fit.a[2], -1.5);
  }
  fit.lambda = 0.0;
  fit.Step();
  EXPECT_TRUE(fit.messages.empty());

  double s11 = 0.0, s13 = 0.0, s33 = 0.0, g1 = 0.0, g3 = 0.0;
  for (int i = 1; i <= fit.n(); ++i) {
    const double t2 = fit.x[i] * fit.x[i];
    const double w = 1.0 / (fit.sigma[i] * fit.sigma[i]);
    const double target = fit.y[i] + 1.5 * fit.x[i];
    s11 += w;
    s13 += w * t2;
    s33 += w * t2 * t2;
    g1 += w * target;
    g3 += w * target * t2;
  }
  const double det = s11 * s33 - s13 * s13;
  EXPECT_NEAR(fit.a[1], (g1 * s33 - g3 * s13) / det, 1e-9);
  EXPECT_NEAR(fit.a[3], (s11 * g3 - s13 * g1) / det, 1e-9);

  const MatrixView c = View(fit.c);
  EXPECT_NEAR(c(1, 1), s33 / det, 1e-12);
  EXPECT_NEAR(c(3, 3), s11 / det, 1e-12);
  EXPECT_NEAR(c(1, 3), -s13 / det, 1e-12);
  EXPECT_EQ(c(3, 1), c(1, 3));
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(c(2, k), 0.0);
    EXPECT_EQ(c(k, 2), 0.0);
  }
}

// With the list (3, 1, 2) the solver works in list order; the covariance call must still leave
// the inverse of the curvature matrix in parameter order: the covariance of parameters 3 and 1
// (list positions 1 and 2) in [3][1] and [1][3], the variance of parameter 3 in [3][3].
TEST(LevenbergMarquardtStep, SortsTheCovarianceIntoParameterOrder) {
  Fit fit = QuadraticData();
  fit.mfit = 3;
  fit.lista = {0, 3, 1, 2};
  fit.Step();
  fit.lambda = 0.0;
  fit.Step();

  // Inverse of the curvature matrix by cofactors.
  const auto s = QuadraticCurvature(fit);
  double cof[4][4];
  for (int p = 1; p <= 3; ++p) {
    for (int q = 1; q <= 3; ++q) {
      const int r1 = p % 3 + 1, r2 = (p + 1) % 3 + 1, c1 = q % 3 + 1, c2 = (q + 1) % 3 + 1;
      cof[p][q] = s[r1][c1] * s[r2][c2] - s[r1][c2] * s[r2][c1];
    }
  }
  const double det = s[1][1] * cof[1][1] + s[1][2] * cof[1][2] + s[1][3] * cof[1][3];
  const MatrixView c = View(fit.c);
  for (int p = 1; p <= 3; ++p) {
    for (int q = 1; q <= 3; ++q) {
      const double expected = cof[q][p] / det;
      EXPECT_NEAR(c(p, q), expected, 1e-9 * std::abs(expected)) << "[" << p << "][" << q << "]";
    }
  }
  EXPECT_NE(c(3, 1), 0.0);
  EXPECT_EQ(c(3, 1), c(1, 3));
}

TEST(SortCovariance, MovesListOrderIntoParameterOrder) {
  // Covariance of the list (3, 1, 2) in list order: entry [i][j] = 10 i + j, symmetric.
  Matrix8 cells{};
  MatrixView c = View(cells);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) c(i, j) = 10.0 * std::min(i, j) + std::max(i, j);
  }
  const int lista[] = {0, 3, 1, 2};
  SortCovariance(c, 3, lista, 3);
  // Parameter p sits at list position pos(p): pos(3) = 1, pos(1) = 2, pos(2) = 3.
  const int position[] = {0, 2, 3, 1};
  for (int p = 1; p <= 3; ++p) {
    for (int q = 1; q <= 3; ++q) {
      const int i = std::min(position[p], position[q]), j = std::max(position[p], position[q]);
      EXPECT_EQ(c(p, q), 10.0 * i + j) << "[" << p << "][" << q << "]";
    }
  }
}

struct ListCase {
  const char* name;
  int ma;
  int mfit;
  std::array<int, 4> list;      // entries 1..3
  std::array<int, 4> expected;  // the list after the call
  bool proper;
};

// Test listings show the case by its name rather than a dump of its bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.name;
}

class ParameterList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ParameterList, IsCompletedOrRefused) {
  const ListCase& lc = GetParam();
  Fit fit = QuadraticData();
  fit.ma = lc.ma;
  fit.mfit = lc.mfit;
  fit.lista = {lc.list[0], lc.list[1], lc.list[2], lc.list[3], 0, 0, 0, 0, 0};
  fit.a = {0.0, 0.5, 0.25, 0.125};
  fit.c.fill(7.0);
  fit.alpha.fill(8.0);
  fit.chiSquare = 123.0;
  const auto a = fit.a;
  modelCalls = 0;
  fit.Step();
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(fit.lista[j], lc.expected[j]) << "entry " << j;
  if (lc.proper) {
    EXPECT_TRUE(fit.messages.empty());
    EXPECT_GT(fit.lambda, 0.0);
    return;
  }
  EXPECT_EQ(fit.messages, std::vector<std::string>{"Improper permutation in LISTA"});
  EXPECT_EQ(fit.lambda, -1.0);
  EXPECT_EQ(fit.a, a);
  EXPECT_EQ(fit.chiSquare, 123.0);
  for (double cell : fit.c) EXPECT_EQ(cell, 7.0);
  for (double cell : fit.alpha) EXPECT_EQ(cell, 8.0);
  EXPECT_EQ(modelCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterList,
    ::testing::Values(
        // Held parameters are appended in increasing order.
        ListCase{"HeldInIncreasingOrder", 3, 1, {0, 2, 0, 0}, {0, 2, 1, 3}, true},
        ListCase{"ThreeOneTwo", 3, 3, {0, 3, 1, 2}, {0, 3, 1, 2}, true},
        ListCase{"ThreeOneThenTwo", 3, 2, {0, 3, 1, 0}, {0, 3, 1, 2}, true},
        // A repeated number.
        ListCase{"Repeat", 2, 2, {0, 1, 1, 0}, {0, 1, 1, 0}, false},
        // 0 and a number above ma are not parameter numbers.
        ListCase{"Zero", 2, 2, {0, 0, 1, 0}, {0, 0, 1, 0}, false},
        ListCase{"AboveMa", 2, 2, {0, 1, 3, 0}, {0, 1, 3, 0}, false},
        // Entries written before the fault was found stay written: 1 is appended at position
        // 3 before the repeated 2 is found.
        ListCase{"RepeatAfterAppending", 3, 2, {0, 2, 2, 0}, {0, 2, 2, 1}, false},
        // 2 is appended; 3 finds no room left, since 5 took a place.
        ListCase{"AboveMaWithHeld", 3, 2, {0, 1, 5, 0}, {0, 1, 5, 2}, false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
