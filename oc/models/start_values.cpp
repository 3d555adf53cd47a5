/*
 * Builds parameter vectors for the nonlinear fit to start from by holding the nonlinear quantities
 * at trial values and solving for the rest linearly. StartingValues picks the route from the
 * model: a rate scan for apsidal motion, a period scan followed by an orbit grid for light-time
 * bodies, or the polynomial alone. The routes share one column order, polynomial terms first and
 * trial terms last, so polynomial coefficients are read from the front of a solution and
 * amplitudes from its back. Two bodies need a complete one-body fit in between, because the second
 * is sought in what the first leaves over.
 */
#include "oc/models/start_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "oc/models/least_squares.h"

namespace kelvara::oc::internal {
namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// The ephemeris' polynomial columns 1, x (and x^2) at the minima.
std::vector<std::vector<double>> PolynomialColumns(const FitProblem& problem) {
  // The column order is the coefficient order SetPolynomial relies on, and each column has one row
  // per point in the order of problem.points, as OcTargets has.
  std::vector<std::vector<double>> columns(problem.layout.quadratic >= 0 ? 3 : 2);
  for (const PreparedPoint& point : problem.points) {
    columns[0].push_back(1.0);
    columns[1].push_back(point.x);
    if (columns.size() == 3) columns[2].push_back(point.x * point.x);
  }
  return columns;
}

// Puts the polynomial coefficients of a linear solution into a parameter vector.
void SetPolynomial(const FitProblem& problem, const std::vector<double>& coefficients,
                   std::vector<double>& p) {
  // The first two slots are fixed, while the quadratic slot comes from the layout, where a
  // negative index means the model has none. Coefficients after the polynomial ones are ignored,
  // so ApsidalStarts can pass a whole solution.
  p[0] = coefficients[0];
  p[1] = coefficients[1];
  if (problem.layout.quadratic >= 0) {
    p[static_cast<std::size_t>(problem.layout.quadratic)] = coefficients[2];
  }
}

// The indexes of the local minima of `values`, the lowest first, at most `count`.
std::vector<std::size_t> LowestLocalMinima(const std::vector<double>& values, std::size_t count) {
  std::vector<std::size_t> minima;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // With <= on the left and < on the right a flat bottom is picked once, at its last point: 5,
    // 3, 3, 4 gives index 2 alone. An end of the grid is compared with its one neighbour.
    const bool belowLeft = i == 0 || values[i] <= values[i - 1];
    const bool belowRight = i + 1 == values.size() || values[i] < values[i + 1];
    if (belowLeft && belowRight && std::isfinite(values[i])) minima.push_back(i);
  }
  std::stable_sort(minima.begin(), minima.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  if (minima.size() > count) minima.resize(count);
  return minima;
}

// One orbit of a light-time body on the coarse grid, fitted linearly with the ephemeris.
struct OrbitCandidate {
  double chi2 = 0.0;
  double body[5] = {0.0, 0.0, 0.0, 0.0, 0.0};  // A, P3, h, k, lambda
  std::vector<double> polynomial;
};

// The periods the periodogram of `target` (the O - C less the curves already fitted) prefers.
std::vector<double> CandidatePeriods(const FitProblem& problem, const std::vector<double>& target) {
  const double lowFrequency = 1.0 / problem.maxLightPeriod;
  const double highFrequency = 1.0 / problem.minLightPeriod;
  const double step = 0.2 / problem.timeSpan;
  // For a span of 1000 and periods from 50 to 1000 the step is 0.0002 and the range 0.019, so
  // about 96 frequencies. The cap of 20000 widens the spacing of a longer grid; the floor of 2
  // keeps the division by count - 1 below away from zero.
  const int count =
      std::clamp(static_cast<int>((highFrequency - lowFrequency) / step) + 1, 2, 20000);
  std::vector<double> frequencies, chi2;
  std::vector<std::vector<double>> columns = PolynomialColumns(problem);
  columns.resize(columns.size() + 2);
  for (int f = 0; f < count; ++f) {
    const double frequency =
        lowFrequency + (highFrequency - lowFrequency) * f / static_cast<double>(count - 1);
    std::vector<double>& cosine = columns[columns.size() - 2];
    std::vector<double>& sine = columns[columns.size() - 1];
    cosine.clear();
    sine.clear();
    for (const PreparedPoint& point : problem.points) {
      const double phase = TwoPi * frequency * point.tau;
      cosine.push_back(std::cos(phase));
      sine.push_back(std::sin(phase));
    }
    const std::optional<LinearSolution> solution = SolveLinear(problem, columns, target);
    frequencies.push_back(frequency);
    // A failed fit still gets an entry, so that chi2 and frequencies stay paired by index; being
    // infinite, it is passed over by LowestLocalMinima.
    chi2.push_back(solution ? solution->chi2 : std::numeric_limits<double>::infinity());
  }
  std::vector<double> periods;
  for (const std::size_t i : LowestLocalMinima(chi2, 3)) periods.push_back(1.0 / frequencies[i]);
  // An eccentric orbit's first harmonic can outdo its fundamental.
  if (!periods.empty() && 2.0 * periods.front() <= problem.maxLightPeriod) {
    // The front is the best period because the minima come sorted by chi2. With a best of 900 and
    // a limit of 2000, 1800 is added, which makes at most four candidates.
    periods.push_back(2.0 * periods.front());
  }
  return periods;
}

// The grid of orbits at each candidate period, the best two of each period kept.
std::vector<OrbitCandidate> OrbitGrid(const FitProblem& problem, const std::vector<double>& target,
                                      const std::vector<double>& periods) {
  std::vector<OrbitCandidate> kept;
  std::vector<std::vector<double>> columns = PolynomialColumns(problem);
  columns.emplace_back();
  for (const double period : periods) {
    std::vector<OrbitCandidate> atPeriod;
    // Nearly circular orbits first (not quite: the derivatives in e cos w, e sin w need e > 0).
    for (const double e : {0.02, 0.2, 0.4, 0.6, 0.8}) {
      if (!(e < problem.maxEccentricity)) continue;
      // So close to a circle the direction of omega hardly changes the curve, and one value is
      // enough: 12 trials at e = 0.02 against 8 x 12 = 96 at each larger e, or 396 per period when
      // the limit admits all five.
      const int omegas = e < 0.1 ? 1 : 8;
      for (int w = 0; w < omegas; ++w) {
        const double omega = TwoPi * w / omegas;
        for (int l = 0; l < 12; ++l) {
          OrbitCandidate candidate;
          candidate.body[0] = 1.0;
          candidate.body[1] = period;
          candidate.body[2] = e * std::cos(omega);
          candidate.body[3] = e * std::sin(omega);
          candidate.body[4] = TwoPi * l / 12.0 - std::numbers::pi;
          std::vector<double>& shape = columns.back();
          shape.clear();
          for (const PreparedPoint& point : problem.points) {
            shape.push_back(LightTimeTerm(candidate.body, point.tau));
          }
          const std::optional<LinearSolution> solution = SolveLinear(problem, columns, target);
          if (!solution) continue;
          double amplitude = solution->coefficients.back();
          if (amplitude < 0.0) {
            // -A with (omega, lambda) is A with (omega + pi, lambda + pi).
            amplitude = -amplitude;
            candidate.body[2] = -candidate.body[2];
            candidate.body[3] = -candidate.body[3];
            // remainder brings lambda back to between -pi and pi: 2 pi / 3 becomes 5 pi / 3 and
            // then -pi / 3.
            candidate.body[4] = std::remainder(candidate.body[4] + std::numbers::pi, TwoPi);
          }
          // The start is kept off zero, where an orbit leaves no trace in the times whatever its
          // shape, and below the limit: for a maxAmplitude of 0.1 it lies between 0.0001 and 0.09.
          // The chi2 stored next is that of the linear fit before this clamping.
          candidate.body[0] =
              std::clamp(amplitude, 1e-3 * problem.maxAmplitude, 0.9 * problem.maxAmplitude);
          candidate.chi2 = solution->chi2;
          // The last coefficient is the amplitude taken above, so only the two or three polynomial
          // ones are copied.
          candidate.polynomial.assign(solution->coefficients.begin(),
                                      solution->coefficients.end() - 1);
          atPeriod.push_back(std::move(candidate));
        }
      }
    }
    std::stable_sort(
        atPeriod.begin(), atPeriod.end(),
        [](const OrbitCandidate& a, const OrbitCandidate& b) { return a.chi2 < b.chi2; });
    // Keeping two from each period stops one period from filling the whole list. The min covers a
    // period where fewer than two trials could be solved.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, atPeriod.size()); ++i) {
      kept.push_back(atPeriod[i]);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const OrbitCandidate& a, const OrbitCandidate& b) {
    return a.chi2 < b.chi2;
  });
  return kept;
}

std::vector<double> OcTargets(const FitProblem& problem) {
  std::vector<double> target;
  for (const PreparedPoint& point : problem.points) target.push_back(point.oc);
  return target;
}

// Starts of the model's first body from the O - C.
std::vector<std::vector<double>> FirstBodyStarts(const FitProblem& problem) {
  const std::vector<double> target = OcTargets(problem);
  std::vector<std::vector<double>> starts;
  const int b = problem.layout.lightTime[0];
  for (const OrbitCandidate& c : OrbitGrid(problem, target, CandidatePeriods(problem, target))) {
    // Zero-filled, so a parameter that is not set below starts at zero.
    std::vector<double> p(static_cast<std::size_t>(problem.layout.count), 0.0);
    SetPolynomial(problem, c.polynomial, p);
    std::copy(c.body, c.body + 5, p.begin() + b);
    starts.push_back(std::move(p));
  }
  return starts;
}

// lite2: the best one-body fit, then the second body from its residuals.
std::vector<std::vector<double>> TwoBodyStarts(const FitProblem& problem) {
  // The layout has to be rebuilt with the entry, since parameter positions depend on the number of
  // bodies. The points are the same, so the fitted orbit can be evaluated at the full problem's
  // points further down.
  FitProblem single = problem;
  single.entry.lightTimeBodies = 1;
  single.layout = ParameterLayout::Of(single.entry, false);
  std::optional<LeastSquaresResult> best;
  for (const std::vector<double>& start : FirstBodyStarts(single)) {
    LeastSquaresResult fitted = FitFromStart(single, start);
    // An unusable fit never becomes the best, however low its chi2.
    if (fitted.usable && (!best || fitted.chi2 < best->chi2)) best = std::move(fitted);
  }
  if (!best) return {};
  const int b1 = single.layout.lightTime[0];
  std::vector<double> target = OcTargets(problem);
  for (std::size_t i = 0; i < target.size(); ++i) {
    // Only the orbit is taken off, not the fitted polynomial: OrbitGrid fits the polynomial again
    // with the second body, and its coefficients are then the complete ones for the start.
    target[i] -= LightTimeTerm(best->parameters.data() + b1, problem.points[i].tau);
  }
  std::vector<std::vector<double>> starts;
  for (const OrbitCandidate& c : OrbitGrid(problem, target, CandidatePeriods(problem, target))) {
    std::vector<double> p(static_cast<std::size_t>(problem.layout.count), 0.0);
    SetPolynomial(problem, c.polynomial, p);
    // The first body moves from its place in the one-body layout to its place in the two-body
    // layout.
    std::copy(best->parameters.begin() + b1, best->parameters.begin() + b1 + 5,
              p.begin() + problem.layout.lightTime[0]);
    std::copy(c.body, c.body + 5, p.begin() + problem.layout.lightTime[1]);
    starts.push_back(std::move(p));
  }
  return starts;
}

// At a fixed rate the term is linear in a cosine and a sine of rate x cycle, so each trial rate
// costs one linear solve; the amplitudes then give e and w0.
std::vector<std::vector<double>> ApsidalStarts(const FitProblem& problem) {
  const std::vector<double> target = OcTargets(problem);
  const double cycleScale = problem.constants.cycleScale;
  const double step = 0.25 * TwoPi / problem.cycleSpan;
  // Neighbouring rates drift apart by about a quarter turn over the whole cycle span, unless the
  // cap of 20000 makes the grid coarser.
  const int count =
      std::clamp(static_cast<int>((problem.maxRate - problem.minRate) / step) + 1, 2, 20000);
  std::vector<std::vector<double>> columns = PolynomialColumns(problem);
  columns.resize(columns.size() + 2);
  std::vector<double> rates, chi2;
  std::vector<std::vector<double>> solutions;
  for (int r = 0; r < count; ++r) {
    const double rate = problem.minRate + (problem.maxRate - problem.minRate) * r / (count - 1.0);
    std::vector<double>& cosine = columns[columns.size() - 2];
    std::vector<double>& sine = columns[columns.size() - 1];
    cosine.clear();
    sine.clear();
    for (const PreparedPoint& point : problem.points) {
      // Putting the sign into both columns lets one pair of amplitudes describe primary and
      // secondary minima together.
      const double sign = point.secondary ? 1.0 : -1.0;
      cosine.push_back(sign * std::cos(rate * point.cycle));
      sine.push_back(sign * std::sin(rate * point.cycle));
    }
    const std::optional<LinearSolution> solution = SolveLinear(problem, columns, target);
    rates.push_back(rate);
    chi2.push_back(solution ? solution->chi2 : std::numeric_limits<double>::infinity());
    // The empty vector keeps the indexes aligned. It is not read below, because its chi2 is
    // infinite and LowestLocalMinima skips it.
    solutions.push_back(solution ? solution->coefficients : std::vector<double>{});
  }
  const double k = problem.constants.fixedCotSquared;
  const double size = problem.constants.referencePeriod * (2.0 + k) / TwoPi;
  std::vector<std::vector<double>> starts;
  for (const std::size_t i : LowestLocalMinima(chi2, 3)) {
    const std::vector<double>& c = solutions[i];
    const double a = c[c.size() - 2], b = c[c.size() - 1];
    // The lower bound keeps e above zero, where e cos w0 and e sin w0 would both vanish and the
    // direction w0 be lost.
    const double e = std::clamp(std::hypot(a, b) / size, 0.005, 0.8 * problem.maxEccentricity);
    // Expanding size e cos(w0 + rate E) gives a = size e cos w0 and b = -size e sin w0, hence the
    // minus. With size 0.5, a = 0.003 and b = -0.004, e is 0.01 and w0 about 53 degrees.
    const double w0 = std::atan2(-b, a);
    std::vector<double> p(static_cast<std::size_t>(problem.layout.count), 0.0);
    SetPolynomial(problem, c, p);
    const auto at = [&](int j) -> double& { return p[static_cast<std::size_t>(j)]; };
    at(problem.layout.apsidal) = e * std::cos(w0);
    at(problem.layout.apsidal + 1) = e * std::sin(w0);
    // The scan works in radians per cycle, while the parameter holds that rate times cycleScale.
    at(problem.layout.apsidal + 2) = rates[i] * cycleScale;
    if (problem.layout.inclination >= 0) at(problem.layout.inclination) = problem.startInclination;
    starts.push_back(std::move(p));
  }
  return starts;
}

}  // namespace

std::optional<std::vector<double>> PolynomialSolution(const FitProblem& problem) {
  const std::optional<LinearSolution> solution =
      SolveLinear(problem, PolynomialColumns(problem), OcTargets(problem));
  if (!solution) return std::nullopt;
  std::vector<double> p(static_cast<std::size_t>(problem.layout.count), 0.0);
  SetPolynomial(problem, solution->coefficients, p);
  return p;
}

// The order of the tests matters: an apsidal entry is handled as such before its light-time bodies
// are looked at. The list is empty when no linear solution could be found.
std::vector<std::vector<double>> StartingValues(const FitProblem& problem) {
  if (problem.entry.apsidal) return ApsidalStarts(problem);
  if (problem.entry.lightTimeBodies == 2) return TwoBodyStarts(problem);
  if (problem.entry.lightTimeBodies == 1) return FirstBodyStarts(problem);
  std::vector<std::vector<double>> starts;
  if (std::optional<std::vector<double>> p = PolynomialSolution(problem)) {
    starts.push_back(std::move(*p));
  }
  return starts;
}

}  // namespace kelvara::oc::internal
