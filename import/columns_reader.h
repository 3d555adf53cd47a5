// Plain columns of numbers: whitespace-, comma- or semicolon-separated text (the separator is
// that of the first data line: a semicolon if it has one, else a comma if it has one, else
// blanks and tabs), "#" comment lines, blank lines, and an optional header row (a first line
// none of whose fields is a number). Where there is no header row, a comment line just above
// the data with as many names as the rows have fields names the columns ("# BJD mag err").
//
// Defaults: time column 1, brightness column 2, magnitudes unless the brightness column's name
// holds "flux"; the time standard is the one the time column's name states (JD_UTC, HJD_UTC,
// BJD_TDB, BTJD, BKJD), else the user must give it. A "nan" time or brightness leaves its row
// out (counted in a note); any other text that is not a number is refused with its line.
#pragma once

#include <filesystem>
#include <optional>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

std::optional<LightCurve> ReadColumnsFile(const std::filesystem::path& path,
                                          const ReadChoices& choices, const MessageSink& report);

}  // namespace kelvara
