#include "core/local_baseline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvara {
namespace {

// A window of `rows` rows over centre +- 0.1 d with a parabolic eclipse of half-duration 0.05 d
// about the centre, on the baseline c0 + c1 u + c2 u^2.
struct Window {
  std::vector<double> time, mag;
};
Window MakeWindow(int rows, double c1, double c2, double centre = 0.3) {
  Window w;
  for (int k = 0; k < rows; ++k) {
    const double t = centre - 0.1 + 0.2 * k / (rows - 1);
    const double u = t - centre;
    const double eclipse = std::fabs(u) < 0.05 ? 0.4 * (1.0 - (u / 0.05) * (u / 0.05)) : 0.0;
    w.time.push_back(t);
    w.mag.push_back(10.0 + c1 * u + c2 * u * u + eclipse);
  }
  return w;
}

// The fit finds the line or the parabola of the flanks (exact data: to rounding), whatever the
// eclipse between them.
TEST(LocalBaseline, RecoversTheFlanksPolynomial) {
  struct Case {
    BaselineModel model;
    double c1, c2;
    int degree;
  };
  const Case cases[] = {
      {BaselineModel::Linear, 0.05, 0.0, 1},
      {BaselineModel::Quadratic, -0.03, 0.8, 2},
      {BaselineModel::Quadratic, 0.02, 0.0, 2},
  };
  for (const Case& c : cases) {
    const Window w = MakeWindow(81, c.c1, c.c2);
    const BaselineFit fit = FitLocalBaseline(w.time, w.mag, 0.3, 0.051, c.model);
    EXPECT_EQ(fit.degree, c.degree);
    EXPECT_FALSE(fit.shortFlanks);
    EXPECT_NEAR(fit.coefficients[0], 10.0, 1e-9);
    EXPECT_NEAR(fit.coefficients[1], c.c1, 1e-8);
    EXPECT_NEAR(fit.coefficients[2], c.c2, 1e-6);
    // Taken out, the flanks are level and the eclipse stays.
    std::vector<double> out;
    const std::span<const double> flat = TakeOutBaseline({c.model, 0.3, 0.051}, w.time, w.mag, out);
    EXPECT_NEAR(flat.front(), 10.0, 1e-9);
    EXPECT_NEAR(flat.back(), 10.0, 1e-9);
    EXPECT_NEAR(flat[40], 10.4, 1e-9);
  }
}

// A flank of fewer rows than the degree needs lowers the degree, to none without a flank on one
// side, and says so; nothing asked, nothing taken out.
TEST(LocalBaseline, ShortFlanksLowerTheDegreeAndAreMarked) {
  const Window w = MakeWindow(81, 0.05, 0.0);
  // Rows up to 0.045 d after the centre: no flank after it.
  std::vector<double> time(w.time.begin(), w.time.begin() + 59);
  std::vector<double> mag(w.mag.begin(), w.mag.begin() + 59);
  const BaselineFit oneSided = FitLocalBaseline(time, mag, 0.3, 0.051, BaselineModel::Linear);
  EXPECT_EQ(oneSided.degree, 0);
  EXPECT_TRUE(oneSided.shortFlanks);
  // Three rows after the eclipse: a line, not a parabola.
  time.assign(w.time.begin(), w.time.begin() + 64);
  mag.assign(w.mag.begin(), w.mag.begin() + 64);
  const BaselineFit three = FitLocalBaseline(time, mag, 0.3, 0.051, BaselineModel::Quadratic);
  EXPECT_EQ(three.degree, 1);
  EXPECT_TRUE(three.shortFlanks);
  const BaselineFit none = FitLocalBaseline(w.time, w.mag, 0.3, 0.051, BaselineModel::None);
  EXPECT_EQ(none.degree, 0);
  EXPECT_FALSE(none.shortFlanks);
  std::vector<double> out;
  EXPECT_EQ(TakeOutBaseline({}, w.time, w.mag, out).data(), w.mag.data());
}

// One wild flank row (a flare the mission did not flag) is left out of the second fit.
TEST(LocalBaseline, AWildFlankRowIsLeftOut) {
  Window w = MakeWindow(81, 0.05, 0.0);
  for (std::size_t k = 0; k < w.mag.size(); ++k) w.mag[k] += 1e-4 * std::sin(3.0 * k);
  w.mag[5] -= 0.5;
  const BaselineFit fit = FitLocalBaseline(w.time, w.mag, 0.3, 0.051, BaselineModel::Linear);
  EXPECT_EQ(fit.degree, 1);
  EXPECT_EQ(fit.flankRows, 39);
  EXPECT_NEAR(fit.coefficients[1], 0.05, 2e-3);
}

}  // namespace
}  // namespace kelvara
