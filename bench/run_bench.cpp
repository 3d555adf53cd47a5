// The run on the machine's threads: every window of the survey file (30000 rows, some 77 windows
// of about 120 observations, testsupport::SurveyFileText) timed by all three methods, and by
// Kwee and van Woerden alone, on one thread and on as many as the run chooses. The counter
// "per_window_us" is the wall time per window, the figure compared with a numpy Kwee and van
// Woerden (bench/numpy_kwee.py). Also the whole batch job on that file with and without --report.
//   kelvara_bench_run --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "app/batch_run.h"
#include "core/program_state.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "platform/machine_threads.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct SurveyFile {
  testsupport::TemporaryDirectory directory;
  std::string name = directory.File("survey-30000.csv");
  SurveyFile() { testsupport::WriteTextFile(name, testsupport::SurveyFileText()); }
};

const SurveyFile& Survey() {
  static const SurveyFile file;
  return file;
}

// Arguments: the threads (0: chosen by the run) and whether only Kwee and van Woerden runs.
void BM_RunSurvey(benchmark::State& bench) {
  ProgramState state;
  const MessageSink ignore = [](const Message&) {};
  if (!ReadDataFile(state, Survey().name, ignore)) bench.SkipWithError("not loaded");
  Selection selection;
  if (bench.range(1) == 1) selection.fourier = selection.slidingIntegrations = false;
  const RunOptions options{.threadCount = static_cast<int>(bench.range(0))};
  for (auto _ : bench) RunAll(state, DefaultPhaseWindows(), selection, ignore, options);
  const double windows = state.windows.windowCount[1] + state.windows.windowCount[2];
  bench.counters["windows"] = windows;
  bench.counters["machine_threads"] = MachineThreads();
  bench.counters["per_window_us"] = benchmark::Counter(
      windows * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunSurvey)
    ->ArgNames({"threads", "kwee_only"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BatchSurvey(benchmark::State& bench) {
  BatchJob job;
  job.dataFile = Survey().name;
  job.resultsFile = Survey().directory.File("results.csv");
  if (bench.range(0) == 1) job.reportFile = Survey().directory.File("report.csv");
  bool failed = false;
  for (auto _ : bench) {
    std::ostringstream out, err;
    ProgramState state;
    failed |= RunBatchJob(job, state, out, err) != BatchOutcome::Done;
  }
  if (failed) bench.SkipWithError("the batch job failed");
}
BENCHMARK(BM_BatchSurvey)
    ->ArgName("report")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvara
