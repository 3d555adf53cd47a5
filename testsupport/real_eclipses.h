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

// The hard single eclipses of the folder: CM Dra epoch 7023 (TESS, the eclipse cut off before
// its minimum's far branch is complete) and the epoch-7024 eclipse with 7 points removed (a gappy
// curve). Empty when the folder is absent.
std::vector<RealEclipse> LoadHardRealEclipses();

// One minimum of a long light curve with its independently known time.
struct ReferenceMinimum {
  int eventType = 1;   // 1 primary, 2 secondary
  double time = 0.0;   // on the curve's hjd scale (days, the source's JD - 2400000)
  double error = 0.0;  // days
};

// A long light curve of many minima (a space mission's photometry), with the ephemeris that
// gives its phases and the reference times of its minima.
struct RealLightCurve {
  std::string name;
  std::string observer;      // the identification text of its rows
  std::vector<double> time;  // days, JD - 2400000 on the source's time standard, ascending
  std::vector<double> mag;   // magnitudes (larger is fainter)
  double epoch = 0.0;        // a primary minimum, on the `time` scale
  double period = 0.0;       // days
  std::vector<ReferenceMinimum> references;

  // The reference minimum of `eventType` nearest to `time` (nothing within a quarter period).
  const ReferenceMinimum* NearestReference(int eventType, double time) const;
};

// HD 23642 (detached, P = 2.461 d), K2 campaign 4 long cadence (29.4 min): the points not
// flagged bad, BJD_TDB; references from the linear ephemeris, one for every primary and
// secondary minimum the curve covers. Empty name when the folder is absent.
RealLightCurve LoadHd23642K2();

// EK Com (W UMa, P = 0.2667 d), TESS 600-s cadence, BJD_TDB, magnitudes from the flux relative
// to its median; the 20 reference minima of its model fit. Empty name when the folder is absent.
RealLightCurve LoadEkComTess();

// The curve as a Kelvara data file (two comment lines, then the 16 columns; the time as column
// I, the phase from the curve's ephemeris as column K, the magnitude as V-C in column L; a night
// number per stretch without a gap of more than 0.4 day), CR LF line ends.
std::string DataFileText(const RealLightCurve& curve);

}  // namespace kelvara::testsupport
