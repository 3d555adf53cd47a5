// The AAVSO Extended Format (aavso.org, "Extended File Format"): "#" header lines
// #TYPE=Extended, #OBSCODE=, #SOFTWARE=, #DELIM= (a character, or the words "comma" and "tab"),
// #DATE=JD|HJD|EXCEL, #OBSTYPE=, then one line per observation with the fields STARID, DATE,
// MAGNITUDE, MAGERR, FILTER, TRANS, MTYPE, CNAME, CMAG, KNAME, KMAG, AIRMASS, GROUP, CHART,
// NOTES, "na" for a value not given.
//
// Also the variant that photometry programs write: #DELIMITER= in place of #DELIM=, a "#" line
// naming the columns (#NAME,DATE-OBS,MAG,MAG_ERR,FILTER,...) and ISO date-times in UTC
// ("2026-08-08 20:43:16.427", or with "T") in a DATE-OBS column; #DATE= is then the report's
// own date and is not read.
//
// Times: JD is the geocentric JD in UTC, HJD heliocentric in UTC, EXCEL days since 1899-12-30
// 00:00 UTC, a date-time UTC. Rows need not be in time order. A magnitude "na" or a
// fainter-than estimate ("<14.2") is no measurement: the row is left out and counted. With
// several filters, the chosen one is taken, else the one with the most rows (a note says which).
// The file must hold one star (STARID); its name and #OBSCODE are taken for the table.
#pragma once

#include <filesystem>
#include <optional>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

std::optional<LightCurve> ReadAavsoFile(const std::filesystem::path& path,
                                        const ReadChoices& choices, const MessageSink& report);

}  // namespace kelvara
