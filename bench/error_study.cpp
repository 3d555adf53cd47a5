// Measurements behind the bootstrap errors and the flags (not a test): the real light curves of
// the shared data folder against their reference times, and generated minima against their true
// times. See the bootstrap section of docs/batch.md for the figures.
//
//   kelvara_error_study --write-data DIR   the long real light curves as Kelvara data files
//   kelvara_error_study --real [--list]     every method's time on the real files (the table)
//   kelvara_error_study --curves            the window curves of the long real light curves
//   kelvara_error_study --curve-cost        the model fit's passes on the 30000-row example
//   kelvara_error_study --calibration N     N generated windows of each class
//   kelvara_error_study --dense N           N dense windows at TESS's 20-s and 2-min cadences
//   kelvara_error_study --files N           N generated data files, run as a user runs them
//   kelvara_error_study --noise             the noise estimates on generated windows
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "methods/fourier_fit.h"
#include "methods/observation_window.h"
#include "methods/window_curve.h"

#include "testsupport/real_eclipses.h"
#include "testsupport/real_timings.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

// Both curves are loaded before the first file is written, because the braced list is built in
// full before the loop starts. An empty curve name ends the run with 1, which main returns as the
// exit status; a file already written for the first curve then stays in the directory.
int WriteData(const std::string& directory) {
  for (const testsupport::RealLightCurve& curve :
       {testsupport::LoadHd23642K2(), testsupport::LoadEkComTess()}) {
    if (curve.name.empty()) return 1;
    const std::string name = directory + "/" + curve.observer + ".csv";
    testsupport::WriteTextFile(name, testsupport::DataFileText(curve));
    std::printf("%s: %zu rows, %s\n", curve.name.c_str(), curve.time.size(), name.c_str());
  }
  return 0;
}

constexpr double SecondsPerDay = 86400.0;

void Ignore(const Message&) {}

// The noise estimates against the true noise on generated windows.
void NoiseTable() {
  struct Kind {
    const char* name;
    testsupport::EclipsingBinary star;
    double halfSpan;
  };
  const testsupport::EclipsingBinary detached;
  // Half spans in days, by the same rules as in Calibration: 0.12 * 0.3 = 0.036 day stands where
  // Calibration takes 0.12 of the contact star's period. A window is twice its half span wide.
  const Kind kinds[] = {
      {"detached", detached, 1.1 * detached.eclipseHalfWidth * detached.period},
      {"W UMa", testsupport::ContactBinary(), 0.12 * 0.3},
      {"narrow", testsupport::NarrowEclipseBinary(), 0.1 * 2.4611},
  };
  std::vector<double> scratch;
  for (const Kind& kind : kinds) {
    for (int count : {8, 10, 13, 17, 22, 30, 60, 120}) {
      for (double noise : {0.001, 0.003, 0.01}) {
        std::vector<double> line, cubic;
        // The seeds 7000 to 7399 come back for every star, count and noise level, so the table is
        // repeatable and its rows differ by their settings, not by their seeds.
        for (int i = 0; i < 400; ++i) {
          const testsupport::SyntheticWindow w =
              testsupport::MakeSampledMinimum(kind.star, kind.halfSpan, count, noise, 7000 + i);
          // Dividing by the true noise makes the three noise levels comparable: 1 is a perfect
          // estimate, and 0.0033 found for a noise of 0.003 counts as 1.10.
          line.push_back(NoiseEstimate(w.timeRows(), w.magRows(), scratch).value_or(NAN) / noise);
          cubic.push_back(CubicNoiseEstimate(w.timeRows(), w.magRows(), scratch).value_or(NAN) /
                          noise);
        }
        std::sort(line.begin(), line.end());
        std::sort(cubic.begin(), cubic.end());
        // Of the 400 sorted ratios, index 200 gives the median and 40 and 360 the 10 % and 90 %
        // points. These indices are tied to the number of windows in the loop above and must
        // change with it.
        std::printf(
            "%-9s %4d pts noise %.3f: line %6.2f [%5.2f %5.2f]  cubic %6.2f [%5.2f %5.2f]\n",
            kind.name, count, noise, line[200], line[40], line[360], cubic[200], cubic[40],
            cubic[360]);
      }
    }
  }
}

// The window curves of a long real light curve: the Fourier method's residuals and those of the
// bootstrap's model, against the noise estimates.
void Curves(const testsupport::RealLightCurve& curve) {
  testsupport::TemporaryDirectory directory;
  const std::string name = directory.File("curve.csv");
  testsupport::WriteTextFile(name, testsupport::DataFileText(curve));
  auto state = std::make_unique<ProgramState>();
  if (!ReadDataFile(*state, name, Ignore)) return;
  RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
  std::vector<double> scratch;
  // Event types and windows both count from 1: type 1 is the primary minimum and type 2 the
  // secondary.
  for (int e = 1; e <= 2; ++e) {
    for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
      // Both rows belong to the window, so it holds l - f + 1 observations.
      const int f = state->windows.firstRow[e][n], l = state->windows.lastRow[e][n];
      const auto t = WindowSpan(state->observations.nightTime.span(), f, l);
      const auto y = WindowSpan(state->observations.vMinusC.span(), f, l);
      // The window's middle picks the reference minimum of the same event type to compare with. A
      // window without one is left out of the table.
      const double middle = (state->observations.hjd[f] + state->observations.hjd[l]) / 2.0;
      const testsupport::ReferenceMinimum* reference = curve.NearestReference(e, middle);
      if (reference == nullptr) continue;
      // The fits run on times relative to the night's base day. The base has to be added back
      // before a fitted time can be set against a reference time.
      const double base = NightBaseDay(state->observations, f);
      const FourierFitResult method = FourierFitTime(t, y);
      // The Fourier method's parameters are handed on only if that fit did not fall back;
      // otherwise the curve fit gets a null pointer and has to do without them.
      const WindowCurve best = FitWindowCurve(t, y, method.fellBack ? nullptr : &method.parameters);
      // FourierModel needs somewhere to put nine values at each call; only its return value is
      // used here.
      std::array<double, 9> d{};
      double methodSum = 0.0;
      for (std::size_t k = 0; k < t.size(); ++k) {
        const double r = y[k] - FourierModel(t[k], method.parameters, d);
        methodSum += r * r;
      }
      // Both rms values divide by the rows less 8, so 50 rows give 42. The model's count starts
      // from the rows it fitted, which need not be all the rows of the window.
      const double dof = static_cast<double>(t.size()) - 8.0;
      const double curveDof = static_cast<double>(best.rowsFitted - 8);
      const double line = NoiseEstimate(t, y, scratch).value_or(NAN);
      const double cubic = CubicNoiseEstimate(t, y, scratch).value_or(NAN);
      // The times T are fitted minus reference, so a positive value is late. Where the model's fit
      // was not found, its rms and time print as nan instead of leftover numbers.
      std::printf(
          "%-14s %d %3d  line %.5f cubic %.5f  method rms %.5f (T %+8.1f s)  best rms %.5f (T "
          "%+8.1f s, w %.1f)\n",
          curve.name.c_str(), e, l - f + 1, line, cubic, std::sqrt(methodSum / dof),
          (base + method.time - reference->time) * SecondsPerDay,
          best.found ? std::sqrt(best.sumOfSquares / curveDof) : NAN,
          best.found ? (base + best.parameters[8] - reference->time) * SecondsPerDay : NAN,
          best.parameters[7]);
    }
  }
}

// Every method's time on the real files against the references: one line each with --list,
// then per file and method the share within 3 and 5 errors, and how many beyond 3 carry a flag.
// Generated windows with known true minima, by class: z = (T - true) / bootstrap error for each
// method, its robust spread (1.4826 times the median absolute deviation), the share within one
// error, the windows without an error, and how many |z| > 3 carry a flag.
struct WindowClass {
  const char* name;
  testsupport::EclipsingBinary star;
  double halfSpan;  // days
  int minCount, maxCount;
  double minNoise, maxNoise;
  // An imported light curve's dense window: every row fitted, the replicates' harmonics by
  // recurrence (WindowBootstrapOptions).
  bool lightCurve = false;
};

void CalibrateClasses(std::span<const WindowClass> classes, int windows);

void Calibration(int windows) {
  const testsupport::EclipsingBinary detached;
  const testsupport::EclipsingBinary contact = testsupport::ContactBinary();
  const testsupport::EclipsingBinary narrow = testsupport::NarrowEclipseBinary();
  const double detachedSpan = 1.1 * detached.eclipseHalfWidth * detached.period;
  const double contactSpan = 0.12 * contact.period;
  const double narrowSpan = 0.1 * narrow.period;
  // Long cadence: 20 to 30 minutes over the narrow eclipse's window of 0.49 day.
  const int longFew = static_cast<int>(2.0 * narrowSpan / (30.0 / 1440.0)) + 1;
  const int longMany = static_cast<int>(2.0 * narrowSpan / (20.0 / 1440.0)) + 1;
  const WindowClass classes[] = {
      {"detached dense", detached, detachedSpan, 30, 110, 0.003, 0.03},
      {"detached sparse", detached, detachedSpan, 8, 30, 0.003, 0.03},
      {"detached 8-11", detached, detachedSpan, 8, 11, 0.003, 0.03},
      {"detached 12-30", detached, detachedSpan, 12, 30, 0.003, 0.03},
      {"W UMa 8-11", contact, contactSpan, 8, 11, 0.003, 0.03},
      {"W UMa dense", contact, contactSpan, 30, 110, 0.003, 0.03},
      {"W UMa sparse", contact, contactSpan, 8, 30, 0.003, 0.03},
      {"detached long cadence", narrow, narrowSpan, longFew, longMany, 0.0005, 0.005},
  };
  CalibrateClasses(classes, windows);
}

// The dense windows of a space mission's light curve, as an import makes them (the eclipse and
// flanks of half its half-duration, every row fitted): the detached star's eclipse at TESS's
// 20-s and 2-min cadences, the noise of a star of magnitude 8 to 13.
void DenseCalibration(int windows) {
  const testsupport::EclipsingBinary detached;
  const double halfSpan = 1.5 * detached.eclipseHalfWidth * detached.period;
  const int at20s = static_cast<int>(2.0 * halfSpan / (20.0 / 86400.0));
  const int at2min = static_cast<int>(2.0 * halfSpan / (120.0 / 86400.0));
  const WindowClass classes[] = {
      {"TESS 20 s", detached, halfSpan, at20s - 20, at20s, 0.002, 0.02, true},
      {"TESS 2 min", detached, halfSpan, at2min - 5, at2min, 0.001, 0.008, true},
  };
  CalibrateClasses(classes, windows);
}

void CalibrateClasses(std::span<const WindowClass> classes, int windows) {
  std::printf("%-22s %-8s %6s %8s %9s %8s %12s %8s\n", "class", "method", "rsd", "|z|<1", "windows",
              "no error", ">3 flagged", "widened");
  for (const WindowClass& c : classes) {
    NormalDeviates pick(2026);
    std::vector<double> z[TimingMethodCount + 1];
    int within[TimingMethodCount + 1] = {}, missing[TimingMethodCount + 1] = {};
    int beyond3[TimingMethodCount + 1] = {}, flagged[TimingMethodCount + 1] = {};
    int widened[TimingMethodCount + 1] = {};
    std::vector<double> sigmaRatio, tauRatio;
    int flagCounts[std::size(AllEventFlags)] = {};
    int timesFlagged = 0;
    for (int i = 0; i < windows; ++i) {
      const int count =
          c.minCount + static_cast<int>(pick.Uniform() * (c.maxCount - c.minCount + 1 - 1e-9));
      const double noise = c.minNoise * std::pow(c.maxNoise / c.minNoise, pick.Uniform());
      const testsupport::SyntheticWindow w =
          testsupport::MakeSampledMinimum(c.star, c.halfSpan, count, noise, 5000 + i);
      WindowBootstrapOptions options;
      options.limits.everyRow = c.lightCurve;
      options.fastReplicates = c.lightCurve;
      const testsupport::WindowTimings t =
          testsupport::TimeWindow(w.timeRows(), w.magRows(), BootstrapSeed(i + 1, 1), options);
      sigmaRatio.push_back(t.noise / noise);
      tauRatio.push_back(t.replicateNoise / noise);
      for (const TimingMethodEntry& entry : TimingMethods()) {
        const TimingMethod m = entry.method;
        if (!t.flags[m].empty()) ++timesFlagged;
        for (std::size_t f = 0; f < std::size(AllEventFlags); ++f) {
          const std::string name(EventFlagName(AllEventFlags[f]));
          const std::string& text = t.flags[m];
          for (std::size_t at = text.find(name); at != std::string::npos;
               at = text.find(name, at + 1)) {
            const bool starts = at == 0 || text[at - 1] == ';';
            const bool ends = at + name.size() == text.size() || text[at + name.size()] == ';';
            if (starts && ends) ++flagCounts[f];
          }
        }
        if (!t.haveBootstrapError[m] || !(t.bootstrapError[m] > 0.0)) {
          ++missing[m];
          continue;
        }
        if (t.widened[m]) ++widened[m];
        const double normalised = (t.time[m] - w.trueMinimum) / t.bootstrapError[m];
        z[m].push_back(normalised);
        if (std::fabs(normalised) < 1.0) ++within[m];
        if (std::fabs(normalised) > 3.0) {
          ++beyond3[m];
          if (!t.flags[m].empty()) ++flagged[m];
        }
      }
    }
    std::printf(
        "%-22s noise estimate / true: sigma %.2f, tau %.2f (medians); %d of %d times "
        "flagged:",
        c.name, MedianOf(sigmaRatio), MedianOf(tauRatio), timesFlagged, 3 * windows);
    for (std::size_t f = 0; f < std::size(AllEventFlags); ++f) {
      if (flagCounts[f] > 0) {
        std::printf(" %s %d", std::string(EventFlagName(AllEventFlags[f])).c_str(), flagCounts[f]);
      }
    }
    std::printf("\n");
    for (const TimingMethodEntry& entry : TimingMethods()) {
      const TimingMethod m = entry.method;
      std::printf("%-22s %-8s %6.3f %7.1f%% %9zu %8d %8d/%-3d %8d\n", c.name,
                  std::string(TimingMethodKey(m)).c_str(), testsupport::RobustSpread(z[m]),
                  100.0 * within[m] / static_cast<double>(z[m].size()), z[m].size(), missing[m],
                  flagged[m], beyond3[m], widened[m]);
    }
  }
}

// Generated data files (the default star, 12 nights each, seeds 1..files) run as a user runs
// them: per method the times, the robust spread of z = (T - true) / bootstrap error, how many
// |z| > 3 carry a flag, and every flag's count.
void Files(int files) {
  int times[TimingMethodCount + 1] = {}, beyond3[TimingMethodCount + 1] = {};
  int flagged[TimingMethodCount + 1] = {};
  std::vector<double> z[TimingMethodCount + 1];
  int flagCounts[TimingMethodCount + 1][std::size(AllEventFlags)] = {};
  for (int seed = 1; seed <= files; ++seed) {
    testsupport::ObservingRun run;
    run.nights = 12;
    run.seed = static_cast<std::uint32_t>(seed);
    const testsupport::SyntheticFile file =
        testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    testsupport::TemporaryDirectory directory;
    testsupport::WriteTextFile(directory.File("data.csv"), file.text);
    auto state = std::make_unique<ProgramState>();
    if (!ReadDataFile(*state, directory.File("data.csv"), Ignore)) continue;
    RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
    ComputeBootstrapErrors(*state);
    for (int e = 1; e <= 2; ++e) {
      const std::vector<double>& truths = e == 1 ? file.primaryMinima : file.secondaryMinima;
      for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
        const EventDetails& d = state->eventDetails[e][n];
        for (const TimingMethodEntry& entry : TimingMethods()) {
          const TimingMethod m = entry.method;
          const double t = state->results.time[m][e][n];
          double truth = NAN;
          for (double candidate : truths) {
            if (std::fabs(candidate - t) < 0.1) truth = candidate;
          }
          if (std::isnan(truth)) continue;
          ++times[m];
          const EventFlags flags = EventFlagsOf(*state, e, n, m);
          for (std::size_t f = 0; f < std::size(AllEventFlags); ++f) {
            if (flags.Has(AllEventFlags[f])) ++flagCounts[m][f];
          }
          if (!d.haveBootstrapError[m]) continue;
          const double normalised = (t - truth) / d.bootstrapError[m];
          z[m].push_back(normalised);
          if (std::fabs(normalised) > 3.0) {
            ++beyond3[m];
            if (!flags.Empty()) ++flagged[m];
          }
        }
      }
    }
  }
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    std::printf("%-8s %4d times, rsd %.3f, |z| > 3: %d (%d flagged); flags:",
                std::string(TimingMethodKey(m)).c_str(), times[m], testsupport::RobustSpread(z[m]),
                beyond3[m], flagged[m]);
    for (std::size_t f = 0; f < std::size(AllEventFlags); ++f) {
      std::printf(" %s %d", std::string(EventFlagName(AllEventFlags[f])).c_str(), flagCounts[m][f]);
    }
    std::printf("\n");
  }
}

// What the bootstrap's model fit costs on the windows of the 30000-row example of the
// benchmarks (the largest file the program takes), and how well it fits: the Levenberg-Marquardt
// passes a window, and the sum of squares it leaves against that of the Fourier method's curve.
void CurveCost() {
  testsupport::TemporaryDirectory directory;
  const std::string name = directory.File("largest.csv");
  testsupport::WriteTextFile(name, testsupport::MakeLargestSyntheticFile(MaxObservationRows).text);
  auto state = std::make_unique<ProgramState>();
  if (!ReadDataFile(*state, name, Ignore)) return;
  RunAll(*state, DefaultPhaseWindows(), Selection{}, Ignore);
  std::vector<double> passes, ratios;
  for (int e = 1; e <= 2; ++e) {
    for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
      const int f = state->windows.firstRow[e][n], l = state->windows.lastRow[e][n];
      const auto t = WindowSpan(state->observations.nightTime.span(), f, l);
      const auto y = WindowSpan(state->observations.vMinusC.span(), f, l);
      const FourierFitResult method = FourierFitTime(t, y);
      const WindowCurve curve =
          FitWindowCurve(t, y, method.fellBack ? nullptr : &method.parameters);
      // Only windows where both fits succeeded are compared, so the average number of passes also
      // covers just these.
      if (!curve.found || method.fellBack) continue;
      std::array<double, 9> d{};
      double own = 0.0;
      for (std::size_t k = 0; k < t.size(); ++k) {
        const double r = y[k] - FourierModel(t[k], method.parameters, d);
        own += r * r;
      }
      passes.push_back(curve.passes);
      // Above 1 the model fits more closely than the Fourier method's own curve: 1.2 means the
      // method leaves 20 % more in squares.
      ratios.push_back(own / curve.sumOfSquares);
    }
  }
  double total = 0.0;
  for (double p : passes) total += p;
  std::sort(ratios.begin(), ratios.end());
  // The percentiles are plain positions in the sorted ratios: with 290 windows, index 145 for the
  // median, 29 for 10 % and 261 for 90 %.
  std::printf(
      "%zu windows: %.1f passes a window; the Fourier method's sum of squares over the model's: "
      "median %.3f, 10 %% %.3f, 90 %% %.3f\n",
      passes.size(), total / static_cast<double>(passes.size()), ratios[ratios.size() / 2],
      ratios[ratios.size() / 10], ratios[9 * ratios.size() / 10]);
}

int Real(bool list) {
  const std::vector<testsupport::RealTiming> all = testsupport::TimeAllRealData();
  if (all.empty()) return 1;
  if (list) {
    for (const testsupport::RealTiming& t : all) {
      std::printf("%-18s %-2s %3d %-8s %+9.1f s  b %8.1f s  z %+7.2f  %s\n", t.source.c_str(),
                  t.eventType == 1 ? "I" : "II", t.points,
                  std::string(TimingMethodKey(t.method)).c_str(), t.offset * SecondsPerDay,
                  t.haveBootstrapError ? t.bootstrapError * SecondsPerDay : NAN, t.Normalised(),
                  t.flags.c_str());
    }
  }
  std::vector<std::string> sources;
  for (const testsupport::RealTiming& t : all) {
    if (std::find(sources.begin(), sources.end(), t.source) == sources.end())
      sources.push_back(t.source);
  }
  std::printf("%-18s %-8s %5s %8s %8s %10s %10s %9s %9s\n", "file", "method", "times", "<=3", ">5",
              ">3 flagged", "no error", "median b", "scatter");
  for (const std::string& source : sources) {
    for (const TimingMethodEntry& entry : TimingMethods()) {
      const TimingMethod m = entry.method;
      int times = 0, within3 = 0, beyond5 = 0, beyond3 = 0, flagged = 0, none = 0;
      std::vector<double> errors;
      double squares = 0.0;
      for (const testsupport::RealTiming& t : all) {
        if (t.source != source || t.method != m) continue;
        ++times;
        squares += t.offset * t.offset;
        if (!t.haveBootstrapError) {
          ++none;
          continue;
        }
        errors.push_back(t.bootstrapError);
        const double z = std::fabs(t.Normalised());
        if (z <= 3.0) ++within3;
        if (z > 5.0) ++beyond5;
        if (z > 3.0) {
          ++beyond3;
          if (!t.flags.empty()) ++flagged;
        }
      }
      std::sort(errors.begin(), errors.end());
      const double median = errors.empty() ? NAN : errors[errors.size() / 2];
      std::printf("%-18s %-8s %5d %8d %8d %6d/%-3d %10d %7.1f s %7.1f s\n", source.c_str(),
                  std::string(TimingMethodKey(m)).c_str(), times, within3, beyond5, flagged,
                  beyond3, none, median * SecondsPerDay,
                  std::sqrt(squares / times) * SecondsPerDay);
    }
  }
  return 0;
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0) return kelvara::WriteData(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "--real") == 0) {
    return kelvara::Real(argc == 3 && std::strcmp(argv[2], "--list") == 0);
  }
  if (argc == 2 && std::strcmp(argv[1], "--curves") == 0) {
    kelvara::Curves(kelvara::testsupport::LoadHd23642K2());
    kelvara::Curves(kelvara::testsupport::LoadEkComTess());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--curve-cost") == 0) {
    kelvara::CurveCost();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--calibration") == 0) {
    kelvara::Calibration(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--dense") == 0) {
    kelvara::DenseCalibration(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--files") == 0) {
    kelvara::Files(std::atoi(argv[2]));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--noise") == 0) {
    kelvara::NoiseTable();
    return 0;
  }
  std::fprintf(stderr,
               "usage: kelvara_error_study --write-data DIR | --real [--list] | --curves | "
               "--curve-cost | --calibration WINDOWS | --dense WINDOWS | --files FILES | "
               "--noise\n");
  return 2;
}
