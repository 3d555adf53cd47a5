// One star's files stitched by the batch command, and the targets of --targets.
#include "app/batch_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "testsupport/binary_light_curve.h"
#include "testsupport/mission_fits_files.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::ReadBytes;
using testsupport::TemporaryDirectory;

// Each pair is a star's name and the file name expected for it. In "V1229 Tau / HD 23642" the
// space, slash and space are one run, so they make a single '_'. Replacing the runs of
// "../../etc/passwd" gives ".._.._etc_passwd", whose leading dots and underscores must go
// together: taking off only one kind would leave the other at the front.
TEST(SafeFileName, KeepsWhatEverySystemTakesInAName) {
  const std::pair<const char*, const char*> cases[] = {
      {"EK Com", "EK_Com"},
      {"V1229 Tau / HD 23642", "V1229_Tau_HD_23642"},
      {"TIC 272822330", "TIC_272822330"},
      {"../../etc/passwd", "etc_passwd"},
      {"  BD+20 307  ", "BD+20_307"},
      {"\xce\xb1 Cen", "Cen"},  // UTF-8 alpha: not ASCII
      {"...", ""},
      {"", ""},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << name;
}

// A pattern's own characters match; the directory's are taken as they are, even when they look
// like a pattern; directories are no matches; the order is the names' bytes.
TEST(MatchingFiles, MatchesInTheDirectoryGivenAndSortsByName) {
  TemporaryDirectory directory;
  // Read as a pattern, "[s1] *dir" wants a name starting with 's' or '1', which this directory's
  // own name does not. A search that passed the directory to glob unescaped would therefore find
  // nothing here.
  const std::filesystem::path odd = std::filesystem::path(directory.path()) / "[s1] *dir";
  // This makes the parent too. The name s13.fits fits both "s1*.fits" and "*.fits", so its absence
  // from the lists below shows that directories are dropped.
  std::filesystem::create_directories(odd / "s13.fits");  // a directory
  for (const char* name : {"s15.fits", "s14.fits", "S2.fits", "notes.txt"}) {
    testsupport::WriteTextFile((odd / name).string(), "x");
  }
  const auto names = [](const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> found;
    for (const std::filesystem::path& path : paths) found.push_back(path.filename().string());
    return found;
  };
  EXPECT_EQ(names(MatchingFiles(odd, "s1*.fits")),
            (std::vector<std::string>{"s14.fits", "s15.fits"}));
  // 'S' is 0x53 and 's' is 0x73, so S2 comes before s14 by bytes; a sort that ignored case would
  // put it last.
  EXPECT_EQ(names(MatchingFiles(odd, "*.fits")),
            (std::vector<std::string>{"S2.fits", "s14.fits", "s15.fits"}));
  EXPECT_EQ(names(MatchingFiles(odd, "s1[5].fits")), (std::vector<std::string>{"s15.fits"}));
  EXPECT_EQ(names(MatchingFiles(odd, "notes.txt")), (std::vector<std::string>{"notes.txt"}));
  EXPECT_TRUE(MatchingFiles(odd, "s9*.fits").empty());
  // The dollar sign and the parentheses are ordinary characters to glob(3), so this asks for a
  // file of that very name, and there is none.
  EXPECT_TRUE(MatchingFiles(odd, "$(touch x).fits").empty());
  EXPECT_FALSE(std::filesystem::exists(odd / "x"));
  // An absolute pattern is the user's whole: no directory is put before it.
  testsupport::WriteTextFile(directory.File("plain.fits"), "x");
  EXPECT_EQ(names(MatchingFiles("/nowhere", directory.File("p*.fits"))),
            (std::vector<std::string>{"plain.fits"}));
}

// Two TESS sectors of a generated star, written as SPOC writes them, in a directory `lists`.
class TargetFilesTest : public ::testing::Test {
 protected:
  // Generates one light curve and writes it out as a file per sector. The tests rely on the names
  // s14.fits and s15.fits, which come from each file's segment number. A failed ASSERT in SetUp
  // keeps the test's body from running, so no test goes on without its files.
  void SetUp() override {
    testsupport::TessObserving observing;
    observing.sectors = {14, 15};
    observing.cadenceSeconds = 600.0;
    testsupport::Variability variability;
    variability.noise.white = 0.001;
    const testsupport::BinaryModel model{testsupport::BinaryStar{}};
    const testsupport::BinaryLightCurve curve =
        testsupport::MakeBinaryLightCurve(model, variability, TessSampling(observing), 3);
    std::filesystem::create_directory(directory.File("lists"));
    for (testsupport::MissionFile& file :
         testsupport::PlanMissionFiles(curve, testsupport::Mission::Tess, 14)) {
      file.path = directory.File("lists/s" + std::to_string(file.segment) + ".fits");
      std::string problem;
      ASSERT_TRUE(WriteMissionFile(file, curve, {}, problem)) << problem;
    }
  }
  // Runs the command as if started in the temporary directory and gives its exit status as a
  // number. Both streams are emptied first, so err holds the messages of the last call only; a
  // test must look at them before calling again.
  int Batch(const std::vector<std::string>& arguments) {
    out.str("");
    err.str("");
    return static_cast<int>(BatchCommand(arguments, directory.path(), out, err));
  }
  void WriteTargets(const std::string& name, const std::string& text) {
    testsupport::WriteTextFile(directory.File(name), text);
  }

  // The generator's star: BinaryStar's defaults.
  const std::string ephemeris = "2459000.5,2.4611357";
  TemporaryDirectory directory;
  std::ostringstream out, err;
};

// Several files of an import are one star's: timed as one curve, with each file's notes named by
// its file; the sectors given in any order give the same bytes.
TEST_F(TargetFilesTest, SeveralFilesOfAnImportAreOneTarget) {
  ASSERT_EQ(Batch({"--import", "fits", "--ephemeris", ephemeris, "--output-time", "bjd-tdb", "-o",
                   "a.csv", "--report", "a-report.csv", "lists/s14.fits", "lists/s15.fits"}),
            0)
      << err.str();
  EXPECT_NE(err.str().find("kelvara-batch: lists/s14.fits: 2 files stitched in time order, each "
                           "file's PDCSAP_FLUX divided by its own median\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("kelvara-batch: lists/s15.fits: "), std::string::npos) << err.str();
  // The same call with the two files swapped: as they are stitched in time order, the order of the
  // arguments must not show in the results or the report.
  ASSERT_EQ(Batch({"--import", "fits", "--ephemeris", ephemeris, "--output-time", "bjd-tdb", "-o",
                   "b.csv", "--report", "b-report.csv", "lists/s15.fits", "lists/s14.fits"}),
            0)
      << err.str();
  const std::string results = ReadBytes(directory.File("a.csv"));
  // Two empty files would also be equal; more than 10 lines shows that there are results to
  // compare.
  EXPECT_GT(std::count(results.begin(), results.end(), '\n'), 10) << results;
  EXPECT_EQ(results, ReadBytes(directory.File("b.csv")));
  EXPECT_EQ(ReadBytes(directory.File("a-report.csv")), ReadBytes(directory.File("b-report.csv")));
  // No output may replace any of the target's files.
  EXPECT_EQ(Batch({"--import", "fits", "--ephemeris", ephemeris, "-o", "lists/s15.fits",
                   "lists/s14.fits", "lists/s15.fits"}),
            1);
  // The whole of err is compared, so the stitching notes must be absent: the clash is found before
  // any data file is read.
  EXPECT_EQ(err.str(),
            "kelvara-batch: lists/s15.fits: this is the data file lists/s15.fits: the results "
            "would replace the observations. Nothing was written.\n");
  // A light curve's options are refused where its format has no use for them.
  EXPECT_EQ(Batch({"--import", "columns", "--quality", "hard", "--ephemeris", ephemeris, "x.txt"}),
            2);
  // The fixture never writes x.txt: the refusal, with exit status 2, rests on the options alone.
  EXPECT_TRUE(
      err.str().starts_with("kelvara-batch: --quality does not apply to --import columns: "
                            "only a FITS file has a QUALITY column\n"))
      << err.str();
}

// --targets: each good row is a target with its own ephemeris and name, written as the one-target
// command writes it; each bad row is a message naming its line, and the others go on (exit 1).
TEST_F(TargetFilesTest, EveryRowATargetAndABadRowAMessage) {
  WriteTargets("lists/targets.csv",
               "file,star,epoch,period,ra,dec\n"
               "s1*.fits,EK Com,2459000.5,2.4611357,,\n"
               "nothing*.fits,X,2459000.5,2.4611357,,\n"
               "# a comment line\n"
               "s14.fits,,2459000.5,-1,,\n"
               "s15.fits,,2459000.5,2.4611357,56.84,\n"
               "s15.fits,,2459000.5,2.4611357,56.84,24.11\n");
  EXPECT_EQ(Batch({"--import", "fits", "--output-time", "bjd-tdb", "--output-dir", "out",
                   "--report", "reports", "--targets", "lists/targets.csv"}),
            1);
  EXPECT_TRUE(err.str().starts_with(
      "kelvara-batch: lists/targets.csv:3: no file matches 'nothing*.fits'\n"
      "kelvara-batch: lists/targets.csv:5: columns epoch and period take a Julian date and a "
      "period of more than 0 days, not '2459000.5' and '-1'\n"
      "kelvara-batch: lists/targets.csv:6: columns ra and dec go together\n"))
      << err.str();
  // The reference run: the two files that s1*.fits matches, with the epoch and period of the EK
  // Com row, given as one target.
  ASSERT_EQ(Batch({"--import", "fits", "--output-time", "bjd-tdb", "--ephemeris", ephemeris, "-o",
                   "one.csv", "--report", "one-report.csv", "lists/s14.fits", "lists/s15.fits"}),
            0)
      << err.str();
  // The reference run gave no star, so the name may choose the output's file name but must not
  // change the bytes of the results.
  EXPECT_EQ(ReadBytes(directory.File("out/EK_Com.results.csv")),
            ReadBytes(directory.File("one.csv")));
  EXPECT_EQ(ReadBytes(directory.File("reports/EK_Com.report.csv")),
            ReadBytes(directory.File("one-report.csv")));
  // Without a star the target is named by its first file.
  EXPECT_TRUE(std::filesystem::exists(directory.File("out/s15.results.csv")));
}

// Each case writes its own t.csv and compares the whole of standard error with the expected text.
// The cases share one directory and run in order: the last leaves a link in out and the t.csv that
// the check after the loop reads, so a new case belongs before it.
TEST_F(TargetFilesTest, TargetsFilesThatCannotBeReadOrClash) {
  struct Case {
    const char* what;
    std::string targets;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a column not known", "file,epoch,period,colour\n", 1,
       "kelvara-batch: t.csv:1: the header's column 'colour' is not one of file, epoch, period, "
       "star, ra, dec, eclipse_width, secondary_phase\n"},
      {"no period column", "file,epoch\n", 1,
       "kelvara-batch: t.csv:1: the header names no column period (it needs file, epoch and "
       "period; it may have file, epoch, period, star, ra, dec, eclipse_width, "
       "secondary_phase)\n"},
      {"no target at all", "file,epoch,period\n", 1, "kelvara-batch: t.csv: no target to time\n"},
      {"two names made one",
       "file,epoch,period,star\nlists/s14.fits,2459000.5,1,A B\nlists/s15.fits,2459000.5,1,A_B\n",
       2,
       "kelvara-batch: 't.csv:2' and 't.csv:3' would both write A_B.results.csv\n" +
           std::string(BatchUsageLine) + "\n"},
      // The targets file is an input too: no target's output may replace it.
      {"an output over the targets file", "file,epoch,period,star\nlists/s14.fits,2459000.5,1,t\n",
       1,
       "kelvara-batch: out/t.results.csv: this is the --targets file t.csv: the results of "
       "lists/s14.fits would replace the list of targets. Nothing was written.\n"},
  };
  for (const Case& c : cases) {
    WriteTargets("t.csv", c.targets);
    std::filesystem::create_directory(directory.File("out"));
    // The text is made a std::string because == on two char pointers compares addresses. The star
    // t gives the output t.results.csv, and the link makes that name reach t.csv itself, which
    // only a check that follows links can notice.
    if (std::string(c.what) == "an output over the targets file") {
      std::filesystem::create_symlink(directory.File("t.csv"), directory.File("out/t.results.csv"));
    }
    EXPECT_EQ(Batch({"--import", "fits", "--output-dir", "out", "--targets", "t.csv"}), c.status)
        << c.what;
    EXPECT_EQ(err.str(), c.message) << c.what;
  }
  // The last case's text is still there: nothing was written through the link.
  EXPECT_EQ(ReadBytes(directory.File("t.csv")),
            "file,epoch,period,star\nlists/s14.fits,2459000.5,1,t\n");
}

TEST(ParseBatchArguments, TheOptionsOfTargetsAndTheirRefusals) {
  std::string problem;
  const auto line = ParseBatchArguments({"--import", "fits", "--quality", "hard", "--exposure",
                                         "120", "--output-dir", "out", "--targets", "t.csv"},
                                        problem);
  ASSERT_TRUE(line) << problem;
  EXPECT_EQ(line->import.read.quality, QualityMask::Hard);
  // Seconds become days: 120 s is 120 / 86400, about 0.00139 day. The comparison is exact, so the
  // parser must come to the same double as this division.
  EXPECT_EQ(line->import.read.exposure, 120.0 / 86400.0);
  EXPECT_EQ(line->targetsFile, "t.csv");
  // The first two each leave out one of the two options that --targets needs. The rows with a bad
  // --quality or --exposure value have an import and an ephemeris, so that the value is their only
  // fault.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--import", "fits", "--targets", "t.csv"},
       "--targets needs --output-dir DIR and --import FORMAT"},
      {{"--output-dir", "out", "--targets", "t.csv"},
       "--targets needs --output-dir DIR and --import FORMAT"},
      {{"--import", "fits", "--output-dir", "out", "--targets", "t.csv", "a.fits"},
       "--targets names each target's files, ephemeris, coordinates and star: not with DATAFILE, "
       "--ephemeris, --ra, --dec or --target"},
      {{"--import", "fits", "--output-dir", "out", "--targets", "t.csv", "--ephemeris", "1,1"},
       "--targets names each target's files, ephemeris, coordinates and star: not with DATAFILE, "
       "--ephemeris, --ra, --dec or --target"},
      {{"--import", "fits", "--ephemeris", "1,1", "--quality", "best", "a.fits"},
       "--quality takes default, hard, hardest or none, not 'best'"},
      {{"--import", "fits", "--ephemeris", "1,1", "--exposure", "-2", "a.fits"},
       "--exposure takes a number of seconds, 0 or more, not '-2'"},
      {{"--quality", "none", "a.csv"}, "--quality needs --import FORMAT"},
  };
  for (const auto& [arguments, expected] : refused) {
    EXPECT_FALSE(ParseBatchArguments(arguments, problem)) << expected;
    EXPECT_EQ(problem, expected);
  }
}

}  // namespace
}  // namespace kelvara
