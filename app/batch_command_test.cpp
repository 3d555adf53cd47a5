#include "app/batch_command.h"
#include "app/batch_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "format/number_from_text.h"
#include "io/data_file_reader.h"
#include "io/event_report.h"
#include "io/minima_list.h"
#include "io/results_writer.h"
#include "testsupport/fits_bytes.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

using testsupport::ReadBytes;

// The lines of a CR LF text.
std::vector<std::string> ReportLines(const std::string& text) {
  // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and so work only
  // in void functions. An empty text passes and goes on to be split like the others.
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "a line without CR LF";
  return testsupport::CrLfLines(text);
}

TEST(BatchCommand, ABadOptionExitsWithStatus2AndAUsageLine) {
  std::ostringstream out, err;
  EXPECT_EQ(BatchCommand({"--events", "3", "data.csv"}, "/", out, err), BatchExit::Usage);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), std::string("kelvara-batch: --events takes a comma list of 1 and 2, not "
                                   "'3'\n") +
                           std::string(BatchUsageLine) + "\n");
}

TEST(BatchCommand, HelpAndVersion) {
  std::ostringstream out, err;
  EXPECT_EQ(BatchCommand({"--help"}, "/", out, err), BatchExit::Success);
  // rfind with position 0 can match only at the very start, so this is a test for a prefix: the
  // help text has to open with the usage line.
  EXPECT_EQ(out.str().rfind(std::string(BatchUsageLine) + "\n", 0), 0u);
  EXPECT_NE(out.str().find("--phase E=START,END"), std::string::npos);
  // The version gets a stream of its own because these calls bypass the Batch helper and nothing
  // empties `out` after the help text. `err` is shared on purpose: its check at the end covers
  // both calls.
  std::ostringstream out2;
  EXPECT_EQ(BatchCommand({"--version"}, "/", out2, err), BatchExit::Success);
  // The number is written out here, so raising Version in kelvara_version.h means changing this
  // text too.
  EXPECT_EQ(out2.str(), "kelvara-batch (Kelvara) 1.2.0\n");
  EXPECT_EQ(err.str(), "");
}

// Every test here runs the command as if started in a fresh directory.
class BatchRunTest : public ::testing::Test {
 protected:
  // Two nights are enough to hold both kinds of minimum. VerboseSaysHowManyMinimaWereTimed relies
  // on exactly one secondary among them, so another number of nights here breaks its fixed texts.
  void SetUp() override {
    testsupport::ObservingRun run;
    run.nights = 2;
    file = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    testsupport::WriteTextFile(directory.File("data.csv"), file.text);
  }
  // Returns the status as a plain int, since BatchExit does not convert by itself and the tests
  // compare with 0, 1 and 2. The O-C plot writer and the process values keep their defaults, so a
  // test that sets KELVARA_THREADS has to call BatchCommand directly.
  int Batch(const std::vector<std::string>& arguments, const PlotWriter& writePlots = {}) {
    out.str("");
    err.str("");
    return static_cast<int>(BatchCommand(arguments, directory.path(), out, err, writePlots));
  }

  TemporaryDirectory directory;
  // Holds the text written to data.csv together with the true minima behind it. Tests take their
  // expected counts from here instead of repeating numbers that depend on the generator.
  testsupport::SyntheticFile file;
  std::ostringstream out, err;
};

// --import: the light curve of the data file's rows as plain columns (HJD, V-C), with phase
// windows, times like the data file itself, its report says hjd-utc, and --save-data writes a
// data file that gives the same results again.
TEST_F(BatchRunTest, AnImportedLightCurveIsTimedLikeTheDataFile) {
  ASSERT_EQ(Batch({"data.csv"}), 0) << err.str();
  const std::string fromDataFile = out.str();
  ProgramState state;
  ASSERT_TRUE(ReadDataFile(state, directory.File("data.csv"), nullptr));
  std::string columns = "# HJD_UTC mag\n";
  for (int r = 1; r <= state.observations.rowCount; ++r) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", 2400000.0 + state.observations.hjd[r],
                  state.observations.vMinusC[r]);
    columns += line;
  }
  testsupport::WriteTextFile(directory.File("lc.txt"), columns);
  // The synthetic star's ephemeris (testsupport::EclipsingBinary) on the full JD.
  const testsupport::EclipsingBinary star;
  char epoch[64];
  std::snprintf(epoch, sizeof epoch, "%.10f,%.10f", 2400000.0 + star.epoch, star.period);
  ASSERT_EQ(Batch({"--import", "columns", "--windows", "phase", "--ephemeris", epoch, "--observer",
                   "3", "--report", "r.csv", "--save-data", "saved.csv", "lc.txt"}),
            0)
      << err.str();
  const std::string imported = out.str();
  // The same minima at the same times (the night texts and month-days differ).
  const std::vector<std::string> a = ReportLines(fromDataFile), b = ReportLines(imported);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 1; i < a.size(); ++i) {
    EXPECT_EQ(
        a[i].substr(a[i].find(", I") == std::string::npos ? a[i].find(",II") : a[i].find(", I")),
        b[i].substr(b[i].find(", I") == std::string::npos ? b[i].find(",II") : b[i].find(", I")));
  }
  const std::vector<std::string> report = ReportLines(ReadBytes(directory.File("r.csv")));
  EXPECT_TRUE(report.back().ends_with(",hjd-utc")) << report.back();
  ASSERT_EQ(Batch({"saved.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), imported);
}

// The same standard is named for input and output, so no conversion is asked for and the bad
// number is what stops the run. Its message carries the line within the file, "lc.txt:1", in front
// of the column.
TEST_F(BatchRunTest, AFailedImportPrintsItsMessageAndExits1) {
  testsupport::WriteTextFile(directory.File("lc.txt"), "2461261.4 abc\n");
  EXPECT_EQ(Batch({"--import", "columns", "--time-standard", "jd-utc", "--output-time", "jd-utc",
                   "--ephemeris", "2461261.4,0.5", "lc.txt"}),
            1);
  EXPECT_EQ(err.str(), "kelvara-batch: lc.txt:1: column column 2: \"abc\" is not a number\n");
  EXPECT_EQ(out.str(), "");
}

// The first run prints the results and the second saves them. Comparing the two whole texts shows
// that the output does not depend on where it goes.
TEST_F(BatchRunTest, StandardOutputCarriesExactlyTheBytesOfTheResultsFile) {
  ASSERT_EQ(Batch({"data.csv"}), 0) << err.str();
  const std::string printed = out.str();
  ASSERT_EQ(Batch({"-o", "results.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), printed);

  // One header and one line per true minimum of the generated nights.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
  // Each line ends in one LF, so counting them counts the lines: the header plus one for each
  // generated minimum, whichever kind it is.
  EXPECT_EQ(lines, 1 + file.primaryMinima.size() + file.secondaryMinima.size());
  EXPECT_EQ(printed.rfind(std::string(ResultsHeader) + "\r\n", 0), 0u);
}

TEST_F(BatchRunTest, RelativeNamesAreTakenFromTheStartDirectoryAndTheWorkingDirectoryIsKept) {
  std::filesystem::create_directory(directory.File("input"));
  std::filesystem::create_directory(directory.File("output"));
  // The data file is moved, not copied, so a run that looked for it in the start directory would
  // find nothing.
  std::filesystem::rename(directory.File("data.csv"), directory.File("input/data.csv"));
  // The command runs within the test process, where a changed working directory would outlast the
  // call and affect later tests. It is noted here and compared at the end.
  const std::filesystem::path before = std::filesystem::current_path();

  ASSERT_EQ(Batch({"input/data.csv", "-o", "output/results.csv"}), 0) << err.str();

  EXPECT_TRUE(std::filesystem::exists(directory.File("output/results.csv")));
  // An output name is joined to the start directory, not to the directory of the data file; this
  // path is where the second rule would have put it.
  EXPECT_FALSE(std::filesystem::exists(directory.File("input/output/results.csv")));
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(BatchRunTest, SelectionsReachTheRunAndTheFile) {
  ASSERT_EQ(Batch({"--events", "2", "--methods", "kwee", "data.csv"}), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  // getline splits at LF alone, so each line read from here on still ends in its CR. The lengths
  // below count that character.
  std::getline(lines, line);  // header
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The length from the event field on is 48: 4 for ",II,", 16 for the Kwee time, 1 for the
    // comma, 10 for its error, four times 4 for ", na" and 1 for the CR. A change of any column
    // width shows up here.
    EXPECT_EQ(line.substr(line.find(",II,")).size(), 4 + 16 + 1 + 10 + 4 * 4 + 1) << line;
    // The last 17 characters are the time and error of the two methods that were not selected,
    // four fields of ", na", and the CR. The columns stay in place and only their values are
    // missing.
    EXPECT_EQ(line.substr(line.size() - 17), ", na, na, na, na\r") << line;
  }
  EXPECT_EQ(count, static_cast<int>(file.secondaryMinima.size()));
}

TEST_F(BatchRunTest, PhaseOptionsMoveTheWindows) {
  // A primary window that starts at phase 1 is never crossed: no event, and a warning.
  ASSERT_EQ(Batch({"--events", "1", "--phase", "1=1,1", "data.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), std::string(ResultsHeader) + "\r\n");
  EXPECT_EQ(err.str(),
            "kelvara-batch: warning: No minimum was found: check the phase windows and the phase "
            "column; seen: 2 nights, night 1 from phase 0.614 to 0.416, night 2 from phase 0.301 "
            "to 0.105\n");
}

// The V500 Peg report with the classic phase windows: its one night starts inside the primary
// window, which is then never opened; the warning says so (it said only "No minimum was found").
TEST_F(BatchRunTest, NoMinimumSaysWhatTheNightsCovered) {
  const std::filesystem::path report =
      testsupport::RealDataFolder() / "V500_Peg_2461261_2026-08-08_G.aavso.txt";
  if (!std::filesystem::exists(report)) GTEST_SKIP() << "no real light curves in " << report;
  ASSERT_EQ(Batch({"--import", "aavso", "--windows", "phase", "--ephemeris", "2461261.4264,1",
                   "--output-time", "jd-utc", report.string()}),
            0);
  EXPECT_EQ(err.str(),
            "kelvara-batch: warning: No minimum was found: check the phase windows and the phase "
            "column; seen: night 1 from phase 0.934 to 0.118; it started inside the primary "
            "window (0.900 to 0.100)\n");
}

// The two real AAVSO nights with the windows an import takes by default, about the minimum the
// ephemeris predicts (a period of 1 d only numbers the night): each minimum is timed within 20 s of
// the reflection method's time (shared/realdata/README.md: +- 9 s and +- 10 s, UTC), marked
// partial, and no baseline is taken out. V500 Peg's night begins in the eclipse's wing, so the rows
// beside its first edge are not out of eclipse (a line through them tilted the window and put the
// times 140 s late); V456 Cyg's night is too short for a flank on either side, and its folded
// night's steep branches once hid the eclipse from the search (no minimum was found).
TEST_F(BatchRunTest, ASingleNightIsTimedAboutThePredictedMinimumAndMarkedPartial) {
  const struct {
    const char* file;
    const char* ephemeris;
    int hour, minute, second;  // the reference time, UTC on the night's date
    double day;                // JD - 2400000 of that date's midnight
  } nights[] = {
      {"V500_Peg_2461261_2026-08-08_G.aavso.txt", "2461261.4264,1", 22, 14, 1, 61260.5},
      {"V456_Cyg_2461251_2026-07-29_G.aavso.txt", "2461251.41485,1", 21, 57, 23, 61250.5},
  };
  for (const auto& night : nights) {
    SCOPED_TRACE(night.file);
    const std::filesystem::path report = testsupport::RealDataFolder() / night.file;
    if (!std::filesystem::exists(report)) GTEST_SKIP() << "no real light curves in " << report;
    const std::string reportFile = directory.File("night.report.csv");
    ASSERT_EQ(Batch({"--import", "aavso", "--ephemeris", night.ephemeris, "--output-time", "jd-utc",
                     "--report", reportFile, report.string()}),
              0)
        << err.str();
    const double reference =
        night.day + (night.hour * 3600.0 + night.minute * 60.0 + night.second) / 86400.0;
    const std::vector<std::string> lines =
        testsupport::CrLfLines(testsupport::ReadBytes(reportFile));
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t k = 1; k < lines.size(); ++k) {
      std::vector<std::string> cells;
      std::stringstream row(lines[k]);
      for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
      ASSERT_GE(cells.size(), 15u) << lines[k];
      const double time = NumberFromText(cells[5]);
      const double bootstrapError = NumberFromText(cells[8]);
      EXPECT_LT(std::fabs(time - reference) * 86400.0, 20.0) << lines[k];
      EXPECT_LT(std::fabs(time - reference), 3.0 * bootstrapError) << lines[k];
      EXPECT_EQ(cells[11], "partial;short-flanks") << lines[k];
      EXPECT_EQ(cells[15], "none") << lines[k];
    }
  }
}

// A phase text that is no decimal number from 0 to 1 would read as 0 (or lie beyond every
// phase) and silently drop its events: the command refuses it, and nothing is read or written.
TEST_F(BatchRunTest, APhaseThatIsNoNumberFromZeroToOneExits2) {
  struct Case {
    const char* phase;
    const char* message;
  };
  const Case cases[] = {
      {"1=abc,0.1",
       "--phase 1: The start phase of the primary minimum, \"abc\", is not a decimal number from "
       "0 to 1 with a point, such as 0.9. Nothing was run."},
      {"1=0,92,0.1",  // END is everything after the first comma: "92,0.1"
       "--phase 1: The end phase of the primary minimum, \"92,0.1\", is not a decimal number "
       "from 0 to 1 with a point, such as 0.1. Nothing was run."},
      {"2=0.4,",
       "--phase 2: The end phase of the secondary minimum, \"\", is not a decimal "
       "number from 0 to 1 with a point, such as 0.6. Nothing was run."},
      {"3=2,3",
       "--phase 3: The start phase of the first maximum, \"2\", is not a decimal number "
       "from 0 to 1 with a point, such as 0.1. Nothing was run."},
  };
  // One fault is reported per command line. In "3=2,3" both texts lie beyond 1, and the start is
  // the one named.
  for (const Case& c : cases) {
    // An output file is named in every case, so that its absence afterwards shows the refusal came
    // before the run.
    EXPECT_EQ(Batch({"-o", "results.csv", "--phase", c.phase, "data.csv"}), 2) << c.phase;
    EXPECT_EQ(err.str(), "kelvara-batch: " + std::string(c.message) + "\n" +
                             std::string(BatchUsageLine) + "\n");
    EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
  }
}

// -v tells how many minima were timed; without it a successful run prints nothing.
TEST_F(BatchRunTest, VerboseSaysHowManyMinimaWereTimed) {
  ASSERT_EQ(Batch({"data.csv"}), 0);
  EXPECT_EQ(err.str(), "");
  // The expected text is built from the generated minima, with the sum first and then each kind.
  const std::string expected =
      "kelvara-batch: " + std::to_string(file.primaryMinima.size() + file.secondaryMinima.size()) +
      " minima timed: " + std::to_string(file.primaryMinima.size()) + " primary, " +
      std::to_string(file.secondaryMinima.size()) + " secondary\n";
  ASSERT_EQ(Batch({"-v", "data.csv"}), 0);
  EXPECT_EQ(err.str(), expected);
  // The text expected two lines below has the singular "1 minimum" in it. If the generator ever
  // gives another number, the test stops here with the cause instead of at a puzzling text.
  ASSERT_EQ(file.secondaryMinima.size(), 1u);  // two generated nights
  // With only secondaries selected, the primaries are left out of the message rather than shown as
  // 0.
  ASSERT_EQ(Batch({"--verbose", "--events", "2", "data.csv"}), 0);
  EXPECT_EQ(err.str(), "kelvara-batch: 1 minimum timed: 1 secondary\n");
}

// The results, the report and the plots never replace the observations they came from, by
// whatever name the data file is reached.
TEST_F(BatchRunTest, NothingIsWrittenOverTheDataFile) {
  std::filesystem::create_directory(directory.File("sub"));
  std::filesystem::create_symlink(directory.File("data.csv"), directory.File("link.csv"));
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"-o", "data.csv", "data.csv"},
       "kelvara-batch: data.csv: this is the data file data.csv: the results would replace the "
       "observations. Nothing was written.\n"},
      {{"-o", "sub/../data.csv", "data.csv"},
       "kelvara-batch: sub/../data.csv: this is the data file data.csv: the results would "
       "replace the observations. Nothing was written.\n"},
      {{"-o", "data.csv", "link.csv"},
       "kelvara-batch: data.csv: this is the data file link.csv: the results would replace the "
       "observations. Nothing was written.\n"},
      {{"-o", "results.csv", "--report", "./data.csv", "data.csv"},
       "kelvara-batch: ./data.csv: this is the data file data.csv: the report would replace the "
       "observations. Nothing was written.\n"},
      // These two were refused as bad command lines (exit status 2).
      {{"-o", "results.csv", "--plots", "./data.csv", "data.csv"},
       "kelvara-batch: ./data.csv: this is the data file data.csv: the plots would replace the "
       "observations. Nothing was written.\n"},
      {{"-o", "results.csv", "--save-data", "sub/../link.csv", "data.csv"},
       "kelvara-batch: sub/../link.csv: this is the data file data.csv: the saved table would "
       "replace the observations. Nothing was written.\n"},
  };
  const PlotWriter neverCalled = [](const ProgramState&, const std::filesystem::path&,
                                    const MessageSink&) {
    ADD_FAILURE() << "plots drawn";
    return true;
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    EXPECT_EQ(Batch(arguments, neverCalled), 1) << arguments[1];
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(ReadBytes(directory.File("data.csv")), file.text) << "the observations are kept";
    EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
  }
}

// Every message is one line of printable text: a name or a value with a line end, control bytes
// of a file and a cell of megabytes are shown escaped and cut (they split a message over lines,
// and one 60 MB number made a message line of 60,000,065 bytes).
TEST_F(BatchRunTest, EveryMessageIsOneLineOfPrintableText) {
  testsupport::WriteTextFile(directory.File("lc.txt"),
                             "2461261.40 11.5\n2461261.41 " + std::string(60'000'000, '9') + "x\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"missing\nfile.csv"}, "kelvara-batch: missing\\nfile.csv: Error!!Error: File not found.\n"},
      {{"--events", "1\r\n2", "data.csv"},
       "kelvara-batch: --events takes a comma list of 1 and 2, not '1\\r\\n2'\n" +
           std::string(BatchUsageLine) + "\n"},
      {{"--\x1b[2J", "data.csv"},
       "kelvara-batch: unknown option '--\\x1b[2J'\n" + std::string(BatchUsageLine) + "\n"},
      {{"--import", "columns", "--time-standard", "jd-utc", "--output-time", "jd-utc",
        "--ephemeris", "2461261.4,0.5", "lc.txt"},
       "kelvara-batch: lc.txt:2: column column 2: \"" + std::string(60, '9') +
           "\u2026\" is not a number\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Batch(c.arguments), c.arguments.size() == 1 || c.arguments[0] == "--import" ? 1 : 2);
    EXPECT_EQ(err.str(), c.message);
  }
}

// An AAVSO report given as a data file says that it is one and how to import it (it said only
// "This is not a valid data file.").
TEST_F(BatchRunTest, AnAavsoReportGivenAsADataFileSaysHowToImportIt) {
  std::string report =
      "#TYPE=EXTENDED\n#OBSCODE=JPTA\n#SOFTWARE=vsphot\n#DATE=2026-08-09\n#DELIMITER=,\n"
      "#NAME,DATE-OBS,MAG,MAG_ERR,FILTER,TRANSFORMED,COMP1,COMP2,CHART,NOTES\n";
  for (int k = 0; k < 10; ++k) {
    report += "V500_Peg,2026-08-08 20:4" + std::to_string(k) +
              ":16.427,11.578,0.003,V,N,GAIA,GAIA,GAIA,RMS=2.011; Ncomp=2\n";
  }
  testsupport::WriteTextFile(directory.File("v500.txt"), report);
  EXPECT_EQ(Batch({"v500.txt"}), 1);
  EXPECT_EQ(err.str(),
            "kelvara-batch: v500.txt:10: This is not a valid data file. It looks like a light "
            "curve (AAVSO Extended Format): import it with File > Import Light Curve ..., or "
            "kelvara-batch --import aavso.\n");
}

TEST_F(BatchRunTest, ALoadFailurePrintsItsMessageExits1AndWritesNothing) {
  EXPECT_EQ(Batch({"-o", "results.csv", "missing.csv"}), 1);
  EXPECT_EQ(err.str(), "kelvara-batch: missing.csv: Error!!Error: File not found.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));

  std::string notes;
  for (int k = 0; k < 10; ++k) notes += "just a note\r\n";
  testsupport::WriteTextFile(directory.File("notes.csv"), notes);
  EXPECT_EQ(Batch({"notes.csv"}), 1);
  EXPECT_EQ(err.str(),
            "kelvara-batch: notes.csv:10: Sorry - your data file needs to be in the Comma "
            "Separated Variables format.  See [menu] Help > Help - Data Input for details.\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, PlotsAreDrawnAfterTheResultsIntoTheDirectoryAsTyped) {
  int calls = 0;
  // The expectations in this writer run inside the command. They prove nothing if it is not
  // called, which is why the calls are counted and compared after each run.
  const PlotWriter writer = [&](const ProgramState& state, const std::filesystem::path& plots,
                                const MessageSink&) {
    ++calls;
    // The writer is handed the full path, start directory included, although the option gave only
    // "plots".
    EXPECT_EQ(plots, std::filesystem::path(directory.File("plots")));
    EXPECT_TRUE(state.haveSolution);
    EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));  // written first
    return true;
  };
  EXPECT_EQ(Batch({"-o", "results.csv", "--plots", "plots", "data.csv"}, writer), 0) << err.str();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Batch({"data.csv"}, writer), 0);  // no --plots: no plots
  // Still 1: the second run had a writer at hand but no --plots, so it did not use it.
  EXPECT_EQ(calls, 1);
}

TEST_F(BatchRunTest, APlotFailureIsReportedAndExits1) {
  const PlotWriter failing = [](const ProgramState&, const std::filesystem::path& plots,
                                const MessageSink& report) {
    // The writer reports the full path, as a real one would. The job's typedNames tie the full
    // directory to "p", the name that was typed, and the message is printed with that in front.
    report({"Error!!Error: Path/file access error.", plots.string() + "/event-0001-I-night1.png"});
    return false;
  };
  EXPECT_EQ(Batch({"--plots", "p", "data.csv"}, failing), 1);
  // The plot is named inside the directory as typed.
  EXPECT_EQ(err.str(),
            "kelvara-batch: p/event-0001-I-night1.png: Error!!Error: Path/file access "
            "error.\n");
}

TEST_F(BatchRunTest, PlotsWithoutAPlotWriterAreRefusedBeforeAnythingIsRead) {
  // Batch passes an empty PlotWriter unless it is given one, which stands for a build without the
  // desktop program. The command tests for it before it makes a job, hence status 2 and no results
  // file.
  EXPECT_EQ(Batch({"-o", "results.csv", "--plots", "p", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--plots"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
}

TEST_F(BatchRunTest, ASaveFailureIsReportedAndExits1) {
  // The directory of a single -o is not created for the user, unlike those of --output-dir, so a
  // missing one is a failure to write with status 1.
  EXPECT_EQ(Batch({"-o", "no/such/dir/results.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "kelvara-batch: no/such/dir/results.csv: Error!!Error: Path not found.\n");
}

// A data line of the 16 columns with the given hjd, phase and V-C.
std::string DataLine(double hjd, double phase, double vMinusC) {
  std::ostringstream line;
  // A stream writes six significant digits unless told otherwise, which would turn 58000.502 into
  // 58000.5 and give neighbouring rows the same time. Ten digits keep steps of 0.002 day apart.
  line.precision(10);
  // The three arguments become the 9th, 11th and 12th of the 16 fields; the others are constants,
  // the same in every row.
  line << "5,2,0912,2017-09-12 22:00,2458000.5,10.8312,11.3729,11.2512," << hjd << ",0," << phase
       << "," << vMinusC << ",-0.5417,0.0045,350,35\r\n";
  return line.str();
}

TEST_F(BatchRunTest, RepeatsOfOneMessageAreFoldedIntoOneLineWithACount) {
  // Twelve rows, one of them a one-row secondary window (0.35 -> 0.65 in one step): its Fourier
  // fit meets a zero pivot in every one of its 503 steps.
  std::string text;
  // The phases run 0.344 to 0.349 for k = 0 to 5, jump to 0.65 at k = 6, then run 0.345 to 0.349
  // for k = 7 to 11. Only the row at k = 6 is past 0.35, so the window opens and ends on it.
  for (int k = 0; k < 12; ++k) {
    text += DataLine(58000.5 + 0.002 * k, k == 6 ? 0.65 : 0.35 - 0.001 * (6 - k % 6), 0.5);
  }
  testsupport::WriteTextFile(directory.File("one-row.csv"), text);
  // The messages do not count as a failure: the run still ends with status 0. Only the Fourier fit
  // is selected, so no other method can add a line of its own.
  ASSERT_EQ(Batch({"--methods", "fourier", "one-row.csv"}), 0);
  EXPECT_EQ(err.str(), "kelvara-batch: Singular matrix 2 (503 times)\n");
}

// --report: the event report beside the results file.
TEST_F(BatchRunTest, TheSameFileGivesTheSameReportBytesOnEveryRun) {
  ASSERT_EQ(Batch({"-o", "results.csv", "--report", "first.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(err.str(), "");  // the bootstrap's solver messages are its own
  const std::string first = ReadBytes(directory.File("first.csv"));
  // Another file in between leaves the methods' shared storage in another state.
  testsupport::ObservingRun other;
  other.nights = 2;
  other.seed = 9;
  testsupport::WriteTextFile(
      directory.File("other.csv"),
      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, other).text);
  ASSERT_EQ(Batch({"--report", "other-report.csv", "other.csv"}), 0) << err.str();
  ASSERT_EQ(Batch({"--report", "second.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(ReadBytes(directory.File("second.csv")), first);

  // One line per event and method, each with a bootstrap error and a noise estimate.
  const std::vector<std::string> lines = ReportLines(first);
  const std::size_t events = file.primaryMinima.size() + file.secondaryMinima.size();
  std::size_t defaultMethods = 0;
  for (const TimingMethodEntry& entry : TimingMethods()) defaultMethods += entry.runsByDefault;
  ASSERT_EQ(lines.size(), 1 + defaultMethods * events);
  EXPECT_EQ(lines[0], std::string(EventReportHeader) + EventReportTimeStandardColumn);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Every field before the flags and the time standard (the last two) is filled, Deeg's error
    // on Kwee's lines only.
    std::vector<std::string> fields;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = lines[i].find(',', start);
      fields.push_back(lines[i].substr(start, end == std::string::npos ? end : end - start));
    }
    ASSERT_EQ(fields.size(), 13u) << lines[i];
    for (std::size_t f = 0; f + 2 < fields.size(); ++f) {
      const bool deeg = f == 7;
      EXPECT_EQ(fields[f].empty(), deeg && fields[4] != "kwee") << f << ": " << lines[i];
    }
    EXPECT_TRUE(lines[i].ends_with(",hjd-utc")) << lines[i];
  }
  // The results file is the one the command writes without --report.
  const std::string results = ReadBytes(directory.File("results.csv"));
  ASSERT_EQ(Batch({"data.csv"}), 0);
  EXPECT_EQ(out.str(), results);
}

TEST_F(BatchRunTest, TheReportFollowsTheSelections) {
  ASSERT_EQ(Batch({"--events", "2", "--methods", "si", "--report", "r.csv", "data.csv"}), 0);
  const std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("r.csv")));
  // One method is selected, so there is one line for each secondary minimum instead of three.
  ASSERT_EQ(lines.size(), 1 + file.secondaryMinima.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Event and method are searched for as neighbouring fields with their commas, so neither text
    // can match inside another field.
    EXPECT_NE(lines[i].find(",II,si,"), std::string::npos) << lines[i];
  }
}

TEST_F(BatchRunTest, AReportFailureIsReportedAndExits1AfterTheResults) {
  EXPECT_EQ(Batch({"-o", "results.csv", "--report", "no/such/r.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "kelvara-batch: no/such/r.csv: Error!!Error: Path not found.\n");
  // The results are saved before the report is tried, and a failing report does not take them away
  // again, even though the status is 1.
  EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));
}

// One absurd magnitude (the example file's line 100 with V-C 1e22) gives an absurd Fourier time:
// the results file keeps its layout (the time in the exponent form), and the report flags the
// time "outside" its window.
TEST_F(BatchRunTest, AnAbsurdMagnitudeGivesAFlaggedTime) {
  std::vector<std::string> lines = testsupport::CrLfLines(
      testsupport::MakeSyntheticFile(testsupport::SampleStar(), testsupport::SampleObservingRun())
          .text);
  std::string& line = lines[99];
  std::size_t field = 0;
  for (int comma = 0; comma < 11; ++comma) field = line.find(',', field) + 1;
  line.replace(field, line.find(',', field) - field, "1e22");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  testsupport::WriteTextFile(directory.File("absurd.csv"), text);

  ASSERT_EQ(Batch({"-o", "results.csv", "--report", "report.csv", "absurd.csv"}), 0) << err.str();
  const std::string results = ReadBytes(directory.File("results.csv"));
  EXPECT_NE(results.find(",II,    61295.575979,  0.000112, .3114197084D+20,  0.000000,"),
            std::string::npos)
      << results;
  std::vector<std::string> flagged;
  for (const std::string& l : ReportLines(ReadBytes(directory.File("report.csv")))) {
    // The fields (the identification texts hold no comma here): the eleventh is the flags field.
    std::vector<std::string> fields;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = l.find(',', start);
      fields.push_back(l.substr(start, end == std::string::npos ? end : end - start));
    }
    const std::string flags = fields.size() > 11 ? ";" + fields[11] + ";" : "";
    if (flags.find(";outside;") == std::string::npos) continue;
    flagged.push_back(fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3] + "," +
                      fields[4]);
  }
  EXPECT_EQ(flagged, std::vector<std::string>{"1,3,0911,II,fourier"});
}

// No output is written over another: the names are compared as the files they reach (through
// "..", symbolic links to files and directories, hard links), also before the files exist. Each
// case is refused before anything is read or written.
TEST_F(BatchRunTest, NoOutputMayReplaceAnother) {
  std::filesystem::create_directory(directory.File("out"));
  std::error_code error;
  std::filesystem::create_directory_symlink(directory.File("out"), directory.File("linked"), error);
  std::filesystem::create_symlink("results.csv", directory.File("out/link.csv"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  struct Case {
    const char* what;
    bool earlierResults;  // out/results.csv is there from an earlier run
    std::vector<std::string> arguments;
    const char* problem;
  };
  const Case cases[] = {
      {"the same name",
       false,
       {"-o", "out/results.csv", "--report", "./out/results.csv", "data.csv"},
       "--report and -o name the same file"},
      {"a link to the results file",
       true,
       {"-o", "out/results.csv", "--report", "out/link.csv", "data.csv"},
       "--report and -o name the same file"},
      {"a link to a results file not made yet",
       false,
       {"-o", "out/results.csv", "--report", "out/link.csv", "data.csv"},
       "--report and -o name the same file"},
      {"a linked directory",
       true,
       {"-o", "out/results.csv", "--report", "linked/results.csv", "data.csv"},
       "--report and -o name the same file"},
      {"a linked directory, nothing made yet",
       false,
       {"-o", "linked/results.csv", "--report", "out/results.csv", "data.csv"},
       "--report and -o name the same file"},
      {"plots into the results file",
       true,
       {"-o", "out/results.csv", "--plots", "linked/results.csv", "data.csv"},
       "--plots and -o name the same file"},
      {"plots into the report",
       false,
       {"--report", "out/r.csv", "--plots", "linked/r.csv", "data.csv"},
       "--plots and --report name the same file"},
      {"the saved data file over the results file",
       true,
       {"-o", "out/results.csv", "--save-data", "out/link.csv", "data.csv"},
       "--save-data and -o name the same file"},
  };
  const PlotWriter neverCalled = [](const ProgramState&, const std::filesystem::path&,
                                    const MessageSink&) {
    ADD_FAILURE() << "plots drawn";
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(directory.File("out/results.csv"));
    if (c.earlierResults) testsupport::WriteTextFile(directory.File("out/results.csv"), "earlier");
    EXPECT_EQ(Batch(c.arguments, neverCalled), 2);
    EXPECT_NE(err.str().find(c.problem), std::string::npos) << err.str();
    EXPECT_EQ(ReadBytes(directory.File("out/results.csv")), c.earlierResults ? "earlier" : "");
    EXPECT_FALSE(std::filesystem::exists(directory.File("out/r.csv")));
    EXPECT_EQ(ReadBytes(directory.File("data.csv")), file.text);
  }
}

// A file of eight nights and, ten days later, a night with a one-row secondary window whose
// Fourier fit raises "Singular matrix 2" in each of its 503 steps: many windows and a message.
std::string ManyWindowsAndAMessage() {
  testsupport::ObservingRun run;
  run.nights = 8;
  std::string text = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text;
  for (int k = 0; k < 12; ++k) {
    // The same twelve phases as in the folding test above, with one row at 0.65. They are placed
    // at 58100.5, well after the generated nights, so that they form a night of their own.
    text += DataLine(58100.5 + 0.002 * k, k == 6 ? 0.65 : 0.35 - 0.001 * (6 - k % 6), 0.5);
  }
  return text;
}

TEST_F(BatchRunTest, OneThreadAndManyThreadsWriteTheSameBytesAndMessages) {
  testsupport::WriteTextFile(directory.File("many.csv"), ManyWindowsAndAMessage());
  ASSERT_EQ(Batch({"--threads", "1", "-o", "one.csv", "--report", "one-report.csv", "many.csv"}),
            0);
  // Kept as the reference for the loop, since every further run empties `err`.
  const std::string oneMessages = err.str();
  EXPECT_EQ(oneMessages, "kelvara-batch: Singular matrix 2 (503 times)\n");
  // From fewer threads to many. Each round writes the same two files again, and both are compared
  // with the bytes from one thread, so the order in which windows are finished must not show
  // anywhere.
  for (const char* threads : {"2", "5", "16"}) {
    ASSERT_EQ(Batch({"--threads", threads, "-o", "many-threads.csv", "--report",
                     "many-threads-report.csv", "many.csv"}),
              0);
    // Messages raised on several threads have to come out folded and in the same order as from one
    // thread.
    EXPECT_EQ(err.str(), oneMessages) << threads;
    EXPECT_EQ(ReadBytes(directory.File("many-threads.csv")), ReadBytes(directory.File("one.csv")))
        << threads << " threads";
    EXPECT_EQ(ReadBytes(directory.File("many-threads-report.csv")),
              ReadBytes(directory.File("one-report.csv")))
        << threads << " threads";
  }
  // The number may also come from the environment; the command line wins over it.
  BatchProcess process;
  // The value is handed over in BatchProcess and the environment of the test process stays as it
  // is, so no other test can be affected by it.
  process.threadsVariable = "7";
  out.str("");
  err.str("");
  ASSERT_EQ(BatchCommand({"-o", "from-environment.csv", "many.csv"}, directory.path(), out, err, {},
                         {}, process),
            BatchExit::Success);
  EXPECT_EQ(ReadBytes(directory.File("from-environment.csv")),
            ReadBytes(directory.File("one.csv")));
}

TEST_F(BatchRunTest, ABadThreadCountIsABadCommandLine) {
  // 1025 is one more than the largest count allowed. A typed 0 must be refused because the command
  // uses 0 within itself for "not given". An empty text is wrong here, while an empty variable
  // counts as not set.
  for (const char* bad : {"0", "-1", "x", "2.5", "1025", ""}) {
    EXPECT_EQ(Batch({"--threads", bad, "data.csv"}), 2) << bad;
    EXPECT_NE(err.str().find("--threads takes a whole number from 1 to 1024"), std::string::npos)
        << err.str();
  }
  BatchProcess process;
  process.threadsVariable = "many";
  EXPECT_EQ(BatchCommand({"data.csv"}, directory.path(), out, err, {}, {}, process),
            BatchExit::Usage);
  // The streams were not emptied before this direct call, so `err` still holds the last refusal of
  // --threads. The search is for the variable's name, which that text lacks.
  EXPECT_NE(err.str().find("KELVARA_THREADS takes a whole number"), std::string::npos);
  process.threadsVariable = "";  // set but empty: as if not set
  err.str("");
  EXPECT_EQ(BatchCommand({"data.csv"}, directory.path(), out, err, {}, {}, process),
            BatchExit::Success);
  // The same value was refused above, so success here shows that it is not even read once
  // --threads is given.
  process.threadsVariable = "many";  // --threads given: the variable is not read
  EXPECT_EQ(
      BatchCommand({"--threads", "2", "data.csv"}, directory.path(), out, err, {}, {}, process),
      BatchExit::Success);
}

// The stages of a --timings line, by name, in milliseconds.
std::vector<std::pair<std::string, double>> TimingStages(const std::string& line) {
  std::vector<std::pair<std::string, double>> stages;
  std::istringstream words(line);
  std::string word;
  words >> word;
  EXPECT_EQ(word, "timings:");
  // Ends at the closing "ms" or when the words run out; the expectation after the loop tells the
  // two apart.
  while (words >> word && word != "ms") {
    const std::size_t equals = word.find('=');
    EXPECT_NE(equals, std::string::npos) << word;
    const std::string number = word.substr(equals + 1);
    // With one decimal the point is the second character from the end: "12.1" has 4 characters and
    // its point at index 2, which leaves 2.
    EXPECT_EQ(number.size() - number.find('.'), 2u) << "one decimal: " << word;
    stages.emplace_back(word.substr(0, equals), std::stod(number));
  }
  EXPECT_EQ(word, "ms");
  return stages;
}

TEST_F(BatchRunTest, TimingsAreOneLineOfEveryStageThatSumsSensibly) {
  testsupport::WriteTextFile(directory.File("many.csv"), ManyWindowsAndAMessage());
  ASSERT_EQ(Batch({"many.csv"}), 0);
  // The results of a run without --timings, to show that measuring leaves them alone.
  const std::string plainResults = out.str();

  struct Case {
    std::vector<std::string> arguments;
    // Whether the run does the bootstrap: it belongs to the report, so only the case with --report
    // is to show time for it.
    bool bootstrap;
  };
  const Case cases[] = {
      {{"--timings", "--threads", "1", "many.csv"}, false},
      {{"--timings", "--threads", "4", "--report", "r.csv", "many.csv"}, true},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Batch(c.arguments), 0);
    EXPECT_EQ(out.str(), plainResults) << "the results do not change";
    // The run's message, then the timings as the last line.
    const std::string text = err.str();
    ASSERT_TRUE(text.starts_with("kelvara-batch: Singular matrix 2 (503 times)\ntimings: "))
        << text;
    ASSERT_TRUE(text.ends_with(" ms\n")) << text;
    // substr takes no more than is left, so the line still ends in its LF. The next line cuts that
    // off before the stages are read.
    const std::string line = text.substr(text.find("timings: "), text.size() - 1);
    const auto stages = TimingStages(line.substr(0, line.size() - 1));
    const std::vector<std::string> names = {"read", "windows",   "run",   "kwee", "fourier",
                                            "si",   "bootstrap", "write", "total"};
    ASSERT_EQ(stages.size(), names.size()) << line;
    std::map<std::string, double> ms;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(stages[i].first, names[i]);
      EXPECT_GE(stages[i].second, 0.0) << names[i];
      ms[stages[i].first] = stages[i].second;
    }
    // The stages follow one another within the command: together no more than the whole (each
    // shown rounded to 0.05).
    EXPECT_LE(ms["read"] + ms["windows"] + ms["run"] + ms["bootstrap"] + ms["write"],
              ms["total"] + 0.25)
        << line;
    // The generated file has many windows so that this time is large enough not to be shown as
    // 0.0.
    EXPECT_GT(ms["fourier"], 0.0) << line;
    EXPECT_GT(ms["read"], 0.0) << line;
    EXPECT_EQ(ms["bootstrap"] > 0.0, c.bootstrap) << line;
    // Index 2 is the value after --threads. With several threads the times of the methods add up
    // over the threads and may exceed the time of the run, so this holds only for one. Three
    // roundings of 0.05 give the 0.15.
    if (c.arguments[2] == "1") {
      // On one thread the methods' time lies within the run's.
      EXPECT_LE(ms["kwee"] + ms["fourier"] + ms["si"], ms["run"] + 0.15) << line;
    }
  }
}

TEST(TimingsLine, GivesEveryStageWithOneDecimal) {
  BatchTimings timings;
  timings.read = 12.06;
  timings.windows = 0.3;
  timings.run = 3.249;
  timings.method[Kwee] = 0.9;
  timings.method[Fourier] = 9.8;
  timings.method[SI] = 0.7;
  timings.write = 1.94;
  EXPECT_EQ(TimingsLine(timings, 25.66),
            "timings: read=12.1 windows=0.3 run=3.2 kwee=0.9 fourier=9.8 si=0.7 bootstrap=0.0 "
            "write=1.9 total=25.7 ms");
}

// --output-dir: many files in one call.
class ManyFilesTest : public BatchRunTest {
 protected:
  void SetUp() override {
    // The base class comes first because it writes data.csv and sets `file`; the five files are
    // added to the same directory.
    BatchRunTest::SetUp();
    for (int k = 1; k <= 5; ++k) {
      testsupport::ObservingRun run;
      // Gives 2, 3, 1, 2 and 3 nights, so the files differ in length and are not finished in the
      // order they were started in.
      run.nights = 1 + k % 3;
      run.seed = static_cast<std::uint32_t>(k);
      testsupport::WriteTextFile(
          directory.File("sky-" + std::to_string(k) + ".csv"),
          testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text);
    }
    std::string notes;
    for (int k = 0; k < 10; ++k) notes += "just a note\r\n";
    testsupport::WriteTextFile(directory.File("notes.csv"), notes);
    // Together with notes.csv this gives one file that fails and one that succeeds with a message,
    // for the tests of messages among many files.
    testsupport::WriteTextFile(directory.File("many.csv"), ManyWindowsAndAMessage());
  }
};

TEST_F(ManyFilesTest, EveryFileGetsTheBytesOfAOneFileRunAndFailuresAreNamed) {
  const std::vector<std::string> inputs = {"sky-1.csv", "missing.csv", "sky-2.csv", "many.csv",
                                           "notes.csv", "sky-3.csv",   "sky-4.csv", "sky-5.csv"};
  std::vector<std::string> arguments = {"--output-dir", "out", "--report", "reports"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  std::string firstMessages;
  for (const char* threads : {"1", "3"}) {
    std::vector<std::string> withThreads = {"--threads", threads};
    withThreads.insert(withThreads.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(Batch(withThreads), 1) << "two files failed";
    EXPECT_EQ(out.str(), "");
    // Each message names its file, in the order of the files.
    EXPECT_EQ(err.str(),
              "kelvara-batch: missing.csv: Error!!Error: File not found.\n"
              "kelvara-batch: many.csv: Singular matrix 2 (503 times)\n"
              "kelvara-batch: notes.csv:10: Sorry - your data file needs to be in the Comma "
              "Separated Variables format.  See [menu] Help > Help - Data Input for details.\n")
        << threads << " threads";
    if (firstMessages.empty()) firstMessages = err.str();
    EXPECT_EQ(err.str(), firstMessages);

    for (const std::string& input : inputs) {
      const std::string name = input.substr(0, input.size() - 4);
      const std::string results = directory.File("out/" + name + ".results.csv");
      const std::string report = directory.File("reports/" + name + ".report.csv");
      if (name == "missing" || name == "notes") {
        EXPECT_FALSE(std::filesystem::exists(results)) << results;
        EXPECT_FALSE(std::filesystem::exists(report)) << report;
        continue;
      }
      const std::string many = ReadBytes(results);
      const std::string manyReport = ReadBytes(report);
      std::ostringstream oneOut, oneErr;
      ASSERT_EQ(BatchCommand({"-o", "one.csv", "--report", "one-report.csv", input},
                             directory.path(), oneOut, oneErr),
                BatchExit::Success);
      EXPECT_EQ(many, ReadBytes(directory.File("one.csv"))) << input;
      EXPECT_EQ(manyReport, ReadBytes(directory.File("one-report.csv"))) << input;
      EXPECT_FALSE(many.empty());
    }
  }
  // All good: exit 0, nothing on standard error.
  EXPECT_EQ(Batch({"--output-dir", "all-good", "sky-1.csv", "sky-2.csv"}), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(std::filesystem::exists(directory.File("all-good/sky-2.results.csv")));
}

TEST_F(ManyFilesTest, RefusesNamesThatWouldCollideAndAnOutputFile) {
  std::filesystem::create_directory(directory.File("other"));
  // The outputs are named by the file name without its directory and extension, so two files in
  // different directories can ask for the same sky-1.results.csv.
  std::filesystem::copy_file(directory.File("sky-1.csv"), directory.File("other/sky-1.csv"));
  EXPECT_EQ(Batch({"--output-dir", "out", "sky-1.csv", "other/sky-1.csv"}), 2);
  EXPECT_NE(err.str().find("'sky-1.csv' and 'other/sky-1.csv' would both write sky-1.results.csv"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(Batch({"--output-dir", "out", "-o", "r.csv", "sky-1.csv"}), 2);
  EXPECT_NE(err.str().find("-o and --output-dir"), std::string::npos) << err.str();
  EXPECT_EQ(Batch({"sky-1.csv", "sky-2.csv"}), 2) << "several files need --output-dir";
  // The output directories are made only after all the names have been accepted, so a refused
  // command line leaves no empty directory.
  EXPECT_FALSE(std::filesystem::exists(directory.File("out")));
}

// An output of one file's job may not reach another file's data, by any name: the whole call is
// refused before anything is read or written, naming both (these replaced a data file with the
// results of another, exit 0).
TEST_F(ManyFilesTest, NoOutputReachesAnotherFilesData) {
  std::filesystem::copy_file(directory.File("sky-1.csv"), directory.File("sky-1.results.csv"));
  std::filesystem::copy_file(directory.File("sky-2.csv"), directory.File("sky-2.report.csv"));
  std::filesystem::create_directory(directory.File("out"));
  std::error_code error;
  std::filesystem::create_symlink("../sky-4.csv", directory.File("out/sky-3.results.csv"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {"a results file over the next data file",
       {"--output-dir", ".", "sky-1.csv", "sky-1.results.csv"},
       "./sky-1.results.csv: this is the data file sky-1.results.csv: the results of sky-1.csv "
       "would replace the observations."},
      {"the same, the other way round",
       {"--output-dir", ".", "sky-1.results.csv", "sky-1.csv"},
       "./sky-1.results.csv: this is the data file sky-1.results.csv: the results of sky-1.csv "
       "would replace the observations."},
      {"a report over a data file",
       {"--output-dir", "out", "--report", ".", "sky-2.csv", "sky-2.report.csv"},
       "./sky-2.report.csv: this is the data file sky-2.report.csv: the report of sky-2.csv "
       "would replace the observations."},
      {"a link in the output directory to another data file",
       {"--output-dir", "out", "sky-3.csv", "sky-4.csv"},
       "out/sky-3.results.csv: this is the data file sky-4.csv: the results of sky-3.csv would "
       "replace the observations."},
      {"a data file not made yet that an output would make",
       {"--output-dir", ".", "sky-5.csv", "sky-5.results.csv"},
       "./sky-5.results.csv: this is the data file sky-5.results.csv: the results of sky-5.csv "
       "would replace the observations."},
  };
  const std::vector<std::string> kept = {"sky-1.csv", "sky-1.results.csv", "sky-2.csv",
                                         "sky-2.report.csv", "sky-4.csv"};
  std::map<std::string, std::string> before;
  for (const std::string& name : kept) before[name] = ReadBytes(directory.File(name));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Batch(c.arguments), 1);
    EXPECT_EQ(err.str(), "kelvara-batch: " + c.message + " Nothing was written.\n");
    for (const std::string& name : kept) EXPECT_EQ(ReadBytes(directory.File(name)), before[name]);
    EXPECT_FALSE(std::filesystem::exists(directory.File("sky-5.results.csv")));
    EXPECT_FALSE(std::filesystem::exists(directory.File("sky-1.results.results.csv")));
    EXPECT_FALSE(std::filesystem::exists(directory.File("out/sky-4.results.csv")));
  }
}

// A FITS file whose header claims more rows than it holds is that file's failure alone: its
// message, and the other files timed (2^63 - 1 rows ended the whole call with std::length_error).
TEST_F(ManyFilesTest, AFitsFileThatLiesAboutItsRowsFailsAloneWithItsMessage) {
  testsupport::TessFitsRows rows = testsupport::TessEclipseRows(120);
  testsupport::WriteTextFile(directory.File("good.fits"), testsupport::TessFitsBytes(rows));
  rows.claimedRows = std::numeric_limits<std::int64_t>::max();
  testsupport::WriteTextFile(directory.File("lie.fits"), testsupport::TessFitsBytes(rows));
  const std::vector<std::string> import = {
      "--import", "fits", "--output-time", "bjd-tdb",    "--ephemeris", "2458739.9291,1.2683899",
      "--events", "1",    "--phase",       "1=0.95,0.05"};
  std::vector<std::string> arguments = import;
  for (const char* more : {"--output-dir", "out", "lie.fits", "good.fits"}) {
    arguments.push_back(more);
  }
  EXPECT_EQ(Batch(arguments), 1);
  EXPECT_EQ(
      err.str(),
      "kelvara-batch: lie.fits: the LIGHTCURVE table's header gives 9223372036854775807 "
      "rows of 16 bytes, but the file holds 2880 bytes of table: the file is damaged or cut "
      "short\n"
      "kelvara-batch: good.fits: magnitudes from PDCSAP_FLUX: -2.5 log10(flux / 0.9543353)\n");
  EXPECT_FALSE(std::filesystem::exists(directory.File("out/lie.results.csv")));
  const std::vector<std::string> results =
      testsupport::CrLfLines(ReadBytes(directory.File("out/good.results.csv")));
  ASSERT_EQ(results.size(), 2u) << "the header and the eclipse";
  EXPECT_NE(results[1].find(", I,"), std::string::npos) << results[1];
}

TEST_F(ManyFilesTest, PlotsGoIntoADirectoryPerFileAndTimingsSumTheFiles) {
  std::vector<std::string> plotted;
  // No thread count is given, so the files are shared out over the machine's threads and the
  // writer can be called by two of them at once. Without the lock the vector could be damaged.
  std::mutex guard;
  const PlotWriter writer = [&](const ProgramState&, const std::filesystem::path& plots,
                                const MessageSink&) {
    const std::lock_guard<std::mutex> lock(guard);
    plotted.push_back(plots.filename().string());
    return true;
  };
  ASSERT_EQ(
      Batch({"--timings", "--output-dir", "out", "--plots", "plots", "sky-1.csv", "sky-2.csv"},
            writer),
      0)
      << err.str();
  // Which file is finished first is open, so the names are put in order before they are compared.
  std::sort(plotted.begin(), plotted.end());
  EXPECT_EQ(plotted, (std::vector<std::string>{"sky-1-plots", "sky-2-plots"}));
  // No message comes before the timings, and there is one line for both files together.
  EXPECT_TRUE(err.str().starts_with("timings: read=")) << err.str();
  // Index 8 is the last of the nine stages, the total. The final LF is cut off first, as
  // TimingStages expects.
  EXPECT_GT(TimingStages(err.str().substr(0, err.str().size() - 1))[8].second, 0.0);
}

TEST_F(ManyFilesTest, ImportedLightCurvesToo) {
  // The light curves of two data files as plain columns (HJD, V-C).
  std::vector<std::string> arguments = {"--threads", "2", "--import", "columns", "--ephemeris"};
  const testsupport::EclipsingBinary star;
  char epoch[64];
  std::snprintf(epoch, sizeof epoch, "%.10f,%.10f", 2400000.0 + star.epoch, star.period);
  // The epoch text goes right behind --ephemeris, which was left as the last argument above. Both
  // files share this one ephemeris.
  arguments.insert(arguments.end(), {epoch, "--output-dir", "out", "lc-1.txt", "lc-2.txt"});
  for (const char* k : {"1", "2"}) {
    ProgramState state;
    ASSERT_TRUE(ReadDataFile(state, directory.File(std::string("sky-") + k + ".csv"), nullptr));
    std::string columns = "# HJD_UTC mag\n";
    for (int r = 1; r <= state.observations.rowCount; ++r) {
      char line[80];
      std::snprintf(line, sizeof line, "%.17g %.17g\n", 2400000.0 + state.observations.hjd[r],
                    state.observations.vMinusC[r]);
      columns += line;
    }
    testsupport::WriteTextFile(directory.File(std::string("lc-") + k + ".txt"), columns);
  }
  ASSERT_EQ(Batch(arguments), 0) << err.str();
  for (const char* k : {"1", "2"}) {
    const std::string name = std::string("lc-") + k;
    // Each file is imported again by itself with the same options as the reference. one.csv is
    // written anew each time, so it is compared before the next file.
    ASSERT_EQ(Batch({"--import", "columns", "--ephemeris", epoch, "-o", "one.csv", name + ".txt"}),
              0);
    EXPECT_EQ(ReadBytes(directory.File("out/" + name + ".results.csv")),
              ReadBytes(directory.File("one.csv")))
        << name;
  }
}

// The O - C options on the multi-season example (14 minima, true period 0.3721034 d, a comment
// line with an older ephemeris) and a list of 24 earlier minima.
class OcBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteTextFile(directory.File("seasons.csv"),
                               testsupport::MakeSyntheticFile(testsupport::MultiSeasonStar(),
                                                              testsupport::MultiSeasonRun())
                                   .text);
    testsupport::WriteTextFile(directory.File("earlier.csv"), testsupport::MultiSeasonMinimaList());
  }
  // Takes the O-C plot writer where the other fixture takes the plot writer. The plot writer is
  // empty, so --plots would be refused here.
  int Batch(const std::vector<std::string>& arguments, const OcPlotWriter& writeOcPlot = {}) {
    out.str("");
    err.str("");
    return static_cast<int>(
        BatchCommand(arguments, directory.path(), out, err, PlotWriter{}, writeOcPlot));
  }
  // The value of the line "name=value" of the fit's output (up to a blank).
  std::string Value(const std::string& name) const {
    const std::string text = out.str();
    // The line break in front makes the name match as a whole, so "period" cannot be found at the
    // end of a longer name. It also means that the very first line of the output cannot be looked
    // up this way.
    const std::size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    // Skips the line break, the name and the equals sign: the length of the name plus 2.
    const std::size_t start = at + name.size() + 2;
    // Ends at the first blank or line break, so a value followed by its error gives the value
    // alone.
    return text.substr(start, text.find_first_of(" \n", start) - start);
  }

  TemporaryDirectory directory;
  std::ostringstream out, err;
};

TEST_F(OcBatchTest, TheReportGainsCycleAndOcWithAnEphemeris) {
  ASSERT_EQ(Batch({"-o", "r.csv", "--report", "report.csv", "seasons.csv"}), 0) << err.str();
  // The comment line's ephemeris.
  std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("report.csv")));
  // The two new columns stand before the time standard, which stays last.
  EXPECT_EQ(lines[0], std::string(EventReportHeader) + ",cycle,oc,timeStandard");
  // Night 2's primary minimum: cycle 946 of 2460212.4180 + 0.3720995 E.
  EXPECT_EQ(lines[1].substr(0, 17), "2,3,0910,I,kwee,6");
  // 946 cycles of 0.3720995 are 352.0061 days, which puts the prediction at 2460564.4241. The true
  // elements give a time some 0.0040 later, hence an O - C that starts with "0.0".
  EXPECT_NE(lines[1].find(",946,0.0"), std::string::npos) << lines[1];
  // --ephemeris replaces it.
  ASSERT_EQ(Batch({"--ephemeris", "2460212.41835,0.3721034", "-o", "r.csv", "--report",
                   "report.csv", "seasons.csv"}),
            0);
  lines = ReportLines(ReadBytes(directory.File("report.csv")));
  // Against the true ephemeris the O - C is within the time's error (some 7e-5 d).
  const std::size_t cycle = lines[1].find(",946,");
  ASSERT_NE(cycle, std::string::npos) << lines[1];
  // Skips the five characters of ",946," and reads the O - C. The limit is about three times the
  // error of a time, yet far below the 0.0040 of the older ephemeris, so the test passes only if
  // the option has replaced it.
  EXPECT_LT(std::fabs(NumberFromText(lines[1].substr(cycle + 5))), 2e-4) << lines[1];
  // Without an ephemeris the report is as before.
  testsupport::ObservingRun run;
  testsupport::WriteTextFile(
      directory.File("plain.csv"),
      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text);
  ASSERT_EQ(Batch({"-o", "r.csv", "--report", "report.csv", "plain.csv"}), 0);
  EXPECT_EQ(ReportLines(ReadBytes(directory.File("report.csv")))[0],
            std::string(EventReportHeader) + EventReportTimeStandardColumn);
}

TEST_F(OcBatchTest, TheFitPrintsItsElementsAfterTheResults) {
  ASSERT_EQ(Batch({"--minima", "earlier.csv", "--fit", "linear", "-o", "r.csv", "seasons.csv"}), 0)
      << err.str();
  EXPECT_EQ(err.str(), "");
  // With -o the results are not printed, so the fit's lines start at the very beginning of
  // standard output.
  EXPECT_EQ(out.str().rfind("model=linear\nmethod=fourier\nepoch=", 0), 0u) << out.str();
  // 24 minima from the list and 14 from this run. One method's times enter the fit, not all three,
  // which would give 66.
  EXPECT_EQ(Value("points"), "38");
  const double period = NumberFromText(Value("period"));
  // Finds the error behind the period: past "period=", 7 characters, then past the plus-minus
  // sign, which is two bytes long in UTF-8.
  const double periodError = NumberFromText(
      out.str()
          .substr(out.str().find("period=") + 7)
          .substr(out.str().substr(out.str().find("period=") + 7).find("\u00b1") + 2));
  EXPECT_GT(periodError, 0.0);
  // The true period has to lie within three times the error that the fit itself states, so the
  // value and its error are tested together.
  EXPECT_LT(std::fabs(period - 0.3721034), 3.0 * periodError) << out.str();
  EXPECT_NE(out.str().find("\nchi2dof="), std::string::npos);
  EXPECT_NE(out.str().find("\nerror_scale="), std::string::npos);

  ASSERT_EQ(Batch({"--minima", "earlier.csv", "--fit", "quadratic", "seasons.csv"}), 0);
  // After the results file's bytes on standard output.
  EXPECT_EQ(out.str().rfind(std::string(ResultsHeader), 0), 0u);
  // The line break in front is there because the results now come first on the same stream.
  EXPECT_NE(out.str().find("\nmodel=quadratic\n"), std::string::npos);
  EXPECT_FALSE(Value("dPdE").empty());
  EXPECT_FALSE(Value("dPdt_s_per_yr").empty());
}

TEST_F(OcBatchTest, TooFewMinimaForAFitSayWhyAndExit1) {
  // A primary window no phase crosses: no minimum at all to fit.
  ASSERT_EQ(
      Batch({"--phase", "1=1,1", "--events", "1", "--fit", "linear", "-o", "r.csv", "seasons.csv"}),
      1);
  EXPECT_EQ(err.str(),
            "kelvara-batch: warning: No minimum was found: check the phase windows and the phase "
            "column; seen: 9 nights, night 1 from phase 0.049 to 0.009, night 2 from phase 0.736 "
            "to 0.699, night 3 from phase 0.424 to 0.389, night 4 from phase 0.959 to 0.925, "
            "night 5 from phase 0.646 to 0.608, and 4 more\n"
            "kelvara-batch: A linear ephemeris needs at least 2 minima; there are 0.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(std::filesystem::exists(directory.File("r.csv")));
}

TEST_F(OcBatchTest, TheMergedListIsWrittenAndReadsBack) {
  ASSERT_EQ(
      Batch({"--minima", "earlier.csv", "--oc-list", "merged.csv", "-o", "r.csv", "seasons.csv"}),
      0)
      << err.str();
  const std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("merged.csv")));
  // The header, the 24 earlier minima and the 14 of this run, with one method's time for each.
  ASSERT_EQ(lines.size(), 1u + 24u + 14u);
  EXPECT_EQ(lines[0], MinimaListHeader);
  // Sorted: the earlier list first, this run's Fourier times last.
  EXPECT_EQ(lines[1].substr(0, 22), "2456933.07086,hjd-utc,");
  EXPECT_NE(lines.back().find(",fourier,seasons.csv night 9"), std::string::npos) << lines.back();
  const auto back = ReadMinimaList(directory.File("merged.csv"), {});
  // An ASSERT, because the next line looks into the value. Reading the list back shows that it can
  // serve as --minima of a later run.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 38u);
}

TEST_F(OcBatchTest, TheDiagramGoesToTheOcPlotWriter) {
  int calls = 0;
  const OcPlotWriter writer = [&](const OcDiagram& diagram, const std::filesystem::path& file,
                                  const MessageSink&) {
    ++calls;
    EXPECT_EQ(file, std::filesystem::path(directory.path()) / "o-c.png");
    // That is 66: the diagram shows all three methods for each of the 14 minima, while the fit
    // behind it uses the Fourier times alone.
    EXPECT_EQ(diagram.points.size(), 3u * 14u + 24u);  // every method, and the list
    EXPECT_TRUE(diagram.fit.has_value());
    EXPECT_EQ(diagram.fitMethod, Fourier);
    return true;
  };
  ASSERT_EQ(Batch({"--minima", "earlier.csv", "--fit", "linear", "--oc-plot", "o-c.png", "-o",
                   "r.csv", "seasons.csv"},
                  writer),
            0)
      << err.str();
  EXPECT_EQ(calls, 1);
  // Without a writer (a build without the desktop program) it is refused before anything is read.
  EXPECT_EQ(Batch({"--oc-plot", "o-c.png", "seasons.csv"}), 2);
  // The second run leaves the writer out, so Batch passes an empty one and the option is refused
  // with status 2.
  EXPECT_NE(err.str().find("--oc-plot is not available"), std::string::npos);
}

// No output may replace the list of earlier minima, by any name: a second run on a list with
// this run's minima merged in would count them twice.
TEST_F(OcBatchTest, NoOutputReachesTheMinimaList) {
  std::error_code error;
  std::filesystem::create_symlink("earlier.csv", directory.File("link.csv"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  ASSERT_EQ(link(directory.File("earlier.csv").c_str(), directory.File("hard.csv").c_str()), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"-o", "earlier.csv"},
       "earlier.csv: this is the --minima list earlier.csv: the results would replace the "
       "earlier minima."},
      {{"--report", "./earlier.csv"},
       "./earlier.csv: this is the --minima list earlier.csv: the report would replace the "
       "earlier minima."},
      {{"--oc-list", "link.csv"},
       "link.csv: this is the --minima list earlier.csv: the O-C list would replace the "
       "earlier minima."},
      {{"--oc-plot", "hard.csv"},
       "hard.csv: this is the --minima list earlier.csv: the O-C diagram would replace the "
       "earlier minima."},
      {{"--save-data", "sub/../earlier.csv"},
       "sub/../earlier.csv: this is the --minima list earlier.csv: the saved table would "
       "replace the earlier minima."},
  };
  std::filesystem::create_directory(directory.File("sub"));
  const OcPlotWriter neverCalled = [](const OcDiagram&, const std::filesystem::path&,
                                      const MessageSink&) {
    ADD_FAILURE() << "diagram drawn";
    return true;
  };
  const std::string list = ReadBytes(directory.File("earlier.csv"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = {"--minima", "earlier.csv", "--fit", "linear"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("seasons.csv");
    EXPECT_EQ(Batch(arguments, neverCalled), 1);
    EXPECT_EQ(err.str(), "kelvara-batch: " + c.message + " Nothing was written.\n");
    EXPECT_EQ(out.str(), "") << "no fit printed";
    EXPECT_EQ(ReadBytes(directory.File("earlier.csv")), list);
  }
}

TEST_F(OcBatchTest, BadInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string list;  // the --minima file's bytes
    std::vector<std::string> extra;
    std::string message;
  };
  const std::string header = "time,error,type,timeStandard,source\n";
  const Case cases[] = {
      {"missing column",
       "time,error,type,source\n",
       {},
       "kelvara-batch: bad.csv:1: the header row has no column 'timeStandard' (it needs "
       "time,error,type,timeStandard,source).\n"},
      {"non-numeric time",
       header + "2456933.07086,,I,hjd-utc,a\n2456933.O7086,,I,hjd-utc,b\n",
       {},
       "kelvara-batch: bad.csv:3: the time '2456933.O7086' is not a number.\n"},
      {"unknown type",
       header + "2456933.07086,,III,hjd-utc,a\n",
       {},
       "kelvara-batch: bad.csv:2: the type 'III' is neither I nor II.\n"},
      {"unknown standard",
       header + "2456933.07086,,I,tdb,a\n",
       {},
       "kelvara-batch: bad.csv:2: the time standard 'tdb' is none of hjd-utc, bjd-tdb, "
       "jd-utc.\n"},
      {"another standard",
       header + "2456933.07086,,I,bjd-tdb,a\n",
       {},
       "kelvara-batch: bad.csv: Mixed time standards: the ephemeris and this run's times are on "
       "hjd-utc, the minimum on line 2 of " +
           directory.File("bad.csv") +
           " is on bjd-tdb. Convert the minima to one time standard first (HJD and BJD differ "
           "by up to 70 s, HJD and JD by up to 8.3 minutes).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteTextFile(directory.File("bad.csv"), c.list);
    std::vector<std::string> arguments = {"--minima", "bad.csv", "--fit",      "linear",
                                          "-o",       "r.csv",   "seasons.csv"};
    // Status 1 and not 2: the command line is in order and the fault lies in the contents of a
    // file it names.
    EXPECT_EQ(Batch(arguments), 1);
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
    // The list is judged before the results are saved, so a bad one leaves nothing behind, unlike
    // a fit that fails after the run.
    EXPECT_FALSE(std::filesystem::exists(directory.File("r.csv")));
  }
  // No ephemeris at all.
  testsupport::ObservingRun run;
  testsupport::WriteTextFile(
      directory.File("plain.csv"),
      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text);
  // This data file has no comment line with an ephemeris and the option is not given either, so
  // cycles cannot be counted. The start of the message is enough here.
  EXPECT_EQ(Batch({"--fit", "linear", "-o", "r.csv", "plain.csv"}), 1);
  EXPECT_EQ(err.str().rfind("kelvara-batch: --minima, --fit, --oc-list and --oc-plot need the "
                            "star's ephemeris",
                            0),
            0u)
      << err.str();
  EXPECT_FALSE(std::filesystem::exists(directory.File("r.csv")));
  // The list may not replace the results file or the report.
  EXPECT_EQ(Batch({"-o", "r.csv", "--oc-list", "./r.csv", "seasons.csv"}), 2);
  EXPECT_NE(err.str().find("--oc-list and -o name the same file"), std::string::npos);
  // Without -o the results have no file, so only the report can be in the way of the list.
  EXPECT_EQ(Batch({"--report", "x.csv", "--oc-list", "x.csv", "seasons.csv"}), 2);
  EXPECT_NE(err.str().find("--oc-list and --report name the same file"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
