// The data-file reader on several threads gives what it gives on one, to the byte: the loaded
// table (every column, every text cell), the messages with their files and lines, the return
// value, and on failure the table loaded before. Each file is read once on one thread and then on
// several, with so few bytes to a thread that even a short file is cut into many parts: a
// failure in more than one part, the row limit behind an earlier failure, a record cut short on
// the last line, blank lines between and after the records, every kind of line end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "io/data_file_reader.h"
#include "testsupport/child_process.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using namespace std::string_literals;  // "...\0..."s keeps the NUL bytes
using testsupport::TemporaryDirectory;
using testsupport::WriteTextFile;

// A data line whose every field differs from row to row, the texts as spreadsheets write them:
// some quoted (one with a doubled quote), some with blanks after them; the local time is past the
// short-string length. The hjd jumps by a day every 40 rows, starting a new night. (The first ten
// rows are plain, so that the head lines of a file read as data lines.)
std::string DataLine(int row) {
  const std::string n = std::to_string(row);
  std::string line;
  line += row > 10 && row % 7 == 0 ? "\"" + n + ", \"\"a\"\"\"" : n + "  ";
  line += row > 10 && row % 5 == 0 ? ",\"obs " + n + "\"" : ",3";
  line += ",09" + std::to_string(10 + row % 20);
  line += ",2026-09-12 21:" + std::to_string(10 + row % 50) + ".5";
  line += ",2461291." + std::to_string(100000 + row) + ",10.8" + n + ",11.37" + n + ",1" + n +
          "e-4," + std::to_string(61291 + row / 40) + "." + std::to_string(380000 + row * 7) + "," +
          std::to_string(row % 300 - 150) + ",0." + n + ",-0.0" + n + ",-0.5417,  0.0046 ," + n +
          ",41";
  return line;
}

// `comments` comment lines and the data lines of rows 1..rows, each line ended by `lineEnd`.
std::string FileText(int rows, int comments = 2, const std::string& lineEnd = "\r\n") {
  std::string text;
  for (int i = 1; i <= comments; ++i) {
    text += "V1234 Cyg note " + std::to_string(i) + ",,,,,,,,,,,,,,," + lineEnd;
  }
  for (int row = 1; row <= rows; ++row) text += DataLine(row) + lineEnd;
  return text;
}

// The text with line `line` (1-based, of the file) replaced.
std::string WithLine(std::string text, int line, const std::string& replacement) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  std::size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return text.replace(start, end - start, replacement);
}

// The last data line with its last 7 fields cut off (a file cut short while being written).
std::string CutShort(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (int i = 0; i < 7; ++i) text.erase(text.rfind(','));
  return text;
}

struct Outcome {
  bool loaded = false;
  std::vector<Message> messages;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
};

// The same bits, so that -0.0 and 0.0 (or two NaNs) are told apart.
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every column of the two tables, up to one row past the longer of them and of `rowsBefore`.
void ExpectSameTable(const ObservationTable& one, const ObservationTable& many, int rowsBefore) {
  ASSERT_EQ(one.rowCount, many.rowCount);
  const int last = std::min<int>(MaxObservationRows, std::max<int>(one.rowCount, rowsBefore) + 1);
  using Texts = TextColumn;
  using Numbers = OneBased<double, MaxObservationRows>;
  const Texts ObservationTable::*const texts[] = {
      &ObservationTable::night, &ObservationTable::observer, &ObservationTable::monthDay,
      &ObservationTable::localTime};
  const Numbers ObservationTable::*const numbers[] = {
      &ObservationTable::julianDate,    &ObservationTable::compMag,
      &ObservationTable::checkMag,      &ObservationTable::varMag,
      &ObservationTable::hjd,           &ObservationTable::phase,
      &ObservationTable::vMinusC,       &ObservationTable::cMinusK,
      &ObservationTable::cMinusKStdDev, &ObservationTable::milliphase,
      &ObservationTable::centiphase,    &ObservationTable::nightTime};
  int differences = 0;
  for (int r = 1; r <= last && differences < 5; ++r) {
    for (const auto column : texts) {
      if ((one.*column)[r] != (many.*column)[r]) {
        ++differences;
        ADD_FAILURE() << "row " << r << ": '" << (one.*column)[r] << "' and '" << (many.*column)[r]
                      << "'";
      }
    }
    for (const auto column : numbers) {
      if (!SameBits((one.*column)[r], (many.*column)[r])) {
        ++differences;
        ADD_FAILURE() << "row " << r << ": " << (one.*column)[r] << " and " << (many.*column)[r];
      }
    }
    if (one.orbit[r] != many.orbit[r]) {
      ++differences;
      ADD_FAILURE() << "row " << r << ": orbit " << one.orbit[r] << " and " << many.orbit[r];
    }
  }
}

void ExpectSame(const Outcome& one, const Outcome& many, int rowsBefore) {
  EXPECT_EQ(one.loaded, many.loaded);
  ASSERT_EQ(one.messages.size(), many.messages.size());
  for (std::size_t i = 0; i < one.messages.size(); ++i) {
    EXPECT_EQ(one.messages[i].text, many.messages[i].text);
    EXPECT_EQ(one.messages[i].file, many.messages[i].file);
    EXPECT_EQ(one.messages[i].line, many.messages[i].line);
  }
  const ProgramState& a = *one.state;
  const ProgramState& b = *many.state;
  EXPECT_EQ(a.commentLineCount, b.commentLineCount);
  EXPECT_EQ(a.targetName, b.targetName);
  EXPECT_EQ(a.haveSolution, b.haveSolution);
  EXPECT_EQ(a.ephemeris.has_value(), b.ephemeris.has_value());
  ExpectSameTable(a.observations, b.observations, rowsBefore);
}

class ReadOnThreadsTest : public ::testing::Test {
 protected:
  // A fresh state with the rows of the file loaded before each case.
  Outcome Before() {
    Outcome outcome;
    outcome.state->dataDirectory = dir.path();
    outcome.state->dataFileName = "before.csv";
    if (!ReadDataFile(*outcome.state, DataFilePath(*outcome.state), nullptr)) {
      ADD_FAILURE() << "the file loaded first does not load";
    }
    outcome.state->dataFileName = "data.csv";
    return outcome;
  }

  // Loads data.csv (as written) into `outcome`'s state, with `options`.
  static void LoadInto(Outcome& outcome, const ReadOptions& options) {
    outcome.loaded = ReadDataFile(
        *outcome.state, DataFilePath(*outcome.state),
        [&](const Message& m) { outcome.messages.push_back(m); }, options);
  }

  // Loads `text` after the file loaded before.
  Outcome Load(const std::string& text, const ReadOptions& options) {
    WriteTextFile(dir.File("data.csv"), text);
    Outcome outcome = Before();
    LoadInto(outcome, options);
    return outcome;
  }

  // Reads `text` on one thread and on several; returns the one-thread outcome.
  Outcome ExpectSameOnThreads(const std::string& text) {
    Outcome one = Load(text, {.threadCount = 1});
    for (const int threads : {2, 3, 7, 16}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      // One byte to a thread: every file is read on all the threads, in parts of a few lines.
      ExpectSame(one, Load(text, {.threadCount = threads, .bytesPerThread = 1}), rowsBefore);
    }
    return one;
  }

  void SetUp() override { WriteTextFile(dir.File("before.csv"), FileText(rowsBefore, 1)); }

  TemporaryDirectory dir;
  const int rowsBefore = 300;  // the rows of the file loaded before each case
};

TEST_F(ReadOnThreadsTest, EachFileGivesTheSameOnEveryNumberOfThreads) {
  const std::string good = FileText(500);
  const std::string bad = "1,3,0912,2026-09-12 21:14,x,1,1,1,1,1,1,1,1,1,1,1";
  const std::string tooFew = "1,3,0912,2026-09-12 21:14,1,1,1,1,1,1,1,1,1,1";
  const std::string overflow = "1,3,0912,2026-09-12 21:14,1,1,1,1,1e999,1,1,1,1,1,1,1";
  const std::string orbitOverflow = "1,3,0912,2026-09-12 21:14,1,1,1,1,1,32768,1,1,1,1,1,1";
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // nullptr: the file loads
    int line;             // of the message
  };
  const Case cases[] = {
      {"a good file", good, nullptr, 0},
      {"line ends LF", FileText(500, 2, "\n"), nullptr, 0},
      {"no comment lines", FileText(200, 0), nullptr, 0},
      {"nine comment lines", FileText(200, 9), nullptr, 0},
      {"a byte-order mark", "\xEF\xBB\xBF" + good, nullptr, 0},
      {"the last line without its line end", good.substr(0, good.size() - 2), nullptr, 0},
      {"the last line ended by CR alone", good.substr(0, good.size() - 1), nullptr, 0},
      {"blank lines after the last record", good + "\r\n  \r\n\t\n\n   ", nullptr, 0},
      {"CR and blanks after the last record", good + "\r\r \r\n\r", nullptr, 0},
      {"an early failure", WithLine(good, 4, bad), "Error!!Error: Invalid file format.", 4},
      {"a late failure", WithLine(good, 501, bad), "Error!!Error: Invalid file format.", 501},
      {"the last record bad", WithLine(good, 502, bad), "Error!!Error: Invalid file format.", 502},
      {"failures in several parts: the earliest wins",
       WithLine(WithLine(WithLine(WithLine(good, 450, bad), 300, overflow), 120, orbitOverflow),
                400, tooFew),
       "Error!!Error: Overflow.", 120},
      {"a blank line between records", WithLine(good, 250, ""),
       "Error!!Error: Invalid file format.", 250},
      {"a line of blanks between records", WithLine(good, 250, " \t "),
       "Error!!Error: Invalid file format.", 250},
      {"a record cut short on the last line", CutShort(good),
       "Error!!Error: Input past end of file.", 502},
      {"a record cut short before blank lines", CutShort(good) + "\r\n \r\n\r\n",
       "Error!!Error: Input past end of file.", 502},
      {"a record cut short before the last", WithLine(good, 501, tooFew),
       "Error!!Error: Invalid file format.", 501},
      {"a NUL byte", WithLine(good, 333, DataLine(331) + "\0"s),
       "Error!!Error: Invalid file format.", 333},
      {"zero bytes where the file was cut", good + std::string(5000, '\0'),
       "Error!!Error: Invalid file format.", 503},
      {"a CR inside a record", WithLine(good, 77, DataLine(75) + "\r7"),
       "Error!!Error: Invalid file format.", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome one = ExpectSameOnThreads(c.text);
    // The one-thread outcome is the reader's own, checked against what it must be.
    if (c.message == nullptr) {
      EXPECT_TRUE(one.loaded);
      EXPECT_TRUE(one.messages.empty());
    } else {
      EXPECT_FALSE(one.loaded);
      ASSERT_EQ(one.messages.size(), 1u);
      EXPECT_EQ(one.messages[0].text, c.message);
      EXPECT_EQ(one.messages[0].line, c.line);
      EXPECT_EQ(one.state->observations.rowCount, rowsBefore);
    }
  }
}

// The table ends at row 30000: a file of more records fails at the line of row 30001, unless a
// line before it failed first; blank lines after the last record do not count.
TEST_F(ReadOnThreadsTest, TheRowLimitAndTheFailuresBeforeIt) {
  const std::string full = FileText(MaxObservationRows);
  const std::string more = FileText(MaxObservationRows + 5);
  const std::string bad = "1,3,0912,2026-09-12 21:14,1,1,1,1,1,1,1,1,1,1,1,1,1";
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // nullptr: the file loads
    int line;
  };
  const Case cases[] = {
      {"30000 records", full, nullptr, 0},
      {"30000 records and blank lines", full + "\r\n\r\n  \r\n", nullptr, 0},
      {"30001 records", FileText(MaxObservationRows + 1), "Error!!Subscript out of range.", 30003},
      {"30005 records", more, "Error!!Subscript out of range.", 30003},
      {"30005 records, the 30001st bad", WithLine(more, 30003, bad),
       "Error!!Subscript out of range.", 30003},
      {"30005 records, the 30000th bad", WithLine(more, 30002, bad),
       "Error!!Error: Invalid file format.", 30002},
      {"30005 records, one early bad", WithLine(more, 9000, bad),
       "Error!!Error: Invalid file format.", 9000},
      {"30000 records, a blank line and a record", full + "\r\n" + DataLine(1),
       "Error!!Subscript out of range.", 30003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome one = ExpectSameOnThreads(c.text);
    if (c.message == nullptr) {
      EXPECT_TRUE(one.loaded);
      EXPECT_EQ(one.state->observations.rowCount, MaxObservationRows);
    } else {
      ASSERT_EQ(one.messages.size(), 1u);
      EXPECT_EQ(one.messages[0].text, c.message);
      EXPECT_EQ(one.messages[0].line, c.line);
    }
  }
}

// Files damaged at random: bytes dropped, doubled, or turned into line ends, blanks, quotes,
// commas, NUL bytes; lines dropped or doubled. Whatever the reader makes of each, it makes the
// same on several threads.
TEST_F(ReadOnThreadsTest, DamagedFilesGiveTheSameOnEveryNumberOfThreads) {
  std::uint64_t seed = 20260912;
  const auto next = [&seed](std::uint64_t below) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % below;
  };
  const char replacements[] = {'\n', '\r', ' ', '\t', '"', ',', '\0', '7', '.', 'e'};
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::string text = FileText(40 + static_cast<int>(next(200)), static_cast<int>(next(4)),
                                next(2) == 0 ? "\r\n" : "\n");
    const int damages = 1 + static_cast<int>(next(4));
    for (int d = 0; d < damages; ++d) {
      // Past the head lines mostly, where the records are read.
      const std::size_t at = text.size() / 8 + next(text.size() - text.size() / 8);
      switch (next(4)) {
        case 0:
          text.erase(at, 1 + next(3));
          break;
        case 1:
          text.insert(at, text.substr(at, 1 + next(200)));
          break;
        case 2:
          text[at] = replacements[next(sizeof replacements)];
          break;
        default:
          text.insert(at, std::string(1 + next(3), replacements[next(4)]));
          break;
      }
    }
    ExpectSameOnThreads(text);
  }
}

// Where no thread can be started, the calling thread reads the whole file: the same outcome.
TEST_F(ReadOnThreadsTest, WithoutThreadsTheCallingThreadReadsAlone) {
  if (!testsupport::ThreadLimitsPossible()) GTEST_SKIP() << "cannot count this user's tasks";
  const std::string text = WithLine(FileText(3000), 2500, "");
  const Outcome one = Load(text, {.threadCount = 1});
  ASSERT_EQ(one.messages.size(), 1u);
  // The child runs as another user: the file must be open to all.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
      std::filesystem::perm_options::add);
  std::filesystem::permissions(dir.File("data.csv"), std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  if (const std::string why = testsupport::WhyNobodyCannotReach(dir.File("data.csv"));
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  Outcome many = Before();
  testsupport::ChildLimits limits;
  limits.noNewThreads = true;
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [&] {
        LoadInto(many, {.threadCount = 8, .bytesPerThread = 1});
        if (many.messages.size() != 1) return 2;
        std::fputs((many.messages[0].text + " " + std::to_string(many.messages[0].line)).c_str(),
                   stderr);
        return many.state->observations.rowCount == one.state->observations.rowCount ? 0 : 3;
      },
      limits, std::chrono::seconds(60));
  EXPECT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.Describe();
  EXPECT_EQ(outcome.err, one.messages[0].text + " " + std::to_string(one.messages[0].line));
}

// However little memory is left, a load on several threads ends with the file loaded (the same
// table as on one thread) or in "Out of memory." with the table loaded before still there (or, had
// the copy into it begun, emptied): never in an end of the program.
TEST_F(ReadOnThreadsTest, LittleMemoryEndsInTheTableOrAMessage) {
  if (testsupport::SanitizerReservesMemory()) {
    GTEST_SKIP() << "this sanitizer build does not honour address-space limits";
  }
  const std::string text = FileText(MaxObservationRows);
  const Outcome one = Load(text, {.threadCount = 1});
  ASSERT_TRUE(one.loaded);
  Outcome many = Before();
  const std::size_t inUse = testsupport::AddressSpaceInUse();
  if (inUse == 0) GTEST_SKIP() << "no /proc/self/statm";
  constexpr std::size_t MiB = std::size_t{1} << 20;
  int loaded = 0;
  for (const std::size_t headroom : {2 * MiB, 4 * MiB, 5 * MiB, 6 * MiB, 8 * MiB, 12 * MiB,
                                     16 * MiB, 20 * MiB, 24 * MiB, 32 * MiB, 64 * MiB, 512 * MiB}) {
    SCOPED_TRACE(std::to_string(headroom / MiB) + " MiB");
    testsupport::ChildLimits limits;
    limits.addressSpace = inUse + headroom;
    const testsupport::ChildOutcome outcome = testsupport::RunInChild(
        [&] {
          LoadInto(many, {.threadCount = 8, .bytesPerThread = 1});
          const ObservationTable& table = many.state->observations;
          if (many.loaded) {
            if (!many.messages.empty() || table.rowCount != MaxObservationRows) return 2;
            for (int r = 1; r <= table.rowCount; ++r) {
              if (table.localTime[r] != one.state->observations.localTime[r] ||
                  !SameBits(table.nightTime[r], one.state->observations.nightTime[r])) {
                return 3;
              }
            }
            return 0;
          }
          if (many.messages.size() != 1) return 4;
          std::fputs(many.messages[0].text.c_str(), stderr);
          return table.rowCount == rowsBefore || table.rowCount == 0 ? 1 : 5;
        },
        limits, std::chrono::seconds(60));
    ASSERT_TRUE(outcome.exited) << outcome.Describe();
    if (outcome.exitCode == 0) {
      ++loaded;
    } else {
      EXPECT_EQ(outcome.exitCode, 1) << outcome.Describe();
      EXPECT_EQ(outcome.err, "Error!!Out of memory.");
    }
  }
  EXPECT_GT(loaded, 0) << "not even the largest headroom loaded the file";
}

}  // namespace
}  // namespace kelvara
