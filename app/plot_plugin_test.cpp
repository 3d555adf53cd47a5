/*
 * Runs the batch command, and once a job directly, with writers that draw through the plug-in
 * named at build time, in a temporary directory for each test. Pictures are judged mainly by
 * comparing their bytes between runs that must agree: one thread against several, many files
 * against one at a time. The last tests need no working plug-in: they cover a missing file, the
 * reading of the loader's texts and the places searched.
 */
#include "app/plot_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "app/batch_run.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::ReadBytes;
using testsupport::TemporaryDirectory;

// The PNG files of a directory, by name, with their bytes.
std::vector<std::pair<std::string, std::string>> Pictures(const std::filesystem::path& directory) {
  std::vector<std::pair<std::string, std::string>> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    pictures.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
  }
  // directory_iterator gives the entries in no set order, so they are sorted by name before the
  // lists of two directories are compared.
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

// A generated data file of `nights` nights in the directory.
void WriteNights(const TemporaryDirectory& directory, const std::string& name, int nights) {
  testsupport::ObservingRun run;
  run.nights = nights;
  testsupport::WriteTextFile(directory.File(name), testsupport::MakeSyntheticFile({}, run).text);
}

TEST(PlotPlugin, DrawsTheSamePlotsOnOneThreadAndOnMany) {
  TemporaryDirectory directory;
  WriteNights(directory, "data.csv", 3);
  PlotPlugin plugin({KELVARA_TEST_PLOT_PLUGIN});
  const PlotWriter writer = plugin.EventPlotWriter();
  // Both runs write the same results.csv, but each has a plots directory of its own, so the first
  // run's pictures remain for the comparison.
  for (const char* threads : {"1", "4"}) {
    std::ostringstream out, err;
    EXPECT_EQ(BatchCommand({"--threads", threads, "-o", "results.csv", "--plots",
                            std::string("plots-") + threads, "data.csv"},
                           directory.path(), out, err, writer),
              BatchExit::Success)
        << err.str();
    EXPECT_EQ(err.str(), "") << "Qt's notes stay off standard error";
  }
  const auto one = Pictures(directory.File("plots-1"));
  // An ASSERT, because front() of an empty list is undefined and two empty lists would pass as
  // equal.
  ASSERT_GE(one.size(), 4u);
  EXPECT_EQ(one.front().first, "event-0001-I-night1.png");
  EXPECT_EQ(Pictures(directory.File("plots-4")), one);
}

// A job with a plots directory: one PNG per line of the results file (written to the results
// stream here).
TEST(PlotPlugin, TheJobDrawsOnePngPerResultsLine) {
  TemporaryDirectory directory;
  WriteNights(directory, "run.csv", 3);
  PlotPlugin plugin({KELVARA_TEST_PLOT_PLUGIN});
  BatchJob job;
  job.dataFile = directory.File("run.csv");
  job.plotsDirectory = directory.File("plots");
  ProgramState state;
  std::ostringstream out, err;
  EXPECT_EQ(RunBatchJob(job, state, out, err, plugin.EventPlotWriter()), BatchOutcome::Done);
  EXPECT_EQ(err.str(), "");
  // Counts the CR LF line ends; at + 2 steps over the pair just found. With 4 results below the
  // header there are 5 line ends, and 5 - 1 = 4 pictures are expected.
  std::size_t lines = 0;
  for (std::size_t at = out.str().find("\r\n"); at != std::string::npos;
       at = out.str().find("\r\n", at + 2)) {
    ++lines;
  }
  const auto pictures = Pictures(directory.File("plots"));
  EXPECT_GE(pictures.size(), 4u);
  EXPECT_EQ(pictures.size(), lines - 1) << "one plot per line below the header";
}

TEST(PlotPlugin, ManyFilesOnSeveralThreadsDrawTheirPlotsAsOneFileRunsDo) {
  TemporaryDirectory directory;
  std::vector<std::string> arguments = {"--threads", "3",       "--output-dir",
                                        "out",       "--plots", "plots"};
  for (int k = 1; k <= 4; ++k) {
    testsupport::ObservingRun run;
    // Gives 2, 1, 2 and 1 nights for k from 1 to 4. With a seed of its own for each file as well,
    // pictures drawn from another file's data should not match the reference.
    run.nights = 1 + k % 2;
    run.seed = static_cast<std::uint32_t>(k);
    const std::string name = "night-" + std::to_string(k) + ".csv";
    testsupport::WriteTextFile(directory.File(name), testsupport::MakeSyntheticFile({}, run).text);
    arguments.push_back(name);
  }
  PlotPlugin plugin({KELVARA_TEST_PLOT_PLUGIN});
  const PlotWriter writer = plugin.EventPlotWriter();
  std::ostringstream out, err;
  ASSERT_EQ(BatchCommand(arguments, directory.path(), out, err, writer), BatchExit::Success)
      << err.str();
  // Each file is run again alone with the same writer; one.csv is overwritten each time and only
  // the pictures are kept apart. The run of many files puts a file's pictures in a directory named
  // after it, such as plots/night-1-plots.
  for (int k = 1; k <= 4; ++k) {
    const std::string name = "night-" + std::to_string(k);
    std::ostringstream oneOut, oneErr;
    ASSERT_EQ(BatchCommand({"-o", "one.csv", "--plots", "one-" + name, name + ".csv"},
                           directory.path(), oneOut, oneErr, writer),
              BatchExit::Success);
    const auto one = Pictures(directory.File("one-" + name));
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(Pictures(directory.File("plots/" + name + "-plots")), one) << name;
  }
}

TEST(PlotPlugin, DrawsTheOcDiagram) {
  TemporaryDirectory directory;
  testsupport::WriteTextFile(
      directory.File("seasons.csv"),
      testsupport::MakeSyntheticFile(testsupport::MultiSeasonStar(), testsupport::MultiSeasonRun())
          .text);
  PlotPlugin plugin({KELVARA_TEST_PLOT_PLUGIN});
  std::ostringstream out, err;
  EXPECT_EQ(
      BatchCommand({"-o", "results.csv", "--oc-plot", "o-c.png", "seasons.csv"}, directory.path(),
                   out, err, plugin.EventPlotWriter(), plugin.OcDiagramWriter()),
      BatchExit::Success)
      << err.str();
  EXPECT_EQ(err.str(), "");
  // A PNG file starts with the byte 0x89 and the letters PNG; the escape ends before 'P', which is
  // no hexadecimal digit. What is drawn is not checked.
  EXPECT_TRUE(ReadBytes(directory.File("o-c.png")).starts_with("\x89PNG"));
}

TEST(PlotPlugin, APlugInThatCannotBeFoundFailsThePlotsWithItsReason) {
  TemporaryDirectory directory;
  WriteNights(directory, "data.csv", 1);
  // Making the PlotPlugin with a bad path reports nothing; the failure shows when the writer is
  // called.
  PlotPlugin plugin({directory.File("no-such-plugin.so")});
  std::ostringstream out, err;
  EXPECT_EQ(BatchCommand({"-o", "results.csv", "--plots", "plots", "data.csv"}, directory.path(),
                         out, err, plugin.EventPlotWriter()),
            BatchExit::Failure);
  // The text is compared up to the parenthesis only, as the reason after it is the loader's own.
  EXPECT_TRUE(
      err.str().starts_with("kelvara-batch: --plots: the plot plug-in "
                            "kelvara-batch-plots.so could not be loaded ("))
      << err.str();
  EXPECT_TRUE(std::filesystem::exists(directory.File("results.csv"))) << "written first";
}

// The loader's texts under an address-space limit (those of the batch command's memory-limit
// test) against those of a missing or broken plug-in.
TEST(PlotPlugin, LoaderTextsOfWantOfMemoryAreToldFromMissingFiles) {
  const struct {
    const char* text;
    bool lackedMemory;
  } cases[] = {
      {"libicudata.so.72: failed to map segment from shared object", true},
      {"libGLdispatch.so.0: failed to map segment from shared object", true},
      {"libQt6Gui.so.6: cannot map zero-fill pages", true},
      {"libQt6Core.so.6: cannot create shared object descriptor: Cannot allocate memory", true},
      {"/opt/kelvara/bin/kelvara-batch-plots.so: cannot open shared object file: No such file or "
       "directory",
       false},
      {"kelvara-batch-plots.so: invalid ELF header", false},
      {"kelvara-batch-plots.so: undefined symbol: _ZN6kelvara4DrawEv", false},
      {"", false},
  };
  // The wording decides, not the library named, and an empty text counts as no lack of memory.
  for (const auto& c : cases) EXPECT_EQ(LoaderLackedMemory(c.text), c.lackedMemory) << c.text;
}

TEST(PlotPluginCandidates, BesideTheExecutableThenInTheInstallTree) {
  // The candidates are paths only: neither the executable nor the plug-in has to exist for them to
  // be listed.
  const std::vector<std::filesystem::path> candidates =
      PlotPluginCandidates("/opt/kelvara/bin/kelvara-batch");
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], "/opt/kelvara/bin/kelvara-batch-plots.so");
  EXPECT_EQ(candidates[1].parent_path().filename(), "kelvara");
  // The library directory's exact name is left open: the prefix fits lib as well as lib64.
  EXPECT_TRUE(candidates[1].string().starts_with("/opt/kelvara/lib")) << candidates[1];
}

}  // namespace
}  // namespace kelvara
