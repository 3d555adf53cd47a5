// The whole pipeline as a user runs it: read the data file, find the event windows, time every
// minimum by all three methods and write the results file. Measured on the largest data file
// the program takes (30000 rows, some 250 nights) and on a typical one-night file, next to a
// plain read of the big file's lines into strings, the least any loading could cost.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "io/results_writer.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct BenchFile {
  testsupport::TemporaryDirectory directory;
  std::string name;
  std::size_t rows = 0;
};

// A file of as many nights as fit in 30000 rows (about 120 observations per night).
void MakeLargestFile(BenchFile& made) {
  const testsupport::SyntheticFile synthetic =
      testsupport::MakeLargestSyntheticFile(MaxObservationRows);
  made.name = made.directory.File("largest.csv");
  made.rows = synthetic.rows.size();
  testsupport::WriteTextFile(made.name, synthetic.text);
}

BenchFile& LargestFile() {
  static BenchFile file;
  if (file.name.empty()) MakeLargestFile(file);
  return file;
}

// One night of 0.30 day at a 3.6-minute cadence: about 120 rows, one or two minima.
BenchFile& OneNightFile() {
  static BenchFile file;
  if (file.name.empty()) {
    testsupport::ObservingRun run;
    run.nights = 1;
    const testsupport::SyntheticFile synthetic =
        testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    file.name = file.directory.File("one-night.csv");
    file.rows = synthetic.rows.size();
    testsupport::WriteTextFile(file.name, synthetic.text);
  }
  return file;
}

void Pipeline(benchmark::State& bench, BenchFile& file) {
  ProgramState state;
  state.dataDirectory = file.directory.path();
  state.dataFileName = file.name;
  state.resultsDirectory = file.directory.path();
  state.resultsFileName = file.name + ".results.csv";
  long messages = 0;
  const MessageSink count = [&messages](const Message&) { ++messages; };
  bool good = true;
  for (auto _ : bench) {
    good &= ReadDataFile(state, DataFilePath(state), count);
    RunAll(state, DefaultPhaseWindows(), Selection{}, count);
    good &= WriteResultsFile(state, ResultsFilePath(state), Selection{}, count);
  }
  if (!good) bench.SkipWithError("the pipeline failed");
  bench.counters["rows"] = static_cast<double>(state.observations.rowCount);
  bench.counters["events"] =
      static_cast<double>(state.windows.windowCount[1] + state.windows.windowCount[2]);
  bench.counters["messages"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kAvgIterations);
}

void BM_PipelineLargestFile(benchmark::State& bench) {
  Pipeline(bench, LargestFile());
}
void BM_PipelineOneNight(benchmark::State& bench) {
  Pipeline(bench, OneNightFile());
}

// The three stages of the pipeline on the largest file, one at a time, to see where it spends.
enum class Stage { Read, Run, Write };

void OneStage(benchmark::State& bench, BenchFile& file, Stage stage) {
  ProgramState state;
  state.dataDirectory = file.directory.path();
  state.dataFileName = file.name;
  state.resultsDirectory = file.directory.path();
  state.resultsFileName = file.name + ".results.csv";
  const MessageSink ignore = [](const Message&) {};
  bool good = ReadDataFile(state, DataFilePath(state), ignore);
  RunAll(state, DefaultPhaseWindows(), Selection{}, ignore);
  for (auto _ : bench) {
    switch (stage) {
      case Stage::Read:
        good &= ReadDataFile(state, DataFilePath(state), ignore);
        break;
      case Stage::Run:
        RunAll(state, DefaultPhaseWindows(), Selection{}, ignore);
        break;
      case Stage::Write:
        good &= WriteResultsFile(state, ResultsFilePath(state), Selection{}, ignore);
        break;
    }
  }
  if (!good) bench.SkipWithError("the pipeline failed");
}

void BM_StageReadLargestFile(benchmark::State& bench) {
  OneStage(bench, LargestFile(), Stage::Read);
}
void BM_StageRunLargestFile(benchmark::State& bench) {
  OneStage(bench, LargestFile(), Stage::Run);
}
void BM_StageWriteLargestFile(benchmark::State& bench) {
  OneStage(bench, LargestFile(), Stage::Write);
}
void BM_StageReadOneNight(benchmark::State& bench) {
  OneStage(bench, OneNightFile(), Stage::Read);
}
void BM_StageRunOneNight(benchmark::State& bench) {
  OneStage(bench, OneNightFile(), Stage::Run);
}
void BM_StageWriteOneNight(benchmark::State& bench) {
  OneStage(bench, OneNightFile(), Stage::Write);
}

// The floor: the same file's lines read into strings, nothing parsed.
void BM_PlainLineReadLargestFile(benchmark::State& bench) {
  const BenchFile& file = LargestFile();
  std::size_t lines = 0;
  for (auto _ : bench) {
    std::ifstream in(file.name, std::ios::binary);
    std::vector<std::string> read;
    std::string line;
    while (std::getline(in, line)) read.push_back(line);
    lines = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  bench.counters["lines"] = static_cast<double>(lines);
}

BENCHMARK(BM_PlainLineReadLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineOneNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageReadLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageRunLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageWriteLargestFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageReadOneNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageRunOneNight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageWriteOneNight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvara
