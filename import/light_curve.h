// A light curve as an observer's file holds it, before it becomes an observation table: the
// times as the file writes them, the brightness (magnitudes or fluxes), and what the file says
// about itself (the time standard, the star, the observer). The readers of import/ make one; the
// import (import/import_light_curve.h) turns it into the table's rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "timescales/time_conversion.h"
#include "timescales/time_standard.h"

namespace kelvara {

// The formats the import reads; their keys, titles and readers are the table of
// import/light_curve_formats.h.
enum class LightCurveFormat { Aavso, Aij, Columns, Fits };

// The standard a column's header name states, where it states one unambiguously: JD_UTC,
// HJD_UTC, BJD_TDB (any case, "-" or "_"), BTJD, BKJD, and AstroImageJ's "J.D.-2400000"
// (JD_UTC less 2400000).
std::optional<ColumnTimeStandard> StandardNamedBy(const std::string& columnName);

// Whether the brightness column holds magnitudes or fluxes.
enum class BrightnessKind { FromFile, Magnitude, Flux };

// Which rows of a TESS or Kepler file the QUALITY column leaves out: Default the cadences the
// mission marks as bad data, Hard those and the ones it marks as possibly affected, Hardest every
// row with a bit set (the import's rule before the masks), None none (import/fits_reader.h lists
// the bits).
enum class QualityMask { Default, Hard, Hardest, None };

// Every mask, in the order of the import dialog's box.
inline constexpr QualityMask QualityMasks[] = {QualityMask::Default, QualityMask::Hard,
                                               QualityMask::Hardest, QualityMask::None};

// "default", "hard", "hardest", "none".
const char* QualityMaskName(QualityMask mask);
std::optional<QualityMask> QualityMaskFromName(const std::string& name);

// What the user chose about how a file is read. Empty texts and FromFile take the format's
// defaults (see each reader).
struct ReadChoices {
  std::string timeColumn;        // a 1-based column number or a header name
  std::string brightnessColumn;  // a 1-based column number or a header name
  BrightnessKind brightnessKind = BrightnessKind::FromFile;
  std::string filter;                          // AAVSO: the filter whose rows are taken
  QualityMask quality = QualityMask::Default;  // FITS: the QUALITY bits that leave a row out
  // Every point's exposure in days, as the user states it (in place of what the file says).
  std::optional<double> exposure;
  // The table's standard: AstroImageJ's default time column is the one on it, where there is
  // one, so that no conversion is needed.
  TimeStandard preferredStandard = TimeStandard::HjdUtc;
};

struct LightCurve {
  // One entry per point, in the file's order.
  std::vector<double> time;        // the time column's value as written (no offset added)
  std::vector<double> brightness;  // magnitudes (larger is fainter), or fluxes
  std::vector<int> line;           // the file's line (text) or the table's row (FITS)
  // AAVSO's comparison and check star magnitudes (0 where the file gives none); empty for the
  // other formats.
  std::vector<double> compMag;
  std::vector<double> checkMag;
  // The observing segment of each point: TESS's sector, Kepler's quarter or K2's campaign as the
  // file's header states it (`sectorKey` names the keyword), else the number of the file among
  // those given for one target (1, 2, ... in the order given; 1 for a single file).
  std::vector<int> sector;
  // The time over which each point's light was collected, in days: the user's choice, else what
  // the file says (TESS and Kepler: NUM_FRM frames of FRAMETIM, else TIMEDEL); 0 when not known.
  std::vector<double> exposure;

  // A stitched curve's files, in the order given, and each point's index into them; both empty
  // for the curve of one file.
  std::vector<std::filesystem::path> files;
  std::vector<std::uint16_t> fileIndex;

  bool brightnessIsFlux = false;
  std::string timeColumnName;  // as the file names it (or "column N")
  std::string brightnessColumnName;
  std::string filter;  // the photometric filter of the brightness, where the file names it
  // The time column's standard, where the file states it.
  std::optional<ColumnTimeStandard> timeStandard;
  // Why the file's standard could not be taken, where it says something about it (a FITS header
  // without its reference day); the user must then choose the standard.
  std::string standardProblem;
  std::string sectorKey;   // "SECTOR", "QUARTER" or "CAMPAIGN"; empty: sectors are file numbers
  std::string targetName;  // where the file names the star
  std::string observer;    // where the file names the observer
  std::optional<SkyDirection> direction;  // where the file gives the star's coordinates

  std::vector<std::string> columnNames;  // the header's names, for the user to choose from
  std::vector<std::string> notes;        // what the reader decided or left out, for the user

  int size() const { return static_cast<int>(time.size()); }
};

// The median of `values` (not empty): the middle one, or the mean of the two middle ones.
double Median(std::vector<double> values);

// The file point `i` of `curve` came from: its own file in a stitched curve, else `path`.
const std::filesystem::path& FileOfPoint(const LightCurve& curve, std::size_t i,
                                         const std::filesystem::path& path);

// "the time standard of column TIME is not known (WHY): give it (jd-utc, ...)", for a curve
// whose file states no standard the program converts.
std::string UnknownStandardText(const LightCurve& curve);

}  // namespace kelvara
