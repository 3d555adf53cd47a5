// The cost of the bootstrap errors: the whole batch command on the largest data file the program
// takes (30000 rows, some 250 nights, about 290 events), with and without --report, and the
// bootstrap alone (every event, 50 replicates by each of the three methods, plus the model fit).
#include <benchmark/benchmark.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "core/bootstrap_run.h"
#include "core/program_state.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct BenchFile {
  testsupport::TemporaryDirectory directory;
  std::string name;
};

// As many nights of the default star and observing run as fit in 30000 rows.
BenchFile& LargestFile() {
  static BenchFile file;
  if (!file.name.empty()) return file;
  const testsupport::SyntheticFile synthetic =
      testsupport::MakeLargestSyntheticFile(MaxObservationRows);
  file.name = file.directory.File("largest.csv");
  testsupport::WriteTextFile(file.name, synthetic.text);
  return file;
}

void Batch(benchmark::State& bench, bool withReport) {
  const BenchFile& file = LargestFile();
  BatchJob job;
  job.dataFile = file.name;
  job.resultsFile = file.directory.File("results.csv");
  if (withReport) job.reportFile = file.directory.File("report.csv");
  bool failed = false;
  for (auto _ : bench) {
    std::ostringstream out, err;
    ProgramState state;
    failed |= RunBatchJob(job, state, out, err) != BatchOutcome::Done;
  }
  if (failed) bench.SkipWithError("the batch job failed");
}

void BM_BatchLargestFile(benchmark::State& bench) {
  Batch(bench, false);
}
void BM_BatchLargestFileWithReport(benchmark::State& bench) {
  Batch(bench, true);
}

void BM_BootstrapErrorsLargestFile(benchmark::State& bench) {
  const BenchFile& file = LargestFile();
  ProgramState state;
  state.dataDirectory = file.directory.path();
  state.dataFileName = file.name;
  const MessageSink ignore = [](const Message&) {};
  if (!ReadDataFile(state, DataFilePath(state), ignore))
    bench.SkipWithError("the file could not be read");
  RunAll(state, DefaultPhaseWindows(), Selection{}, ignore);
  for (auto _ : bench) ComputeBootstrapErrors(state);
  bench.counters["events"] =
      static_cast<double>(state.windows.windowCount[1] + state.windows.windowCount[2]);
}

BENCHMARK(BM_BatchLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchLargestFileWithReport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BootstrapErrorsLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara
