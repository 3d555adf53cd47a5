// Writes the data files of the whole-process measurements (bench/whole_process.sh) into a
// directory:
//   kelvara_make_bench_files DIR [ONE_NIGHT_FILES]
// DIR/survey-30000.csv: 30000 rows of dense photometry (a 54-second cadence), about 64 event
// windows of about 120 observations each, the shape of a season of a modern CCD survey.
// DIR/nights/night-NNNN.csv: ONE_NIGHT_FILES (default 1000) one-night files of about 120 rows,
// one or two minima each, every one with its own noise.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/synthetic_photometry.h"

namespace {

using namespace kelvara::testsupport;

constexpr std::size_t kSurveyRows = 30000;

// The first `rows` data lines of `text` and its comment lines.
std::string FirstRows(const std::string& text, int commentLines, std::size_t rows) {
  std::size_t end = 0;
  for (std::size_t line = 0; line < rows + static_cast<std::size_t>(commentLines); ++line) {
    const std::size_t next = text.find('\n', end);
    if (next == std::string::npos) return text;
    end = next + 1;
  }
  return text.substr(0, end);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvara_make_bench_files DIR [ONE_NIGHT_FILES]\n");
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const int nightFiles = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::filesystem::create_directories(directory / "nights");

  ObservingRun survey;
  survey.nights = 64;
  survey.cadence = 0.000625;  // 54 s: a primary window of 0.2 in phase holds about 120 points
  const SyntheticFile dense = MakeSyntheticFile(EclipsingBinary{}, survey);
  WriteTextFile((directory / "survey-30000.csv").string(),
                FirstRows(dense.text, survey.commentLines, kSurveyRows));

  for (int k = 1; k <= nightFiles; ++k) {
    ObservingRun night;
    night.nights = 1;
    night.seed = static_cast<std::uint32_t>(k);
    night.firstNightStart = 58000.55 + 0.37 * k;  // another part of the orbit each night
    char name[32];
    std::snprintf(name, sizeof name, "night-%04d.csv", k);
    WriteTextFile((directory / "nights" / name).string(),
                  MakeSyntheticFile(EclipsingBinary{}, night).text);
  }
  std::printf("%s: %zu rows; %d one-night files in %s\n", (directory / "survey-30000.csv").c_str(),
              std::min(dense.rows.size(), kSurveyRows), nightFiles, (directory / "nights").c_str());
  return 0;
}
