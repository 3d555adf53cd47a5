#include "app/batch_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return 1e3 * static_cast<double>(now.tv_sec) + 1e-6 * static_cast<double>(now.tv_nsec);
}

// The processor milliseconds of setting up `count` files for --output-dir (their jobs and the
// check of their names, MakeBatchFiles' FindFileClash), the least of five tries: the thread's own
// time, which other work on the machine does not stretch.
double SetUpMilliseconds(int count, const std::filesystem::path& start) {
  std::string problem;
  std::optional<BatchCommandLine> line =
      ParseBatchArguments({"--output-dir", "out", "--report", "reports", "--ephemeris",
                           "2451571.1676,0.4967951", "survey/night.csv"},
                          problem);
  EXPECT_TRUE(line) << problem;
  line->dataFiles.clear();
  for (int k = 1; k <= count; ++k)
    line->dataFiles.push_back("survey/night-" + std::to_string(k) + ".csv");
  double best = 1e9;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const double started = ThreadMilliseconds();
    const std::optional<std::vector<BatchFile>> files = MakeBatchFiles(*line, start, problem);
    EXPECT_TRUE(files && files->size() == static_cast<std::size_t>(count)) << problem;
    best = std::min(best, ThreadMilliseconds() - started);
  }
  return best;
}

// Each job was given a copy of the whole command line, every name in it: the set-up grew with
// the square of the number of files (0.10, 0.30 and 0.88 s for 1000, 2000 and 4000 files).
TEST(MakeBatchFiles, TakesTimeInProportionToTheNumberOfFiles) {
  testsupport::TemporaryDirectory directory;
  const double thousand = SetUpMilliseconds(1000, directory.path());
  const double fourThousand = SetUpMilliseconds(4000, directory.path());
  EXPECT_LE(fourThousand, 5.0 * thousand)
      << thousand << " ms for 1000 files, " << fourThousand << " ms for 4000";
}

TEST(MakeBatchFiles, NamesEachFilesOutputsByItsName) {
  std::string problem;
  const std::optional<BatchCommandLine> line = ParseBatchArguments(
      {"--output-dir", "out", "--report", "reports", "a/sky.csv", "b/moon.dat"}, problem);
  ASSERT_TRUE(line) << problem;
  const std::optional<std::vector<BatchFile>> files = MakeBatchFiles(*line, "/start", problem);
  ASSERT_TRUE(files) << problem;
  ASSERT_EQ(files->size(), 2u);
  const BatchJob& moon = (*files)[1].job;
  EXPECT_EQ((*files)[1].shownName, "b/moon.dat");
  EXPECT_EQ(moon.dataFile, "/start/b/moon.dat");
  EXPECT_EQ(moon.resultsFile, "/start/out/moon.results.csv");
  EXPECT_EQ(moon.reportFile, "/start/reports/moon.report.csv");
  EXPECT_TRUE(moon.plotsDirectory.empty());
  EXPECT_EQ(TypedName(moon, moon.resultsFile.string()), "out/moon.results.csv");
  EXPECT_EQ(TypedName(moon, moon.reportFile.string()), "reports/moon.report.csv");
}

}  // namespace
}  // namespace kelvara
