// The bytes of a small TESS-like light-curve FITS file, written card by card (FITS Standard 4.0:
// 2880-byte blocks of 80-character header cards, big-endian IEEE doubles), for tests that need
// such a file without cfitsio: a primary header and a LIGHTCURVE binary table of TIME (BTJD,
// BJD_TDB - 2457000) and PDCSAP_FLUX. The header's NAXIS2 may claim more rows than the table
// holds, as a damaged or lying file does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::testsupport {

struct TessFitsRows {
  std::vector<double> time;  // BTJD
  std::vector<double> flux;
  // The NAXIS2 written; -1: the number of rows.
  std::int64_t claimedRows = -1;
};

std::string TessFitsBytes(const TessFitsRows& rows);

// A night of `rows` two-minute points around an eclipse of CM Dra at BTJD 1739.9291 (period
// 1.2683899 d), a flux dip of 40 %.
TessFitsRows TessEclipseRows(int rows = 120);

}  // namespace kelvara::testsupport
