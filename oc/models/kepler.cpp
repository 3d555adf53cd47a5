#include "oc/models/kepler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvara::oc {
namespace {

// Markley's (1995, Celest. Mech. Dyn. Astron. 63, 101) starting value for
// 0 <= M <= pi: the root of a cubic that approximates Kepler's equation through a Pade form of
// sin E, good to about 1e-4 over every eccentricity, so that Halley's step reaches the last bit
// in one or two more.
double MarkleyStart(double m, double e) {
  constexpr double Pi = std::numbers::pi;
  const double alpha = (3.0 * Pi * Pi + 1.6 * Pi * (Pi - m) / (1.0 + e)) / (Pi * Pi - 6.0);
  const double d = 3.0 * (1.0 - e) + alpha * e;
  const double q = 2.0 * alpha * d * (1.0 - e) - m * m;
  const double r = 3.0 * alpha * d * (d - 1.0 + e) * m + m * m * m;
  const double root = std::cbrt(std::fabs(r) + std::sqrt(q * q * q + r * r));
  const double w = root * root;
  return (2.0 * r * w / (w * w + w * q + q * q) + m) / d;
}

}  // namespace

EccentricAnomaly SolveKepler(double meanAnomaly, double e) {
  constexpr double Pi = std::numbers::pi;
  constexpr double TwoPi = 2.0 * std::numbers::pi;
  if (!std::isfinite(meanAnomaly) || !(e >= 0.0 && e < 1.0)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  // The turn the mean anomaly is in, and its place within it, -pi <= m <= pi; the half orbit
  // m < 0 is the mirror image of m > 0.
  const double turns = std::nearbyint(meanAnomaly / TwoPi);
  const double reduced = meanAnomaly - TwoPi * turns;
  const bool mirrored = reduced < 0.0;
  const double m = std::min(std::fabs(reduced), Pi);

  double anomaly = m;
  double sine, cosine;
  if (e == 0.0 || m == 0.0) {
    sine = std::sin(m);
    cosine = std::cos(m);
  } else {
    double low = m, high = std::min(m + e, Pi);
    anomaly = MarkleyStart(m, e);
    if (!(anomaly >= low && anomaly <= high)) anomaly = std::min(m + 0.85 * e, high);
    sine = std::sin(anomaly);
    cosine = std::cos(anomaly);
    // Markley's fifth-order correction (three nested steps of increasing order
    // from the one sine and cosine), accepted where Kepler's equation then holds to the last bits;
    // otherwise (far from where the cubic is good) the bracketed iteration below goes on.
    {
      const double f0 = anomaly - e * sine - m;
      const double f1 = 1.0 - e * cosine, f2 = e * sine, f3 = e * cosine;
      const double d3 = -f0 / (f1 - 0.5 * f0 * f2 / f1);
      const double d4 = -f0 / (f1 + 0.5 * d3 * f2 + d3 * d3 * f3 / 6.0);
      const double d5 = -f0 / (f1 + 0.5 * d4 * f2 + d4 * d4 * f3 / 6.0 - d4 * d4 * d4 * f2 / 24.0);
      if (std::fabs(d5) < 1e-3) {
        const double corrected = anomaly + d5;
        const double c2 = d5 * d5;
        const double cosChange = 1.0 - 0.5 * c2 + c2 * c2 / 24.0;
        const double sinChange = d5 * (1.0 - c2 / 6.0 + c2 * c2 / 120.0);
        const double s = sine * cosChange + cosine * sinChange;
        const double c = cosine * cosChange - sine * sinChange;
        if (std::fabs(corrected - e * s - m) <= 2e-16 * (1.0 + corrected) && corrected >= low &&
            corrected <= high) {
          anomaly = corrected;
          sine = s;
          cosine = c;
          low = high = anomaly;  // done
        }
      }
    }
    for (int step = 0; step < 100 && low < high; ++step) {
      const double f = anomaly - e * sine - m;
      if (f > 0.0) {
        high = anomaly;
      } else {
        low = anomaly;
      }
      const double slope = 1.0 - e * cosine;
      const double curvature = e * sine;
      const double delta = -f / (slope - 0.5 * f * curvature / slope);
      double next = anomaly + delta;
      const bool halley = next >= low && next <= high;
      if (!halley) next = 0.5 * (low + high);
      const double change = next - anomaly;
      anomaly = next;
      if (std::fabs(change) < 1e-3) {
        // sin and cos of the new value from the old ones by the series of cos(change) and
        // sin(change) to the fifth order (the next term is below 2e-21).
        const double c2 = change * change;
        const double cosChange = 1.0 - 0.5 * c2 + c2 * c2 / 24.0;
        const double sinChange = change * (1.0 - c2 / 6.0 + c2 * c2 / 120.0);
        const double s = sine, c = cosine;
        sine = s * cosChange + c * sinChange;
        cosine = c * cosChange - s * sinChange;
      } else {
        sine = std::sin(anomaly);
        cosine = std::cos(anomaly);
      }
      // Halley's step is of third order: one more from an error this small would leave an error
      // far below the last bit.
      if ((halley && std::fabs(change) <= 1e-9) || change == 0.0) break;
    }
  }
  if (mirrored) {
    anomaly = -anomaly;
    sine = -sine;
  }
  return {anomaly + TwoPi * turns, sine, cosine};
}

}  // namespace kelvara::oc

namespace kelvara::oc {
namespace {

constexpr double GridStep = std::numbers::pi / KeplerGrid::Intervals;
constexpr double TwoPi = 2.0 * std::numbers::pi;
using Node = KeplerGrid::Node;

// sin d and cos d for |d| <= GridStep / 2 (about 0.098): their series to d^9 and d^10, whose next
// terms are below 3e-19 and 2e-21.
inline void SmallAngleSineCosine(double d, double& sine, double& cosine) {
  const double d2 = d * d;
  sine =
      d *
      (1.0 + d2 * (-1.0 / 6.0 + d2 * (1.0 / 120.0 + d2 * (-1.0 / 5040.0 + d2 * (1.0 / 362880.0)))));
  cosine =
      1.0 + d2 * (-0.5 + d2 * (1.0 / 24.0 + d2 * (-1.0 / 720.0 +
                                                  d2 * (1.0 / 40320.0 + d2 * (-1.0 / 3628800.0)))));
}

// The sines and cosines of the nodes' E_k, the same for every eccentricity: worked out once.
struct NodeAngles {
  std::array<double, KeplerGrid::Intervals + 1> sine, cosine;
};

const NodeAngles& Angles() {
  static const NodeAngles angles = [] {
    NodeAngles a;
    for (int k = 0; k <= KeplerGrid::Intervals; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      a.sine[i] = k == KeplerGrid::Intervals ? 0.0 : std::sin(GridStep * k);
      a.cosine[i] = k == KeplerGrid::Intervals ? -1.0 : std::cos(GridStep * k);
    }
    return a;
  }();
  return angles;
}

// The steps of a solution, shared by the solution of one anomaly and of many. The choices are
// arithmetic on indexes where they can be: the anomalies of a list fall anywhere in the turn.

// The anomaly's place in the half turn [0, pi] and the sign of its half.
struct Reduced {
  double m;
  double sign;  // -1 on the half turn (-pi, 0): the mirror image
  double turns;
};
inline Reduced Reduce(double meanAnomaly) {
  const double turns = std::nearbyint(meanAnomaly * (1.0 / TwoPi));
  const double reduced = meanAnomaly - TwoPi * turns;
  return {std::min(std::fabs(reduced), std::numbers::pi), reduced < 0.0 ? -1.0 : 1.0, turns};
}

// The start: the series of E(M) about the nearer node, within the bracket.
inline double StartOf(const std::array<Node, KeplerGrid::Intervals + 2>& nodes, int k, double m) {
  const int near = k + static_cast<int>(m - nodes[static_cast<std::size_t>(k)].m >
                                        nodes[static_cast<std::size_t>(k + 1)].m - m);
  const Node& from = nodes[static_cast<std::size_t>(near)];
  const double delta = m - from.m;
  const double start =
      GridStep * near +
      delta * (from.series[0] +
               delta * (from.series[1] + delta * (from.series[2] + delta * from.series[3])));
  return std::clamp(start, GridStep * k, GridStep * (k + 1));
}

// The node nearest to E within the interval k, whose sine and cosine E's are taken from.
inline int NearestNode(int k, double anomaly) {
  const double low = GridStep * k, high = GridStep * (k + 1);
  return k + static_cast<int>(anomaly - low > high - anomaly);
}

// sin E and cos E from the node `node` (its sine and cosine) and d = E - E_node.
inline void SineCosineFrom(double nodeSine, double nodeCosine, double d, double& sine,
                           double& cosine) {
  double s, c;
  SmallAngleSineCosine(d, s, c);
  sine = nodeSine * c + nodeCosine * s;
  cosine = nodeCosine * c - nodeSine * s;
}

// Halley's step from E with its sine and cosine.
inline double HalleyStep(double e, double m, double anomaly, double sine, double cosine) {
  const double f = anomaly - e * sine - m;
  const double slope = 1.0 - e * cosine;
  return -f * slope / (slope * slope - 0.5 * f * e * sine);
}

// The sine and cosine of E + d from those of E, for the last, tiny step d.
inline void Moved(double d, double& sine, double& cosine) {
  const double d2 = d * d;
  const double sinMoved = d * (1.0 - d2 / 6.0), cosMoved = 1.0 - 0.5 * d2;
  const double s = sine;
  sine = s * cosMoved + cosine * sinMoved;
  cosine = cosine * cosMoved - s * sinMoved;
}

}  // namespace

KeplerGrid::KeplerGrid(double e) : e_(e), valid_(e >= 0.0 && e < 1.0) {
  if (!valid_) return;
  finalStep_ = 3e-6 * std::cbrt((1.0 - e) * (1.0 - e));
  nodes_[Intervals + 1].m = std::numeric_limits<double>::infinity();
  const NodeAngles& angles = Angles();
  for (int k = 0; k <= Intervals; ++k) {
    Node& node = nodes_[static_cast<std::size_t>(k)];
    node.sine = angles.sine[static_cast<std::size_t>(k)];
    node.cosine = angles.cosine[static_cast<std::size_t>(k)];
    node.m = k == Intervals ? std::numbers::pi : GridStep * k - e * node.sine;
    // The derivatives of M(E) = E - e sin E at the node, and of its inverse E(M) by Lagrange's
    // inversion: E' = 1/f1, E'' = -f2/f1^3, E''' = (3 f2^2 - f1 f3)/f1^5,
    // E'''' = (-15 f2^3 + 10 f1 f2 f3 - f1^2 f4)/f1^7; the series' coefficients are E^(n) / n!.
    const double f1 = 1.0 - e * node.cosine, f2 = e * node.sine, f3 = e * node.cosine,
                 f4 = -e * node.sine;
    const double inverse = 1.0 / f1, inverseSquared = inverse * inverse;
    const double inverseCubed = inverseSquared * inverse;
    const double inverseFifth = inverseCubed * inverseSquared;
    const double inverseSeventh = inverseFifth * inverseSquared;
    node.series[0] = inverse;
    node.series[1] = -0.5 * f2 * inverseCubed;
    node.series[2] = (3.0 * f2 * f2 - f1 * f3) * inverseFifth / 6.0;
    node.series[3] =
        (-15.0 * f2 * f2 * f2 + 10.0 * f1 * f2 * f3 - f1 * f1 * f4) * inverseSeventh / 24.0;
  }
  // Each bin's first interval (the last k with M_k at or before the bin's start), and the most
  // nodes a bin holds past its start: one pass over the nodes.
  constexpr double BinWidth = std::numbers::pi / Bins;
  int bin = 0;
  for (int k = 0; k < Intervals; ++k) {
    const double next = k + 1 < Intervals ? nodes_[static_cast<std::size_t>(k + 1)].m
                                          : std::numeric_limits<double>::infinity();
    for (; bin < Bins && BinWidth * bin < next; ++bin) {
      firstInBin_[static_cast<std::size_t>(bin)] = static_cast<unsigned char>(k);
    }
  }
  std::array<int, Bins> inBin{};
  for (int k = 1; k < Intervals; ++k) {
    // The bin (start, end] that holds M_k.
    const int holding = std::clamp(
        static_cast<int>(std::ceil(nodes_[static_cast<std::size_t>(k)].m / BinWidth)) - 1, 0,
        Bins - 1);
    mostInBin_ = std::max(mostInBin_, ++inBin[static_cast<std::size_t>(holding)]);
  }
}

int KeplerGrid::IntervalOf(double m) const {
  // (Not a number, from an anomaly that is not one, falls in the last bin.)
  const double scaled = m * (Bins / std::numbers::pi);
  const int bin = scaled < Bins ? static_cast<int>(scaled) : Bins - 1;
  int k = firstInBin_[static_cast<std::size_t>(bin)];
  for (int step = 0; step < mostInBin_; ++step) {
    k += static_cast<int>(nodes_[static_cast<std::size_t>(k + 1)].m <= m);
  }
  return std::min(k, Intervals - 1);
}

EccentricAnomaly KeplerGrid::Solve(double meanAnomaly) const {
  if (!valid_ || !std::isfinite(meanAnomaly)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan, nan};
  }
  const Reduced r = Reduce(meanAnomaly);
  const int k = IntervalOf(r.m);
  double anomaly = StartOf(nodes_, k, r.m);
  const int start = NearestNode(k, anomaly);
  const Node& node = nodes_[static_cast<std::size_t>(start)];
  double sine, cosine;
  SineCosineFrom(node.sine, node.cosine, anomaly - GridStep * start, sine, cosine);
  // Halley's iteration in the bracket, which it narrows; a step that would leave it is replaced
  // by bisection (far from the root, near e = 1).
  double lower = GridStep * k, upper = GridStep * (k + 1);
  for (int step = 0; step < 64; ++step) {
    double change = HalleyStep(e_, r.m, anomaly, sine, cosine);
    if (anomaly - e_ * sine - r.m > 0.0) {
      upper = anomaly;
    } else {
      lower = anomaly;
    }
    const double next = anomaly + change;
    if (next >= lower && next <= upper) {
      anomaly = next;
    } else {
      const double middle = 0.5 * (lower + upper);
      change = middle - anomaly;
      anomaly = middle;
    }
    if (std::fabs(change) <= finalStep_) {
      Moved(change, sine, cosine);
      break;
    }
    const int nearest = NearestNode(k, anomaly);
    const Node& from = nodes_[static_cast<std::size_t>(nearest)];
    SineCosineFrom(from.sine, from.cosine, anomaly - GridStep * nearest, sine, cosine);
  }
  return {r.sign * anomaly + TwoPi * r.turns, r.sign * sine, cosine};
}

void KeplerGrid::Solve(std::span<const double> meanAnomalies, std::span<double> sine,
                       std::span<double> cosine) const {
  if (!valid_) {
    std::fill(sine.begin(), sine.end(), std::numeric_limits<double>::quiet_NaN());
    std::fill(cosine.begin(), cosine.end(), std::numeric_limits<double>::quiet_NaN());
    return;
  }
  // A block of anomalies at a time, each step over the whole block; an anomaly whose first
  // Halley step was not its last (or was not finite) is solved again on its own.
  constexpr std::size_t Block = 64;
  double m[Block], sign[Block], anomaly[Block], nodeSine[Block], nodeCosine[Block], d[Block];
  int interval[Block];
  for (std::size_t first = 0; first < meanAnomalies.size(); first += Block) {
    const std::size_t count = std::min(Block, meanAnomalies.size() - first);
    const double* given = meanAnomalies.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
      const Reduced r = Reduce(given[i]);
      m[i] = r.m;
      sign[i] = r.sign;
    }
    for (std::size_t i = 0; i < count; ++i) interval[i] = IntervalOf(m[i]);
    for (std::size_t i = 0; i < count; ++i) {
      anomaly[i] = StartOf(nodes_, interval[i], m[i]);
      const int nearest = NearestNode(interval[i], anomaly[i]);
      const Node& node = nodes_[static_cast<std::size_t>(nearest)];
      nodeSine[i] = node.sine;
      nodeCosine[i] = node.cosine;
      d[i] = anomaly[i] - GridStep * nearest;
    }
    double* s = sine.data() + first;
    double* c = cosine.data() + first;
    const double e = e_;
    for (std::size_t i = 0; i < count; ++i) {
      SineCosineFrom(nodeSine[i], nodeCosine[i], d[i], s[i], c[i]);
      const double change = HalleyStep(e, m[i], anomaly[i], s[i], c[i]);
      // The bracket as the first step of Solve narrows it, by the sign of the equation's value.
      const double above = static_cast<double>(anomaly[i] - e * s[i] - m[i] > 0.0);
      d[i] = change;
      nodeSine[i] = above;  // kept for the check below
      Moved(change, s[i], c[i]);
      s[i] *= sign[i];
    }
    for (std::size_t i = 0; i < count; ++i) {
      // Not the last step, a step out of the bracket, or not a number: the whole iteration, as
      // Solve makes it.
      const double next = anomaly[i] + d[i];
      const bool above = nodeSine[i] != 0.0;
      const double lower = above ? GridStep * interval[i] : anomaly[i];
      const double upper = above ? anomaly[i] : GridStep * (interval[i] + 1);
      if (!(std::fabs(d[i]) <= finalStep_ && next >= lower && next <= upper)) {
        const EccentricAnomaly solved = Solve(given[i]);
        s[i] = solved.sine;
        c[i] = solved.cosine;
      }
    }
  }
}

}  // namespace kelvara::oc
