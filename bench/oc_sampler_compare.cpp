// Kelvara's ensemble sampler beside emcee (bench/emcee_lite.py) on the same light-time list, model,
// priors and starting walkers:
//   kelvara_oc_sampler_compare DIRECTORY [--steps N] [--burn-in N] [--threads T] [--walkers W]
// writes DIRECTORY/minima.csv (the generated list), DIRECTORY/setup.txt (the model's constants
// and priors), DIRECTORY/walkers.csv (the starting ensemble, every parameter of the model) and
// DIRECTORY/kelvara.txt (the medians and 16th/84th percentiles below), samples the posterior on
// one thread and on T as the fit does it (oc/models/posterior.h: the ephemeris' terms integrated
// out and drawn afterwards, the orbit's e and w as sqrt(e) cos w, sqrt(e) sin w), and prints the
// reported parameters' medians and percentiles, the acceptance, the autocorrelation times of the
// reported parameters (of the whole samples, the drawn terms too) and the independent samples
// per second (walkers x kept steps / the longest of those times, over the sampling and the
// drawing). Then
//   /usr/bin/python3 bench/emcee_lite.py DIRECTORY
// samples the same posterior with emcee and a numpy model in the model's own parameters (the
// fit's: t0, p, A, P3, e cos w, e sin w, lambda; the density 1/e for the flat prior in e and w),
// and compares the medians (in units of the posterior's width) and the samples per second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "oc/models/ensemble_sampler.h"
#include "oc/models/fit_oc_model.h"
#include "oc/models/fit_problem.h"
#include "oc/models/oc_generator.h"
#include "oc/models/posterior.h"
#include "oc/models/random_stream.h"

namespace {

using namespace kelvara::oc;

constexpr const char* Names[] = {"lite_amplitude", "lite_period", "lite_e",
                                 "lite_omega",     "epoch",       "period"};
constexpr int Reported = 6;

// The reported A, P3, e, omega (deg), epoch, period of a parameter vector.
void ReportedOf(const internal::FitProblem& problem, const double* p, double* r) {
  const int b = problem.layout.lightTime[0];
  const double e = std::hypot(p[b + 2], p[b + 3]);
  double omega = std::atan2(p[b + 3], p[b + 2]) * 180.0 / std::numbers::pi;
  if (omega < 0.0) omega += 360.0;
  const double values[Reported] = {
      p[b],
      p[b + 1],
      e,
      omega,
      problem.referenceEpoch + p[0],
      problem.constants.referencePeriod + p[1] / problem.constants.cycleScale};
  std::copy(values, values + Reported, r);
}

struct Summary {
  double median[Reported], p16[Reported], p84[Reported];
};

Summary Summarise(const char* label, const SamplerRun& run, const std::vector<double>& reported,
                  double seconds) {
  const std::size_t walkers = static_cast<std::size_t>(run.walkers);
  const std::size_t steps = static_cast<std::size_t>(run.steps);
  Summary summary{};
  double longest = 0.0;
  for (int j = 0; j < Reported; ++j) {
    std::vector<std::vector<double>> series(walkers, std::vector<double>(steps));
    std::vector<double> all;
    for (std::size_t t = 0; t < steps; ++t) {
      for (std::size_t w = 0; w < walkers; ++w) {
        const double v = reported[(t * walkers + w) * Reported + static_cast<std::size_t>(j)];
        series[w][t] = v;
        all.push_back(v);
      }
    }
    longest = std::max(longest, IntegratedAutocorrelationTime(series));
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all[static_cast<std::size_t>(q * (all.size() - 1))]; };
    summary.median[j] = at(0.5);
    summary.p16[j] = at(0.158655);
    summary.p84[j] = at(0.841345);
  }
  std::printf(
      "%s: %zu walkers x %zu steps (%d dimensions sampled) in %.3f s, acceptance %.3f, tau max "
      "%.1f steps (sampled coordinates %.1f)\n",
      label, walkers, steps, run.dimension, seconds, run.acceptanceFraction, longest,
      run.maxAutocorrelationTime);
  for (int j = 0; j < Reported; ++j) {
    std::printf("  %-15s median %.10g  p16 %.10g  p84 %.10g\n", Names[j], summary.median[j],
                summary.p16[j], summary.p84[j]);
  }
  const double independent = static_cast<double>(walkers * steps) / longest;
  std::printf("  independent samples %.0f, %.0f per second\n", independent, independent / seconds);
  return summary;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kelvara_oc_sampler_compare DIRECTORY [--steps N] [--burn-in N] "
                 "[--threads T] [--walkers W]\n");
    return 2;
  }
  const std::string directory = argv[1];
  SamplerOptions options;
  options.steps = 10000;
  options.maxSteps = 10000;
  options.burnInSteps = 1000;
  options.seed = 2027;
  int threads = 8;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--steps") options.steps = options.maxSteps = std::atoi(argv[i + 1]);
    if (option == "--burn-in") options.burnInSteps = std::atoi(argv[i + 1]);
    if (option == "--threads") threads = std::atoi(argv[i + 1]);
    if (option == "--walkers") options.walkers = std::atoi(argv[i + 1]);
    if (option == "--de") options.differentialEvolution = std::atof(argv[i + 1]);
  }

  RandomStream random(99);
  const MinimaList list = GenerateLiteList(ExampleLiteRecipe(), random);
  {
    std::ofstream out(directory + "/minima.csv");
    out.precision(17);
    out << "time,error,secondary,cycle\n";
    for (const Minimum& m : list.minima) {
      out << m.time << "," << m.error << "," << (m.kind == MinimumKind::Secondary) << "," << m.cycle
          << "\n";
    }
  }
  OcFitOptions fitOptions;
  fitOptions.errors = ErrorMethod::Covariance;
  const OcFitOutcome best = FitOcModel(list, OcModel::Lite, fitOptions);
  internal::PreparedProblem prepared = internal::PrepareFitProblem(list, OcModel::Lite, fitOptions);
  if (!best.fit || !prepared.fit) return 1;
  internal::FitProblem problem = *prepared.fit;
  const std::vector<double>& p = best.fit->bestParameters;
  const int b = problem.layout.lightTime[0];
  problem.lambdaCentre[0] = p[static_cast<std::size_t>(b + 4)];
  const double variance = best.fit->errorScale * best.fit->errorScale;
  {
    std::ofstream out(directory + "/setup.txt");
    out.precision(17);
    out << "reference_epoch " << problem.referenceEpoch << "\n"
        << "reference_period " << problem.constants.referencePeriod << "\n"
        << "reference_time " << problem.referenceTime << "\n"
        << "cycle_scale " << problem.constants.cycleScale << "\n"
        << "error_variance_factor " << variance << "\n"
        << "max_amplitude " << problem.maxAmplitude << "\n"
        << "min_period " << problem.minLightPeriod << "\n"
        << "max_period " << problem.maxLightPeriod << "\n"
        << "max_eccentricity " << problem.maxEccentricity << "\n"
        << "lambda_centre " << problem.lambdaCentre[0] << "\n"
        << "burn_in " << options.burnInSteps << "\n"
        << "steps " << options.steps << "\n";
  }
  // The starting ensemble: a small ball about the best fit in the model's parameters, the same
  // for emcee; Kelvara's sampler starts from the same walkers in its own coordinates.
  const int k = problem.layout.count;
  const internal::SampledPosterior posterior(problem, p, variance);
  const int walkers = WalkerCount(options, k);
  std::vector<double> start;
  RandomStream ball(5);
  const double widths[] = {1e-5, 1e-5, 1e-5, 1.0, 0.005, 0.005, 0.005};
  {
    std::ofstream out(directory + "/walkers.csv");
    out.precision(17);
    for (int w = 0; w < walkers; ++w) {
      std::vector<double> walker(static_cast<std::size_t>(k));
      for (int j = 0; j < k; ++j) {
        walker[static_cast<std::size_t>(j)] =
            p[static_cast<std::size_t>(j)] + 0.1 * widths[j] * ball.Normal();
        out << (j ? "," : "") << walker[static_cast<std::size_t>(j)];
      }
      out << "\n";
      const std::vector<double> theta = posterior.Coordinates(walker.data());
      start.insert(start.end(), theta.begin(), theta.end());
    }
  }
  const LogDensityWithBlob logPosterior = [&posterior](std::span<const double> theta,
                                                       std::span<double> blob) {
    return posterior.LogDensity(theta, blob);
  };
  std::string written = "# name median p16 p84 (kelvara, 1 thread)\n";
  for (const int t : {1, threads}) {
    options.threads = t;
    const auto begin = std::chrono::steady_clock::now();
    const SamplerRun run = RunEnsembleSampler(logPosterior, posterior.dimension(),
                                              posterior.blobSize(), start, options);
    std::vector<double> reported;
    reported.reserve(run.logDensity.size() * Reported);
    posterior.ForEachSample(run, options.seed, [&](std::span<const double> q) {
      double r[Reported];
      ReportedOf(problem, q.data(), r);
      reported.insert(reported.end(), r, r + Reported);
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string label = "kelvara, " + std::to_string(t) + " thread" + (t > 1 ? "s" : "");
    const Summary summary = Summarise(label.c_str(), run, reported, seconds);
    if (t == 1) {
      char line[256];
      for (int j = 0; j < Reported; ++j) {
        std::snprintf(line, sizeof line, "%s %.17g %.17g %.17g\n", Names[j], summary.median[j],
                      summary.p16[j], summary.p84[j]);
        written += line;
      }
      WriteText(directory + "/kelvara.txt", written);
    }
  }
  return 0;
}
