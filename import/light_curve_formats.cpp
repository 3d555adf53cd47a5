/*
 * Recognises a light-curve file's format from its first bytes and answers what each format
 * accepts. One constant table drives this: detection walks its rows in order, lookups by key or
 * format search it, and refusals take their wording from it. A second table ties each column
 * option to its command-line name and to the matching flag in a format's row, so checking an
 * option needs no switch.
 */
#include "import/light_curve_formats.h"

#include <cassert>
#include <fstream>

#include "import/aavso_reader.h"
#include "import/aij_reader.h"
#include "import/columns_reader.h"
#include "import/fits_reader.h"
#include "import/text_table.h"

namespace kelvara {
namespace {

// AAVSO: a "#TYPE=" line among the first.
bool LooksLikeAavso(std::string_view head) {
  LineReader lines{head};
  std::string_view line;
  while (lines.Next(line)) {
    if (StartsWithNoCase(Trimmed(line), "#TYPE=")) return true;
  }
  return false;
}

// AstroImageJ: a first line of tab-separated names, among them a relative flux, a source's
// magnitude or a JD_UTC.
bool LooksLikeAij(std::string_view head) {
  LineReader lines{head};
  std::string_view line;
  while (lines.Next(line)) {
    // Blank lines are skipped, but the first line with text decides alone: names further down do
    // not count, and without a tab the answer is false even if JD_UTC appears.
    if (Trimmed(line).empty()) continue;
    return line.find('\t') != std::string_view::npos &&
           (ContainsNoCase(line, "rel_flux_") || ContainsNoCase(line, "Source_AMag_") ||
            ContainsNoCase(line, "JD_UTC"));
  }
  return false;
}

// FITS: the first card of the primary header.
bool LooksLikeFits(std::string_view head) {
  return head.starts_with("SIMPLE  =");
}

constexpr std::string_view NoFilters = "only an AAVSO report has filters";
constexpr std::string_view NoQuality = "only a FITS file has a QUALITY column";

// A file that passes two tests gets the earlier row's format. Values match fields by position: the
// five flags run time, magnitude, flux, filter, quality, so aavso's true, true, false, true, false
// refuses flux and quality. One row must keep a null test, as detection falls back on it.
constexpr LightCurveFormatEntry kFormats[] = {
    {LightCurveFormat::Aavso, "aavso", "AAVSO Extended Format", ReadAavsoFile, LooksLikeAavso,
     "DATE (JD, HJD or EXCEL as #DATE= says), or DATE-OBS (UTC)", "MAGNITUDE, or MAG", true, true,
     false, true, false, "an AAVSO report holds magnitudes", "", NoQuality},
    {LightCurveFormat::Aij, "aij", "AstroImageJ table", ReadAijFile, LooksLikeAij,
     "of JD_UTC, HJD_UTC and BJD_TDB the one on the table's standard",
     "Source_AMag_T1, or rel_flux_T1", true, true, true, false, false, "", NoFilters, NoQuality},
    {LightCurveFormat::Columns, "columns", "Plain columns", ReadColumnsFile, nullptr, "column 1",
     "column 2", true, true, true, false, false, "", NoFilters, NoQuality},
    {LightCurveFormat::Fits, "fits", "TESS/Kepler FITS", ReadFitsFile, LooksLikeFits, "TIME",
     "PDCSAP_FLUX, else KSPSAP_FLUX, else SAP_FLUX", true, true, true, false, true, "", NoFilters,
     ""},
};

// Each column option: its name, and the field of a format's row that says whether it takes it.
struct ColumnOptionRow {
  ColumnOption option;
  std::string_view name;
  bool LightCurveFormatEntry::*taken;
};
constexpr ColumnOptionRow kColumnOptionRows[] = {
    {ColumnOption::TimeColumn, "--time-column", &LightCurveFormatEntry::timeColumn},
    {ColumnOption::MagnitudeColumn, "--mag-column", &LightCurveFormatEntry::magnitudeColumn},
    {ColumnOption::FluxColumn, "--flux-column", &LightCurveFormatEntry::fluxColumn},
    {ColumnOption::Filter, "--filter", &LightCurveFormatEntry::filter},
    {ColumnOption::Quality, "--quality", &LightCurveFormatEntry::quality},
};

const ColumnOptionRow& RowOf(ColumnOption option) {
  for (const ColumnOptionRow& row : kColumnOptionRows) {
    if (row.option == option) return row;
  }
  // With asserts compiled out, an option without a row would quietly get the time column's, so a
  // new ColumnOption needs its row here.
  assert(false && "every column option has a row");
  return kColumnOptionRows[0];
}

}  // namespace

std::string_view ColumnOptionName(ColumnOption option) {
  return RowOf(option).name;
}

bool LightCurveFormatEntry::Takes(ColumnOption option) const {
  // The dot binds before ->*, so the row's member pointer is fetched first and then read on this
  // entry.
  return this->*RowOf(option).taken;
}

std::span<const LightCurveFormatEntry> LightCurveFormats() {
  return kFormats;
}

const LightCurveFormatEntry& FormatEntry(LightCurveFormat format) {
  for (const LightCurveFormatEntry& entry : kFormats) {
    if (entry.format == format) return entry;
  }
  assert(false && "every format has an entry");
  return kFormats[0];
}

std::optional<LightCurveFormat> LightCurveFormatFromKey(std::string_view key) {
  for (const LightCurveFormatEntry& entry : kFormats) {
    if (entry.key == key) return entry.format;
  }
  return std::nullopt;
}

std::string LightCurveFormatKeys() {
  std::string keys;
  const std::size_t count = std::size(kFormats);
  for (std::size_t i = 0; i < count; ++i) {
    // The separator goes before each key but the first, and the last gets the word: with four
    // keys, i = 1 and 2 add a comma and i = 3 adds " or ".
    keys += i == 0 ? "" : i + 1 == count ? " or " : ", ";
    keys += kFormats[i].key;
  }
  return keys;
}

LightCurveFormat DetectLightCurveFormatOfHead(std::string_view head) {
  const LightCurveFormatEntry* fallback = nullptr;
  for (const LightCurveFormatEntry& entry : kFormats) {
    // The row without a test is only remembered, so its place in the table does not matter: fits
    // stands after columns and is still tried before the fallback is used.
    if (entry.looksLike == nullptr) {
      fallback = &entry;
    } else if (entry.looksLike(head)) {
      return entry.format;
    }
  }
  assert(fallback != nullptr);
  return fallback->format;
}

LightCurveFormat DetectLightCurveFormat(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(DetectionBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than DetectionBytes leaves padding zeros, which gcount cuts off; one that
  // cannot be opened leaves an empty head and is taken for plain columns.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return DetectLightCurveFormatOfHead(head);
}

std::string ImportHintForDataFile(std::string_view head) {
  // Cutting the head to DetectionBytes keeps this hint in step with detection from a path; substr
  // accepts a shorter head.
  const LightCurveFormatEntry& entry =
      FormatEntry(DetectLightCurveFormatOfHead(head.substr(0, DetectionBytes)));
  if (entry.looksLike == nullptr) return {};
  return "It looks like a light curve (" + std::string(entry.title) +
         "): import it with File > Import Light Curve ..., or kelvara-batch --import " +
         std::string(entry.key) + ".";
}

std::string ColumnOptionProblem(LightCurveFormat format, ColumnOption option) {
  const LightCurveFormatEntry& entry = FormatEntry(format);
  if (entry.Takes(option)) return {};
  // Time and magnitude columns have no stored reason, so a refusal of either would end after the
  // format's key.
  const std::string_view why = option == ColumnOption::FluxColumn ? entry.withoutFlux
                               : option == ColumnOption::Filter   ? entry.withoutFilter
                               : option == ColumnOption::Quality  ? entry.withoutQuality
                                                                  : std::string_view();
  std::string problem = std::string(ColumnOptionName(option)) + " does not apply to --import " +
                        std::string(entry.key);
  if (!why.empty()) problem += ": " + std::string(why);
  return problem;
}

}  // namespace kelvara
