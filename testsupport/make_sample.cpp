// Writes the shipped example data file to standard output:
//   kelvara_make_sample > examples/sample_observations.csv
#include <cstdio>

#include "testsupport/synthetic_photometry.h"

int main() {
  using namespace kelvara::testsupport;
  const SyntheticFile file = MakeSyntheticFile(SampleStar(), SampleObservingRun());
  std::fwrite(file.text.data(), 1, file.text.size(), stdout);
  std::fprintf(stderr, "%zu rows, %zu primary and %zu secondary minima observed whole\n",
               file.rows.size(), file.primaryMinima.size(), file.secondaryMinima.size());
  return 0;
}
