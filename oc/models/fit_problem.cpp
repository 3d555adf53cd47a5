/*
 * Turns a minima list into the weighted points, reference ephemeris and parameter bounds of one
 * fit, and rates parameter vectors against them. PrepareFitProblem comes first: it fills the
 * FitProblem that the other functions read, and hands it over only when its checks have passed. It
 * uses SolveLinear for a missing ephemeris and again for the residuals that set the amplitude
 * bound. For a parameter vector, WithinPriors tests the bounds, LogPrior gives the density inside
 * them and ChiSquare the misfit; these find their parameters through the layout's indexes, where a
 * negative index marks an absent term.
 */
#include "oc/models/fit_problem.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvara::oc::internal {
namespace {

// Zero, negative and non-finite errors count as missing, because the weight is 1 / error.
bool HasError(const Minimum& m) {
  return std::isfinite(m.error) && m.error > 0.0;
}

bool IsFinite(const Minimum& m) {
  return std::isfinite(m.time) && std::isfinite(m.cycle);
}

// The cycle the model counts a minimum at: for apsidal motion the nominal one, whole for a primary
// and the secondary's whole cycle + 1/2 (a list may give a secondary its observed phase).
double ModelCycle(const Minimum& m, bool apsidal) {
  if (!apsidal) return m.cycle;
  // A secondary listed at 12.47 counts at 12.5 and one at -3.5 stays there (floor gives -4); a
  // primary at 12.02 counts at 12.
  if (m.kind == MinimumKind::Secondary) return std::floor(m.cycle) + 0.5;
  return std::nearbyint(m.cycle);
}

// Takes its own copy because nth_element reorders it. With an even count the result is the upper
// middle value: 3 for {1, 2, 3, 4}.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return values[middle];
}

bool ValidOptions(const OcFitOptions& options) {
  const auto positiveOrZero = [](double v) { return std::isfinite(v) && v >= 0.0; };
  // A maximum period of 0 means automatic, so it is not compared with the minimum. NaN fails these
  // comparisons and makes the options invalid.
  return std::isfinite(options.inclinationDegrees) && options.inclinationDegrees > 0.0 &&
         options.inclinationDegrees <= 90.0 &&
         (!options.fitInclination || options.inclinationDegrees >= 60.0) &&
         positiveOrZero(options.binaryMass) && options.maxEccentricity > 0.0 &&
         options.maxEccentricity < 1.0 && positiveOrZero(options.minLightTimePeriod) &&
         positiveOrZero(options.maxLightTimePeriod) &&
         (options.maxLightTimePeriod == 0.0 ||
          options.maxLightTimePeriod > options.minLightTimePeriod);
}

}  // namespace

// Scales each row by its point's weight, so that ordinary least squares minimises chi^2. Each
// column and the target must hold a value for every point, in the order of problem.points.
std::optional<LinearSolution> SolveLinear(const FitProblem& problem,
                                          std::span<const std::vector<double>> columns,
                                          std::span<const double> target) {
  const int n = static_cast<int>(problem.points.size());
  const int k = static_cast<int>(columns.size());
  if (n < k || k == 0) return std::nullopt;
  Eigen::MatrixXd design(n, k);
  Eigen::VectorXd right(n);
  for (int i = 0; i < n; ++i) {
    const double w = problem.points[static_cast<std::size_t>(i)].weight;
    for (int j = 0; j < k; ++j) {
      design(i, j) = columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] * w;
    }
    right(i) = target[static_cast<std::size_t>(i)] * w;
  }
  // Columns of like size, so that the rank test sees a real degeneracy and not a scale.
  Eigen::VectorXd norms(k);
  for (int j = 0; j < k; ++j) {
    norms(j) = design.col(j).norm();
    // A column of zeros cannot be scaled to unit length; the negated test also catches a NaN norm.
    if (!(norms(j) > 0.0) || !std::isfinite(norms(j))) return std::nullopt;
    design.col(j) /= norms(j);
  }
  const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(design);
  if (qr.rank() < k) return std::nullopt;
  const Eigen::VectorXd solution = qr.solve(right);
  LinearSolution result;
  result.coefficients.resize(static_cast<std::size_t>(k));
  // Undoes the column scaling: a solved value of 4 for a column of norm 200 is a coefficient of
  // 0.02.
  for (int j = 0; j < k; ++j)
    result.coefficients[static_cast<std::size_t>(j)] = solution(j) / norms(j);
  // The design still holds the scaled columns, so it goes with the scaled solution, not with the
  // coefficients.
  const Eigen::VectorXd residual = right - design * solution;
  result.chi2 = residual.squaredNorm();
  return result;
}

// On failure the result carries the problem and no fit; usablePoints is filled in as soon as the
// minima are counted.
PreparedProblem PrepareFitProblem(const MinimaList& list, OcModel model,
                                  const OcFitOptions& options) {
  PreparedProblem prepared;
  if (!ValidOptions(options)) {
    prepared.problem = OcFitProblem::InvalidOptions;
    return prepared;
  }
  FitProblem fit;
  fit.entry = EntryOf(model);
  fit.layout = ParameterLayout::Of(fit.entry, fit.entry.apsidal && options.fitInclination);
  fit.maxEccentricity = options.maxEccentricity;
  fit.binaryMass = options.binaryMass;

  // The minima that take part.
  fit.weighted = std::any_of(list.minima.begin(), list.minima.end(),
                             [](const Minimum& m) { return IsFinite(m) && HasError(m); });
  std::vector<Minimum> used;
  for (const Minimum& m : list.minima) {
    if (!IsFinite(m)) continue;
    // One usable error makes the whole fit weighted, and minima without one are then left out and
    // counted. With no usable errors at all, every finite minimum takes part with weight 1.
    if (fit.weighted && !HasError(m)) {
      ++fit.withoutError;
      continue;
    }
    used.push_back(m);
    if (m.kind == MinimumKind::Primary) {
      ++fit.primaries;
    } else {
      ++fit.secondaries;
    }
  }
  const int n = static_cast<int>(used.size());
  prepared.usablePoints = n;
  const bool nonlinear = fit.entry.lightTimeBodies > 0 || fit.entry.apsidal;
  // The extra point leaves a nonlinear fit at least one degree of freedom: 7 parameters need 8
  // minima.
  if (n < fit.layout.count + (nonlinear ? 1 : 0)) {
    prepared.problem = OcFitProblem::TooFewPoints;
    return prepared;
  }
  if (fit.entry.apsidal && (fit.primaries == 0 || fit.secondaries == 0)) {
    prepared.problem = OcFitProblem::NeedsBothKinds;
    return prepared;
  }

  double firstTime = used.front().time, lastTime = used.front().time;
  double firstCycle = ModelCycle(used.front(), fit.entry.apsidal), lastCycle = firstCycle;
  // Starting from 1 keeps the later division valid when all cycles are 0, and it holds x within
  // [-1, 1]: cycles -200 to 5000 become -0.04 to 1.
  double cycleScale = 1.0;
  for (const Minimum& m : used) {
    const double cycle = ModelCycle(m, fit.entry.apsidal);
    firstTime = std::min(firstTime, m.time);
    lastTime = std::max(lastTime, m.time);
    firstCycle = std::min(firstCycle, cycle);
    lastCycle = std::max(lastCycle, cycle);
    cycleScale = std::max(cycleScale, std::fabs(cycle));
  }
  fit.timeSpan = lastTime - firstTime;
  fit.cycleSpan = lastCycle - firstCycle;
  fit.referenceTime = 0.5 * (firstTime + lastTime);
  fit.constants.cycleScale = cycleScale;
  fit.constants.fixedCotSquared = 0.0;
  if (fit.entry.apsidal) {
    const double i = options.inclinationDegrees * std::numbers::pi / 180.0;
    const double cotI = std::cos(i) / std::sin(i);
    // In floating point cos(pi/2) is not exactly zero, so 90 degrees is set apart to give an exact
    // 0. At 60 degrees the value is 1/3.
    fit.constants.fixedCotSquared = options.inclinationDegrees == 90.0 ? 0.0 : cotI * cotI;
  }

  for (const Minimum& m : used) {
    PreparedPoint point;
    point.cycle = ModelCycle(m, fit.entry.apsidal);
    point.x = point.cycle / cycleScale;
    point.tau = m.time - fit.referenceTime;
    point.weight = fit.weighted ? 1.0 / m.error : 1.0;
    point.secondary = m.kind == MinimumKind::Secondary;
    fit.points.push_back(point);
  }

  // The reference ephemeris: the list's, or the weighted linear fit of the times on the cycles.
  fit.referenceEpoch = list.epoch;
  fit.constants.referencePeriod = list.period;
  // The list's ephemeris is taken whole or not at all: a bad epoch also discards a good period.
  // The replacement fit needs the points' x and weight, so it follows the loop that fills them.
  if (!(std::isfinite(list.period) && list.period > 0.0 && std::isfinite(list.epoch))) {
    std::vector<double> times;
    for (const Minimum& m : used) times.push_back(m.time - fit.referenceTime);
    std::vector<std::vector<double>> columns(2);
    for (const PreparedPoint& p : fit.points) {
      columns[0].push_back(1.0);
      columns[1].push_back(p.x);
    }
    const std::optional<LinearSolution> line = SolveLinear(fit, columns, times);
    if (!line || !(line->coefficients[1] > 0.0)) {
      prepared.problem = OcFitProblem::DegenerateList;
      return prepared;
    }
    fit.referenceEpoch = fit.referenceTime + line->coefficients[0];
    // The slope is in days per unit of x; a slope of 1000 with a cycleScale of 500 is a period of
    // 2 days.
    fit.constants.referencePeriod = line->coefficients[1] / cycleScale;
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    fit.points[i].oc =
        used[i].time - (fit.referenceEpoch + fit.constants.referencePeriod * fit.points[i].cycle);
  }
  // A positive span means at least two different cycles, so the divisions by n - 1 and by
  // cycleSpan below are defined.
  if (!(fit.cycleSpan > 0.0)) {
    prepared.problem = OcFitProblem::DegenerateList;
    return prepared;
  }

  // The priors' support from the list: the range of the linear fit's residuals, the typical
  // error, the mean spacing and the span.
  std::vector<std::vector<double>> columns(2);
  std::vector<double> target;
  for (const PreparedPoint& p : fit.points) {
    columns[0].push_back(1.0);
    columns[1].push_back(p.x);
    target.push_back(p.oc);
  }
  const std::optional<LinearSolution> line = SolveLinear(fit, columns, target);
  if (!line) {
    prepared.problem = OcFitProblem::DegenerateList;
    return prepared;
  }
  double lowest = 0.0, highest = 0.0;
  std::vector<double> errors;
  for (std::size_t i = 0; i < fit.points.size(); ++i) {
    const double r =
        fit.points[i].oc - (line->coefficients[0] + line->coefficients[1] * fit.points[i].x);
    lowest = i == 0 ? r : std::min(lowest, r);
    highest = i == 0 ? r : std::max(highest, r);
    errors.push_back(1.0 / fit.points[i].weight);
  }
  const double typicalError = fit.weighted ? Median(errors) : 0.0;
  // Residuals from -0.002 to 0.003 with a median error of 0.001 allow amplitudes up to 5 * 0.005 +
  // 3 * 0.001 = 0.028.
  fit.maxAmplitude = 5.0 * (highest - lowest) + 3.0 * typicalError;
  // An unweighted list that lies exactly on a line would otherwise leave an empty amplitude range.
  if (!(fit.maxAmplitude > 0.0)) fit.maxAmplitude = 1e-3;
  const double meanSpacing = fit.timeSpan / (n - 1);
  // For 101 minima over 1000 days the mean spacing is 10 days, so the automatic periods run from
  // 20 to 2000 days.
  fit.minLightPeriod =
      options.minLightTimePeriod > 0.0 ? options.minLightTimePeriod : 2.0 * meanSpacing;
  fit.maxLightPeriod =
      options.maxLightTimePeriod > 0.0 ? options.maxLightTimePeriod : 2.0 * fit.timeSpan;
  // One given bound can pass the other, automatic one, as a minimum of 3000 days would in that
  // example; models without light-time orbits ignore this.
  if (!(fit.maxLightPeriod > fit.minLightPeriod) && fit.entry.lightTimeBodies > 0) {
    prepared.problem = OcFitProblem::DegenerateList;
    return prepared;
  }
  const double meanCycleSpacing = fit.cycleSpan / (n - 1);
  // The slowest rate is one turn in 100 spans, the fastest one turn in four mean spacings, capped
  // at 0.5. For 101 minima over 1000 cycles that is about 6.3e-5 to 0.157 radians per cycle.
  fit.minRate = 2.0 * std::numbers::pi / (100.0 * fit.cycleSpan);
  fit.maxRate = std::min(0.5, 2.0 * std::numbers::pi / (4.0 * meanCycleSpacing));
  // The same 60 degrees that ValidOptions requires of a fitted inclination, so the start lies
  // within the bounds.
  fit.minInclination = 60.0 * std::numbers::pi / 180.0;
  fit.startInclination = options.inclinationDegrees * std::numbers::pi / 180.0;
  prepared.fit = std::move(fit);
  return prepared;
}

double ChiSquare(const FitProblem& problem, const double* p) {
  const ParameterLayout& layout = problem.layout;
  // The light-time orbits' constants once; the rest of the model as PredictedOc has it.
  ParameterLayout rest = layout;
  LightTimeConstants bodies[2];
  int bodyCount = 0;
  for (const int b : layout.lightTime) {
    // Present orbits are packed to the front, so bodyCount alone limits the loop below.
    if (b >= 0) bodies[bodyCount++] = LightTimeConstantsOf(p + b);
  }
  // Taken out of the copied layout because the loop adds these orbits itself; left in, they would
  // count twice.
  rest.lightTime[0] = rest.lightTime[1] = -1;
  double sum = 0.0;
  for (const PreparedPoint& point : problem.points) {
    double model = PredictedOc(rest, problem.constants, p, point);
    for (int body = 0; body < bodyCount; ++body) model += LightTime(bodies[body], point.tau);
    // A miss of 0.002 days with an error of 0.001 adds 4 to the sum.
    const double r = (point.oc - model) * point.weight;
    sum += r * r;
  }
  return sum;
}

// Does not test the support, so a caller must ask WithinPriors separately.
double LogPrior(const FitProblem& problem, const double* p) {
  double logPrior = 0.0;
  const auto eccentric = [&](int first) {
    const double e = std::hypot(p[first], p[first + 1]);
    // The floor keeps a circular orbit finite: e = 0 adds about 690.8, where e = 0.1 adds 2.3.
    logPrior -= std::log(std::max(e, 1e-300));
  };
  for (const int b : problem.layout.lightTime) {
    if (b >= 0) eccentric(b + 2);
  }
  if (problem.layout.apsidal >= 0) eccentric(problem.layout.apsidal);
  return logPrior;
}

// The comparisons are written negated so that a NaN parameter is rejected.
bool WithinPriors(const FitProblem& problem, const double* p) {
  const ParameterLayout& layout = problem.layout;
  for (int body = 0; body < 2; ++body) {
    const int b = layout.lightTime[body];
    if (b < 0) continue;
    // An orbit's five parameters are consecutive from b: amplitude, period, the two eccentricity
    // components and mean longitude.
    const double e = std::hypot(p[b + 2], p[b + 3]);
    if (!(p[b] >= 0.0 && p[b] <= problem.maxAmplitude)) return false;
    if (!(p[b + 1] >= problem.minLightPeriod && p[b + 1] <= problem.maxLightPeriod)) return false;
    if (!(e < problem.maxEccentricity)) return false;
    const double centre = problem.lambdaCentre[body];
    // The upper end is excluded because it is the same angle as the lower one.
    if (!(p[b + 4] >= centre - std::numbers::pi && p[b + 4] < centre + std::numbers::pi)) {
      return false;
    }
  }
  if (layout.apsidal >= 0) {
    const int a = layout.apsidal;
    const double e = std::hypot(p[a], p[a + 1]);
    if (!(e < problem.maxEccentricity)) return false;
    // The parameter is a rate per unit of x, while the bounds are per cycle: 2.0 with a cycleScale
    // of 5000 is 0.0004.
    const double rate = p[a + 2] / problem.constants.cycleScale;
    if (!(rate >= problem.minRate && rate <= problem.maxRate)) return false;
  }
  if (layout.inclination >= 0) {
    const double i = p[layout.inclination];
    if (!(i >= problem.minInclination && i <= 0.5 * std::numbers::pi)) return false;
  }
  // Catches non-finite values in the parameters that have no bounds above.
  for (int j = 0; j < layout.count; ++j) {
    if (!std::isfinite(p[j])) return false;
  }
  return true;
}

}  // namespace kelvara::oc::internal
