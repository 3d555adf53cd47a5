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
// time or flux is not a finite number are left out and counted, and so are the rows whose
// QUALITY has a bit of the chosen mask (ReadChoices::quality) for the mission TELESCOP names;
// for a file of neither mission every bit set leaves a row out unless the mask is None.
// The star: OBJECT, RA_OBJ and DEC_OBJ (degrees) of the extension's or the primary header.
// Each point's sector: SECTOR, QUARTER or CAMPAIGN; its exposure: NUM_FRM x FRAMETIM, else
// TIMEDEL (light_curve.h).
//
// The table is read in pieces of the rows cfitsio's buffers hold, every column of a piece from
// the same buffered bytes, so the file is read once; the reader keeps only the LightCurve's
// columns (32 bytes a kept row) and one piece's values (a few tens of kilobytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

// Whose QUALITY bits a file carries.
enum class QualityMission { Tess, Kepler, Unknown };

// The QUALITY bits that leave a row out, by mission and mask: lightkurve's documented
// masks, which follow the missions' own advice (TESS Science Data Products Description,
// table 28; Kepler Archive Manual, table 2-3), bits counted from 1:
//   TESS default: 1 attitude tweak, 2 safe mode, 3 coarse point, 4 Earth point,
//     5 Argabrightening, 6 desaturation (momentum dump), 8 manual exclude, 10 impulsive
//     outlier, 15 bad calibration (17087);
//   TESS hard: also 7 cosmic ray in the aperture, 11 cosmic ray in the collateral pixels,
//     12 and 13 stray light (24319);
//   Kepler and K2 default: 1, 2, 3, 4, 6 desaturation, 9 manual exclude, 15 detector anomaly,
//     17 no data, 21 thruster firing (1130799);
//   Kepler and K2 hard: also 8 cosmic ray in the aperture, 11 sensitivity dropout, 14 cosmic
//     ray in the collateral pixels, 20 possible thruster firing (1664431);
//   Hardest: every bit (the rule of the import before the masks); None: no bit. A file of an
//   unknown mission: every bit, unless None.
std::uint32_t QualityBitsLeftOut(QualityMask mask, QualityMission mission);

std::optional<LightCurve> ReadFitsFile(const std::filesystem::path& path,
                                       const ReadChoices& choices, const MessageSink& report);

}  // namespace kelvara
