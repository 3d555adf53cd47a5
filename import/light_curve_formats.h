// The one table of the light-curve formats the import reads: each format's key (the value of
// kelvara-batch --import), its title (the import dialog's list, the batch help), its reader, how
// a file is recognised as one, its default columns, and which of the column options it takes.
// The dialog's list, the batch help and option checks, the messages that name a format and the
// manual page's list (a test compares them) all come from here: a new format is a row here and
// its reader.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

// The options of an import that a format may or may not take, as kelvara-batch names them: the
// columns, the filter, the QUALITY mask.
enum class ColumnOption { TimeColumn, MagnitudeColumn, FluxColumn, Filter, Quality };
inline constexpr ColumnOption kColumnOptions[] = {
    ColumnOption::TimeColumn, ColumnOption::MagnitudeColumn, ColumnOption::FluxColumn,
    ColumnOption::Filter, ColumnOption::Quality};

// "--time-column", "--mag-column", "--flux-column", "--filter", "--quality".
std::string_view ColumnOptionName(ColumnOption option);

using LightCurveReader = std::optional<LightCurve> (*)(const std::filesystem::path& path,
                                                       const ReadChoices& choices,
                                                       const MessageSink& report);

struct LightCurveFormatEntry {
  LightCurveFormat format;
  std::string_view key;    // "aavso"
  std::string_view title;  // "AAVSO Extended Format"
  LightCurveReader read;
  // Whether the first bytes of a file (up to DetectionBytes) are of this format; null for the
  // format a file is taken to be when it looks like none of the others (plain columns).
  bool (*looksLike)(std::string_view head);
  // The columns read when none is chosen, for the help and the manual.
  std::string_view defaultTime;
  std::string_view defaultBrightness;
  // Which column options the format takes; an option it does not take is refused (the batch
  // command exits with status 2), never silently ignored.
  bool timeColumn, magnitudeColumn, fluxColumn, filter, quality;
  // Why it takes no flux column, no filter or no QUALITY mask, for the refusal.
  std::string_view withoutFlux, withoutFilter, withoutQuality;

  bool Takes(ColumnOption option) const;
};

// Every format, in the order of the import dialog's list.
std::span<const LightCurveFormatEntry> LightCurveFormats();
const LightCurveFormatEntry& FormatEntry(LightCurveFormat format);

// The format whose key is `key`.
std::optional<LightCurveFormat> LightCurveFormatFromKey(std::string_view key);

// "aavso, aij, columns or fits".
std::string LightCurveFormatKeys();

// How many of a file's first bytes decide its format.
inline constexpr std::size_t DetectionBytes = 4096;

// The format of the file at `path` by its first bytes: the first format of the table that the
// head looks like, else the one without a test (plain columns).
LightCurveFormat DetectLightCurveFormat(const std::filesystem::path& path);
LightCurveFormat DetectLightCurveFormatOfHead(std::string_view head);

// What to tell a user who loaded, as a data file, a file that looks like a light curve the import
// reads ("It looks like a light curve (AAVSO Extended Format): import it with File > Import
// Light Curve ..., or kelvara-batch --import aavso."); empty when it looks like none but plain
// columns.
std::string ImportHintForDataFile(std::string_view head);

// The problem with a column option given for `format`, or empty when it takes the option:
// "--flux-column does not apply to --import aavso: an AAVSO report holds magnitudes".
std::string ColumnOptionProblem(LightCurveFormat format, ColumnOption option);

}  // namespace kelvara
