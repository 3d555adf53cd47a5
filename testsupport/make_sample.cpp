// Writes the shipped example files to standard output:
//   kelvara_make_sample > examples/sample_observations.csv
//   kelvara_make_sample --multi-season > examples/multi_season_observations.csv
//   kelvara_make_sample --minima > examples/sample_minima.csv
// and a survey of one-night files into a directory (the cluster test, scripts/test-slurm):
//   kelvara_make_sample --one-night-files DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "testsupport/synthetic_photometry.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelvara_make_sample [--multi-season | --minima | --one-night-files DIR "
               "COUNT]\n");
  return 2;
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
