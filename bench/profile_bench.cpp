// The eclipse-profile fits' speed: one window fitted alone (`each`) at space missions' cadences
// and on ground photometry, and one shape shared by 100 long-cadence eclipses, on one thread.
// Build in a Release tree for figures worth quoting.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/model_method.h"
#include "methods/eclipse_profile_fit.h"
#include "methods/shared_profile_fit.h"
#include "testsupport/exposed_eclipses.h"

namespace kelvara {
namespace {

testsupport::WindowObserving ObservingOf(int kind) {
  switch (kind) {
    case 0:
      return testsupport::DenseSpaceObserving();
    case 1:
      return testsupport::TenMinuteObserving();
    case 2:
      return testsupport::LongCadenceObserving();
    default:
      return testsupport::SparseGroundObserving();
  }
}

// Arg: 0 dense 2-minute, 1 10-minute, 2 30-minute, 3 sparse ground. 64 windows fitted in turn.
void BM_ProfileEach(benchmark::State& state) {
  const testsupport::WindowObserving observing = ObservingOf(static_cast<int>(state.range(0)));
  const testsupport::DetachedBinary star;
  std::vector<testsupport::SyntheticWindow> windows;
  for (int i = 0; i < 64; ++i)
    windows.push_back(testsupport::MakeExposedEclipse(star, observing, i));
  ProfileFitOptions options;
  options.exposure = observing.exposure;
  ProfileFitWork work;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto& w = windows[next++ % windows.size()];
    benchmark::DoNotOptimize(FitEclipseProfile(w.timeRows(), w.magRows(), options, work));
  }
  state.counters["rows"] = static_cast<double>(windows[0].last);
}
BENCHMARK(BM_ProfileEach)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// 100 eclipses at 30-minute cadence (or Arg 0: dense 2-minute), one shared shape.
void BM_ProfileShared(benchmark::State& state) {
  const testsupport::WindowObserving observing = ObservingOf(static_cast<int>(state.range(0)));
  const testsupport::DetachedBinary star;
  std::vector<testsupport::SyntheticWindow> windows;
  std::vector<EclipseRows> rows;
  for (int i = 0; i < 100; ++i)
    windows.push_back(testsupport::MakeExposedEclipse(star, observing, i));
  for (const auto& w : windows) rows.push_back({w.timeRows(), w.magRows()});
  // As the model method shares a shape (core/model_method.h): the correcting terms free.
  const SharedProfileOptions options = SharedShapeOptions(observing.exposure);
  for (auto _ : state) benchmark::DoNotOptimize(FitSharedProfile(rows, options));
}
BENCHMARK(BM_ProfileShared)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara
