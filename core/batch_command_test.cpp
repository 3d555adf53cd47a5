/*
 * Checks the batch command at two levels: the argument parser by itself, and the whole command
 * with string streams standing for standard output and standard error. The tests that load data
 * share a fixture that makes a fresh directory, moves into it and writes a synthetic observation
 * file there, so the plain relative names in the argument lists lead to real files. The generator
 * also hands back the true minima, and their number gives the expected line counts. Exit status,
 * printed text and the files on disk are compared together, because the order of the stages shows
 * in what a failed command leaves behind.
 */
#include "core/batch_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/event_report.h"
#include "core/results_writer.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

using testsupport::ReadBytes;

// The lines of a CR LF text.
std::vector<std::string> ReportLines(const std::string& text) {
  // An empty text passes. The check does not stop the helper, so the lines are still split and the
  // caller's own comparisons run as well.
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "a line without CR LF";
  return testsupport::CrLfLines(text);
}

TEST(ParseBatchArguments, ReadsEveryOption) {
  // Each row states the outcome of all these fields, not just of the option it uses, so an option
  // that disturbs another one's setting fails too.
  struct Case {
    std::vector<std::string> arguments;
    std::string outputFile;
    bool primary, secondary, kwee, fourier, si;
    std::string start1, end1, start2, end2;
  };
  // Three rows carry the less obvious rules. "2,1" gives the same selection as the default, so the
  // order in the list does not matter. An empty --events list is accepted and clears both events
  // while the three methods stay on. When --phase 1 is given twice, the later pair wins: 0.7 and
  // 0.3, not 0.8 and 0.2.
  const Case cases[] = {
      // The window's defaults.
      {{"data.csv"}, "", true, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
      {{"-o", "r.csv", "data.csv"},
       "r.csv",
       true,
       true,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"data.csv", "--events", "1"},
       "",
       true,
       false,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--events=2", "data.csv"}, "", false, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
      {{"--events", "2,1", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--events", "", "data.csv"},
       "",
       false,
       false,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--methods", "si,kwee", "data.csv"},
       "",
       true,
       true,
       true,
       false,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--methods=fourier", "data.csv"},
       "",
       true,
       true,
       false,
       true,
       false,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      // Phase texts are kept as typed; the run reads them by the number-from-text rule.
      {{"--phase", "1=0.85,0.15", "--phase=2= 0.45,0.55x", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.85",
       "0.15",
       " 0.45",
       "0.55x"},
      {{"--phase", "1=0.8,0.2", "--phase", "1=0.7,0.3", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.7",
       "0.3",
       "0.4",
       "0.6"},
      // "--" ends the options: a data file whose name starts with "-".
      {{"--", "-data.csv"}, "", true, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto options = ParseBatchArguments(c.arguments, problem);
    // An assertion rather than an expectation, because the lines below dereference the optional.
    // The first refused row therefore ends the test, and the rows after it are not tried.
    ASSERT_TRUE(options) << c.arguments[0] << ": " << problem;
    EXPECT_EQ(options->outputFile, c.outputFile);
    EXPECT_EQ(options->selection.primary, c.primary) << c.arguments[0];
    EXPECT_EQ(options->selection.secondary, c.secondary) << c.arguments[0];
    EXPECT_EQ(options->selection.kwee, c.kwee) << c.arguments[0];
    EXPECT_EQ(options->selection.fourier, c.fourier) << c.arguments[0];
    EXPECT_EQ(options->selection.slidingIntegrations, c.si) << c.arguments[0];
    // The phase texts are indexed by the EventType number itself, so 1 is the primary and 2 the
    // secondary minimum.
    EXPECT_EQ(options->phaseTexts.start[1], c.start1);
    EXPECT_EQ(options->phaseTexts.end[1], c.end1);
    EXPECT_EQ(options->phaseTexts.start[2], c.start2);
    EXPECT_EQ(options->phaseTexts.end[2], c.end2);
    // No row gives a phase for events 3 and 4, so their default texts must come through each
    // command line unchanged.
    EXPECT_EQ(options->phaseTexts.start[3], "0.1");
    EXPECT_EQ(options->phaseTexts.end[4], "0.9");
  }
}

TEST(ParseBatchArguments, RefusesBadCommandLines) {
  // The near misses matter most here. "1," is refused for its empty last item although a wholly
  // empty list is allowed; "FOURIER" is refused because method names are matched by case; "12="
  // must not be read as event 1 or 2; and "--help=yes" gives a value to an option that takes none.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.csv", "b.csv"},
      {"--bogus", "a.csv"},
      {"-x", "a.csv"},
      {"a.csv", "-o"},
      {"-o", "", "a.csv"},
      {"--events", "3", "a.csv"},
      {"--events", "1,", "a.csv"},
      {"--methods", "kwee,FOURIER", "a.csv"},
      {"--phase", "5=0.1,0.2", "a.csv"},
      {"--phase", "1=0.1", "a.csv"},
      {"--phase", "0.1,0.2", "a.csv"},
      {"--phase", "12=0.1,0.2", "a.csv"},
      {"--help=yes"},
      {"--plots", "", "a.csv"},
      {"a.csv", "--plots"},
  };
  for (const auto& arguments : cases) {
    std::string problem;
    EXPECT_FALSE(ParseBatchArguments(arguments, problem))
        << (arguments.empty() ? "(none)" : arguments[0]);
    // BatchCommand prints this text before the usage line, so a refusal that left it empty would
    // tell the user nothing.
    EXPECT_FALSE(problem.empty());
  }
}

TEST(ParseBatchArguments, ReadsThePlotsDirectory) {
  std::string problem;
  const auto options = ParseBatchArguments({"--plots", "out/plots", "a.csv"}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->plotsDirectory, "out/plots");
  // The form with "=" must give the same result as the form with a separate value.
  EXPECT_EQ(ParseBatchArguments({"--plots=p", "a.csv"}, problem)->plotsDirectory, "p");
  EXPECT_EQ(ParseBatchArguments({"a.csv"}, problem)->plotsDirectory, "");
}

TEST(BatchCommand, ABadOptionExitsWithStatus2AndAUsageLine) {
  std::ostringstream out, err;
  // No data file is set up for this test: the parser refuses the value before a file would be
  // opened.
  EXPECT_EQ(BatchCommand({"--events", "3", "data.csv"}, out, err), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), std::string("kelvara-batch: --events takes a comma list of 1 and 2, not "
                                   "'3'\n") +
                           BatchUsageLine + "\n");
}

TEST(BatchCommand, HelpAndVersion) {
  std::ostringstream out, err;
  EXPECT_EQ(BatchCommand({"--help"}, out, err), 0);
  // Searching backwards from position 0 can match at the very start alone, so this asks whether
  // the text begins with the usage line.
  EXPECT_EQ(out.str().rfind(std::string(BatchUsageLine) + "\n", 0), 0u);
  EXPECT_NE(out.str().find("--phase E=START,END"), std::string::npos);
  // A second stream, because the first still holds the help text. The error stream is shared, so
  // the last check covers both calls.
  std::ostringstream out2;
  EXPECT_EQ(BatchCommand({"--version"}, out2, err), 0);
  EXPECT_EQ(out2.str(), "kelvara-batch (Kelvara) 1.2.0\n");
  EXPECT_EQ(err.str(), "");
}

// Every test here runs in a fresh directory and gets the working directory back.
class BatchRunTest : public ::testing::Test {
 protected:
  // The old working directory is saved before the move. The relative names in the tests, and those
  // the command resolves, depend on this move.
  void SetUp() override {
    saved = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    testsupport::ObservingRun run;
    run.nights = 2;
    file = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    testsupport::WriteTextFile(directory.File("data.csv"), file.text);
  }
  // Runs after a failed assertion too, and before the fixture's members are destroyed, so the
  // process has left the temporary directory by the time that object goes.
  void TearDown() override { std::filesystem::current_path(saved); }

  // Runs the command with both streams emptied first, so a check sees the output of the latest
  // call alone. It passes no plot writer; the tests that draw plots call BatchCommand themselves.
  int Batch(const std::vector<std::string>& arguments) {
    out.str("");
    err.str("");
    return BatchCommand(arguments, out, err);
  }

  std::filesystem::path saved;
  TemporaryDirectory directory;
  // Kept after its text is written to disk, because its lists of minima give the number of result
  // lines to expect.
  testsupport::SyntheticFile file;
  std::ostringstream out, err;
};

TEST_F(BatchRunTest, StandardOutputCarriesExactlyTheBytesOfTheResultsFile) {
  ASSERT_EQ(Batch({"data.csv"}), 0) << err.str();
  // Copied now, since the next call to Batch empties the stream.
  const std::string printed = out.str();
  ASSERT_EQ(Batch({"-o", "results.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), printed);

  // One header and one line per true minimum of the generated nights.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
  // Each line ends in a line feed, the last one included, so counting line feeds counts lines.
  // With two primary and two secondary minima, for example, the result would be 5.
  EXPECT_EQ(lines, 1 + file.primaryMinima.size() + file.secondaryMinima.size());
  EXPECT_EQ(printed.rfind(std::string(ResultsHeader) + "\r\n", 0), 0u);
}

TEST_F(BatchRunTest, RelativeNamesMeanWhatWasTypedAndTheWorkingDirectoryIsKept) {
  std::filesystem::create_directory("input");
  std::filesystem::create_directory("output");
  // The data file goes into a directory of its own so that its place and the starting directory
  // differ. A command that resolved the -o name after moving to the data file's directory would
  // look for input/output.
  std::filesystem::rename("data.csv", "input/data.csv");
  const std::filesystem::path before = std::filesystem::current_path();

  ASSERT_EQ(Batch({"input/data.csv", "-o", "output/results.csv"}), 0) << err.str();

  EXPECT_TRUE(std::filesystem::exists(directory.File("output/results.csv")));
  EXPECT_FALSE(std::filesystem::exists(directory.File("input/output/results.csv")));
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(BatchRunTest, SelectionsReachTheRunAndTheFile) {
  ASSERT_EQ(Batch({"--events", "2", "--methods", "kwee", "data.csv"}), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);  // header
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // The tail from ",II," is 48 characters: 4 for that mark, 16, a separator and 10 for the one
    // method that ran, 16 for four times ", na", and 1 for the carriage return, which getline
    // leaves because it splits at the line feed. If the mark is missing, substr throws and the
    // test fails.
    EXPECT_EQ(line.substr(line.find(",II,")).size(), 4 + 16 + 1 + 10 + 4 * 4 + 1) << line;
    // The last 17 characters are the four ", na" fields of the two methods left out, and the
    // carriage return.
    EXPECT_EQ(line.substr(line.size() - 17), ", na, na, na, na\r") << line;
  }
  EXPECT_EQ(count, static_cast<int>(file.secondaryMinima.size()));
}

TEST_F(BatchRunTest, PhaseOptionsMoveTheWindows) {
  // A primary window that starts beyond every phase finds no event.
  ASSERT_EQ(Batch({"--events", "1", "--phase", "1=2,3", "data.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), std::string(ResultsHeader) + "\r\n");
}

TEST_F(BatchRunTest, ALoadFailurePrintsItsMessageExits1AndWritesNothing) {
  EXPECT_EQ(Batch({"-o", "results.csv", "missing.csv"}), 1);
  EXPECT_EQ(err.str(), "Error!!Error: File not found.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));

  std::string notes;
  for (int k = 0; k < 10; ++k) notes += "just a note\r\n";
  testsupport::WriteTextFile(directory.File("notes.csv"), notes);
  // This file exists and can be read but holds no commas, so it fails for another reason than the
  // missing one, with its own message and the same status.
  EXPECT_EQ(Batch({"notes.csv"}), 1);
  EXPECT_EQ(err.str(),
            "Sorry - your data file needs to be in the Comma Separated Variables format.  See "
            "[menu] Help > Help - Data Files for details.\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, PlotsAreDrawnAfterTheResultsIntoTheDirectoryAsTyped) {
  int calls = 0;
  const PlotWriter writer = [&](const ProgramState& state, const std::string& plots,
                                const MessageSink&) {
    ++calls;
    // Compared as paths rather than texts, so a difference such as a doubled separator does not
    // count.
    EXPECT_EQ(std::filesystem::path(plots), std::filesystem::path(directory.File("plots")));
    EXPECT_TRUE(state.haveSolution);
    EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));  // written first
    return true;
  };
  // The command is called directly because a writer has to be passed, so the stream is emptied by
  // hand.
  out.str("");
  EXPECT_EQ(BatchCommand({"-o", "results.csv", "--plots", "plots", "data.csv"}, out, err, writer),
            0)
      << err.str();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(BatchCommand({"data.csv"}, out, err, writer), 0);  // no --plots: no plots
  EXPECT_EQ(calls, 1);
}

TEST_F(BatchRunTest, APlotFailureIsReportedAndExits1) {
  const PlotWriter failing = [](const ProgramState&, const std::string&,
                                const MessageSink& report) {
    // The writer describes the failure itself and the command adds no text of its own, which is
    // why the whole error output is this one line.
    report({"Error!!Error: Path not found."});
    return false;
  };
  EXPECT_EQ(BatchCommand({"--plots", "p", "data.csv"}, out, err, failing), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
}

TEST_F(BatchRunTest, PlotsWithoutAPlotWriterAreRefusedBeforeAnythingIsRead) {
  // The helper passes no writer. The missing results file at the end shows that the refusal comes
  // before the run and not at the plot stage.
  EXPECT_EQ(Batch({"-o", "results.csv", "--plots", "p", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--plots"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
}

TEST_F(BatchRunTest, ASaveFailureIsReportedAndExits1) {
  // The missing directories are not made for the results file; the save fails instead.
  EXPECT_EQ(Batch({"-o", "no/such/dir/results.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
}

// A data line of the 16 columns with the given hjd, phase and V-C.
std::string DataLine(double hjd, double phase, double vMinusC) {
  std::ostringstream line;
  // The stream's default of six significant digits would print 58000.502 as 58000.5, and the rows,
  // 0.002 apart, would share one time.
  line.precision(10);
  line << "5,2,0912,2017-09-12 22:00,2458000.5,10.8312,11.3729,11.2512," << hjd << ",0," << phase
       << "," << vMinusC << ",-0.5417,0.0045,350,35\r\n";
  return line.str();
}

TEST_F(BatchRunTest, RepeatsOfOneMessageAreFoldedIntoOneLineWithACount) {
  // Twelve rows, one of them a one-row secondary window (0.35 -> 0.65 in one step): its Fourier
  // fit meets a zero pivot in every one of its 503 steps.
  std::string text;
  for (int k = 0; k < 12; ++k) {
    // Rows 0 to 5 climb from phase 0.344 to 0.349, row 6 jumps to 0.65, and rows 7 to 11 climb
    // from 0.345 to 0.349. The step into row 6 crosses the whole default secondary window, 0.4 to
    // 0.6, so that window gets this single row.
    text += DataLine(58000.5 + 0.002 * k, k == 6 ? 0.65 : 0.35 - 0.001 * (6 - k % 6), 0.5);
  }
  testsupport::WriteTextFile(directory.File("one-row.csv"), text);
  ASSERT_EQ(Batch({"--methods", "fourier", "one-row.csv"}), 0);
  // With Fourier as the sole method no other solver message can mix in, and the count must be
  // exact. Status 0 shows that such messages do not fail the run.
  EXPECT_EQ(err.str(), "Singular matrix 2 (503 times)\n");
}

// --report: the event report beside the results file.
TEST_F(BatchRunTest, TheSameFileGivesTheSameReportBytesOnEveryRun) {
  ASSERT_EQ(Batch({"-o", "results.csv", "--report", "first.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(err.str(), "");  // the bootstrap's solver messages are its own
  const std::string first = ReadBytes(directory.File("first.csv"));
  // Another file in between leaves the methods' shared storage in another state.
  testsupport::ObservingRun other;
  other.nights = 2;
  // Another seed gives other observations, so the run in between is a real change of state and not
  // a repeat.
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
  // The header, then three lines for each event, as all three methods are on by default. Four
  // events would give 13 lines.
  ASSERT_EQ(lines.size(), 1 + 3 * events);
  EXPECT_EQ(lines[0], EventReportHeader);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Two commas side by side would be an empty field, which here would mean a value that was not
    // computed.
    EXPECT_EQ(lines[i].find(",,"), std::string::npos) << lines[i];
  }
  // The results file is the one the command writes without --report.
  const std::string results = ReadBytes(directory.File("results.csv"));
  ASSERT_EQ(Batch({"data.csv"}), 0);
  EXPECT_EQ(out.str(), results);
}

TEST_F(BatchRunTest, TheReportFollowsTheSelections) {
  ASSERT_EQ(Batch({"--events", "2", "--methods", "si", "--report", "r.csv", "data.csv"}), 0);
  const std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("r.csv")));
  // One selected method leaves a single line per secondary minimum, where the default selection
  // would give three per event.
  ASSERT_EQ(lines.size(), 1 + file.secondaryMinima.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(",II,si,"), std::string::npos) << lines[i];
  }
}

TEST_F(BatchRunTest, AReportFailureIsReportedAndExits1AfterTheResults) {
  EXPECT_EQ(Batch({"-o", "results.csv", "--report", "no/such/r.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
  // The results are written before the report is tried, and a failed report does not take them
  // away again.
  EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));
}

TEST_F(BatchRunTest, TheReportMayNotReplaceTheResultsFile) {
  // The two names differ as text but lead to one place, and neither file exists yet, so comparing
  // the typed strings would miss the clash. It counts as a bad command line, hence status 2 with
  // nothing written.
  EXPECT_EQ(Batch({"-o", "results.csv", "--report", "./results.csv", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--report and -o name the same file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
}

TEST(ParseBatchArguments, ReadsTheReportFile) {
  std::string problem;
  auto options = ParseBatchArguments({"--report", "out/r.csv", "a.csv"}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->reportFile, "out/r.csv");
  EXPECT_EQ(ParseBatchArguments({"--report=r.csv", "a.csv"}, problem)->reportFile, "r.csv");
  EXPECT_EQ(ParseBatchArguments({"a.csv"}, problem)->reportFile, "");
  // An empty name is refused because an empty reportFile already means that no report was asked
  // for.
  EXPECT_FALSE(ParseBatchArguments({"--report", "", "a.csv"}, problem));
  EXPECT_FALSE(ParseBatchArguments({"a.csv", "--report"}, problem));
  EXPECT_NE(std::string(BatchUsageLine).find("[--report FILE]"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
