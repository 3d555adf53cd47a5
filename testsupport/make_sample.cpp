// Writes the shipped example files to standard output:
//   kelvara_make_sample > examples/sample_observations.csv
//   kelvara_make_sample --multi-season > examples/multi_season_observations.csv
//   kelvara_make_sample --minima > examples/sample_minima.csv
#include <cstdio>
#include <cstring>

#include "testsupport/synthetic_photometry.h"

// Only the first argument is looked at. The data goes to standard output and everything meant for
// a person to standard error, so that a redirected file holds nothing but the data.
int main(int argc, char* argv[]) {
  using namespace kelvara::testsupport;
  // Handled ahead of the rest because this text is complete as returned and has no row or minima
  // counts to report.
  if (argc >= 2 && std::strcmp(argv[1], "--minima") == 0) {
    const std::string text = MultiSeasonMinimaList();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const bool multiSeason = argc >= 2 && std::strcmp(argv[1], "--multi-season") == 0;
  // An unknown option ends with status 2 before anything reaches standard output.
  if (argc >= 2 && !multiSeason) {
    std::fprintf(stderr, "usage: kelvara_make_sample [--multi-season | --minima]\n");
    return 2;
  }
  const SyntheticFile file = multiSeason ? MakeSyntheticFile(MultiSeasonStar(), MultiSeasonRun())
                                         : MakeSyntheticFile(SampleStar(), SampleObservingRun());
  std::fwrite(file.text.data(), 1, file.text.size(), stdout);
  std::fprintf(stderr, "%zu rows, %zu primary and %zu secondary minima observed whole\n",
               file.rows.size(), file.primaryMinima.size(), file.secondaryMinima.size());
  return 0;
}
