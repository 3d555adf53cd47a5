// kelvara-batch as a whole process under conditions a test process must not live under itself:
// no thread may start, little memory, a full disk. Whatever happens, the command ends (never
// hangs, never aborts) with exit status 0 or 1 and the program's own messages, and every file it
// leaves is complete.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::ChildLimits;
using testsupport::ChildOutcome;
using testsupport::ReadBytes;

constexpr std::chrono::seconds Patience(60);

// A directory that every user may enter and write (a child that has become "nobody" works in
// it), holding the example data file.
class BatchProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(KELVARA_BATCH_DRAWS_PLOTS)
    GTEST_SKIP() << "this kelvara-batch was built without the desktop program: no --plots";
#endif
    std::filesystem::permissions(directory.path(), std::filesystem::perms::all);
    data = directory.File("data.csv");
    testsupport::WriteTextFile(
        data,
        testsupport::MakeSyntheticFile(testsupport::SampleStar(), testsupport::SampleObservingRun())
            .text);
    std::filesystem::permissions(data, std::filesystem::perms::all);
    // The results and the report of a run without any limit, to compare with.
    const ChildOutcome plain = Batch(directory.File("plain"), {});
    ASSERT_TRUE(plain.exited && plain.exitCode == 0) << plain.Describe();
    expectedResults = ReadBytes(directory.File("plain/results.csv"));
    expectedReport = ReadBytes(directory.File("plain/report.csv"));
    ASSERT_FALSE(expectedResults.empty());
  }

  // kelvara-batch -o OUT/results.csv --report OUT/report.csv --plots OUT/plots data.csv, under
  // `limits`.
  ChildOutcome Batch(const std::string& out, const ChildLimits& limits) {
    std::filesystem::create_directories(out);
    std::filesystem::permissions(out, std::filesystem::perms::all);
    return testsupport::RunProgram({KELVARA_BATCH_PROGRAM, "-o", out + "/results.csv", "--report",
                                    out + "/report.csv", "--plots", out + "/plots", data},
                                   limits, Patience,
                                   // A leak check would need a thread of its own.
                                   {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"});
  }

  // The names in `dir` (none when it is missing).
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Every plot left in OUT/plots is a whole PNG image, and no temporary file is left anywhere.
  static void ExpectOnlyWholePlots(const std::string& out) {
    for (const std::string& name : Names(out)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    for (const std::string& name : Names(out + "/plots")) {
      EXPECT_TRUE(name.ends_with(".png")) << name;
      const std::string bytes = ReadBytes(out + "/plots/" + name);
      EXPECT_TRUE(bytes.starts_with("\x89PNG") && bytes.find("IEND") == bytes.size() - 8)
          << name << " is not a whole PNG image (" << bytes.size() << " bytes)";
    }
  }

  testsupport::TemporaryDirectory directory;
  std::string data;
  std::string expectedResults;
  std::string expectedReport;
};

// When not a single drawing thread can start (a per-user process limit), the plots are not
// drawn: the command says so and exits 1, after the results and the report are written.
TEST_F(BatchProcessTest, NoThreadForThePlotsEndsInAMessage) {
  if (!testsupport::ThreadLimitsPossible()) GTEST_SKIP() << "cannot count this user's tasks";
  ChildLimits limits;
  limits.noNewThreads = true;
  const std::string out = directory.File("no-threads");
  if (const std::string why = testsupport::WhyNobodyCannotReach(out); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // As root the child becomes nobody and runs a copy of the command where nobody may enter (the
  // checkout may lie below a directory nobody cannot enter: execve said "Permission denied").
  const ChildOutcome outcome = Batch(out, limits);
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  ASSERT_FALSE(outcome.timedOut) << "the plots hung";
  ASSERT_TRUE(outcome.exited) << outcome.Describe();
  EXPECT_EQ(ReadBytes(out + "/results.csv"), expectedResults);
  EXPECT_EQ(ReadBytes(out + "/report.csv"), expectedReport);
  ExpectOnlyWholePlots(out);
  if (outcome.exitCode == 0) {
    // The user's other processes let a thread start after all: the plots are all there.
    EXPECT_EQ(Names(out + "/plots").size(), Names(directory.File("plain/plots")).size());
  } else {
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("Error!!Out of memory."), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("QThread"), std::string::npos) << outcome.err;
  }
}

// Under memory limits from tight to comfortable the command ends with its results, report and
// plots, or with the program's own message; limits of this table once hung, aborted or crashed.
TEST_F(BatchProcessTest, MemoryLimitsEndInResultsOrAMessage) {
  if (testsupport::SanitizerReservesMemory()) {
    GTEST_SKIP() << "this sanitizer build does not honour address-space limits";
  }
  constexpr std::size_t MiB = std::size_t{1} << 20;
  int judged = 0;
  for (const std::size_t limit : {80 * MiB, 100 * MiB, 120 * MiB, 125 * MiB, 130 * MiB, 150 * MiB,
                                  200 * MiB, 300 * MiB, 400 * MiB}) {
    SCOPED_TRACE(std::to_string(limit / MiB) + " MiB");
    ChildLimits limits;
    limits.addressSpace = limit;
    const std::string out = directory.File("memory-" + std::to_string(limit / MiB));
    // Below what the program's libraries need to start (the system's loader, their own
    // initialisation before the program runs), there is no run of the program to judge.
    const ChildOutcome start =
        testsupport::RunProgram({KELVARA_BATCH_PROGRAM, "--version"}, limits, Patience);
    if (!(start.exited && start.exitCode == 0)) continue;
    ++judged;
    const ChildOutcome outcome = Batch(out, limits);
    ASSERT_FALSE(outcome.timedOut) << "hung";
    ASSERT_TRUE(outcome.exited) << outcome.Describe();
    ExpectOnlyWholePlots(out);
    if (outcome.exitCode == 0) {
      EXPECT_EQ(ReadBytes(out + "/results.csv"), expectedResults);
      EXPECT_EQ(Names(out + "/plots").size(), Names(directory.File("plain/plots")).size());
    } else {
      EXPECT_EQ(outcome.exitCode, 1);
      EXPECT_NE(outcome.err.find("Error!!Out of memory."), std::string::npos) << outcome.err;
    }
    // Every message is the command's, naming its file (one once lost its "kelvara-batch: FILE:").
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("kelvara-batch: ", 0), 0u) << line;
    }
  }
  EXPECT_GE(judged, 5) << "too few limits the program could start under";
}

// What a run leaves: its exit status and every file it wrote, by name.
struct RunLeft {
  int exitCode = -1;
  std::map<std::string, std::string> files;
  bool operator==(const RunLeft&) const = default;
};

RunLeft Left(const ChildOutcome& outcome, const std::string& out) {
  RunLeft left;
  left.exitCode = outcome.exited ? outcome.exitCode : -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(out, error)) {
    left.files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  }
  return left;
}

// Under a memory limit the outcome does not depend on the thread count: the same files written,
// the same bytes, the same exit status on one thread and on eight, for many one-night files and
// for one file of 30000 rows with its report. Each thread had an allocator arena of its own
// (64 MiB of address space each), and a thread's work that did not fit beside the others' was
// lost: 100 of 100 files were written on one thread, 25 to 148 of 192 on seven.
TEST(BatchMemoryTest, TheOutcomeUnderAMemoryLimitDoesNotDependOnTheThreads) {
  if (testsupport::SanitizerReservesMemory()) {
    GTEST_SKIP() << "this sanitizer build does not honour address-space limits";
  }
  testsupport::TemporaryDirectory directory;
  const std::string nights = directory.File("nights");
  std::filesystem::create_directories(nights);
  testsupport::WriteOneNightFiles(nights, 48);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(nights)) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  const std::string survey = directory.File("survey.csv");
  testsupport::WriteTextFile(survey, testsupport::SurveyFileText());

  constexpr std::size_t MiB = std::size_t{1} << 20;
  int wholeOnOneThread = 0;
  for (const std::size_t limit : {64 * MiB, 100 * MiB, 200 * MiB}) {
    SCOPED_TRACE(std::to_string(limit / MiB) + " MiB");
    ChildLimits limits;
    limits.addressSpace = limit;
    if (!testsupport::RunProgram({KELVARA_BATCH_PROGRAM, "--version"}, limits, Patience).exited) {
      continue;
    }
    std::map<std::string, RunLeft> byThreads[2];
    for (const char* threads : {"1", "8"}) {
      const std::string tag = std::to_string(limit / MiB) + "-" + threads;
      const std::string many = directory.File("many-" + tag);
      std::vector<std::string> arguments = {
          KELVARA_BATCH_PROGRAM, "--threads", threads, "--output-dir", many, "--report", many};
      arguments.insert(arguments.end(), files.begin(), files.end());
      byThreads[0][threads] = Left(testsupport::RunProgram(arguments, limits, Patience), many);
      const std::string one = directory.File("one-" + tag);
      std::filesystem::create_directories(one);
      byThreads[1][threads] = Left(
          testsupport::RunProgram({KELVARA_BATCH_PROGRAM, "--threads", threads, "-o",
                                   one + "/results.csv", "--report", one + "/report.csv", survey},
                                  limits, Patience),
          one);
    }
    for (const auto& runs : byThreads) {
      EXPECT_EQ(runs.at("1").exitCode, runs.at("8").exitCode);
      EXPECT_EQ(runs.at("1").files.size(), runs.at("8").files.size());
      EXPECT_TRUE(runs.at("1") == runs.at("8")) << "the files differ";
    }
    if (byThreads[0].at("1").exitCode == 0 && byThreads[1].at("1").exitCode == 0) {
      ++wholeOnOneThread;
    }
  }
  EXPECT_GE(wholeOnOneThread, 2) << "too few limits under which one thread does all";
}

// A disk that fills up while the plots are written: the command says "Disk full." in its own
// words (no text of the PNG library), exits 1, and leaves no empty or partial plot and no
// temporary file; the results and the report written before are whole. The disk is the
// process's file-size limit, and where the test may mount one, a small file system.
TEST_F(BatchProcessTest, AFullDiskDuringThePlotsSaysDiskFull) {
  const auto check = [this](const std::string& out, const ChildOutcome& outcome) {
    ASSERT_TRUE(outcome.exited) << outcome.Describe();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("Error!!Error: Disk full."), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("libpng"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("Path/file access"), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadBytes(out + "/results.csv"), expectedResults);
    EXPECT_EQ(ReadBytes(out + "/report.csv"), expectedReport);
    ExpectOnlyWholePlots(out);
  };
  {
    SCOPED_TRACE("the file-size limit");
    ChildLimits limits;
    limits.fileSize = expectedReport.size() + 64;  // results and report fit, a plot does not
    const std::string out = directory.File("file-size");
    check(out, Batch(out, limits));
  }
  const std::string out = directory.File("small-disk");
  std::filesystem::create_directory(out);
  if (mount("kelvara-test", out.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  SCOPED_TRACE("a small file system");
  const ChildOutcome outcome = Batch(out, {});
  check(out, outcome);
  umount(out.c_str());
}

}  // namespace
}  // namespace kelvara
