/*
 * Runs one batch job over a synthetic data file and checks its outcome, its messages and where the
 * results went. The fixture holds one job that the test alters step by step, so each case inherits
 * the paths set before it.
 */
#include "core/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "core/results_writer.h"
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

  // Empties both streams and starts from a new state, so a check sees this run's output alone. No
  // plot writer is passed, so the job's plots directory must stay empty.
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
  // rfind from position 0 can match only at the very start, so 0 means the output begins with the
  // header.
  EXPECT_EQ(results.str().rfind(std::string(ResultsHeader) + "\r\n", 0), 0u);
  const std::string printed = results.str();

  job.resultsFile = directory.File("results.csv");
  EXPECT_EQ(Run(), BatchOutcome::Done);
  EXPECT_EQ(testsupport::ReadBytes(directory.File("results.csv")), printed);
  EXPECT_EQ(results.str(), "");

  // A report that cannot be written ends the job after the results file.
  job.reportFile = directory.File("no/such/report.csv");
  EXPECT_EQ(Run(), BatchOutcome::NotWritten);
  EXPECT_EQ(messages.str(), "Error!!Error: Path not found.\n");

  // Without this the report path would still fail and hide which file caused the outcome.
  job.reportFile.clear();
  job.resultsFile = directory.File("no/such/results.csv");
  EXPECT_EQ(Run(), BatchOutcome::NotWritten);
  EXPECT_EQ(messages.str(), "Error!!Error: Path not found.\n");

  // A data file that cannot be read: nothing is written.
  std::filesystem::remove(directory.File("results.csv"));
  // A writable path again, so that the missing data file is the only possible cause of failure.
  job.resultsFile = directory.File("results.csv");
  job.dataFile = directory.File("missing.csv");
  EXPECT_EQ(Run(), BatchOutcome::NotLoaded);
  EXPECT_EQ(messages.str(), "Error!!Error: File not found.\n");
  EXPECT_FALSE(std::filesystem::exists(job.resultsFile));
}

}  // namespace
}  // namespace kelvara
