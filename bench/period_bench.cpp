// The period search's speed on the 340 000-row target of three TESS sectors at 20 s
// (testsupport's PeriodBenchTarget), the period range 0.5 to 10 days, on one thread and on four.
// bench/astropy_bls.py runs astropy's BoxLeastSquares on the same rows and range; the file both
// read is written by `kelvara_bench_period --write-target FILE`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "period/period_search.h"
#include "testsupport/binary_population.h"

namespace {

using kelvara::period::BrightnessKind;
using kelvara::period::FindPeriod;
using kelvara::period::PeriodSearchOptions;
using kelvara::period::PeriodSearchResult;
namespace ts = kelvara::testsupport;

const ts::GoodRows& TargetRows() {
  static const ts::GoodRows rows = ts::GoodRowsOf(ts::PeriodBenchTarget().curve);
  return rows;
}

void BM_FindPeriod(benchmark::State& state) {
  const ts::GoodRows& rows = TargetRows();
  PeriodSearchOptions options;
  options.minPeriod = 0.5;
  options.maxPeriod = 10.0;
  options.threads = static_cast<int>(state.range(0));
  PeriodSearchResult result;
  for (auto _ : state) {
    result = FindPeriod({rows.time, rows.flux, rows.error, BrightnessKind::Flux}, options);
    // A copy: DoNotOptimize on the member itself garbled it (GCC 12, benchmark 1.7.1).
    double period = result.period;
    benchmark::DoNotOptimize(period);
  }
  state.counters["rows"] = static_cast<double>(rows.time.size());
  char label[96];
  std::snprintf(label, sizeof label, "%s, period %.7f d, %d primaries",
                kelvara::period::PeriodSearchOutcomeName(result.outcome), result.period,
                result.primaryEclipses);
  state.SetLabel(label);
}
BENCHMARK(BM_FindPeriod)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-target") == 0) {
    const ts::GoodRows& rows = TargetRows();
    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "# BJD_TDB flux flux_error; true period %.7f d\n",
                 ts::PeriodBenchTarget().star.period);
    for (std::size_t i = 0; i < rows.time.size(); ++i) {
      std::fprintf(out, "%.8f %.8f %.8f\n", rows.time[i], rows.flux[i], rows.error[i]);
    }
    return std::fclose(out) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
