// The reader's share of a whole target's import: a target's files (as kelvara_make_target writes
// them) read and stitched by ReadTargetLightCurve, with the time it takes and the resident
// memory it adds at its peak, per row:
//   kelvara_make_target /tmp/t --sectors 1,2,3 --cadence 20
//   kelvara_target_read_study /tmp/t/target-s000*.fits
// The peak is the kernel's high-water mark (VmHWM) less the resident size before the read, in a
// process that has done nothing else; the files are in the page cache (just written), so the time
// is the reading and stitching, not the disk.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "import/import_light_curve.h"

namespace {

// A field of /proc/self/status in kB.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace kelvara;
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvara_target_read_study FILE.fits...\n");
    return 2;
  }
  const std::vector<std::filesystem::path> paths(argv + 1, argv + argc);
  ImportSettings settings;
  settings.format = LightCurveFormat::Fits;
  settings.read.quality = QualityMask::None;  // every row kept: the reader's most
  const long before = StatusKilobytes("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  const std::optional<LightCurve> stitched = ReadTargetLightCurve(paths, settings, nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = StatusKilobytes("VmHWM:");
  if (!stitched) return 1;
  const long rows = stitched->size();
  std::printf(
      "%zu files, %ld rows: read and stitched in %.3f s (%.0f ns a row); peak resident size "
      "%.1f MB above the %.1f MB before, %.1f bytes a row\n",
      paths.size(), rows, seconds, seconds * 1e9 / rows, (peak - before) / 1024.0, before / 1024.0,
      (peak - before) * 1024.0 / rows);
  return 0;
}
