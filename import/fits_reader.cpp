#include "import/fits_reader.h"

#include <dlfcn.h>
#include <fitsio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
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
  decltype(&ffgnrwll) numberOfRows = nullptr;
  decltype(&ffghadll) hduAddresses = nullptr;
  decltype(&ffgcv) readColumn = nullptr;
  std::string problem;  // why they could not be had, if so
};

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
      Bind(library, "ffgnrwll", calls.numberOfRows) &&
      Bind(library, "ffghadll", calls.hduAddresses) && Bind(library, "ffgcv", calls.readColumn);
  if (!all) calls.problem = "cfitsio lacks a function the reader calls";
  return calls;
}

// Loaded once, on the first call, whichever thread makes it.
const CfitsioCalls& Fits() {
  static const CfitsioCalls calls = LoadCfitsio();
  return calls;
}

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
  const std::optional<double> w = NumberKey(file, whole);
  if (w) return *w + NumberKey(file, fraction).value_or(0.0);
  return NumberKey(file, single);
}

// The reference day the TIME column counts from, or nothing.
std::optional<double> ReferenceDay(fitsfile* file) {
  if (const auto bjd = SplitKey(file, "BJDREFI", "BJDREFF", "BJDREF")) return bjd;
  if (const auto jd = SplitKey(file, "JDREFI", "JDREFF", "JDREF")) return jd;
  if (const auto mjd = SplitKey(file, "MJDREFI", "MJDREFF", "MJDREF")) return *mjd + 2400000.5;
  return std::nullopt;
}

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
  if (error == std::errc() && end == choice.data() + choice.size()) {
    return number >= 1 && number <= columns ? number : 0;
  }
  status = 0;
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
    status = 0;
    Fits().makeKeyName("TTYPE", i, key, &status);
    status = 0;
    Fits().readKey(file, TSTRING, key, value, nullptr, &status);
    names.emplace_back(Trimmed(value));
  }
  return names;
}

bool ReadDoubles(fitsfile* file, int column, long long rows, std::vector<double>& values) {
  values.assign(static_cast<std::size_t>(rows), 0.0);
  double missing = std::numeric_limits<double>::quiet_NaN();
  int anyMissing = 0;
  int status = 0;
  if (rows == 0) return true;
  return Fits().readColumn(file, TDOUBLE, column, 1, 1, rows, &missing, values.data(), &anyMissing,
                           &status) == 0;
}

// The reader's way through a file: the file, what it found so far, and why it stopped.
struct FitsReading {
  const std::filesystem::path& path;
  const ReadChoices& choices;
  FitsFile file;
  LightCurve curve;
  std::string refusal;
  int timeColumn = 0, fluxColumn = 0, qualityColumn = 0;  // 1-based; 0: none
  long long rows = 0;

  fitsfile* get() const { return file.get(); }
  bool Refuse(std::string what) {
    refusal = std::move(what);
    return false;
  }
};

// Phase 1: the file opened, by its name alone (cfitsio's extended names, "file.fits[2]", are not
// wanted); a file that cannot be opened is said as the data-file reader says it.
bool OpenFile(FitsReading& reading, const MessageSink& report) {
  if (const FileError error = OpenableForReading(reading.path); error != FileError::None) {
    if (report) report({FileErrorMessage(error), reading.path.string()});
    return false;
  }
  fitsfile* opened = nullptr;
  int status = 0;
  if (Fits().openDiskFile(&opened, reading.path.c_str(), READONLY, &status) != 0) {
    return reading.Refuse("not a FITS file that can be read (" + CfitsioText(status) + ")");
  }
  reading.file.reset(opened);
  return true;
}

// Phase 2: the LIGHTCURVE extension and its columns: the time, the flux (the chosen one, else
// PDCSAP_FLUX, else KSPSAP_FLUX, else SAP_FLUX) and the quality flags.
bool ChooseColumns(FitsReading& reading) {
  char extension[] = "LIGHTCURVE";
  int status = 0;
  if (Fits().moveToNamedHdu(reading.get(), BINARY_TBL, extension, 0, &status) != 0) {
    return reading.Refuse(
        "no LIGHTCURVE extension (this is not a TESS or Kepler light-curve file)");
  }
  const ReadChoices& choices = reading.choices;
  LightCurve& curve = reading.curve;
  curve.columnNames = ColumnNames(reading.get());
  const std::string columns = " (the columns are " + JoinedNames(curve.columnNames) + ")";
  reading.timeColumn =
      ColumnNumber(reading.get(), choices.timeColumn.empty() ? "TIME" : choices.timeColumn);
  if (reading.timeColumn == 0) {
    return reading.Refuse(
        "the LIGHTCURVE extension has no column " +
        (choices.timeColumn.empty() ? std::string("TIME") : QuotedCell(choices.timeColumn)) +
        columns);
  }
  if (!choices.brightnessColumn.empty()) {
    reading.fluxColumn = ColumnNumber(reading.get(), choices.brightnessColumn);
    if (reading.fluxColumn == 0) {
      return reading.Refuse("the LIGHTCURVE extension has no column " +
                            QuotedCell(choices.brightnessColumn) + columns);
    }
  } else {
    for (const char* name : {"PDCSAP_FLUX", "KSPSAP_FLUX", "SAP_FLUX"}) {
      reading.fluxColumn = ColumnNumber(reading.get(), name);
      if (reading.fluxColumn != 0) break;
    }
    if (reading.fluxColumn == 0) {
      return reading.Refuse(
          "the LIGHTCURVE extension has no column PDCSAP_FLUX, KSPSAP_FLUX or SAP_FLUX" + columns);
    }
  }
  reading.qualityColumn = ColumnNumber(reading.get(), "QUALITY");
  curve.timeColumnName = curve.columnNames[static_cast<std::size_t>(reading.timeColumn - 1)];
  curve.brightnessColumnName = curve.columnNames[static_cast<std::size_t>(reading.fluxColumn - 1)];
  curve.brightnessIsFlux = choices.brightnessKind != BrightnessKind::Magnitude;
  return true;
}

// Phase 3: the star (OBJECT, RA_OBJ, DEC_OBJ of the extension's header, else the primary one's)
// and the time column's standard from TIMESYS, TIMEREF, TIMEUNIT and the reference day.
void ReadStarAndStandard(FitsReading& reading, const std::optional<std::string>& primaryObject,
                         const std::optional<double>& primaryRa,
                         const std::optional<double>& primaryDec) {
  fitsfile* const file = reading.get();
  LightCurve& curve = reading.curve;
  curve.targetName = StringKey(file, "OBJECT").value_or(primaryObject.value_or(""));
  const auto ra = NumberKey(file, "RA_OBJ") ? NumberKey(file, "RA_OBJ") : primaryRa;
  const auto dec = NumberKey(file, "DEC_OBJ") ? NumberKey(file, "DEC_OBJ") : primaryDec;
  if (ra && dec && std::isfinite(*ra) && std::isfinite(*dec)) {
    curve.direction = SkyDirection{*ra, *dec};
  }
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
}

// Phase 4: the number of rows, NAXIS2, held against the file before anything is made for them:
// NAXIS2 rows of NAXIS1 bytes must fit in the file after the table's header. A header that
// claims more (a damaged or cut file, or a lying one: 10^9 rows in 175 KB took 7.8 GB and 10 s
// before its message, 2^63 - 1 ended the program) is refused at once.
bool CountRows(FitsReading& reading) {
  int status = 0;
  long long rows = 0;
  long long headerStart = 0, dataStart = 0, dataEnd = 0;
  long long rowBytes = 0;
  if (Fits().numberOfRows(reading.get(), &rows, &status) != 0 ||
      Fits().hduAddresses(reading.get(), &headerStart, &dataStart, &dataEnd, &status) != 0 ||
      Fits().readKey(reading.get(), TLONGLONG, "NAXIS1", &rowBytes, nullptr, &status) != 0) {
    return reading.Refuse("the LIGHTCURVE table cannot be read (" + CfitsioText(status) + ")");
  }
  std::error_code unknown;
  const std::uintmax_t fileBytes = std::filesystem::file_size(reading.path, unknown);
  const long long tableBytes =
      unknown || fileBytes < static_cast<std::uintmax_t>(std::max(dataStart, 0LL))
          ? 0
          : static_cast<long long>(fileBytes - static_cast<std::uintmax_t>(dataStart));
  // rows * rowBytes > tableBytes, without the product (which may not fit).
  if (rows < 0 || rowBytes <= 0 || (rows > 0 && rows > tableBytes / rowBytes)) {
    return reading.Refuse("the LIGHTCURVE table's header gives " + std::to_string(rows) +
                          " rows of " + std::to_string(rowBytes) + " bytes, but the file holds " +
                          std::to_string(tableBytes) +
                          " bytes of table: the file is damaged or cut short");
  }
  reading.rows = rows;
  return true;
}

// Phase 5: the time, flux and quality of every row; rows with a QUALITY flag or without a finite
// time or flux are left out and counted.
bool ReadRows(FitsReading& reading) {
  std::vector<double> time, flux, quality;
  fitsfile* const file = reading.get();
  if (!ReadDoubles(file, reading.timeColumn, reading.rows, time) ||
      !ReadDoubles(file, reading.fluxColumn, reading.rows, flux) ||
      (reading.qualityColumn != 0 &&
       !ReadDoubles(file, reading.qualityColumn, reading.rows, quality))) {
    return reading.Refuse("the LIGHTCURVE table cannot be read");
  }
  LightCurve& curve = reading.curve;
  int flagged = 0;
  int notFinite = 0;
  for (long long r = 0; r < reading.rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    if (reading.qualityColumn != 0 && quality[i] != 0.0) {
      ++flagged;
      continue;
    }
    if (!std::isfinite(time[i]) || !std::isfinite(flux[i])) {
      ++notFinite;
      continue;
    }
    curve.time.push_back(time[i]);
    curve.brightness.push_back(flux[i]);
    curve.line.push_back(static_cast<int>(r + 1));
  }
  const std::string dropped = std::to_string(flagged) + " rows with a QUALITY flag and " +
                              std::to_string(notFinite) + " without a finite time or " +
                              curve.brightnessColumnName + " left out";
  if (curve.time.empty()) {
    return reading.Refuse(reading.rows == 0 ? "the LIGHTCURVE table has no rows"
                                            : "no rows left: " + dropped);
  }
  if (flagged + notFinite > 0) curve.notes.push_back(dropped);
  return true;
}

}  // namespace

std::optional<LightCurve> ReadFitsFile(const std::filesystem::path& path,
                                       const ReadChoices& choices, const MessageSink& report) {
  FitsReading reading{path, choices, FitsFile(nullptr), {}, {}};
  if (!Fits().problem.empty()) {
    reading.refusal = Fits().problem;
  } else if (OpenFile(reading, report)) {
    const auto primaryObject = StringKey(reading.get(), "OBJECT");
    const auto primaryRa = NumberKey(reading.get(), "RA_OBJ");
    const auto primaryDec = NumberKey(reading.get(), "DEC_OBJ");
    if (ChooseColumns(reading)) {
      ReadStarAndStandard(reading, primaryObject, primaryRa, primaryDec);
      if (CountRows(reading) && ReadRows(reading)) return std::move(reading.curve);
    }
  } else if (reading.refusal.empty()) {
    return std::nullopt;  // OpenFile reported it
  }
  ReportReadFailure(report, path, "", 0, reading.refusal);
  return std::nullopt;
}

}  // namespace kelvara
