#include "import/fits_reader.h"

#include <dlfcn.h>
#include <fitsio.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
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
      Bind(library, "ffgnrw", calls.numberOfRows) && Bind(library, "ffgcv", calls.readColumn);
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

bool ReadDoubles(fitsfile* file, int column, long rows, std::vector<double>& values) {
  values.assign(static_cast<std::size_t>(rows), 0.0);
  double missing = std::numeric_limits<double>::quiet_NaN();
  int anyMissing = 0;
  int status = 0;
  if (rows == 0) return true;
  return Fits().readColumn(file, TDOUBLE, column, 1, 1, rows, &missing, values.data(), &anyMissing,
                           &status) == 0;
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

}  // namespace

std::optional<LightCurve> ReadFitsFile(const std::filesystem::path& path,
                                       const ReadChoices& choices, const MessageSink& report) {
  const auto fail = [&](const std::string& what) {
    ReportReadFailure(report, path, "", 0, what);
    return std::nullopt;
  };
  if (!Fits().problem.empty()) return fail(Fits().problem);
  fitsfile* opened = nullptr;
  int status = 0;
  // A disk file by its name alone: cfitsio's extended names ("file.fits[2]") are not wanted.
  if (Fits().openDiskFile(&opened, path.c_str(), READONLY, &status) != 0) {
    return fail("not a FITS file that can be read (" + CfitsioText(status) + ")");
  }
  const FitsFile file(opened);

  LightCurve curve;
  const auto primaryObject = StringKey(file.get(), "OBJECT");
  const auto primaryRa = NumberKey(file.get(), "RA_OBJ");
  const auto primaryDec = NumberKey(file.get(), "DEC_OBJ");
  std::string primarySectorKey;
  const std::optional<int> primarySector = SegmentNumber(file.get(), primarySectorKey);
  char extension[] = "LIGHTCURVE";
  if (Fits().moveToNamedHdu(file.get(), BINARY_TBL, extension, 0, &status) != 0) {
    return fail("no LIGHTCURVE extension (this is not a TESS or Kepler light-curve file)");
  }
  curve.columnNames = ColumnNames(file.get());

  const int timeColumn =
      ColumnNumber(file.get(), choices.timeColumn.empty() ? "TIME" : choices.timeColumn);
  if (timeColumn == 0) {
    return fail(
        "the LIGHTCURVE extension has no column " +
        (choices.timeColumn.empty() ? std::string("TIME") : "\"" + choices.timeColumn + "\"") +
        " (the columns are " + JoinedNames(curve.columnNames) + ")");
  }
  int fluxColumn = 0;
  if (!choices.brightnessColumn.empty()) {
    fluxColumn = ColumnNumber(file.get(), choices.brightnessColumn);
    if (fluxColumn == 0) {
      return fail("the LIGHTCURVE extension has no column \"" + choices.brightnessColumn +
                  "\" (the columns are " + JoinedNames(curve.columnNames) + ")");
    }
  } else {
    for (const char* name : {"PDCSAP_FLUX", "KSPSAP_FLUX", "SAP_FLUX"}) {
      fluxColumn = ColumnNumber(file.get(), name);
      if (fluxColumn != 0) break;
    }
    if (fluxColumn == 0) {
      return fail(
          "the LIGHTCURVE extension has no column PDCSAP_FLUX, KSPSAP_FLUX or SAP_FLUX "
          "(the columns are " +
          JoinedNames(curve.columnNames) + ")");
    }
  }
  const int qualityColumn = ColumnNumber(file.get(), "QUALITY");
  curve.timeColumnName = curve.columnNames[static_cast<std::size_t>(timeColumn - 1)];
  curve.brightnessColumnName = curve.columnNames[static_cast<std::size_t>(fluxColumn - 1)];
  curve.brightnessIsFlux = choices.brightnessKind != BrightnessKind::Magnitude;

  // The star and the time keywords: the extension's header, else the primary one.
  curve.targetName = StringKey(file.get(), "OBJECT").value_or(primaryObject.value_or(""));
  const auto ra = NumberKey(file.get(), "RA_OBJ") ? NumberKey(file.get(), "RA_OBJ") : primaryRa;
  const auto dec = NumberKey(file.get(), "DEC_OBJ") ? NumberKey(file.get(), "DEC_OBJ") : primaryDec;
  if (ra && dec && std::isfinite(*ra) && std::isfinite(*dec))
    curve.direction = SkyDirection{*ra, *dec};
  std::optional<int> sector = SegmentNumber(file.get(), curve.sectorKey);
  if (!sector) {
    sector = primarySector;
    curve.sectorKey = primarySectorKey;
  }
  const std::optional<double> exposure = CadenceExposure(file.get());
  const std::string timesys = StringKey(file.get(), "TIMESYS").value_or("UTC");
  const std::string timeref = StringKey(file.get(), "TIMEREF").value_or("LOCAL");
  const std::string timeunit = StringKey(file.get(), "TIMEUNIT").value_or("d");
  const std::optional<double> reference = ReferenceDay(file.get());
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

  long rows = 0;
  status = 0;
  Fits().numberOfRows(file.get(), &rows, &status);
  std::vector<double> time, flux, quality;
  if (!ReadDoubles(file.get(), timeColumn, rows, time) ||
      !ReadDoubles(file.get(), fluxColumn, rows, flux) ||
      (qualityColumn != 0 && !ReadDoubles(file.get(), qualityColumn, rows, quality))) {
    return fail("the LIGHTCURVE table cannot be read");
  }
  int flagged = 0;
  int notFinite = 0;
  for (long r = 0; r < rows; ++r) {
    const std::size_t i = static_cast<std::size_t>(r);
    if (qualityColumn != 0 && quality[i] != 0.0) {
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
    if (sector) curve.sector.push_back(*sector);
    if (exposure) curve.exposure.push_back(*exposure);
  }
  const std::string dropped = std::to_string(flagged) + " rows with a QUALITY flag and " +
                              std::to_string(notFinite) + " without a finite time or " +
                              curve.brightnessColumnName + " left out";
  if (curve.time.empty()) {
    return fail(rows == 0 ? "the LIGHTCURVE table has no rows" : "no rows left: " + dropped);
  }
  if (flagged + notFinite > 0) curve.notes.push_back(dropped);
  return curve;
}

}  // namespace kelvara
