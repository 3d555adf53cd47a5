#include "import/fits_reader.h"

#include <dlfcn.h>
#include <fitsio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The cfitsio calls of the reader, from the library loaded when the first FITS file is read
// rather than when the program starts: with cfitsio come curl, TLS and Kerberos, some thirty
// libraries that every start of kelvara-batch would otherwise load and set up, whether or not it
// reads a FITS file. The types are those of fitsio.h (the names behind its fits_* macros).
struct CfitsioCalls {
  decltype(&ffdkopn) openDiskFile = nullptr;
  decltype(&ffclos) closeFile = nullptr;
  decltype(&ffgerr) errorText = nullptr;
  decltype(&ffgky) readKey = nullptr;
  decltype(&ffmnhd) moveToNamedHdu = nullptr;
  decltype(&ffgncl) numberOfColumns = nullptr;
  decltype(&ffgcno) columnNumber = nullptr;
  decltype(&ffkeyn) makeKeyName = nullptr;
  decltype(&ffgnrw) numberOfRows = nullptr;
  decltype(&ffgcv) readColumn = nullptr;
  decltype(&ffghadll) hduAddresses = nullptr;
  decltype(&ffgrsz) rowsPerRead = nullptr;
  decltype(&ffgtcl) columnType = nullptr;
  std::string problem;  // why they could not be had, if so
};

// The pointer's type comes from the member passed in, as dlsym knows nothing of it: the name and
// the member must belong to the same function, or the call goes wrong with no message from the
// compiler.
template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

CfitsioCalls LoadCfitsio() {
  CfitsioCalls calls;
  // Kept loaded for the program's life, as a linked library would be.
  void* const library = dlopen(KELVARA_CFITSIO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    calls.problem = std::string("cfitsio could not be loaded: ") + dlerror();
    return calls;
  }
  const bool all =
      Bind(library, "ffdkopn", calls.openDiskFile) && Bind(library, "ffclos", calls.closeFile) &&
      Bind(library, "ffgerr", calls.errorText) && Bind(library, "ffgky", calls.readKey) &&
      Bind(library, "ffmnhd", calls.moveToNamedHdu) &&
      Bind(library, "ffgncl", calls.numberOfColumns) &&
      Bind(library, "ffgcno", calls.columnNumber) && Bind(library, "ffkeyn", calls.makeKeyName) &&
      Bind(library, "ffgnrw", calls.numberOfRows) && Bind(library, "ffgcv", calls.readColumn) &&
      Bind(library, "ffgrsz", calls.rowsPerRead) && Bind(library, "ffgtcl", calls.columnType) &&
      Bind(library, "ffghadll", calls.hduAddresses);
  if (!all) calls.problem = "cfitsio lacks a function the reader calls";
  // cfitsio makes its own locks on the first file opened, reading its "not yet" flag unguarded:
  // two threads opening their first files at once (the files of --output-dir, several targets
  // read side by side) race there. Made here, once, before any thread opens a file (this runs
  // under the guard of Fits()'s static).
  decltype(&fits_init_cfitsio) initialise = nullptr;
  if (all && Bind(library, "fits_init_cfitsio", initialise) && initialise() != 0) {
    calls.problem = "cfitsio could not be set up";
  }
  return calls;
}

// Loaded once, on the first call, whichever thread makes it.
const CfitsioCalls& Fits() {
  // A static local is initialised once even when threads arrive together. A failed load is kept
  // too: later files get the same message and no new attempt.
  static const CfitsioCalls calls = LoadCfitsio();
  return calls;
}

// Closes the file on every way out of ReadFitsFile once it is open. The status is dropped, as a
// file opened read-only has nothing left to write.
struct FitsCloser {
  void operator()(fitsfile* file) const {
    int status = 0;
    Fits().closeFile(file, &status);
  }
};
using FitsFile = std::unique_ptr<fitsfile, FitsCloser>;

std::string CfitsioText(int status) {
  char text[FLEN_STATUS] = {};
  Fits().errorText(status, text);
  return text;
}

// Nothing when the key cannot be read, which lets callers chain fallbacks with value_or. The
// status is local and starts at 0 because cfitsio calls do nothing when handed an earlier error.
std::optional<std::string> StringKey(fitsfile* file, const char* name) {
  char value[FLEN_VALUE] = {};
  int status = 0;
  if (Fits().readKey(file, TSTRING, name, value, nullptr, &status) != 0) return std::nullopt;
  return std::string(Trimmed(value));
}

std::optional<double> NumberKey(fitsfile* file, const char* name) {
  double value = 0.0;
  int status = 0;
  if (Fits().readKey(file, TDOUBLE, name, &value, nullptr, &status) != 0) return std::nullopt;
  return value;
}

// A whole day and its fraction, as the FITS time keywords split a reference day.
std::optional<double> SplitKey(fitsfile* file, const char* whole, const char* fraction,
                               const char* single) {
  // The whole part decides: without it the single keyword is read, while a missing fraction counts
  // as 0. A whole day of 2457000 with no fraction gives 2457000.0.
  const std::optional<double> w = NumberKey(file, whole);
  if (w) return *w + NumberKey(file, fraction).value_or(0.0);
  return NumberKey(file, single);
}

// The reference day the TIME column counts from, or nothing.
std::optional<double> ReferenceDay(fitsfile* file) {
  // The first kind of keyword present wins. A modified Julian date is brought to a full one:
  // 56999.5 + 2400000.5 = 2457000.
  if (const auto bjd = SplitKey(file, "BJDREFI", "BJDREFF", "BJDREF")) return bjd;
  if (const auto jd = SplitKey(file, "JDREFI", "JDREFF", "JDREF")) return jd;
  if (const auto mjd = SplitKey(file, "MJDREFI", "MJDREFF", "MJDREF")) return *mjd + 2400000.5;
  return std::nullopt;
}

// Both keywords must fit together. TDB with a reference place other than SOLARSYSTEM gives
// nothing, and the caller then records the pair in standardProblem.
std::optional<TimeStandard> StandardOfHeader(const std::string& timesys,
                                             const std::string& timeref) {
  if (EqualsNoCase(timesys, "TDB") && EqualsNoCase(timeref, "SOLARSYSTEM")) {
    return TimeStandard::BjdTdb;
  }
  if (EqualsNoCase(timesys, "UTC")) {
    if (EqualsNoCase(timeref, "HELIOCENTER")) return TimeStandard::HjdUtc;
    if (EqualsNoCase(timeref, "LOCAL") || EqualsNoCase(timeref, "TOPOCENTER") ||
        EqualsNoCase(timeref, "GEOCENTER")) {
      return TimeStandard::JdUtc;
    }
  }
  return std::nullopt;
}

// The column a choice names: a 1-based number or a name (any case); 0 when there is none.
int ColumnNumber(fitsfile* file, const std::string& choice) {
  int number = 0;
  const auto [end, error] = std::from_chars(choice.data(), choice.data() + choice.size(), number);
  int columns = 0;
  int status = 0;
  Fits().numberOfColumns(file, &columns, &status);
  // Text counts as a number only if it is digits to the end: with 5 columns "3" gives 3 and "9"
  // gives 0, while "3x" is looked up as a name.
  if (error == std::errc() && end == choice.data() + choice.size()) {
    return number >= 1 && number <= columns ? number : 0;
  }
  status = 0;
  // A copy, since cfitsio takes the name as a writable char pointer.
  std::string name = choice;
  if (Fits().columnNumber(file, CASEINSEN, name.data(), &number, &status) != 0) return 0;
  return number;
}

std::vector<std::string> ColumnNames(fitsfile* file) {
  int columns = 0;
  int status = 0;
  Fits().numberOfColumns(file, &columns, &status);
  std::vector<std::string> names;
  for (int i = 1; i <= columns; ++i) {
    char key[FLEN_KEYWORD] = {};
    char value[FLEN_VALUE] = {};
    // Reset before both calls, so that one column without a name does not make cfitsio skip the
    // rest.
    status = 0;
    Fits().makeKeyName("TTYPE", i, key, &status);
    status = 0;
    Fits().readKey(file, TSTRING, key, value, nullptr, &status);
    // A column without a name still adds an empty entry, which keeps column n at index n - 1, as
    // ReadFitsFile relies on.
    names.emplace_back(Trimmed(value));
  }
  return names;
}

// The mission's number of the observing segment: TESS's SECTOR, Kepler's QUARTER, K2's
// CAMPAIGN, as the header states it; its keyword is set in `key`.
std::optional<int> SegmentNumber(fitsfile* file, std::string& key) {
  for (const char* name : {"SECTOR", "QUARTER", "CAMPAIGN"}) {
    const std::optional<double> value = NumberKey(file, name);
    if (value && std::isfinite(*value) && *value >= 0.0 && *value < 1e6 &&
        *value == std::floor(*value)) {
      key = name;
      return static_cast<int>(*value);
    }
  }
  return std::nullopt;
}

// The time over which one cadence collects light, in days. Both missions sum NUM_FRM frames of
// FRAMETIM seconds (INT_TIME of exposure and READTIME of read-out each) into one cadence (TESS
// Science Data Products Description; Kepler Archive Manual), so a cadence's flux averages the
// star over NUM_FRM x FRAMETIM; TIMEDEL, the cadence's length, is the same where the frames are
// not stated. EXPOSURE is not one cadence's: both missions give there the time on source over
// the whole sector or quarter.
std::optional<double> CadenceExposure(fitsfile* file) {
  const std::optional<double> frames = NumberKey(file, "NUM_FRM");
  const std::optional<double> frameTime = NumberKey(file, "FRAMETIM");
  if (frames && frameTime && *frames > 0.0 && *frameTime > 0.0 && std::isfinite(*frames) &&
      std::isfinite(*frameTime)) {
    return *frames * *frameTime / 86400.0;
  }
  const std::optional<double> timedel = NumberKey(file, "TIMEDEL");
  if (timedel && std::isfinite(*timedel) && *timedel > 0.0) return *timedel;
  return std::nullopt;
}

// Whose QUALITY bits the file carries, by the telescope its header names.
QualityMission MissionOf(const std::optional<std::string>& telescope) {
  if (!telescope) return QualityMission::Unknown;
  if (EqualsNoCase(*telescope, "TESS")) return QualityMission::Tess;
  if (EqualsNoCase(*telescope, "Kepler") || EqualsNoCase(*telescope, "K2")) {
    return QualityMission::Kepler;
  }
  return QualityMission::Unknown;
}

// What the primary header says of the star and the observing segment, for an extension that
// does not say it itself.
struct PrimaryKeys {
  std::optional<std::string> object, telescope;
  std::optional<double> ra, dec;
  std::optional<int> segment;
  std::string segmentKey;
};

PrimaryKeys ReadPrimaryKeys(fitsfile* file) {
  PrimaryKeys keys;
  keys.object = StringKey(file, "OBJECT");
  keys.telescope = StringKey(file, "TELESCOP");
  keys.ra = NumberKey(file, "RA_OBJ");
  keys.dec = NumberKey(file, "DEC_OBJ");
  keys.segment = SegmentNumber(file, keys.segmentKey);
  return keys;
}

// The columns the rows are read from (1-based; quality 0 when the table has none).
struct TableColumns {
  int time = 0;
  int flux = 0;
  int quality = 0;
};

// The time column and the flux column the choices name (else TIME and the first of the
// missions' flux columns), and QUALITY; nothing after reporting which is missing.
std::optional<TableColumns> ChooseColumns(fitsfile* file, const ReadChoices& choices,
                                          const std::vector<std::string>& names,
                                          const std::function<void(const std::string&)>& fail) {
  TableColumns columns;
  columns.time = ColumnNumber(file, choices.timeColumn.empty() ? "TIME" : choices.timeColumn);
  if (columns.time == 0) {
    fail("the LIGHTCURVE extension has no column " +
         (choices.timeColumn.empty() ? std::string("TIME") : QuotedCell(choices.timeColumn)) +
         " (the columns are " + JoinedNames(names) + ")");
    return std::nullopt;
  }
  if (!choices.brightnessColumn.empty()) {
    columns.flux = ColumnNumber(file, choices.brightnessColumn);
    if (columns.flux == 0) {
      fail("the LIGHTCURVE extension has no column " + QuotedCell(choices.brightnessColumn) +
           " (the columns are " + JoinedNames(names) + ")");
      return std::nullopt;
    }
  } else {
    for (const char* name : {"PDCSAP_FLUX", "KSPSAP_FLUX", "SAP_FLUX"}) {
      columns.flux = ColumnNumber(file, name);
      if (columns.flux != 0) break;
    }
    if (columns.flux == 0) {
      fail(
          "the LIGHTCURVE extension has no column PDCSAP_FLUX, KSPSAP_FLUX or SAP_FLUX "
          "(the columns are " +
          JoinedNames(names) + ")");
      return std::nullopt;
    }
  }
  columns.quality = ColumnNumber(file, "QUALITY");
  // A column of several values a row (a target pixel file's images) is not a light curve's.
  for (const int column : {columns.time, columns.flux, columns.quality}) {
    if (column == 0) continue;
    int type = 0;
    long repeat = 0, width = 0;
    int status = 0;
    if (Fits().columnType(file, column, &type, &repeat, &width, &status) != 0 || repeat != 1) {
      fail("column " + names[static_cast<std::size_t>(column - 1)] + " holds " +
           std::to_string(repeat) + " values a row, not one");
      return std::nullopt;
    }
  }
  return columns;
}

// The star, the time standard, and what every point of the file shares: its sector and
// exposure.
struct FileDescription {
  std::optional<int> sector;
  std::optional<double> exposure;
  QualityMission mission = QualityMission::Unknown;
};

FileDescription DescribeCurve(fitsfile* file, const PrimaryKeys& primary, LightCurve& curve) {
  FileDescription description;
  // The star and the time keywords: the extension's header, else the primary one.
  curve.targetName = StringKey(file, "OBJECT").value_or(primary.object.value_or(""));
  const auto ra = NumberKey(file, "RA_OBJ") ? NumberKey(file, "RA_OBJ") : primary.ra;
  const auto dec = NumberKey(file, "DEC_OBJ") ? NumberKey(file, "DEC_OBJ") : primary.dec;
  if (ra && dec && std::isfinite(*ra) && std::isfinite(*dec)) {
    curve.direction = SkyDirection{*ra, *dec};
  }
  description.sector = SegmentNumber(file, curve.sectorKey);
  if (!description.sector) {
    description.sector = primary.segment;
    curve.sectorKey = primary.segmentKey;
  }
  description.exposure = CadenceExposure(file);
  const std::optional<std::string> telescope = StringKey(file, "TELESCOP");
  description.mission = MissionOf(telescope ? telescope : primary.telescope);

  const std::string timesys = StringKey(file, "TIMESYS").value_or("UTC");
  const std::string timeref = StringKey(file, "TIMEREF").value_or("LOCAL");
  const std::string timeunit = StringKey(file, "TIMEUNIT").value_or("d");
  const std::optional<double> reference = ReferenceDay(file);
  const std::optional<TimeStandard> standard = StandardOfHeader(timesys, timeref);
  if (!EqualsNoCase(timeunit, "d")) {
    curve.standardProblem = "TIMEUNIT is '" + timeunit + "', not days";
  } else if (!standard) {
    curve.standardProblem = "TIMESYS '" + timesys + "' with TIMEREF '" + timeref +
                            "' is not a standard Kelvara converts";
  } else if (!reference) {
    curve.standardProblem = "the header has no BJDREFI/BJDREFF (nor JDREF or MJDREF)";
  } else {
    curve.timeStandard = ColumnTimeStandard{*standard, *reference};
  }
  return description;
}

// How many rows the table has, NAXIS2 held against the file before anything is made for them:
// NAXIS2 rows of NAXIS1 bytes must fit in the file after the table's header. A header that
// claims more (a damaged or cut file, or a lying one: 10^9 rows in 175 KB took 7.8 GB and 10 s
// before its message, 2^63 - 1 ended the program) is refused at once.
std::optional<long> TableRows(fitsfile* file, const std::filesystem::path& path,
                              const std::function<void(const std::string&)>& fail) {
  long rows = 0;
  long long headerStart = 0, dataStart = 0, dataEnd = 0;
  long long rowBytes = 0;
  int status = 0;
  if (Fits().numberOfRows(file, &rows, &status) != 0 ||
      Fits().hduAddresses(file, &headerStart, &dataStart, &dataEnd, &status) != 0 ||
      Fits().readKey(file, TLONGLONG, "NAXIS1", &rowBytes, nullptr, &status) != 0) {
    fail("the LIGHTCURVE table cannot be read (" + CfitsioText(status) + ")");
    return std::nullopt;
  }
  std::error_code unknown;
  const std::uintmax_t fileBytes = std::filesystem::file_size(path, unknown);
  const long long tableBytes =
      unknown || fileBytes < static_cast<std::uintmax_t>(std::max(dataStart, 0LL))
          ? 0
          : static_cast<long long>(fileBytes - static_cast<std::uintmax_t>(dataStart));
  // rows * rowBytes > tableBytes, without the product (which may not fit).
  if (rows < 0 || rowBytes <= 0 || (rows > 0 && rows > tableBytes / rowBytes)) {
    fail("the LIGHTCURVE table's header gives " + std::to_string(rows) + " rows of " +
         std::to_string(rowBytes) + " bytes, but the file holds " + std::to_string(tableBytes) +
         " bytes of table: the file is damaged or cut short");
    return std::nullopt;
  }
  return rows;
}

// What the rows left out were, for the note.
struct LeftOut {
  long flagged = 0;      // a QUALITY bit of the mask
  long notFinite = 0;    // the time or the flux not a number
  long flaggedKept = 0;  // QUALITY bits set, none of the mask's
};

// One piece of the table's rows as cfitsio delivers them.
struct Piece {
  std::vector<double> time, flux;
  std::vector<int> quality;  // QUALITY's 32 bits, as the table's signed integers hold them
};

bool ReadPiece(fitsfile* file, const TableColumns& columns, long first, long count, Piece& piece) {
  const std::size_t n = static_cast<std::size_t>(count);
  piece.time.resize(n);
  piece.flux.resize(n);
  piece.quality.assign(n, 0);
  double missing = std::numeric_limits<double>::quiet_NaN();
  int noFlag = 0;
  int anyMissing = 0;
  int status = 0;
  Fits().readColumn(file, TDOUBLE, columns.time, first, 1, count, &missing, piece.time.data(),
                    &anyMissing, &status);
  Fits().readColumn(file, TDOUBLE, columns.flux, first, 1, count, &missing, piece.flux.data(),
                    &anyMissing, &status);
  if (columns.quality != 0) {
    Fits().readColumn(file, TINT, columns.quality, first, 1, count, &noFlag, piece.quality.data(),
                      &anyMissing, &status);
  }
  return status == 0;
}

// The kept rows of the whole table, piece by piece, appended to the curve's columns.
bool ReadRows(fitsfile* file, const TableColumns& columns, long rows,
              const FileDescription& description, std::uint32_t maskBits, LightCurve& curve,
              LeftOut& leftOut) {
  const std::size_t reserved = static_cast<std::size_t>(rows);
  curve.time.reserve(reserved);
  curve.brightness.reserve(reserved);
  curve.line.reserve(reserved);
  if (description.sector) curve.sector.reserve(reserved);
  if (description.exposure) curve.exposure.reserve(reserved);
  long pieceRows = 0;
  int status = 0;
  Fits().rowsPerRead(file, &pieceRows, &status);
  pieceRows = std::clamp(pieceRows, 1L, 1L << 16);
  Piece piece;
  for (long first = 1; first <= rows; first += pieceRows) {
    const long count = std::min(pieceRows, rows - first + 1);
    if (!ReadPiece(file, columns, first, count, piece)) return false;
    for (long k = 0; k < count; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      const auto quality = static_cast<std::uint32_t>(piece.quality[i]);
      if ((quality & maskBits) != 0) {
        ++leftOut.flagged;
        continue;
      }
      if (!std::isfinite(piece.time[i]) || !std::isfinite(piece.flux[i])) {
        ++leftOut.notFinite;
        continue;
      }
      if (quality != 0) ++leftOut.flaggedKept;
      curve.time.push_back(piece.time[i]);
      curve.brightness.push_back(piece.flux[i]);
      curve.line.push_back(static_cast<int>(first + k));
      if (description.sector) curve.sector.push_back(*description.sector);
      if (description.exposure) curve.exposure.push_back(*description.exposure);
    }
  }
  return true;
}

const char* MissionName(QualityMission mission) {
  return mission == QualityMission::Tess ? "TESS" : "Kepler";
}

// "3 rows with a QUALITY flag and 2 without a finite time or PDCSAP_FLUX left out" (a file of
// no known mission), "3 rows with a bit of TESS's default QUALITY mask and ...".
std::string LeftOutText(const LeftOut& leftOut, const LightCurve& curve, QualityMask mask,
                        QualityMission mission) {
  std::string text;
  if (mask != QualityMask::None) {
    text = std::to_string(leftOut.flagged) +
           (mission == QualityMission::Unknown || mask == QualityMask::Hardest
                ? std::string(" rows with a QUALITY flag")
                : std::string(" rows with a bit of ") + MissionName(mission) + "'s " +
                      QualityMaskName(mask) + " QUALITY mask") +
           " and ";
  }
  return text + std::to_string(leftOut.notFinite) + " without a finite time or " +
         curve.brightnessColumnName + " left out";
}

}  // namespace

std::uint32_t QualityBitsLeftOut(QualityMask mask, QualityMission mission) {
  if (mask == QualityMask::None) return 0;
  if (mask == QualityMask::Hardest) return ~std::uint32_t{0};
  constexpr std::uint32_t TessDefault = 17087;      // bits 1-6, 8, 10, 15
  constexpr std::uint32_t TessHard = 24319;         // and 7, 11, 12, 13
  constexpr std::uint32_t KeplerDefault = 1130799;  // bits 1-4, 6, 9, 15, 17, 21
  constexpr std::uint32_t KeplerHard = 1664431;     // and 8, 11, 14, 20
  const bool hard = mask == QualityMask::Hard;
  switch (mission) {
    case QualityMission::Tess:
      return hard ? TessHard : TessDefault;
    case QualityMission::Kepler:
      return hard ? KeplerHard : KeplerDefault;
    case QualityMission::Unknown:
      break;
  }
  return ~std::uint32_t{0};
}

std::optional<LightCurve> ReadFitsFile(const std::filesystem::path& path,
                                       const ReadChoices& choices, const MessageSink& report) {
  const std::function<void(const std::string&)> fail = [&](const std::string& what) {
    ReportReadFailure(report, path, "", 0, what);
  };
  if (!Fits().problem.empty()) {
    fail(Fits().problem);
    return std::nullopt;
  }
  // A file that cannot be opened is said as the data-file reader says it.
  if (const FileError error = OpenableForReading(path); error != FileError::None) {
    if (report) report({FileErrorMessage(error), path.string()});
    return std::nullopt;
  }
  fitsfile* opened = nullptr;
  int status = 0;
  // A disk file by its name alone: cfitsio's extended names ("file.fits[2]") are not wanted.
  if (Fits().openDiskFile(&opened, path.c_str(), READONLY, &status) != 0) {
    fail("not a FITS file that can be read (" + CfitsioText(status) + ")");
    return std::nullopt;
  }
  const FitsFile file(opened);

  // The headers: the primary's keys, then the LIGHTCURVE extension's columns and keys.
  const PrimaryKeys primary = ReadPrimaryKeys(file.get());
  char extension[] = "LIGHTCURVE";
  if (Fits().moveToNamedHdu(file.get(), BINARY_TBL, extension, 0, &status) != 0) {
    fail("no LIGHTCURVE extension (this is not a TESS or Kepler light-curve file)");
    return std::nullopt;
  }
  LightCurve curve;
  curve.columnNames = ColumnNames(file.get());
  const std::optional<TableColumns> columns =
      ChooseColumns(file.get(), choices, curve.columnNames, fail);
  if (!columns) return std::nullopt;
  curve.timeColumnName = curve.columnNames[static_cast<std::size_t>(columns->time - 1)];
  curve.brightnessColumnName = curve.columnNames[static_cast<std::size_t>(columns->flux - 1)];
  curve.brightnessIsFlux = choices.brightnessKind != BrightnessKind::Magnitude;
  const FileDescription description = DescribeCurve(file.get(), primary, curve);

  // The rows, the QUALITY mask of the file's mission applied.
  const std::optional<long> rows = TableRows(file.get(), path, fail);
  if (!rows) return std::nullopt;
  const std::uint32_t maskBits = QualityBitsLeftOut(choices.quality, description.mission);
  LeftOut leftOut;
  if (!ReadRows(file.get(), *columns, *rows, description, maskBits, curve, leftOut)) {
    fail("the LIGHTCURVE table cannot be read");
    return std::nullopt;
  }
  const std::string dropped = LeftOutText(leftOut, curve, choices.quality, description.mission);
  if (curve.time.empty()) {
    fail(*rows == 0 ? "the LIGHTCURVE table has no rows" : "no rows left: " + dropped);
    return std::nullopt;
  }
  if (leftOut.flagged + leftOut.notFinite > 0) curve.notes.push_back(dropped);
  if (leftOut.flaggedKept > 0 && maskBits != 0) {
    curve.notes.push_back(std::to_string(leftOut.flaggedKept) +
                          " rows with QUALITY bits outside the mask kept");
  }
  return curve;
}

}  // namespace kelvara
