#include "period/period_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "period/aov_periodogram.h"
#include "period/dip_fit.h"
#include "period/eclipse_ephemeris.h"
#include "period/half_period.h"
#include "period/parallel_tasks.h"
#include "period/prepared_curve.h"

namespace kelvara::period {
namespace {

constexpr int kMinimumPoints = 50;
// The strongest peak must stand this many robust standard deviations above the periodogram's
// median (pure noise reaches about 5 over 10^5 frequencies).
constexpr double kMinimumPeakSignificance = 6.0;
// A primary eclipse must be seen at this depth over its error.
constexpr double kMinimumDepthSignificance = 5.0;
constexpr int kCandidates = 5;
// Peaks tried in turn until one gives timed eclipses.
constexpr std::size_t kTriedPeaks = 8;
// Gaps longer than this (days) part the data into stretches searched on their own: seasons, or
// TESS sectors a year apart.
constexpr double kLongGap = 30.0;
constexpr double kFlatteningWindow = 2.0;  // days
// Two decided periods whose ratio lies within this (times the ratio) of a whole number n are the
// same eclipses, the longer folding them n times.
constexpr double kMultipleTolerance = 5e-4;
constexpr int kSecondaryCandidates = 3;
// A depth within this many errors of nought is no eclipse.
constexpr double kAlikeToNothing = 2.5;
// The relative spread of one eclipse's depth from cycle to cycle that no error is taken below.
constexpr double kDepthFloor = 0.02;
// Two depths closer than this many errors are alike.
constexpr double kAlikeDepths = 2.5;
constexpr int kFoldedBins = 200;
constexpr int kDecisionSteps = 10;
// The eclipses' fits take a dense curve's points combined in bins of this part of the shortest
// eclipse a binary of the period may have: a fifth of its ingress at most, far finer than any
// change of its light.
constexpr double kFitBinsPerEclipse = 25.0;
// A fit window (phase either side) from which on the light may curve across it (LightCurvedAcross).
constexpr double kCurvedLightWindow = 0.1;

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double Wrapped(double phase) {
  return phase - std::floor(phase);
}

// One dip at a trial period: where it is, how wide, its shape, the eclipses the data cover.
struct Dip {
  double phase = 0.0;      // of its minimum, the fold's zero at the curve's origin
  double halfWidth = 0.0;  // phase, about the minimum to first contact
  double window = 0.0;     // phase, the half-range of each eclipse's fit
  int shapeBins = 12;
  DipShape shape;
  std::vector<Eclipse> eclipses;
};

// A dip of half-width at half depth `hwhm` at `phase`. For a limb-darkened eclipse the contacts
// lie at 1.6 to 2 times the half-width at half depth; each fit reaches twice as far again for its
// baseline, but no more than a quarter cycle, where the other eclipse may be.
Dip MakeDip(const PreparedCurve& curve, double period, double phase, double hwhm) {
  Dip dip;
  dip.phase = Wrapped(phase);
  dip.halfWidth = std::min(0.2, 1.8 * hwhm);
  dip.window = std::min(0.25, 2.0 * dip.halfWidth);
  dip.eclipses = EclipsesOf(curve, period, dip.phase * period, dip.window, 5);
  int rows = 0;
  for (const Eclipse& e : dip.eclipses) rows += e.last - e.first;
  // Bins a tenth of the half-width at half depth, with some five points each on average.
  dip.shapeBins = std::clamp(static_cast<int>(std::lround(2.0 * dip.window / (0.2 * hwhm))), 12,
                             std::max(12, std::min(300, rows / 5)));
  dip.shape =
      ShapeOf(SumsOver(curve, dip.eclipses, period, dip.window, dip.halfWidth, dip.shapeBins));
  return dip;
}

// The same dip's shape and width, at another phase.
Dip MovedDip(const PreparedCurve& curve, double period, const Dip& model, double phase) {
  Dip dip = model;
  dip.phase = Wrapped(phase);
  dip.eclipses = EclipsesOf(curve, period, dip.phase * period, dip.window, 5);
  return dip;
}

std::vector<DipFit> DepthFits(const PreparedCurve& curve, double period, const Dip& dip) {
  std::vector<DipFit> fits;
  for (const Eclipse& e : dip.eclipses) {
    fits.push_back(FitDip(curve, e, period, dip.shape, dip.halfWidth, false));
  }
  return fits;
}

// The difference of two depths over its error, with a floor under that error of a fiftieth of the
// mean depth: spots and a third light that drifts change an eclipse's depth from one cycle to the
// next by that much, so two eclipses closer than that are not told apart however well measured.
double DifferenceSignificance(const DepthSummary& a, const DepthSummary& b) {
  const double floor = kDepthFloor * 0.5 * (std::abs(a.depth) + std::abs(b.depth));
  const double error = std::sqrt(a.error * a.error + b.error * b.error + floor * floor);
  return error > 0.0 ? std::abs(a.depth - b.depth) / error : 0.0;
}

// A combined depth over its error, each eclipse's error at least the floor of the cycle-to-cycle
// spread: so measured, periods that fold the same bright eclipses compare by how many of them
// they fold. (The error from the eclipses' scatter, which would say the same, is itself
// uncertain from two or three eclipses, and by chance small: a multiple of the period that
// folds two alike eclipses would then show them better than the period showing ten.)
double ShownSignificance(const DepthSummary& depth) {
  const double floor = kDepthFloor * std::abs(depth.depth) /
                       std::sqrt(static_cast<double>(std::max(1, depth.eclipses)));
  const double error = std::max(depth.error, floor);
  return error > 0.0 ? depth.depth / error : 0.0;
}

// What the curve folded at one trial period shows.
struct Trial {
  double period = 0.0;
  FoldProfile profile;
  DipPlace place;
  Dip primary;
  DepthSummary primaryDepth;
  OtherDip other;
  DepthSummary otherDepth;
  HalfPeriodEvidence evidence;
  // How well the eclipses at this period show: the primary's and the secondary's combined depths
  // over their errors (ShownSignificance), in quadrature. The errors come from the eclipses'
  // scatter, so a fraction of the period (eclipses in some cycles only), a multiple (fewer eclipses
  // a phase) and a long period folding a few unrelated dips together all show worse than the period
  // itself.
  double explained = 0.0;
};

Trial TryPeriod(const PreparedCurve& curve, const BinnedCurve& binned, double period) {
  Trial trial;
  trial.period = period;
  const int bins = 2 * PhaseBinsFor(period);
  trial.profile = FoldInBins(binned.time, binned.y, binned.weight, period, 0.0, bins);
  trial.place = DeepestDip(trial.profile);
  trial.primary = MakeDip(curve, period, trial.place.phase, trial.place.halfWidth);
  const std::vector<DipFit> fits = DepthFits(curve, period, trial.primary);
  trial.primaryDepth = CombineDepths(fits, 1.0);

  HalfPeriodEvidence& e = trial.evidence;
  std::vector<DipFit> even, odd;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    ((trial.primary.eclipses[k].cycle & 1) == 0 ? even : odd).push_back(fits[k]);
  }
  const DepthSummary evenDepth = CombineDepths(even, 1.0);
  const DepthSummary oddDepth = CombineDepths(odd, 1.0);
  e.oddEvenKnown = evenDepth.eclipses > 0 && oddDepth.eclipses > 0;
  e.oddEvenDifference = e.oddEvenKnown ? DifferenceSignificance(evenDepth, oddDepth) : 0.0;
  for (const int m : {3, 5, 7}) {
    std::vector<std::vector<DipFit>> classes(m);
    for (std::size_t k = 0; k < fits.size(); ++k) {
      const long cycle = trial.primary.eclipses[k].cycle;
      classes[static_cast<std::size_t>(((cycle % m) + m) % m)].push_back(fits[k]);
    }
    bool empty = false;
    double full = 0.0;
    for (const std::vector<DipFit>& group : classes) {
      const DepthSummary depth = CombineDepths(group, 1.0);
      if (depth.eclipses < 2) {
        empty = false, full = 0.0;
        break;  // too few eclipses to tell
      }
      empty = empty || std::abs(depth.significance()) < kAlikeToNothing;
      full = std::max(full, depth.significance());
    }
    if (empty && full > e.fullClassSignificance) {
      e.emptyCycleClasses = m;
      e.fullClassSignificance = full;
    }
  }

  const Dip half = MovedDip(curve, period, trial.primary, trial.place.phase + 0.5);
  const DepthSummary halfDepth = CombineDepths(DepthFits(curve, period, half), 1.0);
  e.halfPhaseSignificance = halfDepth.significance();
  e.halfPhaseDifference = DifferenceSignificance(trial.primaryDepth, halfDepth);

  // The secondary: the dip half a cycle on, or one of the deepest elsewhere in the fold, whichever
  // its eclipses show best.
  trial.other = {half.phase, halfDepth.significance()};
  trial.otherDepth = halfDepth;
  for (const OtherDip& candidate :
       DeepestOtherDips(trial.profile, trial.place, trial.primary.window, trial.place.halfWidth,
                        curve.noise, kSecondaryCandidates)) {
    const Dip other = MovedDip(curve, period, trial.primary, candidate.phase);
    const DepthSummary depth = CombineDepths(DepthFits(curve, period, other), 1.0);
    if (depth.significance() > trial.otherDepth.significance()) {
      trial.other = {other.phase, depth.significance()};
      trial.otherDepth = depth;
    }
  }
  e.secondarySignificance = trial.otherDepth.significance();
  const double primary = ShownSignificance(trial.primaryDepth);
  const double other = std::max(0.0, ShownSignificance(trial.otherDepth));
  trial.explained = std::sqrt(primary * primary + other * other);
  const double fromHalf = std::abs(Wrapped(trial.other.phase - trial.place.phase) - 0.5);
  e.secondaryAtHalfPhase = fromHalf < trial.primary.halfWidth;
  return trial;
}

// The curve less the median of the points within half `window` days of each.
BinnedCurve LessRunningMedian(const BinnedCurve& curve, double window) {
  BinnedCurve flattened = curve;
  std::vector<double> near;
  std::size_t begin = 0, end = 0;
  for (int i = 0; i < curve.size(); ++i) {
    while (curve.time[begin] < curve.time[i] - 0.5 * window) ++begin;
    while (end < curve.time.size() && curve.time[end] <= curve.time[i] + 0.5 * window) ++end;
    near.assign(curve.y.begin() + static_cast<std::ptrdiff_t>(begin),
                curve.y.begin() + static_cast<std::ptrdiff_t>(end));
    flattened.y[i] = curve.y[i] - Median(std::move(near));
  }
  return flattened;
}

// How far the strongest peak stands above the periodogram's median, in robust standard
// deviations.
double PeakSignificance(const std::vector<double>& power) {
  const double median = Median(power);
  std::vector<double> deviations(power.size());
  for (std::size_t k = 0; k < power.size(); ++k) deviations[k] = std::abs(power[k] - median);
  const double spread = 1.4826 * Median(deviations);
  const double strongest = *std::max_element(power.begin(), power.end());
  return spread > 0.0 ? (strongest - median) / spread : 0.0;
}

// The power over the median of its neighbourhood (blocks of 512 frequencies), in robust standard
// deviations of it: red noise and night-to-night offsets raise the whole low-frequency end, which
// this takes out.
std::vector<double> LocallyNormalised(const std::vector<double>& power) {
  const std::size_t block = 512;
  std::vector<double> normalised(power.size());
  for (std::size_t begin = 0; begin < power.size(); begin += block) {
    const std::size_t end = std::min(power.size(), begin + block);
    const std::vector<double> part(power.begin() + static_cast<std::ptrdiff_t>(begin),
                                   power.begin() + static_cast<std::ptrdiff_t>(end));
    const double median = Median(part);
    std::vector<double> deviations(part.size());
    for (std::size_t k = 0; k < part.size(); ++k) deviations[k] = std::abs(part[k] - median);
    const double spread = std::max(1.4826 * Median(deviations), 1e-300);
    for (std::size_t k = begin; k < end; ++k) normalised[k] = (power[k] - median) / spread;
  }
  return normalised;
}

// The strongest peaks of the coarse periodogram (local maxima apart by more than three steps, of
// the power and of the locally normalised power), each refined on all the binned data over a step
// either side with the whole baseline's resolution and twice the phase bins; their frequencies, the
// best refined first.
std::vector<double> RefinedPeaks(const BinnedCurve& binned, const std::vector<double>& frequencies,
                                 const std::vector<std::vector<double>>& periodograms,
                                 double baseline) {
  // The strongest of each periodogram, and of each locally normalised.
  std::vector<std::vector<double>> powers;
  for (const std::vector<double>& power : periodograms) {
    powers.push_back(power);
    powers.push_back(LocallyNormalised(power));
  }
  std::vector<std::size_t> chosen;
  for (const std::vector<double>& power : powers) {
    std::vector<std::size_t> peaks;
    for (std::size_t k = 0; k < power.size(); ++k) {
      const bool left = k == 0 || power[k] >= power[k - 1];
      const bool right = k + 1 == power.size() || power[k] > power[k + 1];
      if (left && right) peaks.push_back(k);
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [&](std::size_t a, std::size_t b) { return power[a] > power[b]; });
    int taken = 0;
    for (const std::size_t k : peaks) {
      const bool near = std::any_of(chosen.begin(), chosen.end(),
                                    [&](std::size_t c) { return (k > c ? k - c : c - k) <= 3; });
      if (!near) chosen.push_back(k), ++taken;
      if (taken == kCandidates) break;
    }
  }
  const AovSums sums = SumsOf(binned);
  std::vector<double> scratch;
  std::vector<std::pair<double, double>> refined;  // (power, frequency)
  for (const std::size_t k : chosen) {
    const double low = frequencies[k > 0 ? k - 1 : k];
    const double high = frequencies[k + 1 < frequencies.size() ? k + 1 : k];
    // A fifth of the whole baseline's step, at least 20 trials.
    const double step = ShortestEclipse(1.0 / frequencies[k]) / (15.0 * baseline);
    const int trials = std::max(20, static_cast<int>(std::ceil((high - low) / step)));
    std::pair<double, double> best{-std::numeric_limits<double>::infinity(), frequencies[k]};
    for (int t = 0; t <= trials; ++t) {
      const double f = low + (high - low) * t / trials;
      const double p = AovPower(binned, sums, f, 2 * PhaseBinsFor(1.0 / f), scratch);
      if (p > best.first) best = {p, f};
    }
    refined.push_back(best);
  }
  std::stable_sort(refined.begin(), refined.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<double> result;
  for (const auto& r : refined) result.push_back(r.second);
  return result;
}

// Whether the light curves across the eclipses' windows beyond the straight line that each fit
// takes out, tried over windows wider than kCurvedLightWindow (the close binaries'): their fits
// with the light's cubic term against those without. Spots that go round with the orbit curve
// every eclipse's light alike and shift every minimum alike: the cubic terms' weighted mean
// beyond 3 errors says so. Spots that come and go curve each eclipse its own way: the drop in
// chi-square (each over its fit's residual variance) summed over the n eclipses, for straight
// light chi-square with n degrees of freedom, says so beyond 3 standard deviations above its
// mean, n + 3 sqrt(2 n). (A cubic term fitted where there is none costs the times some
// precision, and nothing else.)
bool LightCurvedAcross(const std::vector<DipFit>& straight, const std::vector<DipFit>& curved) {
  double drop = 0.0, sumW = 0.0, sumWC = 0.0;
  int n = 0;
  for (std::size_t k = 0; k < straight.size(); ++k) {
    if (!straight[k].ok || !curved[k].ok || curved[k].freedom <= 0) continue;
    const double variance = curved[k].chiSquare / curved[k].freedom;
    if (!(variance > 0.0) || !(curved[k].cubicError > 0.0)) continue;
    drop += (straight[k].chiSquare - curved[k].chiSquare) / variance;
    const double w = 1.0 / (curved[k].cubicError * curved[k].cubicError);
    sumW += w;
    sumWC += w * curved[k].cubic;
    ++n;
  }
  if (n == 0) return false;
  return std::abs(sumWC) / std::sqrt(sumW) > 2.0 || drop > n + 3.0 * std::sqrt(2.0 * n);
}

// The times of a dip's eclipses, each against the shape of the others (its own points taken out
// of the sums), their residuals added to `meter`; the errors as fitted.
std::vector<TimedEclipse> TimeEclipses(const PreparedCurve& curve, double period, const Dip& dip,
                                       bool secondary, RedNoiseMeter& meter) {
  const DipSums all =
      SumsOver(curve, dip.eclipses, period, dip.window, dip.halfWidth, dip.shapeBins);
  std::vector<DipShape> shapes;
  std::vector<DipFit> fits;
  for (const Eclipse& e : dip.eclipses) {
    DipSums others = all;
    AddEclipse(others, curve, e, period, dip.halfWidth, -1.0);
    shapes.push_back(ShapeOf(others));
    fits.push_back(FitDip(curve, e, period, shapes.back(), dip.halfWidth, true));
  }
  if (dip.window >= kCurvedLightWindow) {
    std::vector<DipFit> curved;
    for (std::size_t k = 0; k < fits.size(); ++k) {
      curved.push_back(
          FitDip(curve, dip.eclipses[k], period, shapes[k], dip.halfWidth, true, true));
    }
    if (LightCurvedAcross(fits, curved)) fits = std::move(curved);
  }
  std::vector<TimedEclipse> times;
  std::vector<double> time, residual;
  for (std::size_t k = 0; k < fits.size(); ++k) {
    const Eclipse& e = dip.eclipses[k];
    const DipFit& fit = fits[k];
    if (!fit.ok || !(fit.depth > 0.0)) continue;
    // The others' shape has its minimum where they lie against the trial ephemeris, on average:
    // the shift measures this eclipse against them, and their axis added back makes it a time
    // of its own. (Without it each time would carry the others' mean offset, which multiplies
    // the trial period's error by -1/(n - 1) from one pass to the next: with three eclipses a
    // kind, three passes leave an eighth of it.)
    const double axis = SymmetryAxis(shapes[k], dip.halfWidth) * period;
    times.push_back({e.cycle, e.center + fit.shift + axis, fit.shiftError, secondary});
    time.clear();
    residual.clear();
    for (int i = e.first; i < e.last; ++i) {
      time.push_back(curve.time[i]);
      residual.push_back(curve.y[i] - DipModel(curve, e, period, shapes[k], fit, i));
    }
    meter.Add(time, residual);
  }
  return times;
}

// The dip re-centred on its shape's axis of symmetry, twice.
Dip CentredDip(const PreparedCurve& curve, double period, double phase, double hwhm) {
  Dip dip = MakeDip(curve, period, phase, hwhm);
  for (int pass = 0; pass < 2 && !dip.shape.value.empty(); ++pass) {
    const double axis = SymmetryAxis(dip.shape, dip.halfWidth);
    dip = MakeDip(curve, period, dip.phase + axis, hwhm);
  }
  return dip;
}

struct Timing {
  LinearEphemeris ephemeris;
  Dip primary, secondary;
  bool haveSecondary = false;
  int primaries = 0, secondaries = 0;
  double redFactor = 1.0;
  DepthSummary primaryDepth, secondaryDepth;
};

// Every eclipse timed and the linear ephemeris fitted, three times over, each pass folding at the
// last pass's period and centring on its epoch.
Timing TimeAndFit(const PreparedCurve& curve, const Trial& trial, bool haveSecondary) {
  Timing timing;
  double period = trial.period;
  double primaryPhase = trial.place.phase;
  double secondaryOffset = Wrapped(trial.other.phase - trial.place.phase);
  const DipPlace secondaryPlace = DipAtPhase(trial.profile, trial.other.phase);
  const double primaryHwhm = trial.place.halfWidth;
  const double secondaryHwhm = secondaryPlace.depth > 0.0 ? secondaryPlace.halfWidth : primaryHwhm;
  int passes = 3;
  for (int pass = 0; pass < passes; ++pass) {
    timing.primary = CentredDip(curve, period, primaryPhase, primaryHwhm);
    // Red noise on the timescale of the eclipse's ingress, which sets its time.
    RedNoiseMeter meter(primaryHwhm * period);
    std::vector<TimedEclipse> times = TimeEclipses(curve, period, timing.primary, false, meter);
    timing.primaries = static_cast<int>(times.size());
    timing.haveSecondary = haveSecondary;
    if (haveSecondary) {
      timing.secondary =
          CentredDip(curve, period, timing.primary.phase + secondaryOffset, secondaryHwhm);
      // A secondary folded before the primary in phase belongs to the cycle before.
      if (timing.secondary.phase < timing.primary.phase) {
        for (Eclipse& e : timing.secondary.eclipses) --e.cycle;
      }
      const std::vector<TimedEclipse> second =
          TimeEclipses(curve, period, timing.secondary, true, meter);
      timing.secondaries = static_cast<int>(second.size());
      times.insert(times.end(), second.begin(), second.end());
    }
    timing.redFactor = meter.Factor();
    const LinearEphemeris ephemeris = FitLinearEphemeris(times, timing.redFactor);
    // One primary will do with two secondaries: the fit then has their phase and the period.
    const bool enough = timing.primaries >= 2 || (timing.primaries == 1 && timing.secondaries >= 2);
    if (!ephemeris.ok || !enough || !(ephemeris.period > 0.0)) {
      timing.ephemeris = LinearEphemeris{};
      return timing;
    }
    timing.ephemeris = ephemeris;
    period = ephemeris.period;
    primaryPhase = Wrapped(ephemeris.epoch / period);
    if (haveSecondary) secondaryOffset = Wrapped(ephemeris.secondaryOffset / period);
    // A faint secondary's fits can walk onto the primary's wing from pass to pass: come within
    // the primary's window, it was none, and the eclipses are timed once more without it.
    if (haveSecondary && std::min(secondaryOffset, 1.0 - secondaryOffset) < timing.primary.window) {
      haveSecondary = false;
      passes = std::max(passes, pass + 2);
    }
  }
  timing.primaryDepth = CombineDepths(DepthFits(curve, period, timing.primary), timing.redFactor);
  if (haveSecondary) {
    timing.secondaryDepth =
        CombineDepths(DepthFits(curve, period, timing.secondary), timing.redFactor);
  }
  return timing;
}

// The points folded on the found ephemeris, for drawing: each point and the mean in bins.
FoldedCurve FoldForDrawing(const PreparedCurve& curve, const LightCurveSpans& input, double period,
                           double epoch) {
  FoldedCurve folded;
  std::vector<double> sum(kFoldedBins, 0.0);
  std::vector<int> count(kFoldedBins, 0);
  for (int i = 0; i < curve.size(); ++i) {
    double phase = PhaseOf(curve.time[i], period, epoch);
    if (phase >= 0.75) phase -= 1.0;
    const double brightness = input.brightness[curve.input[i]];
    folded.phase.push_back(phase);
    folded.brightness.push_back(brightness);
    const int bin = std::min(kFoldedBins - 1, static_cast<int>((phase + 0.25) * kFoldedBins));
    sum[bin] += brightness;
    ++count[bin];
  }
  for (int b = 0; b < kFoldedBins; ++b) {
    folded.binPhase.push_back(-0.25 + (b + 0.5) / kFoldedBins);
    folded.binBrightness.push_back(count[b] > 0 ? sum[b] / count[b]
                                                : std::numeric_limits<double>::quiet_NaN());
  }
  return folded;
}

void SetFlag(PeriodSearchResult& result, PeriodFlag flag) {
  result.flags |= static_cast<std::uint32_t>(flag);
}

}  // namespace

const char* PeriodSearchOutcomeName(PeriodSearchOutcome outcome) {
  switch (outcome) {
    case PeriodSearchOutcome::Found:
      return "found";
    case PeriodSearchOutcome::TooFewPoints:
      return "too-few-points";
    case PeriodSearchOutcome::ConstantData:
      return "constant-data";
    case PeriodSearchOutcome::BadRange:
      return "bad-range";
    case PeriodSearchOutcome::NothingFound:
      return "nothing-found";
    case PeriodSearchOutcome::TooFewEclipses:
      return "too-few-eclipses";
    case PeriodSearchOutcome::Cancelled:
      return "cancelled";
  }
  return "";
}

const char* PeriodFlagName(PeriodFlag flag) {
  switch (flag) {
    case PeriodFlag::AmbiguousHalfPeriod:
      return "ambiguous-half-period";
    case PeriodFlag::NoSecondary:
      return "no-secondary";
    case PeriodFlag::FewEclipses:
      return "few-eclipses";
    case PeriodFlag::AmbiguousPrimary:
      return "ambiguous-primary";
  }
  return "";
}

namespace {

// The largest n (up to 60, and apart by more than three times the five bins about each phase
// looked at) for which the fold dips at least half as deep as the primary at every phase k / n
// from it: the primary then recurs n times a cycle. 1 when it does not. An even n puts the
// primary half a cycle on, where the half-period test has already measured the dip: where that
// found it unlike the primary (a deep secondary), no even n is taken.
int Recurrence(const Trial& trial) {
  const FoldProfile& profile = trial.profile;
  const int bins = profile.bins();
  const double threshold = trial.place.level - 0.5 * trial.place.depth;
  const int most = std::min(60, bins / 15);
  const bool halfUnlike = trial.evidence.halfPhaseDifference > kAlikeDepths;
  for (int n = most; n >= 2; --n) {
    if (n % 2 == 0 && halfUnlike) continue;
    // Phases the data do not reach say nothing; at least half of them must be seen.
    bool everywhere = true;
    int seen = 0;
    for (int k = 1; k < n && everywhere; ++k) {
      const double phase = Wrapped(trial.place.phase + static_cast<double>(k) / n);
      const int bin = std::min(bins - 1, static_cast<int>(phase * bins));
      double lowest = std::numeric_limits<double>::infinity();
      for (int d = -2; d <= 2; ++d) {
        const double value = profile.Smoothed(((bin + d) % bins + bins) % bins, 1);
        if (value < lowest) lowest = value;
      }
      if (std::isinf(lowest)) continue;
      ++seen;
      everywhere = lowest < threshold;
    }
    if (everywhere && 2 * seen >= n - 1) return n;
  }
  return 1;
}

// Step 3 from a refined peak: the period, twice it or half of it.
struct Decided {
  bool ok = false;  // a primary seen
  Trial trial;
  bool ambiguous = false;
  bool alike = false;  // doubled because every dip looked alike
};

// With `mayShorten`, a period found to hold the primary several times is tried again shortened.
Decided DecideFrom(const PreparedCurve& curve, const BinnedCurve& binned, double period,
                   double minPeriod, double maxPeriod, bool mayShorten = true) {
  Decided decided;
  bool& ambiguous = decided.ambiguous;
  Trial& trial = decided.trial;
  trial = TryPeriod(curve, binned, period);
  // Halvings from the longest period of the range to the shortest take at most log2(150) steps;
  // a decision still moving after more than that goes round in a circle, and is ambiguous.
  bool settled = false;
  for (int step = 0; step < kDecisionSteps && !settled; ++step) {
    const HalfPeriodDecision decision = DecideHalfPeriod(trial.evidence);
    ambiguous = ambiguous || decision.ambiguous;
    settled = decision.step == PeriodStep::Keep;
    if (settled) break;
    const double next = decision.step == PeriodStep::Halve      ? 0.5 * period
                        : decision.step == PeriodStep::Multiply ? decision.factor * period
                                                                : 2.0 * period;
    if (next > maxPeriod || next < minPeriod) {
      ambiguous = true;  // the other choice lies outside the range asked for
      settled = true;
      break;
    }
    period = next;
    trial = TryPeriod(curve, binned, period);
    if (decision.step == PeriodStep::DoubleAlike) {
      // The twin of the primary half a cycle on is the secondary.
      decided.alike = true;
      trial.other.phase = Wrapped(trial.place.phase + 0.5);
      settled = true;
    }
  }
  ambiguous = ambiguous || !settled;
  if (trial.primaryDepth.significance() < kMinimumDepthSignificance) return decided;
  // A period that is a multiple of the true one shows the primary again within its cycle: the
  // whole decision again from the shortest such fraction of it.
  if (const int n = mayShorten ? Recurrence(trial) : 1; n > 1 && !decided.alike) {
    // Decided again from that fraction, below the range asked for if need be: a decision that
    // stays below it means that the star's period lies outside the range, and this one, kept,
    // is said to be ambiguous.
    const double shorter = period / n;
    Decided again =
        DecideFrom(curve, binned, shorter, std::min(minPeriod, shorter), maxPeriod, false);
    if (!again.ok || again.trial.period >= minPeriod) return again;
    ambiguous = true;
  }
  decided.ok = true;
  return decided;
}

// Step 4: every eclipse timed and the ephemeris fitted; the outcome Found or why not, the curves
// for drawing not yet filled.
PeriodSearchResult Finish(const PreparedCurve& curve, const Decided& decided) {
  PeriodSearchResult result;
  const Trial& trial = decided.trial;
  const bool alike = decided.alike;
  const bool ambiguous = decided.ambiguous;
  const bool wantSecondary =
      alike || trial.evidence.secondarySignificance > kMinimumDepthSignificance;

  const Timing timing = TimeAndFit(curve, trial, wantSecondary);
  const bool haveSecondary = timing.haveSecondary;
  if (!timing.ephemeris.ok) {
    result.outcome = PeriodSearchOutcome::TooFewEclipses;
    return result;
  }
  const LinearEphemeris& ephemeris = timing.ephemeris;
  result.outcome = PeriodSearchOutcome::Found;
  result.period = ephemeris.period;
  result.periodError = ephemeris.periodError;
  double epoch = ephemeris.epoch;
  double secondaryOffset = ephemeris.secondaryOffset;
  DepthSummary primaryDepth = timing.primaryDepth, secondaryDepth = timing.secondaryDepth;
  const Dip* primaryDip = &timing.primary;
  const Dip* secondaryDip = &timing.secondary;
  // The primary is the deeper eclipse, each measured against the light around it (which spots
  // and a night's zero point move).
  if (haveSecondary && secondaryDepth.depth > primaryDepth.depth) {
    epoch += secondaryOffset;
    secondaryOffset = ephemeris.period - secondaryOffset;
    std::swap(primaryDepth, secondaryDepth);
    std::swap(primaryDip, secondaryDip);
  }
  result.epoch = curve.origin + epoch;
  result.epochError = ephemeris.epochError;
  result.primaryDepth = DepthInInputUnits(curve, primaryDepth.depth);
  result.primaryWidth = primaryDip->shape.WidthBelow(0.05);
  result.primaryEclipses = timing.primaries;
  result.secondaryEclipses = timing.secondaries;
  if (haveSecondary) {
    result.secondaryPhase = Wrapped(secondaryOffset / ephemeris.period);
    result.secondaryDepth = DepthInInputUnits(curve, secondaryDepth.depth);
    result.secondaryWidth = secondaryDip->shape.WidthBelow(0.05);
    if (alike || DifferenceSignificance(primaryDepth, secondaryDepth) < kAlikeDepths) {
      SetFlag(result, PeriodFlag::AmbiguousPrimary);
    }
  } else {
    SetFlag(result, PeriodFlag::NoSecondary);
    result.secondaryPhase = 0.5;
    result.secondaryDepth = result.primaryDepth;
    result.secondaryWidth = result.primaryWidth;
  }
  if (ambiguous) SetFlag(result, PeriodFlag::AmbiguousHalfPeriod);
  if (timing.primaries + timing.secondaries < 4) SetFlag(result, PeriodFlag::FewEclipses);
  return result;
}

}  // namespace

PeriodSearchResult FindPeriod(const LightCurveSpans& input, const PeriodSearchOptions& options) {
  PeriodSearchResult result;
  result.method = "aov-eclipse-times";
  if (!(options.minPeriod > 0.0) || !(options.maxPeriod > options.minPeriod) ||
      !std::isfinite(options.maxPeriod)) {
    result.outcome = PeriodSearchOutcome::BadRange;
    return result;
  }
  PreparedCurve curve = PrepareCurve(input);
  if (curve.size() < kMinimumPoints) {
    result.outcome = PeriodSearchOutcome::TooFewPoints;
    return result;
  }
  const auto [lowest, highest] = std::minmax_element(curve.y.begin(), curve.y.end());
  if (!(*highest > *lowest)) {
    result.outcome = PeriodSearchOutcome::ConstantData;
    return result;
  }
  // Noiseless data: a floor far below any eclipse, so that the significances stay finite.
  curve.noise = std::max(curve.noise, 1e-9 * (*highest - *lowest));
  // Two cycles at least: a fold of fewer explains any curve.
  const double maxPeriod = std::min(options.maxPeriod, 0.5 * curve.baseline());
  if (!(maxPeriod > options.minPeriod)) {
    result.outcome = PeriodSearchOutcome::BadRange;
    return result;
  }

  // 1. The coarse search on bins a fifth of the shortest eclipse at the shortest period (wider
  // at longer periods), each stretch of the data between long gaps on its own.
  const double binWidth = ShortestEclipse(options.minPeriod) * options.minPeriod / 5.0;
  const BinnedCurve binned = BinInTime(curve, binWidth);
  const std::vector<BinnedCurve> stretches = SplitAtGaps(binned, kLongGap);
  double longest = 0.0;
  for (const BinnedCurve& stretch : stretches) {
    longest = std::max(longest, stretch.time.back() - stretch.time.front());
  }
  const std::vector<double> frequencies =
      FrequencyGrid(options.minPeriod, maxPeriod, std::max(longest, maxPeriod));
  // Whether the caller has asked the search to stop: the result then says so.
  const auto stopped = [&] {
    if (options.cancel == nullptr || !options.cancel->load(std::memory_order_relaxed)) return false;
    result.outcome = PeriodSearchOutcome::Cancelled;
    return true;
  };
  // The search on the curve as it is and on the curve less its running median over two days,
  // which takes out spots and drifts slower than that (their power at long periods can hide a
  // long period's eclipses) and leaves eclipses and faster variation: both periodograms at once.
  const BinnedCurve flattened = LessRunningMedian(binned, kFlatteningWindow);
  const std::vector<std::vector<double>> powers = LayeredAovPeriodograms(
      {binned, flattened}, binWidth, kLongGap, frequencies, options.threads, options.cancel);
  const std::vector<double>& power = powers[0];
  const std::vector<double>& flattenedPower = powers[1];
  if (stopped()) return result;
  if (options.keepCurves) {
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
      result.periodogram.period.push_back(1.0 / frequencies[k]);
      result.periodogram.power.push_back(power[k]);
    }
  }
  if (PeakSignificance(power) < kMinimumPeakSignificance) {
    result.outcome = PeriodSearchOutcome::NothingFound;
    return result;
  }

  // 2. The strongest peaks of both refined on all the binned data; 3 and 4 from the best of them,
  // or from the next where its eclipses cannot be timed.
  if (stopped()) return result;
  const std::vector<double> candidates =
      RefinedPeaks(binned, frequencies, {power, flattenedPower}, curve.baseline());
  // Each peak's period decided; then timed in the order of how much of the curve they explain,
  // until one gives timed eclipses.
  // Each peak's decision depends on that peak alone: they are made side by side, and kept in the
  // peaks' order.
  // The decisions fit eclipses of the shortest period at least: a dense curve is thinned to a
  // twenty-fifth of that eclipse's duration.
  const PreparedCurve decisionCurve =
      Thinned(curve, ShortestEclipse(options.minPeriod) * options.minPeriod / kFitBinsPerEclipse);
  std::vector<Decided> each(candidates.size());
  RunEach(
      candidates.size(), options.threads, 1,
      [&](std::size_t k, int) {
        each[k] =
            DecideFrom(decisionCurve, binned, 1.0 / candidates[k], options.minPeriod, maxPeriod);
      },
      [&] { return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed); });
  if (stopped()) return result;
  std::vector<Decided> decided;
  for (Decided& d : each) {
    if (d.ok) decided.push_back(std::move(d));
  }
  // A period n times another decided one that shows its eclipses at least half as well folds the
  // same eclipses n times over: it goes behind. (A fraction of the true period shows them worse,
  // its cycles without eclipses adding to the depths' scatter.)
  const auto multipleOfAnother = [&](const Decided& a) {
    return std::any_of(decided.begin(), decided.end(), [&](const Decided& b) {
      const double ratio = a.trial.period / b.trial.period;
      const double n = std::round(ratio);
      return n >= 2.0 && std::abs(ratio - n) < kMultipleTolerance * n &&
             b.trial.explained >= 0.5 * a.trial.explained;
    });
  };
  std::vector<bool> multiple;
  for (const Decided& d : decided) multiple.push_back(multipleOfAnother(d));
  std::vector<std::size_t> order(decided.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (multiple[a] != multiple[b]) return !multiple[a];
    return decided[a].trial.explained > decided[b].trial.explained;
  });
  PeriodSearchResult solved;
  solved.outcome = PeriodSearchOutcome::NothingFound;
  for (std::size_t k = 0; k < order.size() && k < kTriedPeaks; ++k) {
    if (stopped()) return result;
    // The times fit the eclipses of this period: thinned to a twenty-fifth of the shortest.
    const double period = decided[order[k]].trial.period;
    solved = Finish(Thinned(curve, ShortestEclipse(period) * period / kFitBinsPerEclipse),
                    decided[order[k]]);
    if (solved.outcome == PeriodSearchOutcome::Found) break;
  }
  solved.method = result.method;
  solved.periodogram = std::move(result.periodogram);
  if (solved.outcome == PeriodSearchOutcome::Found && options.keepCurves) {
    solved.folded = FoldForDrawing(curve, input, solved.period, solved.epoch - curve.origin);
  }
  return solved;
}

}  // namespace kelvara::period
