// TESS and Kepler/K2 light-curve FITS files (SPOC, TESS-SPOC, QLP, Kepler and K2 LC files),
// read with cfitsio: the binary-table extension LIGHTCURVE, its TIME column and a flux column.
//
// The time standard comes from the header (TESS Science Data Products Description, SDPDD;
// Kepler Archive Manual): TIMESYS TDB with TIMEREF SOLARSYSTEM is BJD_TDB, UTC with
// HELIOCENTER is HJD_UTC, UTC with LOCAL, TOPOCENTER or GEOCENTER is JD_UTC; TIMEUNIT must be
// days; the column's values are days since BJDREFI + BJDREFF (or JDREFI + JDREFF, or
// MJDREFI + MJDREFF + 2400000.5), never an assumed offset.
//
// Flux: the chosen column, else PDCSAP_FLUX, else QLP's KSPSAP_FLUX, else SAP_FLUX. Rows whose
// QUALITY is not 0, or whose time or flux is not a finite number, are left out and counted.
// The star: OBJECT, RA_OBJ and DEC_OBJ (degrees) of the extension's or the primary header.
#pragma once

#include <filesystem>
#include <optional>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

std::optional<LightCurve> ReadFitsFile(const std::filesystem::path& path,
                                       const ReadChoices& choices, const MessageSink& report);

}  // namespace kelvara
