/*
 * Solves weighted normal equations for a straight line of time against cycle, with a constant
 * offset for secondaries when there are some. A single fit also reports its worst point through an
 * index, and the outer loop removes that point and fits again until none stands out, the quota is
 * used up or the fit fails. The errors come from the inverse matrix, scaled by the scatter.
 */
#include "period/eclipse_ephemeris.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace kelvara::period {

namespace {

constexpr double kPriorDegreesOfFreedom = 3.0;
constexpr double kOutlier = 5.0;

LinearEphemeris FitOnce(const std::vector<TimedEclipse>& eclipses, double priorScale,
                        std::size_t& worst) {
  LinearEphemeris result;
  int primaries = 0, secondaries = 0;
  long firstCycle = 0, lastCycle = 0;
  double sumW = 0.0, sumWE = 0.0;
  for (const TimedEclipse& e : eclipses) {
    // The negated test also catches a NaN error; the result goes back with ok false and `worst` as
    // the caller set it.
    if (!(e.error > 0.0)) return result;
    if (e.secondary) {
      ++secondaries;
    } else {
      // The first primary sets both ends, so negative cycles work; secondaries don't widen the
      // range the epoch may take.
      if (primaries == 0 || e.cycle < firstCycle) firstCycle = e.cycle;
      if (primaries == 0 || e.cycle > lastCycle) lastCycle = e.cycle;
      ++primaries;
    }
    sumW += 1.0 / (e.error * e.error);
    sumWE += static_cast<double>(e.cycle) / (e.error * e.error);
  }
  const int parameters = secondaries > 0 ? 3 : 2;
  const int count = primaries + secondaries;
  if (primaries == 0 || count < parameters) return result;
  // Cycles counted from their weighted mean, for a well-conditioned fit.
  const double meanCycle = std::round(sumWE / sumW);
  Eigen::Matrix3d a = Eigen::Matrix3d::Zero();
  Eigen::Vector3d b = Eigen::Vector3d::Zero();
  for (const TimedEclipse& e : eclipses) {
    const double w = 1.0 / (e.error * e.error);
    const Eigen::Vector3d j(1.0, static_cast<double>(e.cycle) - meanCycle, e.secondary ? 1.0 : 0.0);
    a += w * j * j.transpose();
    b += w * e.time * j;
  }
  // Without secondaries the third row and column are zero and the matrix would be singular; the 1
  // leaves the other two parameters and their covariance unchanged.
  if (parameters == 2) a(2, 2) = 1.0;  // no secondary: its parameter stays 0
  const Eigen::FullPivLU<Eigen::Matrix3d> lu(a);
  if (!lu.isInvertible()) return result;
  const Eigen::Vector3d p = lu.solve(b);
  Eigen::Matrix3d covariance = lu.inverse();
  double chiSquare = 0.0, worstChiSquare = -1.0;
  for (std::size_t i = 0; i < eclipses.size(); ++i) {
    const TimedEclipse& e = eclipses[i];
    const double model =
        p(0) + p(1) * (static_cast<double>(e.cycle) - meanCycle) + (e.secondary ? p(2) : 0.0);
    const double term = (e.time - model) * (e.time - model) / (e.error * e.error);
    chiSquare += term;
    if (term > worstChiSquare) worstChiSquare = term, worst = i;
  }
  result.degreesOfFreedom = count - parameters;
  result.chiSquare = chiSquare;
  // With chiSquare 12, 3 degrees of freedom and a prior of 1, this is sqrt(15 / 6), about 1.58.
  result.scale = std::sqrt((chiSquare + kPriorDegreesOfFreedom * priorScale * priorScale) /
                           (result.degreesOfFreedom + kPriorDegreesOfFreedom));
  // The vector's size as index means no outlier.
  if (!(std::sqrt(worstChiSquare) > kOutlier * result.scale)) worst = eclipses.size();
  covariance *= result.scale * result.scale;
  // The primary cycle of least variance var(T0) + 2 E cov + E^2 var(P), within the timed ones.
  const double best = covariance(1, 1) > 0.0 ? -covariance(0, 1) / covariance(1, 1) : 0.0;
  const long cycle =
      std::clamp(static_cast<long>(std::lround(best + meanCycle)), firstCycle, lastCycle);
  const double k = static_cast<double>(cycle) - meanCycle;
  result.ok = true;
  result.period = p(1);
  result.periodError = std::sqrt(covariance(1, 1));
  result.epochCycle = cycle;
  result.epoch = p(0) + p(1) * k;
  // Rounding could take the variance just below zero, and the root would be NaN.
  result.epochError = std::sqrt(
      std::max(0.0, covariance(0, 0) + 2.0 * k * covariance(0, 1) + k * k * covariance(1, 1)));
  result.secondaryOffset = parameters == 3 ? p(2) : 0.0;
  return result;
}

}  // namespace

LinearEphemeris FitLinearEphemeris(std::vector<TimedEclipse> eclipses, double priorScale) {
  // Integer division on the starting count: 4 eclipses allow no rejection, 11 allow two.
  const std::size_t limit = eclipses.size() / 5;
  int rejected = 0;
  for (;;) {
    std::size_t worst = eclipses.size();
    LinearEphemeris result = FitOnce(eclipses, priorScale, worst);
    if (!result.ok || worst == eclipses.size() || static_cast<std::size_t>(rejected) >= limit ||
        result.degreesOfFreedom < 3) {
      result.rejected = rejected;
      return result;
    }
    eclipses.erase(eclipses.begin() + static_cast<std::ptrdiff_t>(worst));
    ++rejected;
  }
}

}  // namespace kelvara::period
