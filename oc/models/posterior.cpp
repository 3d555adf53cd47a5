/*
 * Evaluates the marginal posterior of the nonlinear parameters and restores the linear ones
 * afterwards. The constructor does the work that depends only on the list: it sorts the parameters
 * into integrated and sampled ones, decomposes the weighted design and takes the best fit's linear
 * part off the data. LogDensity then needs one pass over the points and leaves the projection in
 * the blob, from which Parameters draws the linear terms. The orders of coordinates_ and linear_
 * fix the layout of theta and of the blob, so chains and blobs belong to the object that produced
 * them.
 */
#include "oc/models/posterior.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "oc/models/kepler.h"
#include "oc/models/model_terms.h"
#include "oc/models/random_stream.h"

namespace kelvara::oc::internal {
namespace {

// The design's column of a linear term at a point: 1 for t0, x for p, x^2 for q.
double DesignColumn(const ParameterLayout& layout, int parameter, const PreparedPoint& point) {
  if (parameter == 0) return 1.0;
  if (parameter == layout.quadratic) return point.x * point.x;
  return point.x;
}

// The most parameters a model has (lite2: 12).
constexpr int MostParameters = 16;

// Points at a time in the light time's evaluation, each step over all of them.
constexpr std::size_t Block = 64;

}  // namespace

SampledPosterior::SampledPosterior(const FitProblem& problem, std::span<const double> best,
                                   double variance)
    : problem_(problem), best_(best.begin(), best.end()) {
  const ParameterLayout& layout = problem.layout;
  assert(layout.count <= MostParameters && best_.size() == static_cast<std::size_t>(layout.count));
  for (int body = 0; body < 2; ++body) {
    const int b = layout.lightTime[body];
    // Changes the copy held here; the caller's problem keeps its own centre.
    if (b >= 0) problem_.lambdaCentre[body] = best_[static_cast<std::size_t>(b + 4)];
  }
  inverseVariance_ = 1.0 / variance;
  scale_ = std::sqrt(variance);

  // The linear terms: t0 always; p and q where nothing else depends on them.
  linear_.push_back(0);
  if (layout.apsidal < 0) {
    linear_.push_back(1);
    if (layout.quadratic >= 0) linear_.push_back(layout.quadratic);
  }
  rest_ = layout.apsidal >= 0;
  // The two parameters of an eccentricity pair have neighbouring indexes and neither is integrated
  // out, so they stay neighbours in coordinates_. Fill and Coordinates rely on this when they take
  // c and c + 1 together.
  for (int j = 0; j < layout.count; ++j) {
    if (std::find(linear_.begin(), linear_.end(), j) != linear_.end()) continue;
    bool root = false;
    for (const int b : layout.lightTime) root = root || (b >= 0 && (j == b + 2 || j == b + 3));
    if (layout.apsidal >= 0) root = root || j == layout.apsidal || j == layout.apsidal + 1;
    coordinates_.push_back({j, root});
  }

  // The weighted design of the linear terms and its QR decomposition; the targets.
  const std::size_t n = problem.points.size(), m = linear_.size();
  Eigen::MatrixXd design(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(m));
  target_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PreparedPoint& point = problem.points[i];
    double linearPart = 0.0;
    for (std::size_t j = 0; j < m; ++j) {
      const double column = DesignColumn(layout, linear_[j], point);
      // The weight multiplies a residual before squaring, so it acts as the square root of the
      // usual chi^2 weight. LogDensity must apply the same factor for the projection to be valid.
      design(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = column * point.weight;
      linearPart += column * best_[static_cast<std::size_t>(linear_[j])];
    }
    target_[i] = point.oc - linearPart;
  }
  const Eigen::HouseholderQR<Eigen::MatrixXd> qr(design);
  // Applying the reflections to the first m columns of the identity gives just the m columns
  // needed, without forming the n by n matrix. There must be at least as many points as linear
  // terms.
  const Eigen::MatrixXd thinQ =
      qr.householderQ() *
      Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(m));
  // The decomposition keeps its reflection vectors below the diagonal, so only the upper triangle
  // is R. Its inverse exists only if the design's columns are independent.
  r_ = qr.matrixQR()
           .topLeftCorner(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m))
           .triangularView<Eigen::Upper>();
  rInverse_ = r_.triangularView<Eigen::Upper>().solve(
      Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m)));
  // Stored by rows, so that the projection loop reads a point's m numbers side by side.
  q_.resize(n * m);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < m; ++j) {
      q_[i * m + j] = thinQ(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    }
  }
}

// The parameters integrated out keep their best-fit values here; Parameters adds the drawn change
// to them.
void SampledPosterior::Fill(const double* theta, double* p) const {
  std::copy(best_.begin(), best_.end(), p);
  for (std::size_t c = 0; c < coordinates_.size(); ++c) {
    p[coordinates_[c].parameter] = theta[c];
  }
  // (sqrt(e) cos w, sqrt(e) sin w) to (e cos w, e sin w): times sqrt(e).
  for (std::size_t c = 0; c + 1 < coordinates_.size(); ++c) {
    if (!coordinates_[c].rootEccentricity) continue;
    // For example (0.3, 0.4) has length 0.5 and becomes (0.15, 0.2): the eccentricity is 0.25, the
    // square of that length, and the angle is unchanged.
    const double a = theta[c], b = theta[c + 1];
    const double root = std::hypot(a, b);
    p[coordinates_[c].parameter] = a * root;
    p[coordinates_[c + 1].parameter] = b * root;
    ++c;
  }
}

// The inverse of Fill for the sampled parameters; the linear ones are dropped. The pair (0.15,
// 0.2) has e = 0.25 and is multiplied by 2, giving (0.3, 0.4).
std::vector<double> SampledPosterior::Coordinates(const double* p) const {
  std::vector<double> theta;
  for (std::size_t c = 0; c < coordinates_.size(); ++c) {
    const int j = coordinates_[c].parameter;
    if (!coordinates_[c].rootEccentricity) {
      theta.push_back(p[j]);
      continue;
    }
    const double u = p[j], v = p[coordinates_[c + 1].parameter];
    const double e = std::hypot(u, v);
    // A circular orbit has no direction and maps to (0, 0), which avoids dividing by zero.
    const double shrink = e > 0.0 ? 1.0 / std::sqrt(e) : 0.0;
    theta.push_back(u * shrink);
    theta.push_back(v * shrink);
    ++c;
  }
  return theta;
}

double SampledPosterior::LogDensity(std::span<const double> theta, std::span<double> blob) const {
  const ParameterLayout& layout = problem_.layout;
  double p[MostParameters];
  Fill(theta.data(), p);
  // The blob is left untouched on this path, so its contents mean nothing for a rejected point.
  if (!WithinPriors(problem_, p)) return -std::numeric_limits<double>::infinity();

  // The terms the integration leaves: the light-time orbits, each with its table of Kepler's
  // equation, and (apsidal motion) the rest of the model without t0.
  LightTimeConstants bodies[2];
  std::optional<KeplerGrid> kepler[2];
  // Orbits in use are packed to the front, so bodyCount, not the layout's index, bounds the loops
  // below.
  int bodyCount = 0;
  for (const int b : layout.lightTime) {
    if (b < 0) continue;
    bodies[bodyCount] = LightTimeConstantsOf(p + b);
    kepler[bodyCount].emplace(bodies[bodyCount].e);
    ++bodyCount;
  }
  ParameterLayout rest = layout;
  rest.lightTime[0] = rest.lightTime[1] = -1;
  double pRest[MostParameters];
  std::copy(p, p + layout.count, pRest);
  // target_ already has the best fit's linear terms taken off; leaving them in here would subtract
  // them twice.
  for (const int j : linear_) pRest[j] = 0.0;

  const std::size_t m = linear_.size();
  double squares = 0.0;
  // One entry for each linear term, of which there are at most three: t0, p and q.
  double projection[3] = {0.0, 0.0, 0.0};
  const std::size_t n = problem_.points.size();
  double model[Block], anomaly[Block], sine[Block], cosine[Block];
  for (std::size_t first = 0; first < n; first += Block) {
    // The last block may be short: 150 points are taken as 64, 64 and 22.
    const std::size_t count = std::min(Block, n - first);
    const PreparedPoint* points = problem_.points.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
      model[i] = rest_ ? PredictedOc(rest, problem_.constants, pRest, points[i]) : 0.0;
    }
    for (int body = 0; body < bodyCount; ++body) {
      const LightTimeConstants& c = bodies[body];
      for (std::size_t i = 0; i < count; ++i) {
        anomaly[i] = c.meanMotion * points[i].tau + c.meanAnomalyAtReference;
      }
      kepler[body]->Solve(std::span<const double>(anomaly, count), std::span<double>(sine, count),
                          std::span<double>(cosine, count));
      for (std::size_t i = 0; i < count; ++i) {
        model[i] += c.amplitude * (c.sinW * cosine[i] + c.root * c.cosW * sine[i]);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      const double y = (target_[first + i] - model[i]) * points[i].weight;
      squares += y * y;
      const double* q = q_.data() + (first + i) * m;
      // Accumulates over the blocks, so chi^2 can be reduced only after the last one.
      for (std::size_t j = 0; j < m; ++j) projection[j] += q[j] * y;
    }
  }
  double chi2 = squares;
  for (std::size_t j = 0; j < m; ++j) {
    // Removes what the linear terms can absorb: a sum of squares of 100 with projections 3 and 4
    // leaves 75, and with a variance of 2 the result is -18.75.
    chi2 -= projection[j] * projection[j];
    blob[j] = projection[j];
  }
  return -0.5 * chi2 * inverseVariance_;
}

std::vector<double> SampledPosterior::Parameters(const double* theta, const double* blob,
                                                 const double* normals) const {
  std::vector<double> p(best_.size());
  Fill(theta, p.data());
  const Eigen::Index m = static_cast<Eigen::Index>(linear_.size());
  Eigen::VectorXd drawn(m);
  // The blob is the mean in the orthonormal coordinates, where the deviates are independent with
  // equal spread. Multiplying by R^-1 then gives the linear terms their proper correlations; with
  // zero deviates the result is the least-squares solution.
  for (Eigen::Index j = 0; j < m; ++j) drawn(j) = blob[j] + scale_ * normals[j];
  const Eigen::VectorXd change = rInverse_ * drawn;
  for (Eigen::Index j = 0; j < m; ++j) {
    // Added rather than assigned, because the targets were measured from the best fit, whose
    // values Fill has put here.
    p[static_cast<std::size_t>(linear_[static_cast<std::size_t>(j)])] += change(j);
  }
  return p;
}

void SampledPosterior::ForEachSample(
    const SamplerRun& run, std::uint64_t seed,
    const std::function<void(std::span<const double>)>& visit) const {
  const std::size_t samples = run.logDensity.size();
  const std::size_t k = coordinates_.size(), m = linear_.size();
  RandomStream deviates(seed, 0x1ea7u);
  std::vector<double> normals(m);
  for (std::size_t s = 0; s < samples; ++s) {
    for (double& z : normals) z = deviates.Normal();
    // Sample s has its k coordinates and m blob numbers at offsets s * k and s * m. The vector
    // passed is a temporary, so visit must copy what it wants to keep.
    visit(Parameters(run.chain.data() + s * k, run.blobs.data() + s * m, normals.data()));
  }
}

}  // namespace kelvara::oc::internal
