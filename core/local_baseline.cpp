/*
 * Fits a line or parabola to the rows on either side of an eclipse and takes its slope and curve
 * out of the magnitudes. TakeOutBaseline drives the path: FitLocalBaseline picks the flank rows,
 * settles the degree they can hold, fits, clips outliers and fits again, and SubtractBaseline then
 * applies the result. Degree 0 in the BaselineFit means no baseline, and the magnitudes then pass
 * through unchanged. Fit and subtraction must be given the same centre, since the coefficients are
 * in time measured from it.
 */
#include "core/local_baseline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvara {
namespace {

// The least-squares polynomial of `degree` (1 or 2) through the points (u, y), u scaled by
// `scale` for the conditioning of the normal equations; false when they are singular.
bool FitPolynomial(std::span<const double> u, std::span<const double> y, int degree, double scale,
                   std::array<double, 3>& c) {
  const int size = degree + 1;
  double a[3][4] = {};  // the normal equations, augmented
  for (std::size_t k = 0; k < u.size(); ++k) {
    const double x = u[k] / scale;
    const double powers[3] = {1.0, x, x * x};
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) a[i][j] = a[i][j] + powers[i] * powers[j];
      a[i][size] = a[i][size] + powers[i] * y[k];
    }
  }
  // Gaussian elimination with partial pivoting.
  for (int col = 0; col < size; ++col) {
    int pivot = col;
    for (int row = col + 1; row < size; ++row) {
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    }
    // Written as a negated comparison so that a NaN pivot is refused along with a vanishing one.
    if (!(std::fabs(a[pivot][col]) > 1e-300)) return false;
    for (int j = 0; j <= size; ++j) std::swap(a[col][j], a[pivot][j]);
    for (int row = col + 1; row < size; ++row) {
      const double factor = a[row][col] / a[col][col];
      for (int j = col; j <= size; ++j) a[row][j] = a[row][j] - factor * a[col][j];
    }
  }
  double scaled[3] = {};
  for (int i = size - 1; i >= 0; --i) {
    double sum = a[i][size];
    for (int j = i + 1; j < size; ++j) sum = sum - a[i][j] * scaled[j];
    scaled[i] = sum / a[i][i];
  }
  // Clearing all three leaves c[2] at 0 for a line, so callers can evaluate the quadratic form for
  // either degree.
  c = {};
  double factor = 1.0;
  for (int i = 0; i < size; ++i) {
    // Undoes the scaling: the coefficient of (u / scale)^i is divided by scale^i. With scale 0.2,
    // a scaled slope of 0.01 becomes 0.05 per day.
    c[static_cast<std::size_t>(i)] = scaled[i] / factor;
    factor = factor * scale;
  }
  return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

}  // namespace

std::string_view BaselineModelName(BaselineModel model) {
  switch (model) {
    case BaselineModel::None:
      return "none";
    case BaselineModel::Linear:
      return "linear";
    case BaselineModel::Quadratic:
      return "quadratic";
  }
  return "none";
}

// Leaves out coefficients[0], so the result is 0 at the centre and subtracting it keeps the level
// there.
double BaselineVariation(const BaselineFit& fit, double t, double centre) {
  const double u = t - centre;
  return fit.coefficients[1] * u + fit.coefficients[2] * (u * u);
}

BaselineFit FitLocalBaseline(std::span<const double> time, std::span<const double> mag,
                             double centre, double halfDuration, BaselineModel model) {
  BaselineFit fit;
  // The enumerator's value is used as the polynomial degree, so the order of BaselineModel matters
  // here.
  const int asked = static_cast<int>(model);
  if (asked == 0 || time.size() != mag.size()) return fit;
  std::vector<double> u, y;
  int before = 0, after = 0;
  double reach = 0.0;
  for (std::size_t k = 0; k < time.size(); ++k) {
    const double offset = time[k] - centre;
    // A row exactly at the half-duration counts as eclipse, and a NaN time fails the comparison
    // and is skipped too.
    if (!(std::fabs(offset) > halfDuration) || !std::isfinite(mag[k])) continue;
    (offset < 0.0 ? before : after) += 1;
    u.push_back(offset);
    y.push_back(mag[k]);
    reach = std::max(reach, std::fabs(offset));
  }
  // The degree the flanks hold: MinBaselineFlankRows on each side for a line, one more for a
  // parabola.
  int degree = asked;
  // Asked for a parabola with 3 rows before and 8 after, this needs 4 a side, drops to a line,
  // which needs 3, and stops; shortFlanks is set although a line is still fitted.
  while (degree > 0 && (before < MinBaselineFlankRows + degree - 1 ||
                        after < MinBaselineFlankRows + degree - 1)) {
    --degree;
  }
  fit.shortFlanks = degree < asked;
  if (degree == 0) return fit;

  std::array<double, 3> c{};
  if (!FitPolynomial(u, y, degree, reach, c)) {
    fit.shortFlanks = true;
    return fit;
  }
  // Once more without the rows far from the first fit.
  std::vector<double> deviation(u.size());
  for (std::size_t k = 0; k < u.size(); ++k) {
    deviation[k] = std::fabs(y[k] - (c[0] + c[1] * u[k] + c[2] * (u[k] * u[k])));
  }
  std::vector<double> sorted = deviation;
  const double spread = NormalMadScale * MiddleValue(sorted);
  std::vector<double> keptU, keptY;
  for (std::size_t k = 0; k < u.size(); ++k) {
    // A spread of 0 keeps every row, as otherwise the smallest rounding residue would be clipped.
    // With a spread of 0.002, rows more than 0.01 from the first fit go.
    if (!(spread > 0.0) || !(deviation[k] > FlankClipDeviations * spread)) {
      keptU.push_back(u[k]);
      keptY.push_back(y[k]);
    }
  }
  // Refits only if a row was dropped and enough remain; if the second fit fails, the first one
  // stands.
  if (keptU.size() < u.size() &&
      keptU.size() >= static_cast<std::size_t>(2 * MinBaselineFlankRows)) {
    std::array<double, 3> again{};
    if (FitPolynomial(keptU, keptY, degree, reach, again)) {
      c = again;
      // Only the size of u is read after this, for flankRows, so y is not swapped along.
      u.swap(keptU);
    }
  }
  fit.degree = degree;
  fit.coefficients = c;
  fit.flankRows = static_cast<int>(u.size());
  return fit;
}

void SubtractBaseline(const BaselineFit& fit, std::span<const double> time, double centre,
                      std::span<double> mag) {
  if (fit.degree == 0) return;
  for (std::size_t k = 0; k < mag.size(); ++k) {
    mag[k] = mag[k] - BaselineVariation(fit, time[k], centre);
  }
}

// The returned span views either `mag` or `out`, so both must outlive its use, and `mag` must not
// itself view `out`, which is overwritten.
std::span<const double> TakeOutBaseline(const BaselineRequest& request,
                                        std::span<const double> time, std::span<const double> mag,
                                        std::vector<double>& out) {
  if (request.model == BaselineModel::None) return mag;
  const BaselineFit fit =
      FitLocalBaseline(time, mag, request.centre, request.halfDuration, request.model);
  if (fit.degree == 0) return mag;
  out.assign(mag.begin(), mag.end());
  SubtractBaseline(fit, time, request.centre, out);
  return out;
}

}  // namespace kelvara
