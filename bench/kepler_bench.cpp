// Kepler's equation (oc/models/kepler.h): one anomaly at a time (SolveKepler) against the table
// for one eccentricity (KeplerGrid, made once per eccentricity as the sampler makes it once per
// proposal; its anomalies one at a time and all at once), on 150 mean anomalies spread over the
// turn, at the eccentricities 0.1, 0.45 and 0.8.
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "oc/models/kepler.h"

namespace {

std::vector<double> Anomalies() {
  std::vector<double> m;
  for (int i = 0; i < 150; ++i) m.push_back(2.0 * std::numbers::pi * (0.37 + 1.618 * i));
  return m;
}

double EccentricityOf(const benchmark::State& state) {
  return static_cast<double>(state.range(0)) / 100.0;
}

void BM_SolveKepler(benchmark::State& state) {
  const std::vector<double> anomalies = Anomalies();
  const double e = EccentricityOf(state);
  for (auto _ : state) {
    double sum = 0.0;
    for (const double m : anomalies) sum += kelvara::oc::SolveKepler(m, e).sine;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(anomalies.size()));
}
BENCHMARK(BM_SolveKepler)->Arg(10)->Arg(45)->Arg(80);

void BM_KeplerGrid(benchmark::State& state) {
  const std::vector<double> anomalies = Anomalies();
  const double e = EccentricityOf(state);
  for (auto _ : state) {
    const kelvara::oc::KeplerGrid grid(e);
    double sum = 0.0;
    for (const double m : anomalies) sum += grid.Solve(m).sine;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(anomalies.size()));
}
BENCHMARK(BM_KeplerGrid)->Arg(10)->Arg(45)->Arg(80);

void BM_KeplerGridMany(benchmark::State& state) {
  const std::vector<double> anomalies = Anomalies();
  std::vector<double> sine(anomalies.size()), cosine(anomalies.size());
  const double e = EccentricityOf(state);
  for (auto _ : state) {
    const kelvara::oc::KeplerGrid grid(e);
    grid.Solve(anomalies, sine, cosine);
    benchmark::DoNotOptimize(sine.data());
    benchmark::DoNotOptimize(cosine.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(anomalies.size()));
}
BENCHMARK(BM_KeplerGridMany)->Arg(10)->Arg(45)->Arg(80);

}  // namespace
