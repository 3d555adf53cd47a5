// Fuzz target: the data-file reader on arbitrary bytes.
//
// Each input is written as a file into a private temporary directory and loaded by
// ReadDataFile, exactly as the main window loads a file: dataDirectory and dataFileName set,
// the error-message table filled. Before every input the state holds a known good file.
//
// Invariants:
// - a load that succeeds reports nothing, clears haveSolution, holds 1..30000 rows and 0..9
//   comment lines, empties the text cells past its last row, and its nightTime column is hjd
//   less the whole day of each night's first row (a night starts where hjd jumps forward by
//   more than 0.4 day);
// - a load that fails reports exactly one message, which is the CSV-format message, "This is
//   not a valid data file." or "Error!!" followed by an entry of the error-message table, and
//   leaves the loaded table, the comment-line count and haveSolution exactly as they were.
//
// An input longer than 1 MiB is cut to 1 MiB: the reader's largest case, a file of more than
// 30000 records, takes about 0.9 MB with the shortest data lines (29 characters and a line end),
// and beyond that more bytes only repeat the same per-line steps.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "core/program_state.h"
#include "io/data_file_reader.h"
#include "io/file_error.h"

namespace kelvara::fuzz {
namespace {

constexpr std::size_t MaxInputBytes = 1 << 20;

[[noreturn]] void Violated(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "invariant violated: %s %s\n", what, detail.c_str());
  std::abort();
}

void Check(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) Violated(what, detail);
}

// Two comment lines and ten data lines over two nights, CR LF ends.
const char* const GoodFile =
    "V1234 Cyg photometry,,,,,,,,,,,,,,,\r\n"
    "Night,Obs,MonthDay,Local time,JD,Comp,Check,Var,HJD,Orbit,Phase,V-C,C-K,SD C-K,mPhase,"
    "cPhase\r\n"
    "1,3,0911,2026-09-11 21:49,2461295.325877,10.8332,11.3750,11.2397,61295.330000,3999,0.77775,"
    "0.4065,-0.5418,0.0047,777,77\r\n"
    "1,3,0911,2026-09-11 21:53,2461295.328293,10.8269,11.3618,11.2392,61295.332416,3999,0.78424,"
    "0.4123,-0.5349,0.0053,784,78\r\n"
    "1,3,0911,2026-09-11 21:56,2461295.330639,10.8249,11.3684,11.2268,61295.334762,3999,0.79055,"
    "0.4019,-0.5435,0.0055,790,79\r\n"
    "1,3,0911,2026-09-11 22:00,2461295.333135,10.8339,11.3764,11.2376,61295.337258,3999,0.79725,"
    "0.4037,-0.5425,0.0044,797,79\r\n"
    "1,3,0911,2026-09-11 22:04,2461295.335998,10.8329,11.3783,11.2428,61295.340121,3999,0.80495,"
    "0.4099,-0.5454,0.0046,804,80\r\n"
    "\"2\",\"3\",0912,2026-09-12 21:10,2461296.298000,10.8300,11.3700,11.2400,61296.302123,4000,"
    "0.41000,0.4100,-0.5400,0.0050,410,41\r\n"
    "2,3,0912,2026-09-12 21:14,2461296.300800,10.8301,11.3701,11.2401,61296.304923,4000,0.41700,"
    "0.4300,-0.5401,0.0051,417,41\r\n"
    "2,3,0912,2026-09-12 21:18,2461296.303600,10.8302,11.3702,11.2402,61296.307723,4000,0.42400,"
    "0.4500,-0.5402,0.0052,424,42\r\n"
    "2,3,0912,2026-09-12 21:22,2461296.306400,10.8303,11.3703,11.2403,61296.310523,4000,0.43100,"
    "0.4400,-0.5403,0.0053,431,43\r\n"
    "2,3,0912,2026-09-12 21:26,2461296.309200,10.8304,11.3704,11.2404,61296.313323,4000,0.43800,"
    "0.4200,-0.5404,0.0054,438,43\r\n";
constexpr int GoodRows = 10;
constexpr int GoodCommentLines = 2;

struct Fixture {
  std::string directory;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  std::unique_ptr<ObservationTable> good;  // the table the good file loads
  std::set<std::string> reportable;        // every message a failed load may show
};

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Violated("cannot write the input file", path);
  if (size > 0 && std::fwrite(data, 1, size, file) != size) Violated("short write", path);
  if (std::fclose(file) != 0) Violated("cannot close the input file", path);
}

bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

template <typename T, int N>
bool SameRows(const OneBased<T, N>& a, const OneBased<T, N>& b, int rows) {
  for (int r = 1; r <= rows; ++r) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!Same(a[r], b[r])) return false;
    } else {
      if (!(a[r] == b[r])) return false;
    }
  }
  return true;
}

// Rows 1..rows of every column (and the row count) equal.
bool SameTable(const ObservationTable& a, const ObservationTable& b, int rows) {
  return a.rowCount == b.rowCount && SameRows(a.night, b.night, rows) &&
         SameRows(a.observer, b.observer, rows) && SameRows(a.monthDay, b.monthDay, rows) &&
         SameRows(a.localTime, b.localTime, rows) && SameRows(a.julianDate, b.julianDate, rows) &&
         SameRows(a.compMag, b.compMag, rows) && SameRows(a.checkMag, b.checkMag, rows) &&
         SameRows(a.varMag, b.varMag, rows) && SameRows(a.hjd, b.hjd, rows) &&
         SameRows(a.orbit, b.orbit, rows) && SameRows(a.phase, b.phase, rows) &&
         SameRows(a.vMinusC, b.vMinusC, rows) && SameRows(a.cMinusK, b.cMinusK, rows) &&
         SameRows(a.cMinusKStdDev, b.cMinusKStdDev, rows) &&
         SameRows(a.milliphase, b.milliphase, rows) && SameRows(a.centiphase, b.centiphase, rows) &&
         SameRows(a.nightTime, b.nightTime, rows);
}

// The rows a file of `size` bytes with `lineEnds` LF characters can write at most.
int RowsTouchable(std::size_t lineEnds) {
  return static_cast<int>(std::min<std::size_t>(lineEnds + 1, MaxObservationRows));
}

struct Load {
  bool loaded = false;
  std::vector<std::string> messages;
};

Load LoadFile(Fixture& f, const std::string& name) {
  Load load;
  f.state->dataDirectory = f.directory;
  f.state->dataFileName = name;
  load.loaded = ReadDataFile(*f.state, DataFilePath(*f.state), [&](const Message& message) {
    load.messages.push_back(message.text);
  });
  return load;
}

// Loads the good file and checks that it loads as it must.
void LoadGoodFile(Fixture& f) {
  const Load load = LoadFile(f, "good.csv");
  Check(load.loaded && load.messages.empty(), "the good file loads",
        load.messages.empty() ? "" : load.messages.front());
  Check(f.state->observations.rowCount == GoodRows, "the good file's rows",
        std::to_string(f.state->observations.rowCount));
  Check(f.state->commentLineCount == GoodCommentLines, "the good file's comment lines");
}

Fixture& TheFixture() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Violated("cannot make a temporary directory");
    f->directory = std::filesystem::canonical(pattern).string();
    // Every file error's message (their numbers run from 0 to 731).
    for (int code = 0; code <= 1000; ++code) {
      f->reportable.insert(FileErrorMessage(static_cast<FileError>(code)));
    }
    f->reportable.insert(
        "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
        "Help > Help - Data Input for details.");
    f->reportable.insert("This is not a valid data file.");
    // The refusal with what the file looks like: a European export.
    f->reportable.insert(
        "This is not a valid data file. Its fields are separated by semicolons and its numbers "
        "have decimal commas: save it as CSV with \".\" as the decimal point and \",\" between "
        "fields.");
    WriteFile(f->directory + "/good.csv", reinterpret_cast<const std::uint8_t*>(GoodFile),
              std::strlen(GoodFile));
    LoadGoodFile(*f);
    f->good = std::make_unique<ObservationTable>(f->state->observations);
    // The temporary directory goes when the fuzzer ends.
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(fixture->directory, error);
    });
    return f;
  }();
  return *fixture;
}

void CheckLoadedTable(const ProgramState& state, int previousRows) {
  const ObservationTable& t = state.observations;
  Check(t.rowCount >= 1 && t.rowCount <= MaxObservationRows, "a load holds 1..30000 rows",
        std::to_string(t.rowCount));
  Check(state.commentLineCount >= 0 && state.commentLineCount <= 9, "0..9 comment lines");
  Check(!state.haveSolution, "a load clears haveSolution");
  for (int r = t.rowCount + 1; r <= previousRows; ++r) {
    Check(t.night[r].empty() && t.observer[r].empty() && t.monthDay[r].empty() &&
              t.localTime[r].empty(),
          "text cells past the last row are empty");
  }
  double base = std::trunc(t.hjd[1]);
  for (int r = 1; r <= t.rowCount; ++r) {
    if (r > 1 && t.hjd[r] - t.hjd[r - 1] > NightBreakGap) base = std::trunc(t.hjd[r]);
    Check(Same(t.nightTime[r], t.hjd[r] - base), "nightTime is hjd less the night's base day",
          std::to_string(r));
  }
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  Fixture& f = TheFixture();
  size = std::min(size, MaxInputBytes);
  WriteFile(f.directory + "/input.csv", data, size);

  f.state->haveSolution = true;  // as after a run: a failed load must leave it so
  const Load load = LoadFile(f, "input.csv");
  if (load.loaded) {
    Check(load.messages.empty(), "a load that succeeds reports nothing",
          load.messages.empty() ? std::string() : load.messages.front());
    CheckLoadedTable(*f.state, GoodRows);
    LoadGoodFile(f);
    Check(SameTable(f.state->observations, *f.good, GoodRows), "the good file reloads alike");
  } else {
    Check(load.messages.size() == 1, "a failed load reports exactly one message",
          std::to_string(load.messages.size()));
    Check(f.reportable.count(load.messages.front()) == 1,
          "a failed load reports one of the table's messages", load.messages.front());
    Check(f.state->haveSolution, "a failed load leaves haveSolution");
    Check(f.state->commentLineCount == GoodCommentLines, "a failed load leaves the comment count");
    const std::size_t lineEnds =
        static_cast<std::size_t>(std::count(data, data + size, std::uint8_t{'\n'}));
    Check(SameTable(f.state->observations, *f.good, std::max(GoodRows, RowsTouchable(lineEnds))),
          "a failed load leaves the loaded table");
  }
  return 0;
}
