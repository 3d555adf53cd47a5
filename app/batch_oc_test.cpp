// The batch command's O - C models: a minima list fitted alone (its cycles counted from its own
// spacing), several models side by side, the sampler's chain, lists typed as tables, the LaTeX
// table, and the option combinations the command refuses.
#include "app/batch_oc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_command.h"
#include "format/decimal_text.h"
#include "format/number_from_text.h"
#include "oc/list_ephemeris.h"
#include "oc/models/fit_oc_model.h"
#include "oc/models/oc_generator.h"
#include "oc/oc_analysis.h"
#include "testsupport/child_process.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::ReadBytes;
using testsupport::TemporaryDirectory;

// The fits called in this process, as the desktop program and the Python module call them.
bool FitHere(const oc::MinimaList& list, std::span<const oc::OcModel> models,
             const oc::OcFitOptions& options, std::vector<oc::OcFitOutcome>& outcomes,
             const MessageSink&) {
  outcomes = oc::FitOcModels(list, models, options);
  return true;
}

// A list of a binary (P = 1.3 d) with a third body (A = 0.006 d, P3 = 2400 d, e = 0.45), 150
// minima over 6000 days with errors of 21 to 39 s (oc/models/oc_generator.h).
std::string LiteListFile(const oc::LiteRecipe& recipe) {
  oc::RandomStream random(99);
  const oc::MinimaList list = oc::GenerateLiteList(recipe, random);
  std::string text = "time,error,type,timeStandard,source\n";
  for (const oc::Minimum& m : list.minima) {
    text += FullJulianDateShortestText(m.time) + "," + ShortestNumberText(m.error) + "," +
            (m.kind == oc::MinimumKind::Primary ? "I" : "II") + ",hjd-utc,generated\n";
  }
  return text;
}

// The value and error of a printed line "name=VALUE ±ERROR ...".
struct Printed {
  double value = NAN, error = NAN;
};
Printed PrintedParameter(const std::string& text, const std::string& name) {
  const std::size_t at = text.find("\n" + name + "=");
  if (at == std::string::npos) return {};
  const std::size_t start = at + name.size() + 2;
  const std::size_t plusMinus = text.find(" \u00b1", start);
  const std::size_t end = text.find_first_of(" \n", plusMinus + 3);
  return {NumberFromText(text.substr(start, plusMinus - start)),
          NumberFromText(text.substr(plusMinus + 3, end - plusMinus - 3))};
}

class BatchOcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recipe = oc::ExampleLiteRecipe();
    testsupport::WriteTextFile(directory.File("list.csv"), LiteListFile(recipe));
  }
  int Batch(const std::vector<std::string>& arguments) {
    out.str("");
    err.str("");
    return static_cast<int>(
        BatchCommand(arguments, directory.path(), out, err, {}, {}, {}, FitHere));
  }

  oc::LiteRecipe recipe;
  TemporaryDirectory directory;
  std::ostringstream out, err;
};

// The list alone, without an ephemeris: the cycles counted from the list, linear and light time
// side by side, the orbit's elements the generator's within their errors, BIC preferring it.
TEST_F(BatchOcTest, AListAloneFitsTheLightTimeOrbitBesideALinearEphemeris) {
  ASSERT_EQ(Batch({"--minima", "list.csv", "--fit", "linear,lite", "--errors", "covariance",
                   "--binary-mass", "2"}),
            0)
      << err.str();
  const std::string text = "\n" + out.str();
  EXPECT_EQ(out.str().rfind("model=linear\nepoch=", 0), 0u) << "no method= without a run";
  EXPECT_NE(text.find("\n\nmodel=lite\nepoch="), std::string::npos);
  EXPECT_NE(text.find("\nlinear bic="), std::string::npos);
  EXPECT_NE(text.find("dbic=0.00 (preferred)\n"), std::string::npos);
  EXPECT_NE(text.find("lite bic="), std::string::npos);
  const auto within = [&](const char* name, double truth) {
    const Printed p = PrintedParameter(text, name);
    EXPECT_LT(std::fabs(p.value - truth), 3.0 * p.error) << name << " " << p.value;
  };
  within("lite_amplitude", recipe.orbit.amplitude);
  within("lite_period", recipe.orbit.period);
  within("lite_e", recipe.orbit.eccentricity);
  EXPECT_GT(PrintedParameter(text, "lite_min_mass").value, 0.0);
  EXPECT_EQ(err.str().rfind("kelvara-batch: the cycles are counted from the list's first "
                            "minimum, epoch 24",
                            0),
            0u)
      << err.str();
  // With the ephemeris given: no note, the same models.
  ASSERT_EQ(Batch({"--minima", "list.csv", "--ephemeris", "52000,1.3", "--fit", "lite", "--errors",
                   "covariance"}),
            0)
      << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(out.str().rfind("model=lite\n", 0), 0u);
}

// The sampler's errors, its chain as CSV, the same bytes for one seed on any number of threads.
TEST_F(BatchOcTest, TheSampledModelsChainIsWrittenTheSameOnAnyNumberOfThreads) {
  ASSERT_EQ(Batch({"--minima", "list.csv", "--fit", "lite", "--chain", "chain1.csv", "--threads",
                   "1", "--seed", "7"}),
            0)
      << err.str();
  const std::string one = out.str();
  EXPECT_NE(one.find("\nerrors=mcmc\nmcmc_acceptance="), std::string::npos) << one;
  EXPECT_NE(one.find("\nmcmc_converged=yes\n"), std::string::npos) << one;
  ASSERT_EQ(Batch({"--minima", "list.csv", "--fit", "lite", "--chain", "chain4.csv", "--threads",
                   "4", "--seed", "7"}),
            0)
      << err.str();
  EXPECT_EQ(out.str(), one);
  const std::string chain = ReadBytes(directory.File("chain1.csv"));
  EXPECT_EQ(chain, ReadBytes(directory.File("chain4.csv")));
  EXPECT_EQ(chain.rfind("walker,step,log_posterior,epoch,period,lite_amplitude,", 0), 0u);
  const std::size_t lines = static_cast<std::size_t>(std::count(chain.begin(), chain.end(), '\n'));
  EXPECT_EQ(lines, 1u + 32u * 3000u);
}

// A list typed from a paper: blank-separated, times less 2450000, errors in seconds, the types
// as p and s; the same fit as the list file's, to a hundredth of its errors (the table's times
// are rounded to 1e-6 d, a few thousandths of an error).
TEST_F(BatchOcTest, AListTypedAsATableGivesTheSameFit) {
  oc::RandomStream random(99);
  const oc::MinimaList list = oc::GenerateLiteList(recipe, random);
  std::string table = "# HJD-2450000  type  err(s)\n";
  for (const oc::Minimum& m : list.minima) {
    table += FixedNumberText(m.time - 50000.0, 6) + "  " +
             (m.kind == oc::MinimumKind::Primary ? "p" : "s") + "  " +
             FixedNumberText(m.error * 86400.0, 4) + "\n";
  }
  testsupport::WriteTextFile(directory.File("paper.txt"), table);
  ASSERT_EQ(Batch({"--minima", "paper.txt", "--minima-columns",
                   "time=1,type=2,errorSeconds=3,offset=2450000,standard=hjd-utc", "--fit", "lite",
                   "--errors", "covariance"}),
            0)
      << err.str();
  const std::string typed = out.str();
  ASSERT_EQ(Batch({"--minima", "list.csv", "--fit", "lite", "--errors", "covariance"}), 0);
  const auto close = [&](const char* name) {
    const Printed a = PrintedParameter("\n" + typed, name),
                  b = PrintedParameter("\n" + out.str(), name);
    EXPECT_NEAR(a.value, b.value, 1e-2 * b.error) << name;
  };
  for (const char* name : {"epoch", "period", "lite_amplitude", "lite_period", "lite_e"}) {
    close(name);
  }
}

TEST_F(BatchOcTest, TheLatexTableHoldsTheListsMinima) {
  ASSERT_EQ(Batch({"--minima", "list.csv", "--ephemeris", "52000,1.3", "--oc-latex", "t.tex"}), 0)
      << err.str();
  const std::string tex = ReadBytes(directory.File("t.tex"));
  EXPECT_EQ(tex.rfind("\\begin{table}\n\\centering\n\\caption{Times of minimum of list.}\n", 0), 0u)
      << tex;
  EXPECT_NE(tex.find("HJD & Error (d) & Type & $E$ & $O-C$ (d) & Source \\\\\n"),
            std::string::npos);
  EXPECT_EQ(static_cast<std::size_t>(std::count(tex.begin(), tex.end(), '\n')), 11u + 150u);
  EXPECT_TRUE(tex.ends_with("\\hline\n\\end{tabular}\n\\end{table}\n"));
}

// What the command refuses, before anything is read.
TEST_F(BatchOcTest, OptionsThatCannotActAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"--minima", "list.csv", "-o", "r.csv", "--fit", "lite"},
       "-o needs a DATAFILE: a --minima list alone gets its O-C analysis only"},
      {{"--minima", "list.csv"},
       "a --minima list without a DATAFILE needs --fit, --oc-list, --oc-latex or --oc-plot"},
      {{"--fit", "lite", "--minima-columns", "time=1", "data.csv"},
       "--minima-columns needs --minima FILE"},
      {{"--minima", "list.csv", "--fit", "lite,apsidal", "--chain", "c.csv"},
       "--chain writes the chain of one sampled model: it needs --fit with one of lite, "
       "lite+quadratic, lite2 or apsidal and --errors mcmc"},
      {{"--minima", "list.csv", "--fit", "lite", "--errors", "covariance", "--seed", "3"},
       "--seed is the sampler's: it needs --fit with lite, lite+quadratic, lite2 or apsidal and "
       "--errors mcmc"},
      {{"--minima", "list.csv", "--fit", "apsidal", "--binary-mass", "2"},
       "--binary-mass is for the light-time models (--fit lite, lite+quadratic or lite2)"},
      {{"--minima", "list.csv", "--fit", "lite", "--inclination", "85"},
       "--inclination is for --fit apsidal"},
      {{"--minima", "list.csv", "--fit", "linear", "--errors", "bayes"},
       "--errors takes covariance or mcmc, not 'bayes'"},
      {{"--minima", "list.csv", "--fit", "lite", "--oc-latex", "o.tex", "--chain", "o.tex"},
       "--chain and --oc-latex name the same file"},
      {{"--minima", "list.csv", "--minima-columns", "time=1,colour=4", "--fit", "lite"},
       "--minima-columns takes time=, error= or errorSeconds=, type=, standard=, source=, "
       "offset= (such as time=1,error=3,type=2), not 'colour=4'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Batch(c.arguments), 2) << c.problem;
    EXPECT_EQ(err.str(), "kelvara-batch: " + c.problem + "\n" + std::string(BatchUsageLine) + "\n");
    EXPECT_EQ(out.str(), "");
  }
}

// An output over the list it reads fails the call (exit status 1), as over any input.
TEST_F(BatchOcTest, NoOutputReplacesTheList) {
  const std::string before = ReadBytes(directory.File("list.csv"));
  EXPECT_EQ(Batch({"--minima", "list.csv", "--fit", "lite", "--oc-latex", "list.csv"}), 1);
  EXPECT_EQ(err.str(),
            "kelvara-batch: list.csv: this is the --minima list list.csv: the O-C LaTeX table "
            "would replace the earlier minima. Nothing was written.\n");
  EXPECT_EQ(ReadBytes(directory.File("list.csv")), before);
}

// A list the spacing cannot number: the command says so and writes nothing.
TEST_F(BatchOcTest, AListItsSpacingCannotNumberAsksForTheEphemeris) {
  testsupport::WriteTextFile(directory.File("one.csv"),
                             "time,error,type,timeStandard,source\n2455000.1,0.001,I,hjd-utc,x\n");
  EXPECT_EQ(Batch({"--minima", "one.csv", "--fit", "linear", "--oc-list", "m.csv"}), 1);
  EXPECT_EQ(err.str(), "kelvara-batch: one.csv: " +
                           ListEphemerisProblem("give --ephemeris EPOCH,PERIOD") + "\n");
  EXPECT_FALSE(std::filesystem::exists(directory.File("m.csv")));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

using testsupport::RunProgram;

constexpr std::chrono::seconds Patience(120);

// The fits come from their plug-in only when a model is fitted: a kelvara-batch without it beside
// it fits a linear ephemeris and says what is missing for a light-time orbit.
TEST(OcFitPlugin, IsLoadedOnlyWhenAModelIsFitted) {
  TemporaryDirectory directory;
  const std::filesystem::path alone = directory.File("kelvara-batch");
  std::filesystem::copy_file(KELVARA_BATCH_PROGRAM, alone);
  testsupport::WriteTextFile(directory.File("list.csv"), LiteListFile(oc::ExampleLiteRecipe()));
  const std::string list = directory.File("list.csv");
  const testsupport::ChildOutcome linear =
      RunProgram({alone.string(), "--minima", list, "--fit", "linear"}, {}, Patience,
                 {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(linear.exited && linear.exitCode == 0) << linear.Describe();
  EXPECT_EQ(linear.out.rfind("model=linear\nepoch=", 0), 0u);
  const testsupport::ChildOutcome lite =
      RunProgram({alone.string(), "--minima", list, "--fit", "lite"}, {}, Patience,
                 {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(lite.exited && lite.exitCode == 1) << lite.Describe();
  EXPECT_NE(lite.err.find("kelvara-batch: --fit: the O-C fit plug-in kelvara-oc-fit.so could not "
                          "be loaded ("),
            std::string::npos)
      << lite.err;
  EXPECT_EQ(lite.out, "");
  // The build tree's, with its plug-in beside it.
  const testsupport::ChildOutcome fitted = RunProgram(
      {KELVARA_BATCH_PROGRAM, "--minima", list, "--fit", "lite", "--errors", "covariance"}, {},
      Patience, {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(fitted.exited && fitted.exitCode == 0) << fitted.Describe();
  EXPECT_EQ(fitted.out.rfind("model=lite\nepoch=", 0), 0u);
}

// The worked example of a light-time orbit from a list alone (docs/oc-analysis.md): its command,
// run, prints the lines the page shows, each on its own stream (the note of the counted cycles,
// "kelvara-batch: ...", on standard error). scripts/check-doc-examples runs every example of the
// pages in the normal tree; this one also runs in the sanitizer trees and tells the streams
// apart.
TEST(ReadmeExample, TheLightTimeFitOfAListAlonePrintsTheLinesShown) {
  std::ifstream readme(std::string(KELVARA_SOURCE_DIR) + "/docs/oc-analysis.md");
  ASSERT_TRUE(readme) << "no docs/oc-analysis.md";
  const std::string start = "$ build/app/kelvara-batch --minima examples/sample_minima_lite.csv";
  std::string line;
  while (std::getline(readme, line) && line.rfind(start, 0) != 0) {
  }
  ASSERT_EQ(line.rfind(start, 0), 0u) << "docs/oc-analysis.md has no example beginning " << start;
  // The command, continued over lines ending in a backslash; then the printed lines up to the
  // block's end.
  std::string command = line.substr(2);
  while (!command.empty() && command.back() == '\\' && std::getline(readme, line)) {
    command.pop_back();
    command += line;
  }
  std::string shown;
  std::string shownErr;
  while (std::getline(readme, line) && line != "```") {
    (line.rfind("kelvara-batch: ", 0) == 0 ? shownErr : shown) += line + "\n";
  }
  std::vector<std::string> arguments;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    if (word.rfind("examples/", 0) == 0) word = std::string(KELVARA_SOURCE_DIR) + "/" + word;
    arguments.push_back(word);
  }
  ASSERT_GE(arguments.size(), 2u);
  arguments[0] = KELVARA_BATCH_PROGRAM;
  const testsupport::ChildOutcome ran =
      RunProgram(arguments, {}, Patience, {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(ran.exited && ran.exitCode == 0) << ran.Describe();
  EXPECT_EQ(ran.out, shown);
  EXPECT_EQ(ran.err, shownErr);
}

}  // namespace
}  // namespace kelvara
