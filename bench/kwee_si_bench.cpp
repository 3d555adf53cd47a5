// Timing one generated minimum by Kwee-van Woerden and by sliding integrations, on windows of
// 50, 200 and 1000 observations. The "ScanPath" cases swap two neighbouring rows, so that the
// bracketing observation of every grid point is found by a scan from the end of the window
// instead of by the forward pointer used on ascending times.
#include <benchmark/benchmark.h>

#include <utility>

#include "methods/kwee_van_woerden.h"
#include "methods/sliding_integrations.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

testsupport::SyntheticWindow Window(int count, bool sorted) {
  testsupport::SyntheticWindow w = testsupport::MakeMinimumWindow(count, 0.01, 17);
  if (!sorted) std::swap(w.time[count / 2], w.time[count / 2 + 1]);
  return w;
}

void KweeCase(benchmark::State& state, bool sorted) {
  const testsupport::SyntheticWindow w = Window(static_cast<int>(state.range(0)), sorted);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KweeVanWoerdenTime(w.timeRows(), w.magRows()));
  }
}

void SlidingCase(benchmark::State& state, bool sorted) {
  const testsupport::SyntheticWindow w = Window(static_cast<int>(state.range(0)), sorted);
  for (auto _ : state) {
    benchmark::DoNotOptimize(SlidingIntegrationsTime(w.timeRows(), w.magRows()));
  }
}

void BM_KweeVanWoerden(benchmark::State& state) {
  KweeCase(state, true);
}
void BM_KweeVanWoerdenScanPath(benchmark::State& state) {
  KweeCase(state, false);
}
void BM_SlidingIntegrations(benchmark::State& state) {
  SlidingCase(state, true);
}
void BM_SlidingIntegrationsScanPath(benchmark::State& state) {
  SlidingCase(state, false);
}

BENCHMARK(BM_KweeVanWoerden)->Arg(50)->Arg(200)->Arg(1000);
BENCHMARK(BM_KweeVanWoerdenScanPath)->Arg(50)->Arg(200)->Arg(1000);
BENCHMARK(BM_SlidingIntegrations)->Arg(50)->Arg(200)->Arg(1000);
BENCHMARK(BM_SlidingIntegrationsScanPath)->Arg(50)->Arg(200)->Arg(1000);

}  // namespace
}  // namespace kelvara
