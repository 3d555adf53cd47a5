#include "app/batch_command.h"
#include "app/batch_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_file_reader.h"
#include "core/event_report.h"
#include "core/minima_list.h"
#include "core/results_writer.h"
#include "format/number_from_text.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

using testsupport::ReadBytes;

// The lines of a CR LF text.
std::vector<std::string> ReportLines(const std::string& text) {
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
  EXPECT_EQ(out.str().rfind(std::string(BatchUsageLine) + "\n", 0), 0u);
  EXPECT_NE(out.str().find("--phase E=START,END"), std::string::npos);
  std::ostringstream out2;
  EXPECT_EQ(BatchCommand({"--version"}, "/", out2, err), BatchExit::Success);
  EXPECT_EQ(out2.str(), "kelvara-batch (Kelvara) 1.2.0\n");
  EXPECT_EQ(err.str(), "");
}

// Every test here runs the command as if started in a fresh directory.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ObservingRun run;
    run.nights = 2;
    file = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run);
    testsupport::WriteTextFile(directory.File("data.csv"), file.text);
  }
  int Batch(const std::vector<std::string>& arguments, const PlotWriter& writePlots = {}) {
    out.str("");
    err.str("");
    return static_cast<int>(BatchCommand(arguments, directory.path(), out, err, writePlots));
  }

  TemporaryDirectory directory;
  testsupport::SyntheticFile file;
  std::ostringstream out, err;
};

// --import: the light curve of the data file's rows as plain columns (HJD, V-C) times like the
// data file itself, its report says hjd-utc, and --save-data writes a data file that gives the
// same results again.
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
  ASSERT_EQ(Batch({"--import", "columns", "--ephemeris", epoch, "--observer", "3", "--report",
                   "r.csv", "--save-data", "saved.csv", "lc.txt"}),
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

TEST_F(BatchRunTest, AFailedImportPrintsItsMessageAndExits1) {
  testsupport::WriteTextFile(directory.File("lc.txt"), "2461261.4 abc\n");
  EXPECT_EQ(Batch({"--import", "columns", "--time-standard", "jd-utc", "--output-time", "jd-utc",
                   "--ephemeris", "2461261.4,0.5", "lc.txt"}),
            1);
  EXPECT_EQ(err.str(), "lc.txt, line 1, column column 2: \"abc\" is not a number\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, StandardOutputCarriesExactlyTheBytesOfTheResultsFile) {
  ASSERT_EQ(Batch({"data.csv"}), 0) << err.str();
  const std::string printed = out.str();
  ASSERT_EQ(Batch({"-o", "results.csv", "data.csv"}), 0) << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(ReadBytes(directory.File("results.csv")), printed);

  // One header and one line per true minimum of the generated nights.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(printed.begin(), printed.end(), '\n'));
  EXPECT_EQ(lines, 1 + file.primaryMinima.size() + file.secondaryMinima.size());
  EXPECT_EQ(printed.rfind(std::string(ResultsHeader) + "\r\n", 0), 0u);
}

TEST_F(BatchRunTest, RelativeNamesAreTakenFromTheStartDirectoryAndTheWorkingDirectoryIsKept) {
  std::filesystem::create_directory(directory.File("input"));
  std::filesystem::create_directory(directory.File("output"));
  std::filesystem::rename(directory.File("data.csv"), directory.File("input/data.csv"));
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
    EXPECT_EQ(line.substr(line.find(",II,")).size(), 4 + 16 + 1 + 10 + 4 * 4 + 1) << line;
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
  EXPECT_EQ(Batch({"notes.csv"}), 1);
  EXPECT_EQ(err.str(),
            "Sorry - your data file needs to be in the Comma Separated Variables format.  See "
            "[menu] Help > Help - Data Files for details.\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(BatchRunTest, PlotsAreDrawnAfterTheResultsIntoTheDirectoryAsTyped) {
  int calls = 0;
  const PlotWriter writer = [&](const ProgramState& state, const std::filesystem::path& plots,
                                const MessageSink&) {
    ++calls;
    EXPECT_EQ(plots, std::filesystem::path(directory.File("plots")));
    EXPECT_TRUE(state.haveSolution);
    EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));  // written first
    return true;
  };
  EXPECT_EQ(Batch({"-o", "results.csv", "--plots", "plots", "data.csv"}, writer), 0) << err.str();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Batch({"data.csv"}, writer), 0);  // no --plots: no plots
  EXPECT_EQ(calls, 1);
}

TEST_F(BatchRunTest, APlotFailureIsReportedAndExits1) {
  const PlotWriter failing = [](const ProgramState&, const std::filesystem::path&,
                                const MessageSink& report) {
    report({"Error!!Error: Path not found."});
    return false;
  };
  EXPECT_EQ(Batch({"--plots", "p", "data.csv"}, failing), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
}

TEST_F(BatchRunTest, PlotsWithoutAPlotWriterAreRefusedBeforeAnythingIsRead) {
  EXPECT_EQ(Batch({"-o", "results.csv", "--plots", "p", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--plots"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
}

TEST_F(BatchRunTest, ASaveFailureIsReportedAndExits1) {
  EXPECT_EQ(Batch({"-o", "no/such/dir/results.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
}

// A data line of the 16 columns with the given hjd, phase and V-C.
std::string DataLine(double hjd, double phase, double vMinusC) {
  std::ostringstream line;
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
    text += DataLine(58000.5 + 0.002 * k, k == 6 ? 0.65 : 0.35 - 0.001 * (6 - k % 6), 0.5);
  }
  testsupport::WriteTextFile(directory.File("one-row.csv"), text);
  ASSERT_EQ(Batch({"--methods", "fourier", "one-row.csv"}), 0);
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
  ASSERT_EQ(lines.size(), 1 + 3 * events);
  EXPECT_EQ(lines[0], std::string(EventReportHeader) + EventReportTimeStandardColumn);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Every field before the flags and the time standard (the last two) is filled.
    const std::size_t flags = lines[i].rfind(',', lines[i].rfind(',') - 1);
    EXPECT_EQ(lines[i].substr(0, flags).find(",,"), std::string::npos) << lines[i];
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
  ASSERT_EQ(lines.size(), 1 + file.secondaryMinima.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(",II,si,"), std::string::npos) << lines[i];
  }
}

TEST_F(BatchRunTest, AReportFailureIsReportedAndExits1AfterTheResults) {
  EXPECT_EQ(Batch({"-o", "results.csv", "--report", "no/such/r.csv", "data.csv"}), 1);
  EXPECT_EQ(err.str(), "Error!!Error: Path not found.\n");
  EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv")));
}

TEST_F(BatchRunTest, TheReportMayNotReplaceTheResultsFile) {
  EXPECT_EQ(Batch({"-o", "results.csv", "--report", "./results.csv", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--report and -o name the same file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.File("results.csv")));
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
  int Batch(const std::vector<std::string>& arguments, const OcPlotWriter& writeOcPlot = {}) {
    out.str("");
    err.str("");
    return static_cast<int>(
        BatchCommand(arguments, directory.path(), out, err, PlotWriter{}, writeOcPlot));
  }
  // The value of the line "name=value" of the fit's output (up to a blank).
  std::string Value(const std::string& name) const {
    const std::string text = out.str();
    const std::size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 2;
    return text.substr(start, text.find_first_of(" \n", start) - start);
  }

  TemporaryDirectory directory;
  std::ostringstream out, err;
};

TEST_F(OcBatchTest, TheReportGainsCycleAndOcWithAnEphemeris) {
  ASSERT_EQ(Batch({"-o", "r.csv", "--report", "report.csv", "seasons.csv"}), 0) << err.str();
  // The comment line's ephemeris.
  std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("report.csv")));
  EXPECT_EQ(lines[0], std::string(EventReportHeader) + ",cycle,oc,timeStandard");
  // Night 2's primary minimum: cycle 946 of 2460212.4180 + 0.3720995 E.
  EXPECT_EQ(lines[1].substr(0, 17), "2,3,0910,I,kwee,6");
  EXPECT_NE(lines[1].find(",946,0.0"), std::string::npos) << lines[1];
  // --ephemeris replaces it.
  ASSERT_EQ(Batch({"--ephemeris", "2460212.41835,0.3721034", "-o", "r.csv", "--report",
                   "report.csv", "seasons.csv"}),
            0);
  lines = ReportLines(ReadBytes(directory.File("report.csv")));
  // Against the true ephemeris the O - C is within the time's error (some 7e-5 d).
  const std::size_t cycle = lines[1].find(",946,");
  ASSERT_NE(cycle, std::string::npos) << lines[1];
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
  EXPECT_EQ(out.str().rfind("model=linear\nmethod=fourier\nepoch=", 0), 0u) << out.str();
  EXPECT_EQ(Value("points"), "38");
  const double period = NumberFromText(Value("period"));
  const double periodError = NumberFromText(
      out.str()
          .substr(out.str().find("period=") + 7)
          .substr(out.str().substr(out.str().find("period=") + 7).find("\u00b1") + 2));
  EXPECT_GT(periodError, 0.0);
  EXPECT_LT(std::fabs(period - 0.3721034), 3.0 * periodError) << out.str();
  EXPECT_NE(out.str().find("\nchi2dof="), std::string::npos);
  EXPECT_NE(out.str().find("\nerror_scale="), std::string::npos);

  ASSERT_EQ(Batch({"--minima", "earlier.csv", "--fit", "quadratic", "seasons.csv"}), 0);
  // After the results file's bytes on standard output.
  EXPECT_EQ(out.str().rfind(std::string(ResultsHeader), 0), 0u);
  EXPECT_NE(out.str().find("\nmodel=quadratic\n"), std::string::npos);
  EXPECT_FALSE(Value("dPdE").empty());
  EXPECT_FALSE(Value("dPdt_s_per_yr").empty());
}

TEST_F(OcBatchTest, TooFewMinimaForAFitSayWhyAndExit1) {
  // A primary window beyond every phase: no minimum at all to fit.
  ASSERT_EQ(
      Batch({"--phase", "1=2,3", "--events", "1", "--fit", "linear", "-o", "r.csv", "seasons.csv"}),
      1);
  EXPECT_EQ(err.str(), "kelvara-batch: A linear ephemeris needs at least 2 minima; there are 0.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(std::filesystem::exists(directory.File("r.csv")));
}

TEST_F(OcBatchTest, TheMergedListIsWrittenAndReadsBack) {
  ASSERT_EQ(
      Batch({"--minima", "earlier.csv", "--oc-list", "merged.csv", "-o", "r.csv", "seasons.csv"}),
      0)
      << err.str();
  const std::vector<std::string> lines = ReportLines(ReadBytes(directory.File("merged.csv")));
  ASSERT_EQ(lines.size(), 1u + 24u + 14u);
  EXPECT_EQ(lines[0], MinimaListHeader);
  // Sorted: the earlier list first, this run's Fourier times last.
  EXPECT_EQ(lines[1].substr(0, 22), "2456933.07086,hjd-utc,");
  EXPECT_NE(lines.back().find(",fourier,seasons.csv night 9"), std::string::npos) << lines.back();
  const auto back = ReadMinimaList(directory.File("merged.csv"), {});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 38u);
}

TEST_F(OcBatchTest, TheDiagramGoesToTheOcPlotWriter) {
  int calls = 0;
  const OcPlotWriter writer = [&](const OcDiagram& diagram, const std::filesystem::path& file,
                                  const MessageSink&) {
    ++calls;
    EXPECT_EQ(file, std::filesystem::path(directory.path()) / "o-c.png");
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
  EXPECT_NE(err.str().find("--oc-plot is not available"), std::string::npos);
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
       directory.File("bad.csv") +
           ", line 1: the header row has no column 'timeStandard' (it needs "
           "time,error,type,timeStandard,source).\n"},
      {"non-numeric time",
       header + "2456933.07086,,I,hjd-utc,a\n2456933.O7086,,I,hjd-utc,b\n",
       {},
       directory.File("bad.csv") + ", line 3: the time '2456933.O7086' is not a number.\n"},
      {"unknown type",
       header + "2456933.07086,,III,hjd-utc,a\n",
       {},
       directory.File("bad.csv") + ", line 2: the type 'III' is neither I nor II.\n"},
      {"unknown standard",
       header + "2456933.07086,,I,tdb,a\n",
       {},
       directory.File("bad.csv") +
           ", line 2: the time standard 'tdb' is none of hjd-utc, bjd-tdb, jd-utc.\n"},
      {"another standard",
       header + "2456933.07086,,I,bjd-tdb,a\n",
       {},
       "Mixed time standards: the ephemeris and this run's times are on hjd-utc, the minimum "
       "on line 2 of " +
           directory.File("bad.csv") +
           " is on bjd-tdb. Convert the minima to one time standard first (HJD and BJD differ "
           "by up to 70 s, HJD and JD by up to 8.3 minutes).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteTextFile(directory.File("bad.csv"), c.list);
    std::vector<std::string> arguments = {"--minima", "bad.csv", "--fit",      "linear",
                                          "-o",       "r.csv",   "seasons.csv"};
    EXPECT_EQ(Batch(arguments), 1);
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(directory.File("r.csv")));
  }
  // No ephemeris at all.
  testsupport::ObservingRun run;
  testsupport::WriteTextFile(
      directory.File("plain.csv"),
      testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text);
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
  EXPECT_EQ(Batch({"--report", "x.csv", "--oc-list", "x.csv", "seasons.csv"}), 2);
  EXPECT_NE(err.str().find("--oc-list and --report name the same file"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
