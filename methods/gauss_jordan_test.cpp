#include "methods/gauss_jordan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace kelvara {
namespace {

// A dense matrix in row-major storage with a chosen stride, seen through a MatrixView.
struct Dense {
  int rows;
  int columns;
  int stride;
  std::vector<double> cells;

  Dense(int r, int c, int s = 0, double fill = 0.0)
      : rows(r),
        columns(c),
        stride(s == 0 ? c : s),
        cells(static_cast<std::size_t>(r * stride), fill) {
    for (int i = 1; i <= rows; ++i) {
      for (int j = 1; j <= columns; ++j) (*this)(i, j) = 0.0;
    }
  }
  Dense(int r, int c, std::initializer_list<double> values) : Dense(r, c) {
    auto it = values.begin();
    for (int i = 1; i <= r; ++i) {
      for (int j = 1; j <= c; ++j) (*this)(i, j) = *it++;
    }
  }
  double& operator()(int r, int c) {
    return cells[static_cast<std::size_t>((r - 1) * stride + c - 1)];
  }
  MatrixView view() { return MatrixView{cells.data(), stride}; }
};

struct Messages {
  std::vector<std::string> texts;
  MessageSink sink() {
    return [this](const Message& message) { texts.push_back(message.text); };
  }
};

// Small cases whose every step can be followed by hand (expected values worked out on paper
// from the elimination with the ">=" pivot rule).
struct SmallCase {
  const char* name;
  int n;
  int m;
  std::vector<double> a, b;                  // row by row
  std::vector<double> expectedA, expectedB;  // what the call leaves
  std::vector<std::string> expectedMessages;
};

// Test listings show the case by its name rather than a dump of its bytes.
void PrintTo(const SmallCase& c, std::ostream* os) {
  *os << c.name;
}

class GaussJordanSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(GaussJordanSmall, LeavesTheExpectedMatricesAndMessages) {
  const SmallCase& c = GetParam();
  Dense a(c.n, c.n);
  Dense b(c.n, c.m);
  a.cells = c.a;
  b.cells = c.b;
  Messages messages;
  GaussJordan(a.view(), c.n, b.view(), c.m, messages.sink());
  EXPECT_EQ(a.cells, c.expectedA);
  EXPECT_EQ(b.cells, c.expectedB);
  EXPECT_EQ(messages.texts, c.expectedMessages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaussJordanSmall,
    ::testing::Values(
        // (4) x = (2, -8): inverse 1/4, solutions divided by 4.
        SmallCase{"OrderOne", 1, 2, {4.0}, {2.0, -8.0}, {0.25}, {0.5, -2.0}, {}},
        // (0): the only pivot is 0; nothing is changed.
        SmallCase{"OrderOneZero", 1, 1, {0.0}, {3.0}, {0.0}, {3.0}, {"Singular matrix 2"}},
        // The identity is its own inverse; pivots on the diagonal, no interchanges.
        SmallCase{"Identity",
                  3,
                  1,
                  {1, 0, 0, 0, 1, 0, 0, 0, 1},
                  {1.5, -2.0, 7.0},
                  {1, 0, 0, 0, 1, 0, 0, 0, 1},
                  {1.5, -2.0, 7.0},
                  {}},
        // (0 1 / 1 0): pivot [2][1] (the later of the two ones), rows interchanged, then the
        // final column interchange; the matrix is its own inverse, the solution the rows of B
        // exchanged.
        SmallCase{"Exchange", 2, 2, {0, 1, 1, 0}, {1, 2, 3, 4}, {0, 1, 1, 0}, {3, 4, 1, 2}, {}},
        // A zero matrix: the first pivot is the last element scanned, [3][3], and it is 0.
        SmallCase{"Zero",
                  3,
                  1,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0},
                  {1, 2, 3},
                  {0, 0, 0, 0, 0, 0, 0, 0, 0},
                  {1, 2, 3},
                  {"Singular matrix 2"}},
        // Row 2 zero, rows 1 and 3 independent: pass 1 pivots on [1][1] (4), pass 2 on [3][3]
        // (1); pass 3 is left with the zero row and stops there. Column 2 was never eliminated,
        // so the 0.5 stays in row 1.
        SmallCase{"ZeroRow",
                  3,
                  1,
                  {4, 2, 0, 0, 0, 0, 0, 0, 1},
                  {8, 5, 3},
                  {0.25, 0.5, 0, 0, 0, 0, 0, 0, 1},
                  {2, 5, 3},
                  {"Singular matrix 2"}},
        // (1 1 / 1 1): the four equal candidates hand the first pivot to the last one, [2][2];
        // row 1 becomes (0 -1), and pass 2 finds [1][1] = 0. (The first-found rule would have
        // left (1 1 / -1 0) and B = (1, 1).)
        SmallCase{"TieGoesToTheLaterElement",
                  2,
                  1,
                  {1, 1, 1, 1},
                  {1, 2},
                  {0, -1, 1, 1},
                  {-1, 2},
                  {"Singular matrix 2"}},
        // (0 0 / 1 0): pass 1 pivots on [2][1] and interchanges the rows; pass 2 meets 0 and
        // returns without the final column interchange, which would have made A (0 1 / 0 0).
        SmallCase{"StopsBeforeTheFinalInterchanges",
                  2,
                  1,
                  {0, 0, 1, 0},
                  {5, 6},
                  {1, 0, 0, 0},
                  {6, 5},
                  {"Singular matrix 2"}}),
    [](const ::testing::TestParamInfo<SmallCase>& info) { return std::string(info.param.name); });

// A random well-conditioned 8 x 8 matrix M = H D, H a Householder reflection (symmetric and
// orthogonal) and D a diagonal of values in [1, 3]: its inverse is D^-1 H, known independently of
// any elimination. Stored with a stride wider than the order, with sentinels around it.
TEST(GaussJordan, InvertsAndSolvesAWellConditionedMatrix) {
  constexpr int n = 8;
  constexpr int m = 3;
  constexpr double sentinel = 12345.0;
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);

  double v[n + 1];
  double vv = 0.0;
  for (int i = 1; i <= n; ++i) {
    v[i] = uniform(random);
    vv += v[i] * v[i];
  }
  double d[n + 1];
  for (int i = 1; i <= n; ++i) d[i] = 2.0 + uniform(random);

  Dense h(n, n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) h(i, j) = (i == j ? 1.0 : 0.0) - 2.0 * v[i] * v[j] / vv;
  }
  Dense a(n, n, 11, sentinel);
  Dense original(n, n);
  Dense knownInverse(n, n);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      a(i, j) = h(i, j) * d[j];
      original(i, j) = a(i, j);
      knownInverse(i, j) = h(i, j) / d[i];
    }
  }
  Dense x(n, m);
  for (int i = 1; i <= n; ++i) {
    for (int l = 1; l <= m; ++l) x(i, l) = uniform(random);
  }
  Dense b(n, m, 5, sentinel);
  for (int i = 1; i <= n; ++i) {
    for (int l = 1; l <= m; ++l) {
      b(i, l) = 0.0;
      for (int k = 1; k <= n; ++k) b(i, l) += original(i, k) * x(k, l);
    }
  }

  Messages messages;
  GaussJordan(a.view(), n, b.view(), m, messages.sink());
  EXPECT_TRUE(messages.texts.empty());

  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      EXPECT_NEAR(a(i, j), knownInverse(i, j), 1e-14) << "[" << i << "][" << j << "]";
      double product = 0.0;  // (M inverse)[i][j]
      for (int k = 1; k <= n; ++k) product += original(i, k) * a(k, j);
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-14);
    }
    for (int l = 1; l <= m; ++l) EXPECT_NEAR(b(i, l), x(i, l), 1e-14);
  }
  // Nothing outside the n x n and n x m blocks was touched.
  for (int i = 1; i <= n; ++i) {
    for (int j = n + 1; j <= 11; ++j) EXPECT_EQ(a(i, j), sentinel);
    for (int l = m + 1; l <= 5; ++l) EXPECT_EQ(b(i, l), sentinel);
  }
}

// The bookkeeping has room for order 100: a diagonally dominant matrix of that order is inverted.
TEST(GaussJordan, AcceptsTheLargestOrder) {
  constexpr int n = MaxGaussJordanOrder;
  Dense a(n, n);
  Dense original(n, n);
  Dense b(n, 1);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) a(i, j) = i == j ? 4.0 : 1.0 / (i + j);
    b(i, 1) = 1.0;
  }
  original = a;
  Messages messages;
  GaussJordan(a.view(), n, b.view(), 1, messages.sink());
  EXPECT_TRUE(messages.texts.empty());
  for (int i = 1; i <= n; i += 9) {
    for (int j = 1; j <= n; j += 7) {
      double product = 0.0;
      for (int k = 1; k <= n; ++k) product += original(i, k) * a(k, j);
      EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-13);
    }
  }
}

#ifndef NDEBUG
TEST(GaussJordanDeathTest, RefusesOrdersBeyondTheBookkeeping) {
  Dense a(MaxGaussJordanOrder + 1, MaxGaussJordanOrder + 1);
  Dense b(MaxGaussJordanOrder + 1, 1);
  EXPECT_DEATH(GaussJordan(a.view(), MaxGaussJordanOrder + 1, b.view(), 1, nullptr), "");
}
#endif

// The sink is optional: a singular matrix without one is simply left part-way.
TEST(GaussJordan, WorksWithoutASink) {
  Dense a(1, 1, {0.0});
  Dense b(1, 1, {1.0});
  GaussJordan(a.view(), 1, b.view(), 1, nullptr);
  EXPECT_EQ(a(1, 1), 0.0);
}

}  // namespace
}  // namespace kelvara
