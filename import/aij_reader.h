// AstroImageJ measurement tables: a header row of column names, then one row per image, the
// fields separated by tabs (or commas, in a table saved as .csv). The first column is often an
// unnamed row number.
//
// Defaults by column name: the time column is, of JD_UTC, HJD_UTC and BJD_TDB, the one on the
// table's standard (no conversion needed), else the first of JD_UTC, BJD_TDB, HJD_UTC,
// J.D.-2400000 present; the brightness is Source_AMag_T1 (a magnitude) where present, else
// rel_flux_T1 (a flux). The time standard follows from the column's name. A "NaN" value leaves
// its row out (counted in a note).
#pragma once

#include <filesystem>
#include <optional>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

std::optional<LightCurve> ReadAijFile(const std::filesystem::path& path, const ReadChoices& choices,
                                      const MessageSink& report);

}  // namespace kelvara
