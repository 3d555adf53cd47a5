// Writes the shipped example files to standard output:
//   kelvara_make_sample > examples/sample_observations.csv
//   kelvara_make_sample --multi-season > examples/multi_season_observations.csv
//   kelvara_make_sample --minima > examples/sample_minima.csv
//   kelvara_make_sample --lite-minima > examples/sample_minima_lite.csv
// and a survey of one-night files into a directory (the cluster test, scripts/test-slurm):
//   kelvara_make_sample --one-night-files DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "oc/models/oc_generator.h"
#include "oc/oc_analysis.h"
#include "testsupport/synthetic_photometry.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelvara_make_sample [--multi-season | --minima | --lite-minima | "
               "--one-night-files DIR COUNT]\n");
  return 2;
}

// A minima list of thirty years of an eclipsing binary with a third body (oc/models'
// generator, GenerateLiteList): P = 0.8123456 d, the light-time orbit A = 0.0042 d,
// P3 = 4200 d, e = 0.35, omega = 2.1 rad (120.3 deg), periastron at JD 2451000.0; 140 minima, a
// quarter of them secondary, in observing seasons with a gap, errors of 42 to 78 s (the noise
// each minimum has), times written to five decimals as lists print them.
std::string LiteMinimaList() {
  kelvara::oc::LiteRecipe recipe;
  recipe.epoch = 48500.3127;
  recipe.period = 0.8123456;
  recipe.orbit = {0.0042, 4200.0, 0.35, 2.1, 51000.0};
  recipe.layout.start = 48200.0;
  recipe.layout.span = 11000.0;
  recipe.layout.minima = 140;
  recipe.layout.secondaryFraction = 0.25;
  recipe.layout.noiseSeconds = 60.0;
  recipe.layout.gaps = 1;
  kelvara::oc::RandomStream random(2028);
  const kelvara::oc::MinimaList list = kelvara::oc::GenerateLiteList(recipe, random);
  const char* sources[] = {"BAV", "BBSAG", "IBVS", "OEJV", "VSOLJ"};
  std::string text = "time,error,type,timeStandard,source\n";
  char error[32];
  for (const kelvara::oc::Minimum& m : list.minima) {
    std::snprintf(error, sizeof error, "%.5f", m.error);
    text += kelvara::FullJulianDateText(m.time, 5) + "," + error + "," +
            (m.kind == kelvara::oc::MinimumKind::Primary ? "I" : "II") + ",hjd-utc," +
            sources[random.Below(5)] + "\n";
  }
  return text;
}

// DIR/night-0001.csv ... DIR/night-COUNT.csv, DIR made when missing.
int WriteOneNightSurvey(const char* directory, const char* countText) {
  char* end = nullptr;
  const long count = std::strtol(countText, &end, 10);
  if (end == countText || *end != '\0' || count < 1 || count > 9999) return Usage();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    std::fprintf(stderr, "kelvara_make_sample: %s: %s\n", directory, error.message().c_str());
    return 1;
  }
  kelvara::testsupport::WriteOneNightFiles(directory, static_cast<int>(count));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace kelvara::testsupport;
  if (argc >= 2 && std::strcmp(argv[1], "--one-night-files") == 0) {
    if (argc != 4) return Usage();
    return WriteOneNightSurvey(argv[2], argv[3]);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--lite-minima") == 0) {
    const std::string text = LiteMinimaList();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--minima") == 0) {
    const std::string text = MultiSeasonMinimaList();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const bool multiSeason = argc >= 2 && std::strcmp(argv[1], "--multi-season") == 0;
  if (argc >= 2 && !multiSeason) return Usage();
  const SyntheticFile file = multiSeason ? MakeSyntheticFile(MultiSeasonStar(), MultiSeasonRun())
                                         : MakeSyntheticFile(SampleStar(), SampleObservingRun());
  std::fwrite(file.text.data(), 1, file.text.size(), stdout);
  std::fprintf(stderr, "%zu rows, %zu primary and %zu secondary minima observed whole\n",
               file.rows.size(), file.primaryMinima.size(), file.secondaryMinima.size());
  return 0;
}
