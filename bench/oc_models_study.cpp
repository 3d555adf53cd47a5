// The calibration of the O - C models' errors on generated lists (oc/models/oc_generator.h):
//   kelvara_oc_models_study [--kind lite|apsidal|flat] [--lists N] [--errors covariance|mcmc]
//                           [--seed S] [--threads T]
// lite, apsidal: how often the true A, P3 and e (U, e and omega0) lie inside the reported 68 %
// and 95 % intervals; flat (lists without a signal): how often BIC prefers linear over lite.
// The lists are fitted on T threads, each list on one; the figures do not depend on T.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "oc/models/fit_oc_model.h"
#include "oc/models/oc_generator.h"

namespace {

using namespace kelvara::oc;

struct Check {
  const char* name;
  int inside68 = 0, inside95 = 0, fitted = 0;
};

// One list's outcome: for each checked parameter whether the truth lies in the 68 % and 95 %
// intervals; for flat lists whether linear won.
struct ListResult {
  bool fitted = false;
  std::vector<int> inside68, inside95;
  bool linearPreferred = false;
  double seconds = 0.0;
};

// The truth against a reported interval; `turn` > 0 for an angle (compared modulo the turn).
void Compare(const FittedParameter& p, double truth, double turn, ListResult& result) {
  double t = truth;
  if (turn > 0.0) t = p.value + std::remainder(truth - p.value, turn);
  result.inside68.push_back(t >= p.lower && t <= p.upper);
  result.inside95.push_back(t >= p.lower95 && t <= p.upper95);
}

ListResult RunList(const std::string& kind, std::uint64_t seed, int index, ErrorMethod errors) {
  RandomStream random(seed, static_cast<std::uint64_t>(index));
  OcFitOptions options;
  options.errors = errors;
  options.sampler.seed = seed + static_cast<std::uint64_t>(index);
  ListResult result;
  const auto start = std::chrono::steady_clock::now();
  if (kind == "lite") {
    const LiteRecipe recipe = RandomLiteRecipe(random);
    const MinimaList list = GenerateLiteList(recipe, random);
    const OcFitOutcome outcome = FitOcModel(list, OcModel::Lite, options);
    if (outcome.fit) {
      result.fitted = true;
      Compare(*outcome.fit->Find("lite_amplitude"), recipe.orbit.amplitude, 0.0, result);
      Compare(*outcome.fit->Find("lite_period"), recipe.orbit.period, 0.0, result);
      Compare(*outcome.fit->Find("lite_e"), recipe.orbit.eccentricity, 0.0, result);
    }
  } else if (kind == "apsidal") {
    const ApsidalRecipe recipe = RandomApsidalRecipe(random);
    const MinimaList list = GenerateApsidalList(recipe, random);
    options.inclinationDegrees = recipe.inclinationDegrees;
    const OcFitOutcome outcome = FitOcModel(list, OcModel::Apsidal, options);
    if (outcome.fit) {
      result.fitted = true;
      Compare(*outcome.fit->Find("apsidal_U_years"), recipe.ApsidalPeriodYears(), 0.0, result);
      Compare(*outcome.fit->Find("apsidal_e"), recipe.e, 0.0, result);
      Compare(*outcome.fit->Find("apsidal_omega0"), recipe.omega0Degrees, 360.0, result);
    }
  } else {
    const LiteRecipe recipe = RandomFlatRecipe(random);
    const MinimaList list = GenerateLiteList(recipe, random);
    options.errors = ErrorMethod::Covariance;  // BIC needs only the best fits
    const OcFitOutcome linear = FitOcModel(list, OcModel::Linear, options);
    const OcFitOutcome lite = FitOcModel(list, OcModel::Lite, options);
    if (linear.fit) {
      result.fitted = true;
      result.linearPreferred = !lite.fit || linear.fit->bic < lite.fit->bic;
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = "lite";
  int lists = 1000;
  ErrorMethod errors = ErrorMethod::Covariance;
  std::uint64_t seed = 2027;
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--kind") {
      kind = value;
    } else if (option == "--lists") {
      lists = std::atoi(value);
    } else if (option == "--errors") {
      errors = std::strcmp(value, "mcmc") == 0 ? ErrorMethod::Mcmc : ErrorMethod::Covariance;
    } else if (option == "--seed") {
      seed = std::strtoull(value, nullptr, 10);
    } else if (option == "--threads") {
      threads = std::max(1, std::atoi(value));
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<ListResult> results(static_cast<std::size_t>(lists));
  std::atomic<int> next{0};
  const auto work = [&]() {
    for (int i = next++; i < lists; i = next++) {
      results[static_cast<std::size_t>(i)] = RunList(kind, seed, i, errors);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> crew;
  for (int t = 0; t < threads; ++t) crew.emplace_back(work);
  for (std::thread& t : crew) t.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int fitted = 0, linearPreferred = 0;
  double cpu = 0.0;
  std::vector<Check> checks;
  if (kind == "lite") checks = {{"A"}, {"P3"}, {"e"}};
  if (kind == "apsidal") checks = {{"U"}, {"e"}, {"omega0"}};
  for (const ListResult& r : results) {
    cpu += r.seconds;
    if (!r.fitted) continue;
    ++fitted;
    linearPreferred += r.linearPreferred;
    for (std::size_t j = 0; j < checks.size(); ++j) {
      ++checks[j].fitted;
      checks[j].inside68 += r.inside68[j];
      checks[j].inside95 += r.inside95[j];
    }
  }
  std::printf(
      "%s lists: %d, fitted %d, errors %s, seed %llu; %.1f s on %d threads (%.2f s a list)\n",
      kind.c_str(), lists, fitted, ErrorMethodName(errors), static_cast<unsigned long long>(seed),
      wall, threads, cpu / lists);
  for (const Check& c : checks) {
    std::printf("  %-7s inside 68 %%: %5.1f %%   inside 95 %%: %5.1f %%\n", c.name,
                100.0 * c.inside68 / c.fitted, 100.0 * c.inside95 / c.fitted);
  }
  if (kind == "flat") {
    std::printf("  linear preferred over lite by BIC: %.1f %%\n", 100.0 * linearPreferred / fitted);
  }
  return 0;
}
