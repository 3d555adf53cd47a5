// The model method through the batch command: asked for by name, loaded as a plug-in by the
// built command, its lines in the report beside the classic methods' while the classic results
// file keeps its bytes, and its figures on the real light curves (../shared/realdata, skipped
// when absent) imported as they are, with the ephemeris windows and local baselines of a default
// import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "methods/profile_entries.h"
#include "testsupport/child_process.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::ReadBytes;
using testsupport::TemporaryDirectory;

constexpr double SecondsPerDay = 86400.0;

// The report's lines as fields, by the header's names.
std::vector<std::map<std::string, std::string>> ReportRows(const std::string& text) {
  std::vector<std::vector<std::string>> table;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = line.find(',', start);
      fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    }
    table.push_back(fields);
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < table.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < table[0].size() && c < table[r].size(); ++c) {
      row[table[0][c]] = table[r][c];
    }
    rows.push_back(row);
  }
  return rows;
}

// The built command loads the plug-in for --methods ...,model only; the results file of a run
// with the model method is that of the classic methods alone, byte for byte, and the report has
// one model line per event with a time of its own and a bootstrap error.
TEST(ModelMethodCommand, ThePlugInTimesEveryEventAndTheResultsFileKeepsItsBytes) {
  TemporaryDirectory directory;
  const std::string data = directory.File("data.csv");
  testsupport::WriteTextFile(data, testsupport::MakeSyntheticFile(testsupport::SampleStar(),
                                                                  testsupport::SampleObservingRun())
                                       .text);
  const auto run = [&](const std::string& name, const std::string& methods) {
    std::vector<std::string> arguments = {KELVARA_BATCH_PROGRAM, "-o",
                                          directory.File(name + ".csv"), "--report",
                                          directory.File(name + "-report.csv")};
    if (!methods.empty()) {
      arguments.push_back("--methods");
      arguments.push_back(methods);
    }
    arguments.push_back(data);
    const testsupport::ChildOutcome outcome =
        testsupport::RunProgram(arguments, {}, std::chrono::seconds(60));
    EXPECT_TRUE(outcome.exited && outcome.exitCode == 0) << outcome.Describe();
  };
  run("classic", "");
  run("model", "kwee,fourier,si,model");
  EXPECT_EQ(ReadBytes(directory.File("model.csv")), ReadBytes(directory.File("classic.csv")));
  const auto classic = ReportRows(ReadBytes(directory.File("classic-report.csv")));
  const auto model = ReportRows(ReadBytes(directory.File("model-report.csv")));
  ASSERT_FALSE(classic.empty());
  EXPECT_EQ(model.size(), classic.size() / 3 * 4);
  int modelLines = 0;
  for (const auto& row : classic) EXPECT_NE(row.at("method"), "model");
  for (const auto& row : model) {
    if (row.at("method") != "model") continue;
    ++modelLines;
    EXPECT_EQ(row.at("flags").find("fallback"), std::string::npos) << row.at("time");
    EXPECT_FALSE(row.at("bootstrapError").empty()) << row.at("time");
    EXPECT_TRUE(row.at("deegError").empty());
  }
  EXPECT_EQ(modelLines, static_cast<int>(classic.size() / 3));
}

// One real light curve imported as it is: `arguments` the import's, the model method's report.
class ModelMethodRealData : public ::testing::Test {
 protected:
  std::vector<std::map<std::string, std::string>> Report(std::vector<std::string> arguments,
                                                         const std::string& file) {
    const std::filesystem::path path = testsupport::RealDataFolder() / file;
    if (!std::filesystem::exists(path)) return {};
    const std::string report = directory.File("report.csv");
    arguments.insert(arguments.end(),
                     {"--report", report, "-o", directory.File("results.csv"), path.string()});
    BatchProcess process;
    process.profileFits = [](const MessageSink&) { return &LinkedProfileEntries(); };
    std::ostringstream out, err;
    EXPECT_EQ(
        static_cast<int>(BatchCommand(arguments, directory.path(), out, err, {}, {}, process)), 0)
        << err.str();
    return ReportRows(ReadBytes(report));
  }

  TemporaryDirectory directory;
};

// Each model time against its reference: seconds, and in units of the bootstrap error combined
// with the reference's.
struct Offsets {
  std::vector<double> seconds;
  std::vector<double> normalised;
};

Offsets ModelOffsets(const std::vector<std::map<std::string, std::string>>& rows,
                     const testsupport::RealLightCurve& curve, int eventType) {
  Offsets offsets;
  for (const auto& row : rows) {
    if (row.at("method") != "model" || row.at("type") != (eventType == 1 ? "I" : "II")) continue;
    const double time = std::stod(row.at("time"));
    const testsupport::ReferenceMinimum* reference = curve.NearestReference(eventType, time);
    if (reference == nullptr || std::fabs(reference->time - time) > 0.05) continue;
    const double bootstrap =
        row.at("bootstrapError").empty() ? 0.0 : std::stod(row.at("bootstrapError"));
    const double d = time - reference->time;
    offsets.seconds.push_back(d * SecondsPerDay);
    offsets.normalised.push_back(
        d / std::sqrt(bootstrap * bootstrap + reference->error * reference->error));
  }
  return offsets;
}

double Median(std::vector<double> values) {
  for (double& v : values) v = std::fabs(v);
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// HD 23642, K2 long cadence (29.4 min): the shape shared by the primaries (the default at this
// exposure). Measured: 28 primaries, median |T - ref| 5.5 s, all within 3 errors (the largest
// 2.1; each window alone: median 10.7 s).
TEST_F(ModelMethodRealData, Hd23642PrimariesWithTheSharedShape) {
  const testsupport::RealLightCurve curve = testsupport::LoadHd23642K2();
  const auto rows = Report(
      {"--import", "columns", "--time-column", "BJD-2450000", "--mag-column", "mag",
       "--time-standard", "bjd-tdb", "--time-offset", "2450000", "--output-time", "bjd-tdb",
       "--ephemeris", "2457119.52217,2.4611357", "--exposure", "1765.5", "--methods", "model"},
      "HD23642_K2C4.dat");
  if (rows.empty()) GTEST_SKIP() << "no real data folder";
  const Offsets primaries = ModelOffsets(rows, curve, 1);
  ASSERT_GE(primaries.seconds.size(), 25u);
  EXPECT_LE(Median(primaries.seconds), 15.0);
  int within3 = 0;
  for (double z : primaries.normalised) {
    EXPECT_LE(std::fabs(z), 5.0);
    within3 += std::fabs(z) <= 3.0;
  }
  // At least 98 % within 3 errors.
  EXPECT_GE(within3,
            static_cast<int>(std::ceil(0.98 * static_cast<double>(primaries.normalised.size()))));
}

// EK Com, TESS full-frame images of 600 s: rms about the references of all twenty minima at most
// 6 s with the shared shape (measured 3.1 s; each window alone 13.9 s, its secondaries' shape
// ill fixed by eight or nine exposures).
TEST_F(ModelMethodRealData, EkComRmsWithinSixSeconds) {
  const testsupport::RealLightCurve curve = testsupport::LoadEkComTess();
  const auto rows =
      Report({"--import", "columns", "--time-column", "1", "--flux-column", "2", "--time-standard",
              "bjd-tdb", "--time-offset", "2400000.5", "--output-time", "bjd-tdb", "--ephemeris",
              "2459640.5156617,0.2666778444", "--exposure", "600", "--methods", "model"},
             "EKCom_TESS_S49.txt");
  if (rows.empty()) GTEST_SKIP() << "no real data folder";
  double sum = 0.0;
  std::size_t count = 0;
  for (int e : {1, 2}) {
    for (double s : ModelOffsets(rows, curve, e).seconds) {
      sum += s * s;
      ++count;
    }
  }
  ASSERT_EQ(count, 20u);
  EXPECT_LE(std::sqrt(sum / static_cast<double>(count)), 6.0);
}

}  // namespace
}  // namespace kelvara
