#include "oc/models/apsidal_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kelvara::oc {
namespace {

constexpr double Pi = std::numbers::pi;

// The exact displacement of the primary minimum: the true anomaly where the projected separation
// r^2 (1 - sin^2 i sin^2(nu + w)), r = a (1 - e^2) / (1 + e cos nu), is least, found by bisection
// on the sign of its derivative in nu near the conjunction, turned into the mean anomaly through
// the eccentric one; D is then M + w - pi/2.
double ExactDisplacement(double e, double w, double inclination) {
  const double s2 = std::sin(inclination) * std::sin(inclination);
  // d/dnu ln(separation^2) = 2 e sin nu / (1 + e cos nu) - 2 s2 sin th cos th / (1 - s2 sin^2 th)
  const auto slope = [&](double nu) {
    const double th = nu + w;
    return e * std::sin(nu) / (1.0 + e * std::cos(nu)) -
           s2 * std::sin(th) * std::cos(th) / (1.0 - s2 * std::sin(th) * std::sin(th));
  };
  double low = Pi / 2.0 - w - 0.6, high = Pi / 2.0 - w + 0.6;
  for (int step = 0; step < 200; ++step) {
    const double middle = 0.5 * (low + high);
    if (slope(middle) < 0.0) {
      low = middle;
    } else {
      high = middle;
    }
  }
  const double nu = 0.5 * (low + high);
  const double big = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(nu / 2.0));
  const double mean = big - e * std::sin(big);
  return std::remainder(mean + w - Pi / 2.0, 2.0 * Pi);
}

double SeriesDisplacement(double e, double w, double inclination) {
  const double cotI = std::cos(inclination) / std::sin(inclination);
  return ApsidalDisplacement(e, std::cos(w), std::sin(w), cotI * cotI);
}

// The largest difference of series and exact minimum over the orbit's orientation.
double LargestError(double e, double inclination) {
  double largest = 0.0;
  for (int j = 0; j < 72; ++j) {
    const double w = 2.0 * Pi * (j + 0.3) / 72.0;
    largest = std::max(largest, std::fabs(SeriesDisplacement(e, w, inclination) -
                                          ExactDisplacement(e, w, inclination)));
  }
  return largest;
}

// The series is of fifth order: what it leaves out falls as e^6, for edge-on and inclined orbits.
TEST(ApsidalSeries, MatchesTheExactMinimumToSixthOrder) {
  for (const double degrees : {90.0, 86.0, 80.0}) {
    const double i = degrees * Pi / 180.0;
    const double coarse = LargestError(0.1, i), fine = LargestError(0.05, i);
    EXPECT_LT(coarse, 0.5 * std::pow(0.1, 6)) << degrees;
    // Halving e divides an e^6 error by 64 (an e^5 error by 32).
    EXPECT_GT(coarse / fine, 48.0) << degrees;
    EXPECT_LT(LargestError(0.3, i), 0.5 * std::pow(0.3, 6)) << degrees;
  }
}

// To first order the minima are separated by Ps/2 + (Ps/pi) e cos w (1 + csc^2 i) (Sterne 1939,
// MNRAS 99, 451); the secondary's displacement is the primary's at w + pi.
TEST(ApsidalSeries, FirstOrderIsSternesSeparation) {
  const double e = 1e-5;
  for (const double degrees : {90.0, 84.0}) {
    const double i = degrees * Pi / 180.0;
    for (const double w : {0.0, 1.0, 2.5, 4.0}) {
      const double separation = (SeriesDisplacement(e, w + Pi, i) - SeriesDisplacement(e, w, i)) /
                                (2.0 * Pi);  // in periods, beyond the half period
      const double csc = 1.0 / std::sin(i);
      EXPECT_NEAR(separation, e * std::cos(w) * (1.0 + csc * csc) / Pi, 1e-9 * e);
    }
  }
}

}  // namespace
}  // namespace kelvara::oc
