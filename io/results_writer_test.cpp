#include "io/results_writer.h"
#include "io/save_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/synthetic_photometry.h"

#if defined(__unix__)
#include <sys/resource.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

const std::string Header =
    "Night#, Observ., MonthDay, type, Kwee_min, Kwee_err, Fourier_min, Fourier_err, SI_min, "
    "SI_err\r\n";

using testsupport::ReadBytes;
using testsupport::WriteTextFile;

// A state as a run with `lastRun` leaves it: one primary and two secondary windows.
class ResultsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Window(1, 1, "12", "3", "0912");
    Window(2, 1, "12", "3", "0912");
    Window(2, 2, "13", "3", "0913");
    for (int m = Kwee; m <= SI; ++m) {
      state.results.time[m][1][1] = 53123.45678 + 0.001 * m;
      state.results.error[m][1][1] = 0.00012 * m;
      state.results.time[m][2][1] = 53123.6;
      state.results.error[m][2][1] = 0.0005;
      state.results.time[m][2][2] = 53124.8;
      state.results.error[m][2][2] = 0.0123456;
    }
    SetLastRun(Selection{});
  }
  void Window(int e, int n, const char* night, const char* observer, const char* monthDay) {
    state.windows.windowCount[e] = static_cast<WindowIndex>(n);
    state.results.nightId[e][n] = night;
    state.results.observerId[e][n] = observer;
    state.results.monthDayId[e][n] = monthDay;
  }
  void SetLastRun(const Selection& selection) {
    state.haveRun = true;
    state.haveSolution = true;
    state.lastRunSelection = selection;
  }

  ProgramState state;
};

TEST_F(ResultsWriterTest, LinesOfEveryMethodInWindowOrderWithExactWidths) {
  const std::string expected =
      Header +
      // time FormatFixed(.., 16, 6), error FormatFixed(.., 10, 6)
      "12,3,0912, I,    53123.457780,   0.00012,    53123.458780,   0.00024,    53123.459780,"
      "   0.00036\r\n"
      "12,3,0912,II,    53123.600000,    0.0005,    53123.600000,    0.0005,    53123.600000,"
      "    0.0005\r\n"
      "13,3,0913,II,    53124.800000,  0.012346,    53124.800000,  0.012346,    53124.800000,"
      "  0.012346\r\n";
  EXPECT_EQ(ComposeResultsFile(state, Selection{}), expected);
}

TEST_F(ResultsWriterTest, SaveTimeSelectionHidesEventTypesAndMethods) {
  struct Case {
    const char* what;
    Selection atSave;
    std::string expected;
  };
  const Case cases[] = {
      // The line of the example: night 12, observer 3, month-day 0912, only Kwee selected.
      {"only Kwee, only primary",
       Selection{.secondary = false, .fourier = false, .slidingIntegrations = false},
       Header + "12,3,0912, I,    53123.457780,   0.00012, na, na, na, na\r\n"},
      {"all methods unchecked: six na",
       Selection{.secondary = false, .kwee = false, .fourier = false, .slidingIntegrations = false},
       Header + "12,3,0912, I, na, na, na, na, na, na\r\n"},
      {"secondary unchecked: no II line",
       Selection{.secondary = false, .kwee = false, .fourier = false},
       Header + "12,3,0912, I, na, na, na, na,    53123.459780,   0.00036\r\n"},
      {"primary unchecked",
       Selection{.primary = false, .kwee = false, .slidingIntegrations = false},
       Header + "12,3,0912,II, na, na,    53123.600000,    0.0005, na, na\r\n" +
           "13,3,0913,II, na, na,    53124.800000,  0.012346, na, na\r\n"},
      {"no EventType: the header alone", Selection{.primary = false, .secondary = false}, Header},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeResultsFile(state, c.atSave), c.expected) << c.what;
  }
}

TEST_F(ResultsWriterTest, NeverWritesACellTheLastRunDidNotCompute) {
  // The last run timed only primary minima by Kwee; everything is checked at save time.
  SetLastRun(Selection{.secondary = false, .fourier = false, .slidingIntegrations = false});
  EXPECT_EQ(ComposeResultsFile(state, Selection{}),
            Header + "12,3,0912, I,    53123.457780,   0.00012, na, na, na, na\r\n");
}

TEST_F(ResultsWriterTest, BeforeAnyRunAndWithoutWindowsTheHeaderAlone) {
  state.haveRun = false;
  EXPECT_EQ(ComposeResultsFile(state, Selection{}), Header);
  SetLastRun(Selection{});
  state.windows.windowCount[1] = 0;
  state.windows.windowCount[2] = 0;
  EXPECT_EQ(ComposeResultsFile(state, Selection{}), Header);
}

TEST_F(ResultsWriterTest, TextsAreWrittenByteForByteAndEmptyCellsReadZero) {
  state.results.observerId[1][1] = "M\xE9lanie";  // a Latin-1 byte, written as it is stored
  state.results.time[Kwee][1][1] = 0.0;
  state.results.error[Kwee][1][1] = 0.0;
  EXPECT_EQ(
      ComposeResultsFile(
          state, Selection{.secondary = false, .fourier = false, .slidingIntegrations = false}),
      Header + "12,M\xE9lanie,0912, I,        0.000000,  0.000000, na, na, na, na\r\n");
}

class WriteResultsFileTest : public ResultsWriterTest {
 protected:
  bool Save(const std::string& directory, const std::string& name, const Selection& atSave) {
    state.resultsDirectory = directory;
    state.resultsFileName = name;
    return WriteResultsFile(state, ResultsFilePath(state), atSave,
                            [this](const Message& m) { messages.push_back(m.text); });
  }
  std::vector<std::string> TemporaryFilesLeft(const std::string& directory) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      if (entry.path().extension() == ".tmp") left.push_back(entry.path().string());
    }
    return left;
  }

  std::vector<std::string> messages;
  TemporaryDirectory directory;
};

TEST_F(WriteResultsFileTest, WritesTheComposedBytesInTheResultsDirectory) {
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), ComposeResultsFile(state, Selection{}));
  EXPECT_EQ(std::filesystem::current_path(), before) << "the writer leaves the working directory";
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
}

TEST_F(WriteResultsFileTest, AFullPathInTheNameIsUsedUnchanged) {
  TemporaryDirectory other;
  ASSERT_TRUE(Save(directory.path(), other.File("r.csv"), Selection{}));
  EXPECT_EQ(ReadBytes(other.File("r.csv")), ComposeResultsFile(state, Selection{}));
}

TEST_F(WriteResultsFileTest, SavingTwiceReplacesTheFile) {
  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
  ASSERT_TRUE(Save(directory.path(), "results.csv",
                   Selection{.secondary = false, .fourier = false, .slidingIntegrations = false}));
  EXPECT_EQ(ReadBytes(directory.File("results.csv")),
            Header + "12,3,0912, I,    53123.457780,   0.00012, na, na, na, na\r\n");
}

TEST_F(WriteResultsFileTest, AMissingDirectoryIsReportedAsPathNotFound) {
  testsupport::WriteTextFile(directory.File("results.csv"), "earlier");
  EXPECT_FALSE(Save(directory.File("no such directory"), "results.csv", Selection{}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Path not found."}));
  EXPECT_FALSE(Save(directory.path(), "missing/results.csv", Selection{}));
  EXPECT_EQ(messages.back(), "Error!!Error: Path not found.");
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), "earlier");
}

TEST_F(WriteResultsFileTest, ANameThatIsADirectoryFailsAndLeavesNothingBehind) {
  std::filesystem::create_directory(directory.File("taken"));
  EXPECT_FALSE(Save(directory.path(), "taken", Selection{}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Path/file access error."}));
  EXPECT_TRUE(std::filesystem::is_directory(directory.File("taken")));
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
}

TEST_F(WriteResultsFileTest, RefusedAccessIsReportedAsPermissionDenied) {
  const std::string locked = directory.File("locked");
  std::filesystem::create_directory(locked);
  testsupport::WriteTextFile(locked + "/results.csv", "earlier");
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (std::ofstream(locked + "/probe")) {
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "running with rights that ignore directory permissions";
  }
  EXPECT_FALSE(Save(locked, "results.csv", Selection{}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Permission denied."}));
  EXPECT_EQ(ReadBytes(locked + "/results.csv"), "earlier");
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A results file the user has made read-only is not replaced: the save is refused as opening it
// for writing would be, and the file keeps its bytes; also when the program runs as root, who
// may write any file (it was replaced then).
TEST_F(WriteResultsFileTest, AReadOnlyResultsFileIsRefusedAndKept) {
  const std::string target = directory.File("results.csv");
  testsupport::WriteTextFile(target, "earlier");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  EXPECT_FALSE(Save(directory.path(), "results.csv", Selection{}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Permission denied."}));
  EXPECT_EQ(ReadBytes(target), "earlier");
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
}

// A results name that is a symbolic link: the file it names is replaced, the link stays a link.
TEST_F(WriteResultsFileTest, ALinkIsFollowedAndKept) {
  TemporaryDirectory elsewhere;
  testsupport::WriteTextFile(elsewhere.File("real.csv"), "earlier");
  std::error_code failure;
  std::filesystem::create_symlink(elsewhere.File("real.csv"), directory.File("results.csv"),
                                  failure);
  if (failure) GTEST_SKIP() << "no symbolic links here: " << failure.message();

  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
  EXPECT_TRUE(std::filesystem::is_symlink(directory.File("results.csv")));
  EXPECT_EQ(ReadBytes(elsewhere.File("real.csv")), ComposeResultsFile(state, Selection{}));
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
  EXPECT_TRUE(TemporaryFilesLeft(elsewhere.path()).empty());
}

#if defined(__unix__)
// A write that fails half-way (here: the file-size limit of the process, which the file layer
// reports like a full disk) leaves the earlier file whole and no temporary file behind.
TEST_F(WriteResultsFileTest, AWriteThatFailsHalfWayLeavesTheEarlierFileIntact) {
  testsupport::WriteTextFile(directory.File("results.csv"), "earlier results");
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 100;  // bytes; the file is longer
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = Save(directory.path(), "results.csv", Selection{});
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Disk full."}));
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), "earlier results");
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
}
#endif

// Leftovers of earlier saves that were ended by force (by any program that names its temporary
// files after the target, this one's earlier versions among them) never stand in the way of a
// save, and are left alone: one of them may be another save's that is still running.
TEST_F(WriteResultsFileTest, LeftoverTemporaryFilesNeverBlockASave) {
  std::vector<std::string> leftovers;
  for (int n = 1; n <= 100; ++n) {
    leftovers.push_back(directory.File("results.csv.kelvara-" + std::to_string(n) + ".tmp"));
    testsupport::WriteTextFile(leftovers.back(), "partial");
  }
  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{})) << messages.front();
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), ComposeResultsFile(state, Selection{}));
  for (const std::string& leftover : leftovers) EXPECT_EQ(ReadBytes(leftover), "partial");
  EXPECT_EQ(TemporaryFilesLeft(directory.path()).size(), leftovers.size());
}

#if defined(__linux__)
// The permission bits of a file that is replaced stay as the user set them (the new file would
// otherwise take the default bits); a new file gets the default bits, 0666 less the umask.
TEST_F(WriteResultsFileTest, AReplacedFileKeepsItsPermissionBits) {
  const mode_t umaskNow = umask(022);
  umask(umaskNow);
  struct Case {
    const char* what;
    bool earlier;
    mode_t mode;      // of the earlier file
    mode_t expected;  // of the saved one
  };
  const Case cases[] = {
      {"private", true, 0600, 0600},
      {"group may read", true, 0640, 0640},
      {"group may write", true, 0664, 0664},
      {"executable bits too", true, 0750, 0750},
      {"a new file", false, 0, 0666 & ~umaskNow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = directory.File("results.csv");
    std::filesystem::remove(target);
    if (c.earlier) {
      testsupport::WriteTextFile(target, "earlier");
      ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    }
    ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
    struct stat saved {};
    ASSERT_EQ(stat(target.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, c.expected);
    EXPECT_EQ(ReadBytes(target), ComposeResultsFile(state, Selection{}));
  }
}

// Run as root, a replaced file keeps its owner and group too (another user's file stays theirs).
TEST_F(WriteResultsFileTest, AsRootAReplacedFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string target = directory.File("results.csv");
  testsupport::WriteTextFile(target, "earlier");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
  struct stat saved {};
  ASSERT_EQ(stat(target.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_uid, 65534u);
  EXPECT_EQ(saved.st_gid, 65534u);
}

// The file is replaced by a new one: a second name (hard link) of the earlier file keeps the
// earlier bytes, as with every program that saves through a temporary file.
TEST_F(WriteResultsFileTest, AHardLinkKeepsTheEarlierBytes) {
  const std::string target = directory.File("results.csv");
  testsupport::WriteTextFile(target, "earlier");
  ASSERT_EQ(link(target.c_str(), directory.File("second name.csv").c_str()), 0);
  ASSERT_TRUE(Save(directory.path(), "results.csv", Selection{}));
  EXPECT_EQ(ReadBytes(target), ComposeResultsFile(state, Selection{}));
  EXPECT_EQ(ReadBytes(directory.File("second name.csv")), "earlier");
}

// Whether the directory's file system makes unnamed files (O_TMPFILE).
bool MakesUnnamedFiles(const std::string& directory) {
#if defined(O_TMPFILE)
  const int probe = open(directory.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) return false;
  close(probe);
  return true;
#else
  (void)directory;
  return false;
#endif
}

// A save ended by force half-way through its write (here by the file-size signal, which ends the
// process as a kill would) leaves the earlier file whole and, where the file system makes unnamed
// files, nothing beside it: the bytes go to a file without a name until they are complete.
TEST_F(WriteResultsFileTest, ASaveEndedDuringItsWriteLeavesNoTemporaryFile) {
  const std::string target = directory.File("results.csv");
  testsupport::WriteTextFile(target, "earlier results");
  testsupport::ChildLimits limits;
  limits.fileSize = 4096;
  limits.endOnFileSizeSignal = true;
  const std::string bytes(1 << 20, 'x');
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [&] { return SaveFileBytes(target, bytes) ? 2 : 0; }, limits, std::chrono::seconds(30));
  EXPECT_TRUE(outcome.signalled && outcome.signal == SIGXFSZ) << outcome.Describe();
  EXPECT_EQ(ReadBytes(target), "earlier results");
  if (!MakesUnnamedFiles(directory.path())) {
    GTEST_SKIP() << "this file system has no unnamed files: a named temporary file may be left";
  }
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A full disk: a small file system of its own where the test may mount one (root), and the
// device that is always full.
TEST_F(WriteResultsFileTest, AFullDiskIsReportedAndLeavesNothingBehind) {
  EXPECT_FALSE(Save("/dev", "full", Selection{}));
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Disk full."}));

  const std::string small = directory.File("small");
  std::filesystem::create_directory(small);
  if (mount("kelvara-test", small.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  testsupport::WriteTextFile(small + "/results.csv", "earlier");
  testsupport::WriteTextFile(small + "/filler", std::string(12 * 1024, 'f'));
  state.results.nightId[1][1] = std::string(8000, 'n');  // a results file of some 8 KB
  messages.clear();
  const bool saved = Save(small, "results.csv", Selection{});
  const std::string earlier = ReadBytes(small + "/results.csv");
  const std::vector<std::string> left = TemporaryFilesLeft(small);
  umount(small.c_str());
  EXPECT_FALSE(saved);
  EXPECT_EQ(messages, (std::vector<std::string>{"Error!!Error: Disk full."}));
  EXPECT_EQ(earlier, "earlier");
  EXPECT_TRUE(left.empty());
}
#endif

#if defined(__linux__)
// A name that is not a regular file (a pipe here; a device such as /dev/stdout alike) is written
// into: renaming a temporary file over it would put a plain file in the place of the pipe or the
// device and the bytes would never reach it.
TEST_F(WriteResultsFileTest, APipeIsWrittenIntoAndNotReplaced) {
  const std::string pipe = directory.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Read and write end in one: opening the pipe for writing neither blocks nor fails, and the
  // bytes written wait in it for the read below.
  const int end = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(end, 0);

  const bool saved = Save(directory.path(), "pipe", Selection{});
  std::string received(65536, '\0');
  const ssize_t count = read(end, received.data(), received.size());
  close(end);
  received.resize(count > 0 ? static_cast<std::size_t>(count) : 0);

  EXPECT_TRUE(saved);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << "the pipe is still there";
  EXPECT_EQ(received, ComposeResultsFile(state, Selection{}));
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
}

// A name for one of the program's own descriptors (standard output redirected to a file, as in
// "kelvara-batch --report /dev/stdout sky.csv > all.txt") is written through that descriptor at
// its place: the results already written there are kept and the report follows them. Renaming a
// temporary file over the file it leads to would have left only the report.
TEST_F(WriteResultsFileTest, AnOwnDescriptorIsWrittenAtItsPlaceAndNotReplaced) {
  const std::string all = directory.File("all.txt");
  const int descriptor = open(all.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(descriptor, 0);
  const std::string results = "the results written before\n";
  ASSERT_EQ(write(descriptor, results.data(), results.size()),
            static_cast<ssize_t>(results.size()));
  struct stat before {};
  ASSERT_EQ(stat(all.c_str(), &before), 0);

  const std::string report = "the report\n";
  const std::error_code failure =
      SaveFileBytes("/proc/self/fd/" + std::to_string(descriptor), report);
  close(descriptor);

  EXPECT_FALSE(failure) << failure.message();
  EXPECT_EQ(testsupport::ReadBytes(all), results + report);
  struct stat after {};
  ASSERT_EQ(stat(all.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_TRUE(TemporaryFilesLeft(directory.path()).empty());
  // A descriptor that is not open is a failure, not a file made under /proc.
  EXPECT_TRUE(SaveFileBytes("/proc/self/fd/1000000", report));
}
#endif

// Saving asks first before it replaces anything but an earlier results file.
// The classic file's columns are the list's methods marked for it, in the list's order: a further
// method of the list never changes the file.
TEST(ResultsHeaderTest, NamesTheMethodsOfTheClassicFileInTheListsOrder) {
  std::string header = "Night#, Observ., MonthDay, type";
  int methods = 0;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    if (!entry.inResultsFile) continue;
    ++methods;
    const std::string name(entry.name);
    header += ", " + name + "_min, " + name + "_err";
  }
  EXPECT_EQ(methods, 3);
  EXPECT_EQ(header, ResultsHeader);
}

TEST(WhatSavingWouldReplaceTest, OnlyAFileThatBeginsWithTheHeaderIsAResultsFile) {
  TemporaryDirectory directory;
  const std::string header = ResultsHeader;
  struct Case {
    const char* name;
    std::string bytes;
    ReplacedFile expected;
  };
  const Case cases[] = {
      {"results.csv", header + "\r\n1,3,0911, I, ...\r\n", ReplacedFile::ResultsFile},
      {"header-only.csv", header + "\r\n", ReplacedFile::ResultsFile},
      {"lf.csv", header + "\nmore\n", ReplacedFile::ResultsFile},
      {"no-end.csv", header, ReplacedFile::ResultsFile},
      {"sky.csv", "V1234 Cyg photometry,,,,,,,,,,,,,,,\r\n1,3,0911,...\r\n",
       ReplacedFile::OtherFile},
      {"longer-first-line.csv", header + ", notes\r\n", ReplacedFile::OtherFile},
      {"cut-header.csv", header.substr(0, 20) + "\r\n", ReplacedFile::OtherFile},
      {"empty.csv", "", ReplacedFile::OtherFile},
  };
  for (const Case& c : cases) {
    WriteTextFile(directory.File(c.name), c.bytes);
    EXPECT_EQ(WhatSavingWouldReplace(directory.File(c.name)), c.expected) << c.name;
  }
  EXPECT_EQ(WhatSavingWouldReplace(directory.File("missing.csv")), ReplacedFile::Nothing);
  EXPECT_EQ(WhatSavingWouldReplace(directory.path()), ReplacedFile::Nothing) << "a directory";
  std::filesystem::create_symlink(directory.File("sky.csv"), directory.File("link.csv"));
  EXPECT_EQ(WhatSavingWouldReplace(directory.File("link.csv")), ReplacedFile::OtherFile)
      << "a link to the observations";
}

}  // namespace
}  // namespace kelvara
