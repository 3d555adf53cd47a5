// Importing a 30000-row light curve of plain columns (time, magnitude), next to the data-file
// reader on the same rows in the same run: the import should cost at most twice the reader.
// Two imports: on the file's own standard (hjd-utc, no conversion), and from jd-utc to hjd-utc
// with the star's coordinates (every time converted). Run it from a Release build:
//   kelvara_bench_import --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/data_file_reader.h"
#include "core/program_state.h"
#include "import/import_light_curve.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

struct SameRows {
  testsupport::TemporaryDirectory directory;
  std::string dataFile = directory.File("largest.csv");
  std::string columnsFile = directory.File("largest.txt");

  // The reader benchmark's file (generated nights cut after 30000 data lines) and its times and
  // V-C as two columns, the times written as the data file writes them (JD - 2400000).
  SameRows() {
    testsupport::ObservingRun run;
    run.nights = 260;
    const std::string text =
        testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text;
    std::size_t end = 0;
    for (int line = 0; line < run.commentLines + MaxObservationRows; ++line) {
      end = text.find('\n', end) + 1;
    }
    testsupport::WriteTextFile(dataFile, text.substr(0, end));
    auto state = std::make_unique<ProgramState>();
    ReadDataFile(*state, dataFile, nullptr);
    std::string columns = "# time mag\n";
    char line[64];
    for (int r = 1; r <= state->observations.rowCount; ++r) {
      std::snprintf(line, sizeof line, "%.6f %.4f\n", state->observations.hjd[r],
                    state->observations.vMinusC[r]);
      columns += line;
    }
    testsupport::WriteTextFile(columnsFile, columns);
  }
};

const SameRows& Files() {
  static const SameRows files;
  return files;
}

ImportSettings Settings(TimeStandard columnStandard) {
  ImportSettings settings;
  settings.format = LightCurveFormat::Columns;
  settings.timeStandard = ColumnTimeStandard{columnStandard, 2400000.0};
  settings.direction = SkyDirection{300.0, 40.0};
  settings.outputStandard = TimeStandard::HjdUtc;
  settings.ephemeris = Ephemeris{2458000.3217, 0.3721};
  return settings;
}

// Both in turn within each iteration, so that a busy machine slows both alike: "ratio" is the
// import's time over the reader's (the target is at most 2). Argument 0: the column on hjd-utc
// (no conversion); 1: on jd-utc (converted).
void BM_ImportOverReader(benchmark::State& bench) {
  using Clock = std::chrono::steady_clock;
  const SameRows& files = Files();
  const ImportSettings settings =
      Settings(bench.range(0) == 0 ? TimeStandard::HjdUtc : TimeStandard::JdUtc);
  auto state = std::make_unique<ProgramState>();
  Clock::duration import{};
  Clock::duration reader{};
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    const bool imported = ImportLightCurve(*state, files.columnsFile, settings, nullptr);
    const Clock::time_point middle = Clock::now();
    const bool read = ReadDataFile(*state, files.dataFile, nullptr);
    import += middle - start;
    reader += Clock::now() - middle;
    if (!imported || !read || state->observations.rowCount != MaxObservationRows) {
      bench.SkipWithError("import or read failed");
      break;
    }
  }
  const double n = static_cast<double>(bench.iterations());
  bench.counters["import_ms"] = std::chrono::duration<double, std::milli>(import).count() / n;
  bench.counters["reader_ms"] = std::chrono::duration<double, std::milli>(reader).count() / n;
  bench.counters["ratio"] =
      std::chrono::duration<double>(import).count() / std::chrono::duration<double>(reader).count();
}
BENCHMARK(BM_ImportOverReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara
