// Loading the largest data file the program takes (30000 rows) with ReadDataFile, next to a
// plain read of the same file's lines into strings in the same run: the reader should cost no
// more than three times that plain read. The argument "threads" is the reader's thread count
// (ReadOptions; 0: the machine's). Run it from a Release build:
//   kelvara_bench_reader --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "io/data_file_reader.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct LargestFile {
  testsupport::TemporaryDirectory directory;
  std::string name = "largest.csv";
  std::size_t bytes = 0;

  // Generated nights, cut after exactly MaxObservationRows data lines (two comment lines).
  LargestFile() {
    testsupport::ObservingRun run;
    run.nights = 260;
    const std::string text = testsupport::FirstDataRows(
        testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text, run.commentLines,
        MaxObservationRows);
    testsupport::WriteTextFile(directory.File(name), text);
    bytes = text.size();
  }
};

const LargestFile& File() {
  static const LargestFile file;
  return file;
}

// The reader's options for the benchmark's argument "threads".
ReadOptions Threads(const benchmark::State& bench) {
  return {.threadCount = static_cast<int>(bench.range(0))};
}

// Loading the file again into a state that holds it already, as a user reloads an edited file.
void BM_ReadDataFile(benchmark::State& bench) {
  const LargestFile& file = File();
  const ReadOptions options = Threads(bench);
  ProgramState state;
  state.dataDirectory = file.directory.path();
  state.dataFileName = file.name;
  std::string failure;
  const MessageSink sink = [&failure](const Message& message) { failure = message.text; };
  for (auto _ : bench) {
    if (!ReadDataFile(state, DataFilePath(state), sink, options)) {
      bench.SkipWithError(failure.c_str());
      break;
    }
    benchmark::DoNotOptimize(state.observations.rowCount);
  }
  if (state.observations.rowCount != MaxObservationRows) bench.SkipWithError("wrong row count");
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * file.bytes));
}
BENCHMARK(BM_ReadDataFile)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first load of the program's life, into a state that holds no rows yet: every text cell is
// filled afresh. (The state itself is made and dropped outside the timing.)
void BM_ReadDataFileFirstLoad(benchmark::State& bench) {
  const LargestFile& file = File();
  const ReadOptions options = Threads(bench);
  std::string failure;
  const MessageSink sink = [&failure](const Message& message) { failure = message.text; };
  for (auto _ : bench) {
    bench.PauseTiming();
    auto state = std::make_unique<ProgramState>();
    state->dataDirectory = file.directory.path();
    state->dataFileName = file.name;
    bench.ResumeTiming();
    if (!ReadDataFile(*state, DataFilePath(*state), sink, options)) {
      bench.SkipWithError(failure.c_str());
      break;
    }
    benchmark::DoNotOptimize(state->observations.rowCount);
    bench.PauseTiming();
    state.reset();
    bench.ResumeTiming();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * file.bytes));
}
BENCHMARK(BM_ReadDataFileFirstLoad)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The least any loading could cost: every line of the file read into a string of its own.
std::size_t PlainLineRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  benchmark::DoNotOptimize(lines.data());
  return lines.size();
}

void BM_PlainLineRead(benchmark::State& bench) {
  const LargestFile& file = File();
  const std::string path = file.directory.File(file.name);
  for (auto _ : bench) {
    if (PlainLineRead(path) != MaxObservationRows + 2u) bench.SkipWithError("wrong line count");
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * file.bytes));
}
BENCHMARK(BM_PlainLineRead)->Unit(benchmark::kMillisecond);

// Both reads in turn within each iteration, so that a busy machine slows both alike: the counter
// "ratio" is the reader's time over the plain read's time (the target is at most 3). Argument
// "first" 0 reloads into the same state; 1 loads into a fresh state each time.
void BM_ReaderOverPlainRead(benchmark::State& bench) {
  using Clock = std::chrono::steady_clock;
  const LargestFile& file = File();
  const std::string path = file.directory.File(file.name);
  const bool firstLoad = bench.range(0) == 1;
  const ReadOptions options = {.threadCount = static_cast<int>(bench.range(1))};
  auto state = std::make_unique<ProgramState>();
  Clock::duration reader{};
  Clock::duration plain{};
  for (auto _ : bench) {
    if (firstLoad || state->dataFileName.empty()) {
      state = std::make_unique<ProgramState>();
      state->dataDirectory = file.directory.path();
      state->dataFileName = file.name;
    }
    const Clock::time_point start = Clock::now();
    const bool loaded = ReadDataFile(*state, DataFilePath(*state), nullptr, options);
    const Clock::time_point middle = Clock::now();
    const std::size_t lines = PlainLineRead(path);
    reader += middle - start;
    plain += Clock::now() - middle;
    if (!loaded || lines != MaxObservationRows + 2u) bench.SkipWithError("read failed");
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["reader_ms"] = std::chrono::duration<double, std::milli>(reader).count() / n;
  bench.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / n;
  bench.counters["ratio"] =
      std::chrono::duration<double>(reader).count() / std::chrono::duration<double>(plain).count();
}
BENCHMARK(BM_ReaderOverPlainRead)
    ->ArgNames({"first", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara
