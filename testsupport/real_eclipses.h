// Real observed eclipses with independently measured times of minimum, read from the project's
// shared data folder (a sibling of the source tree, or $KELVARA_REALDATA). Tests that use them
// skip when the folder is absent.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvara::testsupport {

// The folder of real light curves: $KELVARA_REALDATA if set, else shared/realdata beside the
// source tree.
std::filesystem::path RealDataFolder();

struct RealEclipse {
  std::string name;
  std::vector<double> time;     // days since `baseDay`, in time order; element 0 unused
  std::vector<double> mag;      // magnitudes (larger is fainter); element 0 unused
  double baseDay = 0.0;         // days on the scale of the source (JD - 2400000, or midnight UTC)
  double reference = 0.0;       // reference time of minimum, on the `time` scale
  double referenceError = 0.0;  // days
  int rows() const { return static_cast<int>(time.size()) - 1; }
  // Rows 1..rows(), as the timing methods take them.
  std::span<const double> timeRows() const { return std::span<const double>(time).subspan(1); }
  std::span<const double> magRows() const { return std::span<const double>(mag).subspan(1); }
};

// The complete eclipses of the folder: CM Dra epoch 7024 (TESS), V456 Cyg and V500 Peg
// (ground-based AAVSO photometry). Empty when the folder is absent.
std::vector<RealEclipse> LoadRealEclipses();

}  // namespace kelvara::testsupport
