// Kelvara's ensemble sampler beside emcee (bench/emcee_lite.py) on the same light-time list, model,
// priors and starting walkers:
//   kelvara_oc_sampler_compare DIRECTORY [--steps N] [--burn-in N] [--threads T] [--walkers W]
// writes DIRECTORY/minima.csv (the generated list), DIRECTORY/setup.txt (the model's constants
// and priors) and DIRECTORY/walkers.csv (the starting ensemble), samples the posterior on one
// thread and on T, and prints the medians and 16th/84th percentiles of the parameters, the
// acceptance, the autocorrelation times and the independent samples per second. Then
//   /usr/bin/python3 bench/emcee_lite.py DIRECTORY
// does the same with emcee and a numpy model and compares.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "oc/models/ensemble_sampler.h"
#include "oc/models/fit_problem.h"
#include "oc/models/model_fit.h"
#include "oc/models/oc_generator.h"
#include "oc/models/random_stream.h"

namespace {

using namespace kelvara::oc;

// The reported A, P3, e, omega (deg), epoch, period of an internal vector.
std::vector<double> Reported(const internal::FitProblem& problem, const double* p) {
  const int b = problem.layout.lightTime[0];
  const double e = std::hypot(p[b + 2], p[b + 3]);
  double omega = std::atan2(p[b + 3], p[b + 2]) * 180.0 / std::numbers::pi;
  if (omega < 0.0) omega += 360.0;
  return {p[b],
          p[b + 1],
          e,
          omega,
          problem.referenceEpoch + p[0],
          problem.constants.referencePeriod + p[1] / problem.constants.cycleScale};
}

void Summarise(const char* label, const internal::FitProblem& problem, const SamplerRun& run,
               double seconds) {
  const int k = run.dimension;
  const std::size_t samples = run.chain.size() / static_cast<std::size_t>(k);
  const char* names[] = {"lite_amplitude", "lite_period", "lite_e",
                         "lite_omega",     "epoch",       "period"};
  std::vector<std::vector<double>> columns(6);
  for (std::size_t s = 0; s < samples; ++s) {
    const std::vector<double> r = Reported(problem, run.chain.data() + s * k);
    for (int j = 0; j < 6; ++j) columns[static_cast<std::size_t>(j)].push_back(r[j]);
  }
  std::printf("%s: %d walkers x %d steps in %.3f s, acceptance %.3f, tau max %.1f steps\n", label,
              run.walkers, run.steps, seconds, run.acceptanceFraction, run.maxAutocorrelationTime);
  for (int j = 0; j < 6; ++j) {
    std::vector<double>& c = columns[static_cast<std::size_t>(j)];
    std::sort(c.begin(), c.end());
    const auto at = [&](double q) { return c[static_cast<std::size_t>(q * (c.size() - 1))]; };
    std::printf("  %-15s median %.10g  p16 %.10g  p84 %.10g\n", names[j], at(0.5), at(0.158655),
                at(0.841345));
  }
  const double independent =
      static_cast<double>(run.walkers) * run.steps / run.maxAutocorrelationTime;
  std::printf("  independent samples %.0f, %.0f per second\n", independent, independent / seconds);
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
  // The starting ensemble: a tenth of the covariance's width about the best fit, as the fit does.
  const int k = problem.layout.count;
  const int walkers = WalkerCount(options, k);
  std::vector<double> start;
  RandomStream ball(5);
  const double widths[] = {1e-5, 1e-5, 1e-5, 1.0, 0.005, 0.005, 0.005};
  for (int w = 0; w < walkers; ++w) {
    for (int j = 0; j < k; ++j) {
      start.push_back(p[static_cast<std::size_t>(j)] + 0.1 * widths[j] * ball.Normal());
    }
  }
  {
    std::ofstream out(directory + "/walkers.csv");
    out.precision(17);
    for (int w = 0; w < walkers; ++w) {
      for (int j = 0; j < k; ++j)
        out << (j ? "," : "") << start[static_cast<std::size_t>(w * k + j)];
      out << "\n";
    }
  }
  const double inverseVariance = 1.0 / variance;
  const LogDensity logPosterior = [&](std::span<const double> q) {
    if (!internal::WithinPriors(problem, q.data())) return -std::numeric_limits<double>::infinity();
    return -0.5 * internal::ChiSquare(problem, q.data()) * inverseVariance +
           internal::LogPrior(problem, q.data());
  };
  for (const int t : {1, threads}) {
    options.threads = t;
    const auto begin = std::chrono::steady_clock::now();
    const SamplerRun run = RunEnsembleSampler(logPosterior, k, start, options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string label = "kelvara, " + std::to_string(t) + " thread" + (t > 1 ? "s" : "");
    Summarise(label.c_str(), problem, run, seconds);
  }
  return 0;
}
