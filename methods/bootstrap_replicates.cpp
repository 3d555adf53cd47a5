#include "methods/bootstrap_replicates.h"

#include <algorithm>
#include <cmath>

#include "methods/gauss_jordan.h"

namespace kelvara {
namespace {

constexpr double TwoPi = 6.28318530717958647692;

}  // namespace

void ReplicateSpread::Add(const TimingResult& result, double centre) {
  if (result.fellBack || !std::isfinite(result.time)) return;
  const double offset = result.time - centre;
  sum += offset * offset;
  ++kept;
}

BootstrapOutcome ReplicateSpread::Outcome() const {
  BootstrapOutcome outcome;
  outcome.kept = kept;
  if (kept < MinBootstrapReplicates) return outcome;
  outcome.error = std::sqrt(sum / static_cast<double>(kept));
  outcome.haveError = std::isfinite(outcome.error);
  if (!outcome.haveError) outcome.error = 0.0;
  return outcome;
}

double MedianOf(std::span<double> values) {
  const std::size_t count = values.size();
  if (count == 0) return std::nan("");
  // The middle value by partition (the tens of thousands of folded rows of a light curve's noise
  // estimate would otherwise be sorted for every window): the value that sorting would put
  // there, whatever the algorithm, so the median is reproducible; for an even count the other
  // middle value is the largest of the lower part.
  const std::size_t middle = count / 2;
  const auto upper = values.begin() + static_cast<std::ptrdiff_t>(middle);
  std::nth_element(values.begin(), upper, values.end());
  if (count % 2 == 1) return *upper;
  const double lower = *std::max_element(values.begin(), upper);
  return (lower + *upper) / 2.0;
}

double MiddleValue(std::span<double> values) {
  if (values.empty()) return std::nan("");
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

std::optional<double> LineNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                        std::vector<double>& scratch) {
  if (time.size() != mag.size()) return std::nullopt;
  if (time.size() < static_cast<std::size_t>(MinBootstrapObservations)) return std::nullopt;
  scratch.clear();
  for (std::size_t k = 1; k + 1 < time.size(); ++k) {
    const double u = (time[k] - time[k - 1]) / (time[k + 1] - time[k - 1]);
    const double r = mag[k] - mag[k - 1] - u * (mag[k + 1] - mag[k - 1]);
    const double scaled = std::fabs(r) / std::sqrt(1.0 + u * u + (1.0 - u) * (1.0 - u));
    if (std::isfinite(scaled)) scratch.push_back(scaled);
  }
  if (scratch.empty()) return std::nullopt;
  return NormalMadScale * MedianOf(scratch);
}

std::optional<double> CubicNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                         std::vector<double>& scratch) {
  if (time.size() != mag.size()) return std::nullopt;
  if (time.size() < static_cast<std::size_t>(MinCubicNoiseObservations)) return std::nullopt;
  scratch.clear();
  for (std::size_t k = 2; k + 2 < time.size(); ++k) {
    const std::size_t rows[4] = {k - 2, k - 1, k + 1, k + 2};
    double predicted = 0.0;
    double squares = 0.0;
    for (std::size_t j = 0; j < 4; ++j) {
      // The Lagrange weight of row j in the cubic through the four rows, at t_k.
      double w = 1.0;
      for (std::size_t i = 0; i < 4; ++i) {
        if (i != j) w = w * ((time[k] - time[rows[i]]) / (time[rows[j]] - time[rows[i]]));
      }
      predicted = predicted + w * mag[rows[j]];
      squares = squares + w * w;
    }
    const double scaled = std::fabs(mag[k] - predicted) / std::sqrt(1.0 + squares);
    if (std::isfinite(scaled)) scratch.push_back(scaled);
  }
  if (scratch.empty()) return std::nullopt;
  return NormalMadScale * MedianOf(scratch);
}

std::optional<double> NoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                    std::vector<double>& scratch) {
  const std::optional<double> line = LineNoiseEstimate(time, mag, scratch);
  const std::optional<double> cubic = CubicNoiseEstimate(time, mag, scratch);
  if (line && cubic) return std::min(*line, *cubic);
  return line ? line : cubic;
}

std::optional<double> EvenPolynomialNoise(std::span<const double> time, std::span<const double> mag,
                                          double centre) {
  constexpr int Terms = 5;  // c0..c4
  const std::size_t n = time.size();
  if (n != mag.size() || n < static_cast<std::size_t>(MinPolynomialNoiseObservations)) {
    return std::nullopt;
  }
  double reach = 0.0;
  for (double t : time) reach = std::max(reach, std::fabs(t - centre));
  if (!(reach > 0.0) || !std::isfinite(reach)) return std::nullopt;
  // The normal equations of the basis 1, x^2, x^4, x^6, x^8 (x within [-1, 1]).
  const auto basis = [&](std::size_t k, double(&f)[Terms]) {
    const double x = (time[k] - centre) / reach;
    const double x2 = x * x;
    f[0] = 1.0;
    for (int j = 1; j < Terms; ++j) f[j] = f[j - 1] * x2;
  };
  double normal[Terms * Terms] = {};
  double rhs[Terms] = {};
  for (std::size_t k = 0; k < n; ++k) {
    double f[Terms];
    basis(k, f);
    for (int i = 0; i < Terms; ++i) {
      rhs[i] = rhs[i] + f[i] * mag[k];
      for (int j = 0; j < Terms; ++j) normal[i * Terms + j] = normal[i * Terms + j] + f[i] * f[j];
    }
  }
  bool singular = false;
  const MessageSink watch = [&singular](const Message&) { singular = true; };
  GaussJordan(MatrixView{normal, Terms}, Terms, MatrixView{rhs, 1}, 1, watch);
  if (singular) return std::nullopt;
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    double f[Terms];
    basis(k, f);
    double m = 0.0;
    for (int j = 0; j < Terms; ++j) m = m + rhs[j] * f[j];
    const double r = mag[k] - m;
    sum = sum + r * r;
  }
  const double scatter = std::sqrt(sum / static_cast<double>(n - (Terms + 1)));
  if (!std::isfinite(scatter)) return std::nullopt;
  return scatter;
}

std::optional<double> MirrorNoiseEstimate(std::span<const double> time, std::span<const double> mag,
                                          std::span<const double> model, double centre,
                                          std::vector<double>& scratch) {
  const std::size_t n = time.size();
  if (mag.size() != n || model.size() != n || n < 2) return std::nullopt;
  scratch.clear();
  for (std::size_t k = 1; k < n; ++k) scratch.push_back(time[k] - time[k - 1]);
  const double longestStep = MaxMirrorGap * MedianOf(scratch);
  scratch.clear();
  std::size_t j = 0;
  // Rows k from the last to the first have ascending mirror images; j walks up with them.
  for (std::size_t step = 0; step < n; ++step) {
    const std::size_t k = n - 1 - step;
    const double mirror = 2.0 * centre - time[k];
    if (!(mirror >= time.front() && mirror <= time.back())) continue;
    while (j + 2 < n && time[j + 1] < mirror) ++j;
    const double width = time[j + 1] - time[j];
    if (!(width > 0.0) || width > longestStep) continue;
    const double u = (mirror - time[j]) / width;
    // A row is not compared with an interpolation that weighs the row itself.
    if ((j == k && u < 1.0) || (j + 1 == k && u > 0.0)) continue;
    const double ek = mag[k] - model[k];
    const double ej = mag[j] - model[j];
    const double ej1 = mag[j + 1] - model[j + 1];
    const double a = ek - ej - u * (ej1 - ej);
    const double scaled = std::fabs(a) / std::sqrt(1.0 + u * u + (1.0 - u) * (1.0 - u));
    if (std::isfinite(scaled)) scratch.push_back(scaled);
  }
  const double mirrored = static_cast<double>(scratch.size());
  if (scratch.size() < static_cast<std::size_t>(MinMirroredObservations) ||
      mirrored < MinMirroredShare * static_cast<double>(n)) {
    return std::nullopt;
  }
  // The smallest MirrorKeptShare of the scaled values, whose mean square for normal noise is
  // TrimmedNormalSquare sigma^2: nearly as steady as the mean square of all, without the few
  // large ones where the interpolation between two rows misses a kink of the curve (an eclipse's
  // contacts).
  std::sort(scratch.begin(), scratch.end());
  const std::size_t kept = static_cast<std::size_t>(std::ceil(MirrorKeptShare * mirrored));
  double squares = 0.0;
  for (std::size_t i = 0; i < kept; ++i) squares = squares + scratch[i] * scratch[i];
  // Each pair of mirror images is counted from both of its rows, and the fit of the centre took
  // one of the pairs' antisymmetric degrees of freedom for itself.
  const double pairs = mirrored / 2.0;
  return std::sqrt(squares / static_cast<double>(kept) / TrimmedNormalSquare) *
         std::sqrt(pairs / (pairs - 1.0));
}

std::uint64_t BootstrapSeed(int firstRow, int eventType) {
  // The splitmix64 finaliser (Steele, Lea and Flood 2014) spreads the small key over all 64 bits.
  std::uint64_t z = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(firstRow)) << 8) |
                    static_cast<std::uint64_t>(static_cast<std::uint8_t>(eventType));
  z += 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double NormalDeviates::Uniform() {
  return static_cast<double>((engine() >> 11) + 1) * 0x1.0p-53;
}

double NormalDeviates::Next() {
  if (haveSpare) {
    haveSpare = false;
    return spare;
  }
  const double u1 = Uniform();
  const double u2 = Uniform();
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = TwoPi * u2;
  spare = radius * std::sin(angle);
  haveSpare = true;
  return radius * std::cos(angle);
}

BootstrapOutcome BootstrapError(std::span<const double> model, double noise, std::uint64_t seed,
                                double centre, std::span<double> replicate,
                                const ReplicateTiming& timeReplicate) {
  if (model.empty() || replicate.size() != model.size()) return {};
  NormalDeviates deviates(seed);
  ReplicateSpread spread;
  for (int b = 1; b <= BootstrapReplicateCount; ++b) {
    for (std::size_t k = 0; k < model.size(); ++k)
      replicate[k] = model[k] + noise * deviates.Next();
    spread.Add(timeReplicate(replicate), centre);
  }
  return spread.Outcome();
}

std::optional<CurveSpread> CurveSpreadOf(
    const std::array<double, MaxFitParameters * MaxFitParameters>& inverseCurvature, double noise) {
  constexpr int P = FourierParameterCount;
  const auto c = [&](int i, int j) {  // noise^2 C, from 0
    return noise * noise * inverseCurvature[static_cast<std::size_t>(i * MaxFitParameters + j)];
  };
  CurveSpread spread;
  const auto l = [&spread](int i, int j) -> double& {
    return spread.lower[static_cast<std::size_t>(i * P + j)];
  };
  // Cholesky-Banachiewicz, row by row.
  for (int i = 0; i < P; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = c(i, j);
      for (int k = 0; k < j; ++k) sum = sum - l(i, k) * l(j, k);
      if (i == j) {
        if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
        l(i, i) = std::sqrt(sum);
      } else {
        l(i, j) = sum / l(j, j);
      }
    }
  }
  return spread;
}

BootstrapOutcome CurveBootstrapError(std::span<const double> time, const FourierParameters& curve,
                                     const CurveSpread* spread, double noise, std::uint64_t seed,
                                     const ReplicateTiming& timeReplicate) {
  BootstrapOutcome outcome;
  CurveReplicateWork work;
  CurveBootstrapErrors(time, curve, spread, noise, seed, {&timeReplicate, 1}, {&outcome, 1}, work);
  return outcome;
}

namespace {

// The curve `a` at t.
double CurveValue(double t, const FourierParameters& a, CurveEvaluation evaluation,
                  std::array<double, FourierParameterCount + 1>& derivatives) {
  return evaluation == CurveEvaluation::ByRecurrence ? FourierModelByRecurrence(t, a, derivatives)
                                                     : FourierModel(t, a, derivatives);
}

// Draws the next replicate of CurveBootstrapErrors from `deviates` into `replicate` (a cell for
// each of the window's rows): its curve's centre, and whether its values are all finite.
struct DrawnReplicate {
  double centre = 0.0;
  bool finite = false;
};
DrawnReplicate DrawCurveReplicate(std::span<const double> time, const FourierParameters& curve,
                                  const CurveSpread* spread, double noise,
                                  std::span<const double> fitted, NormalDeviates& deviates,
                                  std::span<double> replicate, CurveEvaluation evaluation) {
  constexpr int P = FourierParameterCount;
  std::array<double, FourierParameterCount + 1> derivatives{};
  const std::size_t rows = time.size();
  FourierParameters a = curve;
  double squares = 0.0;  // z'z
  if (spread != nullptr) {
    double z[P];
    for (double& value : z) {
      value = deviates.Next();
      squares = squares + value * value;
    }
    for (int i = 0; i < P; ++i) {
      for (int j = 0; j <= i; ++j) {
        a[static_cast<std::size_t>(i + 1)] =
            a[static_cast<std::size_t>(i + 1)] +
            spread->lower[static_cast<std::size_t>(i * P + j)] * z[j];
      }
    }
  }
  // The drawn curve moves the values at the rows by some noise * |z| in all (the straight-line
  // approximation of the fit); a draw that moves them far more has left the range where that
  // approximation holds (a poorly determined frequency makes the series swing between the
  // observations) and is no curve the data allow: the replicate takes the fitted curve.
  double moved = 0.0;
  for (std::size_t k = 0; k < rows; ++k) {
    replicate[k] = CurveValue(time[k], a, evaluation, derivatives);
    const double d = (replicate[k] - fitted[k]) / noise;
    moved = moved + d * d;
  }
  if (spread != nullptr && !(moved <= MaxCurveMove * std::max(squares, double{P}))) {
    a = curve;
    std::copy(fitted.begin(), fitted.end(), replicate.begin());
  }
  bool finite = true;
  for (std::size_t k = 0; k < rows; ++k) {
    replicate[k] = replicate[k] + noise * deviates.Next();
    finite = finite && std::isfinite(replicate[k]);
  }
  return {a[8], finite};
}

// The fitted curve's values at the window's rows.
void FitCurveValues(std::span<const double> time, const FourierParameters& curve,
                    CurveEvaluation evaluation, std::vector<double>& fitted) {
  std::array<double, FourierParameterCount + 1> derivatives{};
  fitted.resize(time.size());
  for (std::size_t k = 0; k < time.size(); ++k)
    fitted[k] = CurveValue(time[k], curve, evaluation, derivatives);
}

// Draws the next `count` replicates from `deviates`: replicate b's values at
// [b * rows, (b + 1) * rows) of `values`, its curve's centre and whether it is finite.
void DrawReplicateRun(std::span<const double> time, const FourierParameters& curve,
                      const CurveSpread* spread, double noise, std::span<const double> fitted,
                      NormalDeviates& deviates, std::size_t count, CurveEvaluation evaluation,
                      std::vector<double>& values, std::vector<double>& centres,
                      std::vector<unsigned char>& finite) {
  const std::size_t rows = time.size();
  values.resize(count * rows);
  centres.resize(count);
  finite.resize(count);
  for (std::size_t b = 0; b < count; ++b) {
    const DrawnReplicate drawn =
        DrawCurveReplicate(time, curve, spread, noise, fitted, deviates,
                           std::span<double>(values.data() + b * rows, rows), evaluation);
    centres[b] = drawn.centre;
    finite[b] = drawn.finite ? 1 : 0;
  }
}

}  // namespace

void CurveBootstrapErrors(std::span<const double> time, const FourierParameters& curve,
                          const CurveSpread* spread, double noise, std::uint64_t seed,
                          std::span<const ReplicateTiming> timings,
                          std::span<BootstrapOutcome> outcomes, CurveReplicateWork& work,
                          std::size_t replicateCells, CurveEvaluation evaluation) {
  for (BootstrapOutcome& outcome : outcomes) outcome = {};
  if (time.empty() || timings.size() != outcomes.size()) return;
  const std::size_t rows = time.size();
  const std::size_t run =
      std::clamp<std::size_t>(replicateCells / rows, 1, BootstrapReplicateCount);
  FitCurveValues(time, curve, evaluation, work.fitted);
  std::vector<ReplicateSpread> spreads(timings.size());
  NormalDeviates deviates(seed);
  for (std::size_t first = 0; first < BootstrapReplicateCount; first += run) {
    const std::size_t count = std::min<std::size_t>(run, BootstrapReplicateCount - first);
    DrawReplicateRun(time, curve, spread, noise, work.fitted, deviates, count, evaluation,
                     work.replicates, work.centres, work.finite);
    // Each method times the run's replicates in order, so its sum is formed as for it alone.
    for (std::size_t m = 0; m < timings.size(); ++m) {
      for (std::size_t b = 0; b < count; ++b) {
        if (work.finite[b] == 0) continue;
        spreads[m].Add(timings[m](std::span<const double>(work.replicates.data() + b * rows, rows)),
                       work.centres[b]);
      }
    }
  }
  for (std::size_t m = 0; m < timings.size(); ++m) outcomes[m] = spreads[m].Outcome();
}

void DrawCurveReplicates(std::span<const double> time, const FourierParameters& curve,
                         const CurveSpread* spread, double noise, std::uint64_t seed,
                         CurveReplicates& replicates, CurveEvaluation evaluation) {
  replicates.rows = time.size();
  FitCurveValues(time, curve, evaluation, replicates.fitted);
  NormalDeviates deviates(seed);
  DrawReplicateRun(time, curve, spread, noise, replicates.fitted, deviates, BootstrapReplicateCount,
                   evaluation, replicates.values, replicates.centres, replicates.finite);
}

}  // namespace kelvara
