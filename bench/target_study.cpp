// The figures of whole generated TESS targets timed with windows from the ephemeris: for many
// stitched targets (several sectors with their orbit gaps, QUALITY-flagged junk rows left out,
// starspot modulation, white and red noise) at 20-s and 2-min cadence, each method's share of
// the fully covered eclipses timed, of its times within 3 bootstrap errors of the truth, beyond 3
// without a flag, and beyond 5.
//   kelvara_target_study [TARGETS] [--baseline none|linear|quadratic] [--cadence 20|120]
//                        [--threads N] [--verbose]
//   kelvara_target_study --real [--baseline ...]   EK Com and HD 23642 imported, against today's
//   kelvara_target_study --write FILE SECTORS CADENCE PERIOD   a generated target as columns
// (not run by the tests; the tests assert the same figures on a few targets).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/correlated_noise.h"
#include "core/local_baseline.h"
#include "testsupport/generated_targets.h"
#include "testsupport/real_timings.h"

using namespace kelvara;
using namespace kelvara::testsupport;

namespace {

// Target k of a population: a detached binary of a TESS-like catalogue, its period, radii,
// inclination, brightness ratio, spots and noise drawn from plausible ranges.
TargetRecipe Recipe(int k, double cadenceSeconds) {
  std::mt19937_64 random(static_cast<std::uint64_t>(1000 + k));
  const auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  TargetRecipe recipe;
  recipe.star.period = std::exp(uniform(std::log(0.8), std::log(6.0)));
  recipe.star.epoch = 2459000.5 + uniform(0.0, recipe.star.period);
  recipe.star.radius1 = uniform(0.06, 0.16);
  recipe.star.radius2 = recipe.star.radius1 * uniform(0.5, 0.95);
  recipe.star.inclinationDegrees = uniform(86.0, 90.0);
  recipe.star.surfaceBrightnessRatio = uniform(0.3, 0.95);
  recipe.variability.spots.amplitude = uniform(0.001, 0.008);
  recipe.variability.spots.period = recipe.star.period * uniform(0.95, 1.05);
  recipe.variability.spots.phase = uniform(0.0, 6.28);
  recipe.variability.spots.evolutionTime = uniform(8.0, 30.0);
  // A point's noise at 2 min; the 20-s points of the same star scatter sqrt(6) times as much.
  // The correlated part, over about an hour, does not depend on the cadence.
  const double white2min = uniform(0.0005, 0.004);
  const double white = white2min * std::sqrt(120.0 / cadenceSeconds);
  recipe.variability.noise = {white, white2min * uniform(0.0, 0.15), 0.05};
  if (std::getenv("STUDY_NO_SPOTS")) recipe.variability.spots.amplitude = 0.0;
  if (std::getenv("STUDY_NO_RED")) recipe.variability.noise.red = 0.0;
  recipe.tess.cadenceSeconds = cadenceSeconds;
  recipe.tess.sectors = {14, 15, 16};
  recipe.tess.firstSectorStart = 2459000.5;
  recipe.tess.seed = static_cast<std::uint64_t>(k + 1);
  recipe.seed = static_cast<std::uint64_t>(7 * k + 3);
  return recipe;
}

}  // namespace

// The real light curves with reference minima (EK Com, HD 23642) timed as today's data files are
// (phase windows) and imported as they are (windows from the ephemeris): each minimum's offset
// from its reference by each method, in seconds and in bootstrap errors.
int RealCurves(const WindowChoice& choice) {
  for (const RealCurveFile& file : RealCurveFiles()) {
    const std::vector<RealTiming> before = TimeRealLightCurve(file.curve);
    const std::vector<RealTiming> now = TimeImportedRealCurve(file, choice);
    std::printf("%s: %zu times through its data file, %zu imported\n", file.curve.name.c_str(),
                before.size(), now.size());
    int worse = 0;
    for (const RealTiming& t : now) {
      const RealTiming* old = nullptr;
      // The same reference minimum: the data-file route's offsets are against the same list.
      for (const RealTiming& b : before) {
        if (b.method == t.method && b.eventType == t.eventType &&
            std::fabs(b.reference - t.reference) < 1e-9) {
          old = &b;
        }
      }
      const double seconds = t.offset * 86400.0;
      std::printf("  %s %.5f %-8s now %+8.1f s (%+5.1f errors) %-30s",
                  t.eventType == 1 ? " I" : "II", t.reference,
                  std::string(TimingMethodKey(t.method)).c_str(), seconds, t.Normalised(),
                  t.flags.c_str());
      if (old != nullptr) {
        std::printf(" before %+8.1f s (%+5.1f) %s", old->offset * 86400.0, old->Normalised(),
                    old->flags.c_str());
        if (std::fabs(t.offset) > std::fabs(old->offset)) ++worse;
      }
      std::printf("\n");
    }
    std::printf("  %d of %zu times further from their reference than before\n", worse, now.size());
    // Each method's figures, now and before: the median and root mean square of the offsets
    // (seconds, the minima both timed), within 3 errors, beyond 3 without a flag, beyond 5.
    for (const TimingMethodEntry& entry : TimingMethods()) {
      std::vector<double> a, b;
      int within = 0, unflagged = 0, beyond5 = 0, judged = 0;
      for (const RealTiming& t : now) {
        if (t.method != entry.method) continue;
        const double z = t.Normalised();
        if (!std::isnan(z)) {
          ++judged;
          if (std::fabs(z) <= 3.0) ++within;
          if (std::fabs(z) > 3.0 && t.flags.empty()) ++unflagged;
          if (std::fabs(z) > 5.0) ++beyond5;
        }
        for (const RealTiming& o : before) {
          if (o.method == t.method && o.eventType == t.eventType &&
              std::fabs(o.reference - t.reference) < 1e-9) {
            a.push_back(std::fabs(t.offset) * 86400.0);
            b.push_back(std::fabs(o.offset) * 86400.0);
          }
        }
      }
      const auto rms = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v) sum += x * x;
        return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
      };
      const auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
      };
      std::printf(
          "  %-8s %d judged: within 3 errors %d, beyond 3 unflagged %d, beyond 5 %d; |offset| "
          "median %.1f s (before %.1f), rms %.1f s (before %.1f) over %zu minima\n",
          std::string(entry.key).c_str(), judged, within, unflagged, beyond5, median(a), median(b),
          rms(a), rms(b), a.size());
    }
  }
  return 0;
}

// Writes the generated target of a benchmark (bench/target_process.sh) as plain columns: the
// time (BJD_TDB) and the relative flux of every row a mission's default QUALITY mask keeps.
int WriteTarget(const std::string& path, int sectors, double cadence, double period) {
  TargetRecipe recipe = Recipe(3, cadence);
  recipe.star.period = period;
  recipe.tess.sectors.clear();
  for (int s = 0; s < sectors; ++s) recipe.tess.sectors.push_back(14 + s);
  const GeneratedTarget target = MakeTessTarget(recipe);
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "# BJD_TDB flux\n");
  for (std::size_t i = 0; i < target.lightCurve.time.size(); ++i) {
    std::fprintf(out, "%.8f %.7f\n", target.lightCurve.time[i], target.lightCurve.brightness[i]);
  }
  std::fclose(out);
  std::printf("%zu rows, %zu eclipses, ephemeris %.8f,%.8f\n", target.lightCurve.time.size(),
              target.curve.eclipses.size(), target.star.epoch, target.star.period);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--write") {
    return WriteTarget(argv[2], std::atoi(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
  }
  int targets = 20;
  double cadence = 120.0;
  int threads = 0;
  bool verbose = false;
  bool real = false;
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  choice.baseline = DefaultBaselineModel;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--baseline" && i + 1 < argc) {
      const std::string b = argv[++i];
      choice.baseline = b == "none"        ? BaselineModel::None
                        : b == "quadratic" ? BaselineModel::Quadratic
                                           : BaselineModel::Linear;
    } else if (a == "--cadence" && i + 1 < argc) {
      cadence = std::atof(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a == "--real") {
      real = true;
    } else {
      targets = std::atoi(a.c_str());
    }
  }
  if (real) return RealCurves(choice);
  TargetScore total;
  for (int k = 0; k < targets; ++k) {
    const GeneratedTarget target = MakeTessTarget(Recipe(k, cadence));
    auto state = std::make_unique<ProgramState>();
    if (!ImportGeneratedCurve(*state, target.lightCurve, target.star)) {
      std::printf("target %d: not imported\n", k);
      continue;
    }
    RunTarget(*state, choice, threads);
    const TargetScore score = ScoreTarget(*state, target.curve);
    if (verbose) {
      const TargetRecipe recipe = Recipe(k, cadence);
      std::printf(
          "target %d: P = %.3f d, %d rows, eclipse half-durations %.4f / %.4f d, white %.4f, "
          "red %.4f, spots %.4f, correlation %.2f / %.2f\n",
          k, target.star.period, state->observations.rowCount, state->eclipses[1].halfDuration,
          state->eclipses[2].halfDuration, recipe.variability.noise.white,
          recipe.variability.noise.red, recipe.variability.spots.amplitude,
          CurveCorrelationFactor(*state, 1), CurveCorrelationFactor(*state, 2));
      for (const TimingMethodEntry& entry : TimingMethods()) {
        std::printf("  %-8s %s\n", std::string(entry.key).c_str(),
                    ScoreText(score[static_cast<std::size_t>(entry.method)]).c_str());
      }
      for (const Outlier& o : Outliers(*state, target.curve, 3.0)) {
        std::printf("    %s %d/%d %s: %+.1f errors, %d rows, %s, flags %s\n",
                    o.eventType == 1 ? "I" : "II", o.number,
                    state->windows.windowCount[o.eventType],
                    std::string(TimingMethodKey(o.method)).c_str(), o.normalised, o.points,
                    o.fullyCovered ? "covered" : "not covered", o.flags.c_str());
      }
    }
    for (std::size_t m = 1; m < total.size(); ++m) total[m] += score[m];
  }
  std::printf("%d targets at %.0f s, baseline degree %d:\n", targets, cadence,
              static_cast<int>(choice.baseline));
  for (const TimingMethodEntry& entry : TimingMethods()) {
    std::printf("  %-8s %s\n", std::string(entry.key).c_str(),
                ScoreText(total[static_cast<std::size_t>(entry.method)]).c_str());
  }
  return 0;
}
