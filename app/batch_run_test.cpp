#include "app/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "io/results_writer.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

class RunBatchJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ObservingRun run;
    run.nights = 2;
    testsupport::WriteTextFile(directory.File("data.csv"),
                               testsupport::MakeSyntheticFile({}, run).text);
    job.dataFile = directory.File("data.csv");
  }

  BatchOutcome Run() {
    results.str("");
    messages.str("");
    ProgramState state;
    return RunBatchJob(job, state, results, messages);
  }

  TemporaryDirectory directory;
  BatchJob job;
  std::ostringstream results, messages;
};

TEST_F(RunBatchJobTest, EachOutcomeWithWhatWasWritten) {
  // Results to the stream: the very bytes the results file would hold.
  EXPECT_EQ(Run(), BatchOutcome::Done);
  EXPECT_EQ(messages.str(), "");
  EXPECT_EQ(results.str().rfind(std::string(ResultsHeader) + "\r\n", 0), 0u);
  const std::string printed = results.str();

  job.resultsFile = directory.File("results.csv");
  EXPECT_EQ(Run(), BatchOutcome::Done);
  EXPECT_EQ(testsupport::ReadBytes(directory.File("results.csv")), printed);
  EXPECT_EQ(results.str(), "");

  // A report that cannot be written ends the job after the results file.
  job.reportFile = directory.File("no/such/report.csv");
  EXPECT_EQ(Run(), BatchOutcome::NotWritten);
  EXPECT_EQ(messages.str(),
            "kelvara-batch: " + job.reportFile.string() + ": Error!!Error: Path not found.\n");

  job.reportFile.clear();
  job.resultsFile = directory.File("no/such/results.csv");
  job.typedNames = {{job.resultsFile, "no/such/results.csv"}};  // the message names it so
  EXPECT_EQ(Run(), BatchOutcome::NotWritten);
  EXPECT_EQ(messages.str(), "kelvara-batch: no/such/results.csv: Error!!Error: Path not found.\n");
  job.typedNames.clear();

  // A data file that cannot be read: nothing is written.
  std::filesystem::remove(directory.File("results.csv"));
  job.resultsFile = directory.File("results.csv");
  job.dataFile = directory.File("missing.csv");
  EXPECT_EQ(Run(), BatchOutcome::NotLoaded);
  EXPECT_EQ(messages.str(),
            "kelvara-batch: " + job.dataFile.string() + ": Error!!Error: File not found.\n");
  EXPECT_FALSE(std::filesystem::exists(job.resultsFile));
}

// Each message names the file it concerns as typed, with the line that decided it.
TEST_F(RunBatchJobTest, AMessageNamesItsFileAndLine) {
  // Line 12 of the file gets a word in column E, a number column.
  std::vector<std::string> lines = testsupport::CrLfLines(testsupport::ReadBytes(job.dataFile));
  ASSERT_GT(lines.size(), 12u);
  std::string& line = lines[11];
  std::size_t e = 0;
  for (int comma = 0; comma < 4; ++comma) e = line.find(',', e) + 1;
  line.replace(e, line.find(',', e) - e, "n/a");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  testsupport::WriteTextFile(directory.File("sky.csv"), text);

  job.dataFile = directory.File("sky.csv");
  job.typedNames = {{job.dataFile, "nights/sky.csv"}};
  EXPECT_EQ(Run(), BatchOutcome::NotLoaded);
  EXPECT_EQ(messages.str(),
            "kelvara-batch: nights/sky.csv:12: Error!!Error: Invalid file format.\n");
}

}  // namespace
}  // namespace kelvara
