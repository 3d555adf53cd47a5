// kelvara-batch --find-ephemeris: a generated binary's light curve imported without an ephemeris,
// its period and epoch found and printed first, its eclipses timed in windows about the found
// ones; the choices with a given ephemeris, with a data file, and where nothing is found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "format/number_from_text.h"
#include "testsupport/binary_light_curve.h"
#include "testsupport/binary_population.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// The tests' detached binary in one TESS sector at 10-minute cadence (some 3700 rows): ten
// primaries and ten secondaries.
testsupport::BinaryLightCurve DetachedCurve() {
  return testsupport::TessCurveOf(testsupport::DetachedTestStar(), 0.001, 600.0, {1}, 5);
}

// The "name=value" lines of a text, by name (a value's " ±error" kept).
std::map<std::string, std::string> NamedLines(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) lines[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return lines;
}

// The value of "VALUE ±ERROR" and its error.
std::pair<double, double> ValueAndError(const std::string& text) {
  const std::size_t mark = text.find(" \u00b1");
  return {*WholeNumber(text.substr(0, mark)),
          *WholeNumber(text.substr(mark + std::string(" \u00b1").size()))};
}

// A line's comma-separated fields, blanks trimmed (no field of these files holds a comma).
std::vector<std::string> CommaFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    const std::size_t first = field.find_first_not_of(' ');
    const std::size_t last = field.find_last_not_of(' ');
    fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
  }
  return fields;
}

// The Kwee time of a results file's line (its fifth field).
double KweeTime(const std::string& line) {
  return *WholeNumber(CommaFields(line).at(4));
}

class FindEphemerisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    curve = DetachedCurve();
    testsupport::WriteTextFile(directory.File("lc.txt"),
                               testsupport::ColumnsText(testsupport::GoodRowsOf(curve)));
  }
  int Batch(std::vector<std::string> arguments) {
    out.str("");
    err.str("");
    return static_cast<int>(BatchCommand(arguments, directory.path(), out, err));
  }
  // The import without an ephemeris, on the file's own standard (no coordinates needed).
  std::vector<std::string> Import(std::vector<std::string> more) {
    std::vector<std::string> arguments = {"--import", "columns", "--output-time", "bjd-tdb",
                                          "--find-ephemeris"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back("lc.txt");
    return arguments;
  }

  TemporaryDirectory directory;
  testsupport::BinaryLightCurve curve;
  std::ostringstream out, err;
};

// With -o the found ephemeris's lines are all that standard output holds, in their order, and
// they give the star's period and a primary minimum within their errors; every covered eclipse
// is timed in the windows about them.
TEST_F(FindEphemerisTest, TheFoundEphemerisIsPrintedFirstAndSetsTheWindows) {
  ASSERT_EQ(Batch(Import({"-o", "results.csv"})), 0) << err.str();
  const std::string printed = out.str();
  const char* const order[] = {
      "period",     "epoch",         "secondary_phase", "primary_depth", "secondary_depth",
      "depth_unit", "primary_width", "secondary_width", "method",        "flags"};
  std::string names;
  for (const char* name : order) names += std::string(name) + "=";
  std::string printedNames;
  for (std::istringstream in(printed); !in.eof();) {
    std::string line;
    if (!std::getline(in, line) || line.empty()) continue;
    printedNames += line.substr(0, line.find('=') + 1);
  }
  EXPECT_EQ(printedNames, names) << printed;
  const std::map<std::string, std::string> lines = NamedLines(printed);
  const auto [period, periodError] = ValueAndError(lines.at("period"));
  const auto [epoch, epochError] = ValueAndError(lines.at("epoch"));
  EXPECT_NEAR(period, 2.3456, 4.0 * periodError);
  const double cycle = std::round((epoch - 2459000.8) / 2.3456);
  EXPECT_NEAR(epoch, 2459000.8 + cycle * 2.3456, 4.0 * epochError);
  EXPECT_NEAR(*WholeNumber(lines.at("secondary_phase")), 0.5, 0.002);
  EXPECT_EQ(lines.at("depth_unit"), "flux");
  EXPECT_EQ(lines.at("method"), "aov-eclipse-times");
  EXPECT_EQ(lines.at("flags"), "");
  // The note says where the ephemeris came from.
  EXPECT_NE(err.str().find("the ephemeris was found from the light curve"), std::string::npos)
      << err.str();

  // Every fully covered eclipse timed, each Kwee time within two minutes of the true one.
  const std::vector<std::string> results =
      testsupport::CrLfLines(testsupport::ReadBytes(directory.File("results.csv")));
  int covered = 0;
  for (const testsupport::TrueEclipse& e : curve.eclipses) covered += e.fullyCovered ? 1 : 0;
  ASSERT_GE(covered, 16);
  EXPECT_GE(static_cast<int>(results.size()) - 1, covered);
  for (std::size_t i = 1; i < results.size(); ++i) {
    const double time = KweeTime(results[i]) + 2400000.0;
    double nearest = 1e9;
    for (const testsupport::TrueEclipse& e : curve.eclipses) {
      if (std::abs(e.time - time) < std::abs(nearest)) nearest = e.time - time;
    }
    EXPECT_LT(std::abs(nearest), 2.0 / 1440.0) << results[i];
  }
}

// Without -o the results file's bytes are standard output's alone (a pipe takes them as they
// are), the lines go to standard error first.
TEST_F(FindEphemerisTest, WithTheResultsOnStandardOutputTheLinesGoToStandardError) {
  ASSERT_EQ(Batch(Import({"-o", "results.csv"})), 0) << err.str();
  const std::string lines = out.str();
  ASSERT_EQ(Batch(Import({})), 0) << err.str();
  EXPECT_EQ(out.str(), testsupport::ReadBytes(directory.File("results.csv")));
  EXPECT_EQ(err.str().rfind(lines, 0), 0u) << err.str();
}

// With an ephemeris given too, the phases and windows are the found one's and the given one stays
// the star's: the report's cycles and O - C are against it, and the lines say how the two differ.
TEST_F(FindEphemerisTest, AGivenEphemerisStaysTheStarsAndTheDifferenceIsPrinted) {
  // The given one a cycle's worth of 0.0004 d off in period and 0.01 d in epoch.
  ASSERT_EQ(Batch(Import({"--ephemeris", "2459000.81,2.3452", "-o", "results.csv", "--report",
                          "report.csv"})),
            0)
      << err.str();
  const std::map<std::string, std::string> lines = NamedLines(out.str());
  const auto [difference, differenceError] = ValueAndError(lines.at("given_period_difference"));
  EXPECT_NEAR(difference, 0.0004, 4.0 * differenceError);
  ASSERT_EQ(lines.count("given_epoch_oc"), 1u) << out.str();
  ASSERT_EQ(lines.count("given_epoch_cycle"), 1u) << out.str();
  const double cycle = *WholeNumber(lines.at("given_epoch_cycle"));
  const auto [oc, ocError] = ValueAndError(lines.at("given_epoch_oc"));
  // The true primary of that cycle against the given ephemeris.
  EXPECT_NEAR(oc, (2459000.8 + cycle * 2.3456) - (2459000.81 + cycle * 2.3452), 4.0 * ocError);
  const std::vector<std::string> report =
      testsupport::CrLfLines(testsupport::ReadBytes(directory.File("report.csv")));
  ASSERT_GT(report.size(), 10u);
  // A primary's O - C against the given ephemeris: its cycle's offset, not nearly 0.
  const std::vector<std::string> header = CommaFields(report[0]);
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  ASSERT_LT(column("oc"), header.size()) << report[0];
  const std::vector<std::string> first = CommaFields(report[1]);
  ASSERT_EQ(first[column("type")], "I");
  const double firstCycle = *WholeNumber(first[column("cycle")]);
  const double firstOc = *WholeNumber(first[column("oc")]);
  EXPECT_NEAR(firstOc, -0.01 + 0.0004 * firstCycle, 0.002) << report[1];
}

// A data file's phases are its own: --find-ephemeris is for imports. The period range goes with
// the search and must be a range.
TEST_F(FindEphemerisTest, OptionsThatCannotGoTogetherAreABadCommandLine) {
  EXPECT_EQ(Batch({"--find-ephemeris", "data.csv"}), 2);
  EXPECT_NE(err.str().find("--find-ephemeris needs --import FORMAT"), std::string::npos)
      << err.str();
  EXPECT_EQ(Batch({"--import", "columns", "--ephemeris", "2459000.8,2.3456", "--min-period", "1",
                   "lc.txt"}),
            2);
  EXPECT_NE(err.str().find("--min-period needs --find-ephemeris"), std::string::npos);
  EXPECT_EQ(Batch(Import({"--min-period", "3", "--max-period", "2"})), 2);
  EXPECT_NE(err.str().find("--min-period must be less than --max-period"), std::string::npos);
  EXPECT_EQ(Batch(Import({"--max-period", "0"})), 2);
  EXPECT_NE(err.str().find("--max-period takes a period of more than 0 days"), std::string::npos);
  EXPECT_EQ(Batch({"--import", "columns", "lc.txt"}), 2);
  EXPECT_NE(err.str().find("--import needs --ephemeris EPOCH,PERIOD or --find-ephemeris"),
            std::string::npos);
}

// A curve of noise alone has no ephemeris: nothing is timed, the import fails (exit 1) saying
// why; with an ephemeris given the run goes on with it and says so.
TEST_F(FindEphemerisTest, NoPeriodFoundIsSaid) {
  testsupport::GoodRows noise = testsupport::GoodRowsOf(curve);
  std::mt19937_64 engine(11);
  std::normal_distribution<double> gauss(0.0, 0.001);
  for (double& flux : noise.flux) flux = 1.0 + gauss(engine);
  testsupport::WriteTextFile(directory.File("lc.txt"), testsupport::ColumnsText(noise));
  EXPECT_EQ(Batch(Import({})), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("lc.txt: no ephemeris found in the light curve: nothing periodic "
                           "from 0.2 to 30 days"),
            std::string::npos)
      << err.str();
  ASSERT_EQ(Batch(Import({"--ephemeris", "2459000.8,2.3456"})), 0) << err.str();
  EXPECT_NE(err.str().find("nothing periodic from 0.2 to 30 days: the ephemeris given is used"),
            std::string::npos)
      << err.str();
}

// A range that leaves out the star's period finds a multiple of it, said to be ambiguous.
TEST_F(FindEphemerisTest, ARangeWithoutTheStarsPeriodGivesAnAmbiguousOne) {
  ASSERT_EQ(Batch(Import({"--min-period", "5", "--max-period", "9", "-o", "results.csv"})), 0)
      << err.str();
  const std::map<std::string, std::string> lines = NamedLines(out.str());
  EXPECT_NEAR(ValueAndError(lines.at("period")).first, 3 * 2.3456, 0.001);
  EXPECT_NE(lines.at("flags").find("ambiguous-half-period"), std::string::npos) << out.str();
}

// With --output-dir each file's lines go to standard error, each naming its file.
TEST_F(FindEphemerisTest, ManyFilesNameTheirFilesLines) {
  testsupport::WriteTextFile(directory.File("other.txt"),
                             testsupport::ReadBytes(directory.File("lc.txt")));
  ASSERT_EQ(Batch({"--import", "columns", "--output-time", "bjd-tdb", "--find-ephemeris",
                   "--output-dir", "out", "lc.txt", "other.txt"}),
            0)
      << err.str();
  for (const char* name : {"lc.txt", "other.txt"}) {
    EXPECT_NE(err.str().find(std::string("kelvara-batch: ") + name + ": period="),
              std::string::npos)
        << err.str();
  }
}

// A targets file need not give the ephemeris: each row without one has its own found, its lines
// named by its file; a row that gives one keeps it as the star's.
TEST_F(FindEphemerisTest, TargetsWithoutAnEphemerisHaveTheirsFound) {
  testsupport::WriteTextFile(directory.File("other.txt"),
                             testsupport::ReadBytes(directory.File("lc.txt")));
  testsupport::WriteTextFile(directory.File("targets.csv"),
                             "file,star,epoch,period\n"
                             "lc.txt,First,,\n"
                             "other.txt,Second,2459000.81,2.3452\n");
  ASSERT_EQ(Batch({"--import", "columns", "--output-time", "bjd-tdb", "--find-ephemeris",
                   "--output-dir", "out", "--targets", "targets.csv"}),
            0)
      << err.str();
  EXPECT_NE(err.str().find("kelvara-batch: lc.txt: period="), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("kelvara-batch: lc.txt: given_period_difference="), std::string::npos);
  EXPECT_NE(err.str().find("kelvara-batch: other.txt: given_period_difference="), std::string::npos)
      << err.str();
  EXPECT_GT(testsupport::CrLfLines(testsupport::ReadBytes(directory.File("out/First.results.csv")))
                .size(),
            10u);
  // Without --find-ephemeris the columns are required.
  testsupport::WriteTextFile(directory.File("bare.csv"), "file,star\nlc.txt,First\n");
  EXPECT_NE(Batch({"--import", "columns", "--output-time", "bjd-tdb", "--output-dir", "out",
                   "--targets", "bare.csv"}),
            0);
  EXPECT_NE(err.str().find("the header names no column epoch"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kelvara
