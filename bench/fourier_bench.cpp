// Time of one Fourier fit of a minimum, on synthetic noisy windows of 50, 200 and 1000
// observations, and on a window that never settles (every pass runs) for the worst case.
#include <benchmark/benchmark.h>

#include <vector>

#include "methods/fourier_fit.h"
#include "testsupport/synthetic_photometry.h"

namespace {

void BM_FourierFitTime(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const kelvara::testsupport::SyntheticWindow w =
      kelvara::testsupport::MakeMinimumWindow(count, 0.008, 1);
  const std::span<const double> time = w.timeRows();
  const std::span<const double> mag = w.magRows();
  int passes = 0;
  for (auto _ : state) {
    const kelvara::FourierFitResult r = kelvara::FourierFitTime(time, mag);
    passes = r.summary.passes;
    benchmark::DoNotOptimize(r);
  }
  state.counters["passes"] = passes;
  state.counters["observations"] = count;
}
BENCHMARK(BM_FourierFitTime)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// All observations at one time and magnitude: every step meets a singular matrix and chi-square
// stays 0, so the loop runs its full 501 passes (503 steps in all).
void BM_FourierFitTimeEveryPass(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<double> time(static_cast<std::size_t>(count), 0.4);
  const std::vector<double> mag(static_cast<std::size_t>(count), 0.9);
  int passes = 0;
  for (auto _ : state) {
    const kelvara::FourierFitResult r = kelvara::FourierFitTime(time, mag);
    passes = r.summary.passes;
    benchmark::DoNotOptimize(r);
  }
  state.counters["passes"] = passes;
  state.counters["observations"] = count;
}
BENCHMARK(BM_FourierFitTimeEveryPass)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
