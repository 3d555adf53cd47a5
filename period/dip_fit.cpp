#include "period/dip_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::period {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A shape's bin of this much weight (points of average weight) is not smoothed.
constexpr double kFilledBin = 10.0;

double Median(std::vector<double> values) {
  if (values.empty()) return kNaN;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The minimum of `f` in [a, b] by golden-section search, to `tolerance` or 60 steps.
template <class Function>
double GoldenSectionMinimum(const Function& f, double a, double b, double tolerance) {
  const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
  double c = b - ratio * (b - a), d = a + ratio * (b - a);
  double fc = f(c), fd = f(d);
  for (int i = 0; i < 60 && b - a > tolerance; ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc, c = b - ratio * (b - a), fc = f(c);
    } else {
      a = c, c = d, fc = fd, d = a + ratio * (b - a), fd = f(d);
    }
  }
  return 0.5 * (a + b);
}

int Wrap(int bin, int bins) {
  return ((bin % bins) + bins) % bins;
}

// The phase distance between two phases, in [0, 0.5].
double CircularDistance(double a, double b) {
  const double d = std::abs(a - b);
  const double wrapped = d - std::floor(d);
  return std::min(wrapped, 1.0 - wrapped);
}

// Offsets from the minimum, on the side `direction`, until the smoothed profile rises above
// `threshold`: the phase of the crossing, interpolated between the bins.
double CrossingDistance(const FoldProfile& profile, int minimum, int direction, double threshold) {
  const int bins = profile.bins();
  double previous = profile.Smoothed(minimum, 1);
  for (int step = 1; step < bins / 2; ++step) {
    const double value = profile.Smoothed(Wrap(minimum + direction * step, bins), 1);
    if (std::isnan(value)) continue;
    if (value > threshold) {
      const double fraction = value > previous ? (threshold - previous) / (value - previous) : 1.0;
      return (step - 1 + std::clamp(fraction, 0.0, 1.0)) / bins;
    }
    previous = value;
  }
  return 0.5;
}

}  // namespace

double FoldProfile::Mean(int bin) const {
  return w[bin] > 0.0 ? wy[bin] / w[bin] : kNaN;
}

double FoldProfile::Smoothed(int bin, int half) const {
  double sumW = 0.0, sumWY = 0.0;
  for (int k = -half; k <= half; ++k) {
    const int b = Wrap(bin + k, bins());
    sumW += w[b];
    sumWY += wy[b];
  }
  return sumW > 0.0 ? sumWY / sumW : kNaN;
}

double PhaseOf(double time, double period, double zero) {
  const double cycles = (time - zero) / period;
  return cycles - std::floor(cycles);
}

FoldProfile FoldInBins(const std::vector<double>& time, const std::vector<double>& y,
                       const std::vector<double>& weight, double period, double zero, int bins) {
  FoldProfile profile;
  profile.w.assign(bins, 0.0);
  profile.wy.assign(bins, 0.0);
  for (std::size_t i = 0; i < time.size(); ++i) {
    const int bin = std::min(bins - 1, static_cast<int>(PhaseOf(time[i], period, zero) * bins));
    profile.w[bin] += weight[i];
    profile.wy[bin] += weight[i] * y[i];
  }
  return profile;
}

namespace {

// The dip whose deepest smoothed bin is `deepest`, against the median of the bins.
DipPlace DipAtBin(const FoldProfile& profile, int deepest) {
  const int bins = profile.bins();
  DipPlace place;
  std::vector<double> means;
  for (int b = 0; b < bins; ++b) {
    if (profile.w[b] > 0.0) means.push_back(profile.Mean(b));
  }
  const double lowest = profile.Smoothed(deepest, 1);
  if (means.empty() || std::isnan(lowest)) return place;
  place.level = Median(means);
  place.depth = place.level - lowest;
  place.phase = (deepest + 0.5) / bins;
  const double half = place.level - 0.5 * place.depth;
  place.halfWidth = std::max({CrossingDistance(profile, deepest, -1, half),
                              CrossingDistance(profile, deepest, 1, half), 0.5 / bins});
  return place;
}

}  // namespace

DipPlace DeepestDip(const FoldProfile& profile) {
  int deepest = 0;
  double lowest = std::numeric_limits<double>::infinity();
  for (int b = 0; b < profile.bins(); ++b) {
    const double smoothed = profile.Smoothed(b, 1);
    if (smoothed < lowest) lowest = smoothed, deepest = b;
  }
  return DipAtBin(profile, deepest);
}

DipPlace DipAtPhase(const FoldProfile& profile, double phase) {
  const int bins = profile.bins();
  const int centre = std::min(bins - 1, static_cast<int>((phase - std::floor(phase)) * bins));
  int deepest = centre;
  double lowest = std::numeric_limits<double>::infinity();
  for (int k = -2; k <= 2; ++k) {
    const double smoothed = profile.Smoothed(Wrap(centre + k, bins), 1);
    if (smoothed < lowest) lowest = smoothed, deepest = Wrap(centre + k, bins);
  }
  return DipAtBin(profile, deepest);
}

std::vector<OtherDip> DeepestOtherDips(const FoldProfile& profile, const DipPlace& primary,
                                       double exclusion, double halfWidth, double noise,
                                       int count) {
  const int bins = profile.bins();
  const int half = std::max(1, static_cast<int>(std::lround(halfWidth * bins)));
  const auto sum = [&](int from, int to, double& sumW, double& sumWY) {
    sumW = sumWY = 0.0;
    for (int k = from; k <= to; ++k) {
      sumW += profile.w[Wrap(k, bins)];
      sumWY += profile.wy[Wrap(k, bins)];
    }
  };
  std::vector<OtherDip> all;
  for (int c = 0; c < bins && noise > 0.0; ++c) {
    const double phase = (c + 0.5) / bins;
    if (CircularDistance(phase, primary.phase) <= exclusion) continue;
    double boxW, boxWY, leftW, leftWY, rightW, rightWY;
    sum(c - half, c + half, boxW, boxWY);
    sum(c - 3 * half - 1, c - half - 1, leftW, leftWY);
    sum(c + half + 1, c + 3 * half + 1, rightW, rightWY);
    if (!(boxW > 0.0) || !(leftW + rightW > 0.0)) continue;
    const double flanks = (leftWY + rightWY) / (leftW + rightW);
    const double error = noise * std::sqrt(1.0 / boxW + 1.0 / (leftW + rightW));
    all.push_back({phase, (flanks - boxWY / boxW) / error});
  }
  std::stable_sort(all.begin(), all.end(), [](const OtherDip& a, const OtherDip& b) {
    return a.significance > b.significance;
  });
  std::vector<OtherDip> chosen;
  for (const OtherDip& dip : all) {
    const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const OtherDip& c) {
      return CircularDistance(c.phase, dip.phase) <= 2.0 * halfWidth;
    });
    if (!near) chosen.push_back(dip);
    if (static_cast<int>(chosen.size()) == count) break;
  }
  return chosen;
}

namespace {

// The segment of the shape's abscissae that holds `offset`: j with offset[j] <= x < offset[j + 1],
// -1 before the first and n - 1 after the last.
int SegmentOf(const DipShape& shape, double x) {
  const auto it = std::upper_bound(shape.offset.begin(), shape.offset.end(), x);
  return static_cast<int>(it - shape.offset.begin()) - 1;
}

}  // namespace

double DipShape::Value(double x) const {
  const int n = static_cast<int>(value.size());
  if (n == 0 || std::abs(x) >= window) return 0.0;
  const int j = SegmentOf(*this, x);
  if (j < 0) return value.front();
  if (j >= n - 1) return value.back();
  return value[j] + (x - offset[j]) / (offset[j + 1] - offset[j]) * (value[j + 1] - value[j]);
}

double DipShape::Slope(double x) const {
  const int n = static_cast<int>(value.size());
  if (n < 2 || std::abs(x) >= window) return 0.0;
  const int j = SegmentOf(*this, x);
  if (j < 0 || j >= n - 1) return 0.0;
  return (value[j + 1] - value[j]) / (offset[j + 1] - offset[j]);
}

double DipShape::WidthBelow(double fraction) const {
  const int n = static_cast<int>(value.size());
  if (n == 0) return 0.0;
  const int minimum =
      static_cast<int>(std::min_element(value.begin(), value.end()) - value.begin());
  const double binWidth = 2.0 * window / n;
  double width = 0.0;
  for (const int direction : {-1, 1}) {
    int j = minimum;
    while (j + direction >= 0 && j + direction < n && value[j + direction] < -fraction)
      j += direction;
    double reach = std::abs(j - minimum) * binWidth;
    const int next = j + direction;
    if (next >= 0 && next < n && value[next] != value[j]) {
      reach += binWidth * std::clamp((-fraction - value[j]) / (value[next] - value[j]), 0.0, 1.0);
    } else if (next < 0 || next >= n) {
      reach += 0.5 * binWidth;  // to the window's edge
    }
    width += reach;
  }
  return width;
}

double SymmetryAxis(const DipShape& shape, double halfWidth) {
  const auto asymmetry = [&](double axis) {
    double sum = 0.0;
    for (int k = 1; k <= 20; ++k) {
      const double x = halfWidth * k / 20.0;
      const double d = shape.Value(axis + x) - shape.Value(axis - x);
      sum += d * d;
    }
    return sum;
  };
  const int steps = 40;
  const double reach = 0.5 * halfWidth;
  double best = 0.0, lowest = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= steps; ++k) {
    const double axis = -reach + 2.0 * reach * k / steps;
    const double value = asymmetry(axis);
    if (value < lowest) lowest = value, best = axis;
  }
  return GoldenSectionMinimum(asymmetry, best - 2.0 * reach / steps, best + 2.0 * reach / steps,
                              1e-9 * halfWidth);
}

void DipSums::Add(double offset, double weight, double y, double sign) {
  const int n = static_cast<int>(w.size());
  const int bin = static_cast<int>(std::floor((offset + window) / (2.0 * window) * n));
  if (bin < 0 || bin >= n) return;
  w[bin] += sign * weight;
  wy[bin] += sign * weight * y;
  wx[bin] += sign * weight * offset;
}

DipShape ShapeOf(const DipSums& sums) {
  DipShape shape;
  shape.window = sums.window;
  const int n = static_cast<int>(sums.w.size());
  std::vector<double> mean(n, kNaN);
  // Taking an eclipse out again leaves rounding in the sums: a bin is empty below 1e-9.
  for (int j = 0; j < n; ++j) {
    if (sums.w[j] > 1e-9) mean[j] = sums.wy[j] / sums.w[j];
  }
  // Empty bins: linear between the nearest filled ones (the nearest at the ends).
  int previous = -1;
  for (int j = 0; j <= n; ++j) {
    if (j < n && std::isnan(mean[j])) continue;
    if (previous < 0 && j == n) return shape;  // nothing filled
    for (int k = previous + 1; k < j; ++k) {
      if (previous < 0) {
        mean[k] = mean[j];
      } else if (j == n) {
        mean[k] = mean[previous];
      } else {
        mean[k] = mean[previous] + (mean[j] - mean[previous]) * (k - previous) / (j - previous);
      }
    }
    previous = j;
  }
  // Bins of few points are smoothed over three; well-filled ones are left as they are, so that
  // the curvature of a limb-darkened minimum keeps its depth.
  std::vector<double> smooth(n);
  for (int j = 0; j < n; ++j) {
    if (sums.w[j] >= kFilledBin) {
      smooth[j] = mean[j];
      continue;
    }
    const int a = std::max(0, j - 1), b = std::min(n - 1, j + 1);
    double sum = 0.0;
    for (int k = a; k <= b; ++k) sum += mean[k];
    smooth[j] = sum / (b - a + 1);
  }
  const int outer = std::max(1, n / 5);
  double levelSum = 0.0;
  for (int j = 0; j < outer; ++j) levelSum += smooth[j] + smooth[n - 1 - j];
  const double level = levelSum / (2 * outer);
  const double lowest = *std::min_element(smooth.begin(), smooth.end());
  const double depth = level - lowest;
  if (!(depth > 0.0)) return shape;
  shape.depth = depth;
  // Each bin at its points' mean offset, an empty one at its centre; kept ascending.
  const double width = 2.0 * sums.window / n;
  shape.offset.resize(n);
  for (int j = 0; j < n; ++j) {
    const double centre = -sums.window + (j + 0.5) * width;
    const double mean = sums.w[j] > 1e-9 ? sums.wx[j] / sums.w[j] : centre;
    shape.offset[j] = std::clamp(mean, centre - 0.499 * width, centre + 0.499 * width);
  }
  shape.value.resize(n);
  for (int j = 0; j < n; ++j) shape.value[j] = (smooth[j] - level) / depth;
  return shape;
}

std::vector<Eclipse> EclipsesOf(const PreparedCurve& curve, double period, double center0,
                                double window, int minimumRows) {
  std::vector<Eclipse> eclipses;
  if (curve.size() == 0) return eclipses;
  const long firstCycle =
      static_cast<long>(std::floor((curve.time.front() - center0) / period)) - 1;
  const long lastCycle = static_cast<long>(std::ceil((curve.time.back() - center0) / period)) + 1;
  const double reach = window * period;
  for (long cycle = firstCycle; cycle <= lastCycle; ++cycle) {
    const double center = center0 + static_cast<double>(cycle) * period;
    const auto begin = std::lower_bound(curve.time.begin(), curve.time.end(), center - reach);
    const auto end = std::lower_bound(begin, curve.time.end(), center + reach);
    if (end - begin >= minimumRows) {
      eclipses.push_back({cycle, center, static_cast<int>(begin - curve.time.begin()),
                          static_cast<int>(end - curve.time.begin())});
    }
  }
  return eclipses;
}

void AddEclipse(DipSums& sums, const PreparedCurve& curve, const Eclipse& eclipse, double period,
                double halfWidth, double sign) {
  // The straight line through the flanks, by least squares; their mean where one side is empty.
  double n = 0.0, sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
  bool left = false, right = false;
  for (int i = eclipse.first; i < eclipse.last; ++i) {
    const double x = (curve.time[i] - eclipse.center) / period;
    if (std::abs(x) <= halfWidth) continue;
    (x < 0.0 ? left : right) = true;
    n += 1.0, sumX += x, sumY += curve.y[i], sumXX += x * x, sumXY += x * curve.y[i];
  }
  double intercept = 0.0, slope = 0.0;
  if (left && right && n * sumXX - sumX * sumX > 0.0) {
    slope = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    intercept = (sumY - slope * sumX) / n;
  } else if (n > 0.0) {
    intercept = sumY / n;
  }
  // Divided out, as the eclipse dims a fraction of the light about it (see FitDip).
  for (int i = eclipse.first; i < eclipse.last; ++i) {
    const double x = (curve.time[i] - eclipse.center) / period;
    const double light = 1.0 + intercept + slope * x;
    if (!(light > 0.0)) continue;
    sums.Add(x, curve.weight[i], (1.0 + curve.y[i]) / light - 1.0, sign);
  }
}

DipSums SumsOver(const PreparedCurve& curve, const std::vector<Eclipse>& eclipses, double period,
                 double window, double halfWidth, int bins) {
  DipSums sums;
  sums.window = window;
  sums.w.assign(bins, 0.0);
  sums.wy.assign(bins, 0.0);
  sums.wx.assign(bins, 0.0);
  for (const Eclipse& eclipse : eclipses) {
    AddEclipse(sums, curve, eclipse, period, halfWidth, 1.0);
  }
  return sums;
}

double DipModel(const PreparedCurve& curve, const Eclipse& eclipse, double period,
                const DipShape& shape, const DipFit& fit, int row) {
  const double dt = curve.time[row] - eclipse.center;
  const double u = dt / (shape.window * period);
  const double baseline = fit.level + fit.slope * u + fit.cubic * u * u * u;
  return baseline + fit.depth * (1.0 + baseline) * shape.Value((dt - fit.shift) / period);
}

namespace {

// The light about the eclipse, 1 + c0 + c1 u (u the offset over the window): the eclipse takes
// its fraction of it.
struct Baseline {
  double level = 0.0, slope = 0.0, cubic = 0.0;
  double Light(double u) const { return 1.0 + level + slope * u + cubic * u * u * u; }
};

// Which terms of the light the fit frees: the slope with light on both sides, the cubic term too
// where the caller asks for it.
struct Terms {
  bool slope = false, cubic = false;
};

// The linear part of the dip's model for a fixed shift (phase) and the light of `light`: c0, c1,
// c3 and the depth by weighted least squares; returns the weighted sum of squared residuals.
struct LinearSolution {
  Eigen::Vector4d p = Eigen::Vector4d::Zero();  // c0, c1, c3, depth
  double chiSquare = std::numeric_limits<double>::infinity();
  Baseline Light() const { return {p(0), p(1), p(2)}; }
};

// One eclipse's rows as the solves take them, worked out once for all the shifts tried: each
// row's offset from the centre in phase (x), over the window (u), the light's terms, the weight
// and the brightness; rows in time order.
struct FitRows {
  std::vector<double> x, u, u3, w, y;
  std::vector<double> shape;  // scratch: the shape at each row for the shift of the last solve
};

FitRows RowsOf(const PreparedCurve& curve, const Eclipse& eclipse, double period,
               const DipShape& shape) {
  FitRows rows;
  const double scale = shape.window * period;
  for (int i = eclipse.first; i < eclipse.last; ++i) {
    const double dt = curve.time[i] - eclipse.center;
    const double u = dt / scale;
    rows.x.push_back(dt / period);
    rows.u.push_back(u);
    rows.u3.push_back(u * u * u);
    rows.w.push_back(curve.weight[i]);
    rows.y.push_back(curve.y[i]);
  }
  rows.shape.resize(rows.x.size());
  return rows;
}

// The shape's values at ascending offsets, each found from the last one's segment onwards (the
// values DipShape::Value gives).
class ShapeWalk {
 public:
  explicit ShapeWalk(const DipShape& shape) : shape_(shape) {}
  double Value(double x) {
    const int n = static_cast<int>(shape_.value.size());
    if (n == 0 || std::abs(x) >= shape_.window) return 0.0;
    while (segment_ + 1 < n && shape_.offset[segment_ + 1] <= x) ++segment_;
    const int j = segment_;
    if (j < 0) return shape_.value.front();
    if (j >= n - 1) return shape_.value.back();
    return shape_.value[j] + (x - shape_.offset[j]) / (shape_.offset[j + 1] - shape_.offset[j]) *
                                 (shape_.value[j + 1] - shape_.value[j]);
  }

 private:
  const DipShape& shape_;
  int segment_ = -1;  // the last offset at or before the last x
};

LinearSolution SolveLinear(FitRows& rows, const DipShape& shape, double shift, Terms terms,
                           const Baseline& light) {
  // The upper triangle of the normal equations' matrix, and their right side.
  double a00 = 0.0, a01 = 0.0, a02 = 0.0, a03 = 0.0, a11 = 0.0, a12 = 0.0, a13 = 0.0, a22 = 0.0,
         a23 = 0.0, a33 = 0.0;
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
  ShapeWalk walk(shape);
  const std::size_t n = rows.x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double u = rows.u[i];
    const double s = walk.Value(rows.x[i] - shift);
    rows.shape[i] = s;
    const double j1 = terms.slope ? u : 0.0;
    const double j2 = terms.cubic ? rows.u3[i] : 0.0;
    const double j3 = light.Light(u) * s;
    const double w = rows.w[i];
    a00 += w;
    a01 += w * j1;
    a02 += w * j2;
    a03 += w * j3;
    a11 += w * j1 * j1;
    a12 += w * j1 * j2;
    a13 += w * j1 * j3;
    a22 += w * j2 * j2;
    a23 += w * j2 * j3;
    a33 += w * j3 * j3;
    const double wy = w * rows.y[i];
    b0 += wy;
    b1 += wy * j1;
    b2 += wy * j2;
    b3 += wy * j3;
  }
  Eigen::Matrix4d a;
  a << a00, a01, a02, a03, a01, a11, a12, a13, a02, a12, a22, a23, a03, a13, a23, a33;
  const Eigen::Vector4d b(b0, b1, b2, b3);
  if (!terms.slope) a(1, 1) = 1.0;  // the slope stays 0
  if (!terms.cubic) a(2, 2) = 1.0;
  LinearSolution solution;
  const Eigen::LDLT<Eigen::Matrix4d> ldlt(a);
  if (ldlt.info() != Eigen::Success || !(std::abs(a(3, 3)) > 0.0)) return solution;
  solution.p = ldlt.solve(b);
  if (!solution.p.allFinite()) return solution;
  double chiSquare = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = rows.u[i];
    const double model = solution.p(0) + solution.p(1) * u + solution.p(2) * rows.u3[i] +
                         solution.p(3) * light.Light(u) * rows.shape[i];
    chiSquare += rows.w[i] * (rows.y[i] - model) * (rows.y[i] - model);
  }
  solution.chiSquare = chiSquare;
  return solution;
}

}  // namespace

DipFit FitDip(const PreparedCurve& curve, const Eclipse& eclipse, double period,
              const DipShape& shape, double halfWidth, bool fitShift, bool curvedLight) {
  DipFit fit;
  if (shape.value.empty()) return fit;
  int left = 0, right = 0, leftFlank = 0, rightFlank = 0;
  for (int i = eclipse.first; i < eclipse.last; ++i) {
    const double offset = (curve.time[i] - eclipse.center) / period;
    if (std::abs(offset) < halfWidth) {
      ++(offset < 0.0 ? left : right);
    } else {
      ++(offset < 0.0 ? leftFlank : rightFlank);
    }
  }
  const int parameters = fitShift ? 4 : 3;
  const int rows = eclipse.last - eclipse.first;
  if (left + right < 3 || rows <= parameters + 1) return fit;
  // A time needs both branches and the light on both sides: a night or sector that begins or
  // ends in the eclipse leaves its baseline, and so its time, free to slide.
  if (fitShift && (left < 2 || right < 2 || leftFlank + rightFlank < 2)) return fit;
  // With light on one side only, a sloping baseline would slide the time: the level alone.
  Terms terms;
  terms.slope = leftFlank >= 2 && rightFlank >= 2;
  terms.cubic = terms.slope && curvedLight;

  // The star's own light varies (spots, a drifting zero point) and the eclipse dims what there
  // is: the depth multiplies the light about the eclipse, not a constant one. (Taken as
  // constant, a sloping light tilts the dip and shifts its time.) The light is that of the
  // solution at the eclipse's centre, refined once at the best shift.
  FitRows fitRows = RowsOf(curve, eclipse, period, shape);
  Baseline light;
  if (const LinearSolution first = SolveLinear(fitRows, shape, 0.0, terms, {});
      std::isfinite(first.chiSquare)) {
    light = first.Light();
  }
  double shift = 0.0;
  if (fitShift) {
    // The shift of least chi-square: a grid over half the eclipse's half-width either side, then
    // golden-section search about the best grid point.
    const double reach = 0.5 * halfWidth;
    const int steps = 24;
    double bestShift = 0.0, best = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= steps; ++k) {
      const double s = -reach + 2.0 * reach * k / steps;
      const double chiSquare = SolveLinear(fitRows, shape, s, terms, light).chiSquare;
      if (chiSquare < best) best = chiSquare, bestShift = s;
    }
    const auto chiSquareAt = [&](double s) {
      return SolveLinear(fitRows, shape, s, terms, light).chiSquare;
    };
    shift = GoldenSectionMinimum(chiSquareAt, bestShift - 2.0 * reach / steps,
                                 bestShift + 2.0 * reach / steps, 1e-9 * halfWidth);
    // A best shift at the edge of the grid is no minimum of this eclipse.
    if (std::abs(shift) > reach * (1.0 - 0.5 / steps)) return fit;
  }
  LinearSolution solution = SolveLinear(fitRows, shape, shift, terms, light);
  if (!std::isfinite(solution.chiSquare)) return fit;
  light = solution.Light();
  solution = SolveLinear(fitRows, shape, shift, terms, light);
  if (!std::isfinite(solution.chiSquare)) return fit;

  // The covariance from the Jacobian of all the parameters at the solution.
  const double scale = shape.window * period;
  using Matrix5d = Eigen::Matrix<double, 5, 5>;
  using Vector5d = Eigen::Matrix<double, 5, 1>;
  Matrix5d a = Matrix5d::Zero();
  const double depth = solution.p(3);
  for (int i = eclipse.first; i < eclipse.last; ++i) {
    const double dt = curve.time[i] - eclipse.center;
    const double x = dt / period - shift;
    const double u = dt / scale;
    // The derivatives of b + d (1 + b) s: the light's terms reach the eclipse's part too.
    const double dimmed = 1.0 + depth * shape.Value(x);
    Vector5d j;
    j << dimmed, terms.slope ? u * dimmed : 0.0, terms.cubic ? u * u * u * dimmed : 0.0,
        light.Light(u) * shape.Value(x), -depth * light.Light(u) * shape.Slope(x);
    a += curve.weight[i] * j * j.transpose();
  }
  if (!terms.slope) a(1, 1) = 1.0;
  if (!terms.cubic) a(2, 2) = 1.0;
  const int free = 2 + (terms.slope ? 1 : 0) + (terms.cubic ? 1 : 0) + (fitShift ? 1 : 0);
  if (rows <= free) return fit;
  const double variance = solution.chiSquare / (rows - free);
  fit.chiSquare = solution.chiSquare;
  fit.freedom = rows - free;
  if (!fitShift) {
    const Eigen::Matrix4d inverse = a.topLeftCorner<4, 4>().inverse();
    fit.depthError = std::sqrt(variance * inverse(3, 3));
    if (terms.cubic) fit.cubicError = std::sqrt(variance * inverse(2, 2));
  } else {
    const Matrix5d inverse = a.inverse();
    fit.depthError = std::sqrt(variance * inverse(3, 3));
    fit.shiftError = std::sqrt(variance * inverse(4, 4)) * period;
    if (terms.cubic) fit.cubicError = std::sqrt(variance * inverse(2, 2));
  }
  fit.level = solution.p(0);
  fit.slope = solution.p(1);
  fit.cubic = solution.p(2);
  // The shape is -1 at its deepest: the depth is the fraction of the light about the eclipse.
  fit.depth = depth;
  fit.shift = shift * period;
  fit.ok = std::isfinite(fit.depthError) && fit.depthError > 0.0 && light.Light(0.0) > 0.0 &&
           (!fitShift || (std::isfinite(fit.shiftError) && fit.shiftError > 0.0));
  return fit;
}

DepthSummary CombineDepths(const std::vector<DipFit>& fits, double redFactor) {
  DepthSummary summary;
  double sumW = 0.0, sumWD = 0.0;
  for (const DipFit& fit : fits) {
    if (!fit.ok) continue;
    const double error = fit.depthError * redFactor;
    sumW += 1.0 / (error * error);
    sumWD += fit.depth / (error * error);
    ++summary.eclipses;
  }
  if (summary.eclipses == 0) return summary;
  summary.depth = sumWD / sumW;
  summary.error = 1.0 / std::sqrt(sumW);
  if (summary.eclipses >= 2) {
    double scatter = 0.0;
    for (const DipFit& fit : fits) {
      if (!fit.ok) continue;
      const double error = fit.depthError * redFactor;
      scatter += (fit.depth - summary.depth) * (fit.depth - summary.depth) / (error * error);
    }
    const double empirical = std::sqrt(scatter / (summary.eclipses - 1) / sumW);
    summary.error = std::max(summary.error, empirical);
  }
  return summary;
}

void RedNoiseMeter::Add(const std::vector<double>& time, const std::vector<double>& residual) {
  const std::size_t n = time.size();
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start;
    double sum = 0.0;
    while (end < n && time[end] < time[start] + timescale_) sum += residual[end++];
    const double count = static_cast<double>(end - start);
    if (count >= 2.0) {
      binnedSquares_ += sum * sum / count;
      bins_ += 1.0;
    }
    start = end;
  }
  for (const double r : residual) squares_ += r * r;
  points_ += static_cast<double>(n);
}

double RedNoiseMeter::Factor() const {
  if (bins_ < 3.0 || !(squares_ > 0.0)) return 1.0;
  return std::max(1.0, std::sqrt((binnedSquares_ / bins_) / (squares_ / points_)));
}

}  // namespace kelvara::period
