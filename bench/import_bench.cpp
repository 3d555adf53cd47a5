// Importing a 30000-row light curve of plain columns (time, magnitude), next to the data-file
// reader on the same rows in the same run: the import should cost at most twice the reader.
// The table is on hjd-utc; the column on hjd-utc (no conversion but for the UTC dates), jd-utc
// or bjd-tdb, with the star's coordinates. Run it from a Release build:
//   kelvara_bench_import --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/program_state.h"
#include "import/import_light_curve.h"
#include "io/data_file_reader.h"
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
    testsupport::WriteTextFile(
        dataFile, testsupport::FirstDataRows(
                      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text,
                      run.commentLines, MaxObservationRows));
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

// A continuous light curve as a mission gives one: 30000 rows at 2-minute cadence (42 days, one
// "night", as TESS observes), written as plain columns and as the same rows of a data file.
struct ContinuousRows {
  testsupport::TemporaryDirectory directory;
  std::string dataFile = directory.File("continuous.csv");
  std::string columnsFile = directory.File("continuous.txt");

  ContinuousRows() {
    std::string data = "continuous,,,,,,,,,,,,,,,\nrows,,,,,,,,,,,,,,,\n";
    std::string columns = "# time mag\n";
    char line[200];
    for (int i = 0; i < MaxObservationRows; ++i) {
      const double t = 58738.5 + i * (2.0 / 1440.0);
      const double x = std::remainder((t - 58000.3217) / 1.2683899, 1.0);
      const double mag = 0.4 + 0.3 * std::exp(-x * x / 0.001);
      std::snprintf(
          line, sizeof line,
          "1,3,0911,2026-09-11 21:49,%.6f,10.8,11.3,11.2,%.6f,1,0.5,%.4f,-0.5,0.004,777,77\n",
          t + 2400000.0, t, mag);
      data += line;
      std::snprintf(line, sizeof line, "%.6f %.4f\n", t, mag);
      columns += line;
    }
    testsupport::WriteTextFile(dataFile, data);
    testsupport::WriteTextFile(columnsFile, columns);
  }
};

const SameRows& Files() {
  static const SameRows files;
  return files;
}

const ContinuousRows& Continuous() {
  static const ContinuousRows files;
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
// import's time over the reader's (the target is at most 2). Arguments: the rows (0 the reader
// benchmark's 260 nights, 1 the continuous 42 days) and the column's standard (0 hjd-utc, the
// table's own, converted only for the UTC dates; 1 jd-utc, converted to hjd-utc; 2 bjd-tdb,
// converted).
void BM_ImportOverReader(benchmark::State& bench) {
  using Clock = std::chrono::steady_clock;
  const std::string& columnsFile =
      bench.range(0) == 0 ? Files().columnsFile : Continuous().columnsFile;
  const std::string& dataFile = bench.range(0) == 0 ? Files().dataFile : Continuous().dataFile;
  constexpr TimeStandard kStandards[] = {TimeStandard::HjdUtc, TimeStandard::JdUtc,
                                         TimeStandard::BjdTdb};
  const ImportSettings settings = Settings(kStandards[bench.range(1)]);
  auto state = std::make_unique<ProgramState>();
  Clock::duration import{};
  Clock::duration reader{};
  for (auto _ : bench) {
    const Clock::time_point start = Clock::now();
    const bool imported = ImportLightCurve(*state, columnsFile, settings, nullptr);
    const Clock::time_point middle = Clock::now();
    const bool read = ReadDataFile(*state, dataFile, nullptr);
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
BENCHMARK(BM_ImportOverReader)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"rows", "standard"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara
