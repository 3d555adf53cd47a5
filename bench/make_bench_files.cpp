// Writes the data files of the whole-process measurements (bench/whole_process.sh) into a
// directory:
//   kelvara_make_bench_files DIR [ONE_NIGHT_FILES]
// DIR/survey-30000.csv: 30000 rows of dense photometry (testsupport::SurveyFileText), some 77
// event windows of about 120 observations each.
// DIR/nights/night-NNNN.csv: ONE_NIGHT_FILES (default 1000) one-night files of about 120 rows,
// one or two minima each, every one with its own noise (testsupport::WriteOneNightFiles).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/synthetic_photometry.h"

int main(int argc, char* argv[]) {
  using namespace kelvara::testsupport;
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvara_make_bench_files DIR [ONE_NIGHT_FILES]\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const int nightFiles = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::filesystem::create_directories(directory / "nights");
  WriteTextFile((directory / "survey-30000.csv").string(), SurveyFileText());
  WriteOneNightFiles((directory / "nights").string(), nightFiles);
  std::printf("%s and %d one-night files in %s\n", (directory / "survey-30000.csv").c_str(),
              nightFiles, (directory / "nights").c_str());
  return 0;
}
