// Importing an observer's light curve: a reader of import/ makes a LightCurve of the file, and
// MakeObservations turns it into the rows of an observation table, the same table the data-file
// reader fills:
//   - each time is the column's value plus the standard's and the user's offsets, converted to
//     the table's standard (timescales/time_conversion.h); the table's column I holds it less
//     2400000;
//   - rows are sorted by time; a gap of more than 0.4 d starts a new night, numbered from 1;
//   - phase = frac((T - epoch) / period) on the table's standard; the cycle number
//     E = floor((T - epoch) / period) goes into column J, which holds -32768..32767: a cycle
//     number outside that range is reduced modulo 65536 into it (E - 65536 k), so that nearby
//     cycles keep their differences and the saved data file loads back;
//   - magnitudes as given, or -2.5 log10(flux / median flux) for fluxes;
//   - column A the night, B the observer, C the month and day (MMDD) of the UTC date of the
//     night's first observation, D the UTC date and time, E the geocentric JD_UTC less 2400000,
//     F and G the comparison and check star magnitudes (AAVSO; else 0), H and L the magnitude;
//     M to P are 0.
// ImportLightCurve does both and puts the rows in place with ReplaceObservations, the one place
// a table is replaced; every failure leaves the loaded table and results as they were.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ephemeris.h"
#include "core/found_ephemeris.h"
#include "core/observation_rows.h"
#include "core/program_state.h"
#include "import/ephemeris_search.h"
#include "import/light_curve.h"
#include "methods/message_sink.h"
#include "period/period_search.h"
#include "timescales/time_conversion.h"

namespace kelvara {

struct ImportSettings {
  LightCurveFormat format = LightCurveFormat::Columns;
  ReadChoices read;
  // The time column's standard as the user states it; without it, the file's.
  std::optional<ColumnTimeStandard> timeStandard;
  double timeOffset = 0.0;                // days added to the column's values
  std::optional<SkyDirection> direction;  // the user's; without it, the file's
  std::string observer;                   // the user's; without it, the file's
  std::string target;                     // the user's; without it, the file's
  // The time range, inclusive, on the file's own standard (see InTimeRange).
  std::optional<double> from, to;
  TimeStandard outputStandard = TimeStandard::HjdUtc;
  std::optional<Ephemeris> ephemeris;  // epoch a full JD on outputStandard; required
  // The most rows the table takes (tests lower it to see the refusal).
  int rowLimit = MaxImportedRows;
  // Find the ephemeris from the light curve itself (SearchCurveEphemeris), searching this
  // range of periods: the table's phases then come from the found one, and `ephemeris`, when
  // given too, stays only as the star's reference for cycle numbers and O - C (given, it also
  // stands in when the search finds nothing). Without it `ephemeris` is required.
  std::optional<period::PeriodSearchOptions> findEphemeris;
  // An ephemeris found beforehand from this same light curve (the import dialog's search) and
  // given as `ephemeris`: the table keeps what the search measured, without searching again.
  std::optional<FoundEphemeris> found;
};

// Whether a row's time, `written` as the file writes it with `offset` days to add for the full
// Julian date on the file's standard, lies in the range of `settings`. A bound below 1000000
// (ReducedJulianDateLimit of oc/oc_analysis.h) is compared with the time as written (BTJD 1740.5
// of a TESS file, HJD - 2400000 of a file that drops the "24"), a larger one with the full Julian
// date (2458740.5). Both mean the same where a file writes full dates; a full date cannot be
// taken for a written time that needs an offset, since such times lie below a million.
bool InTimeRange(const ImportSettings& settings, double written, double offset);

// Reads the file with the reader of `format` (import/light_curve_formats.h); nothing after
// reporting why. Every point has its sector (1 where the file states none) and its exposure (the
// user's where chosen, else the file's, else 0).
std::optional<LightCurve> ReadLightCurve(const std::filesystem::path& path, LightCurveFormat format,
                                         const ReadChoices& choices, const MessageSink& report);

// One target's files, each read once with the reader of `settings.format` and, when there are
// several, stitched into one curve (import/stitch_light_curves.h); the curve of one file is as
// ReadLightCurve reads it. Nothing after reporting why.
std::optional<LightCurve> ReadTargetLightCurve(const std::vector<std::filesystem::path>& paths,
                                               const ImportSettings& settings,
                                               const MessageSink& report);

// The format a file looks like: FITS by its first bytes, AAVSO by a #TYPE= line, AstroImageJ by
// a tab-separated header naming rel_flux_ or Source_AMag_ or JD_UTC columns; else plain
// columns.
LightCurveFormat DetectLightCurveFormat(const std::filesystem::path& path);

// The light curve as the import would make its table of it, before the table is made: the rows
// it keeps (within the time range, with a usable flux), in time order, each time converted to the
// table's standard as a full Julian date, the brightness as the file gives it; what the period
// search takes, which needs no ephemeris. Nothing after reporting why (naming `path`) as
// MakeObservations would; no limit on the number of rows.
std::optional<SearchedCurve> ConvertCurve(const LightCurve& curve, const ImportSettings& settings,
                                          const std::filesystem::path& path,
                                          const MessageSink& report);

// The ephemeris found in the curve read with `settings` (ConvertCurve, then SearchEphemeris), or
// nothing after reporting why its rows cannot be converted.
std::optional<EphemerisSearch> SearchCurveEphemeris(const LightCurve& curve,
                                                    const ImportSettings& settings,
                                                    const period::PeriodSearchOptions& options,
                                                    const std::filesystem::path& path,
                                                    const MessageSink& report);

// The rows of an imported table.
struct ImportedObservations {
  NewObservations rows;
  std::string target;
  std::vector<std::string> notes;  // what was decided or left out, for the user
};

// Makes the table's rows from `curve`, or reports why not (naming `path`) and returns false.
bool MakeObservations(const LightCurve& curve, const ImportSettings& settings,
                      const std::filesystem::path& path, ImportedObservations& imported,
                      const MessageSink& report);

// What the table's magnitude column holds after importing `curve`.
MagnitudeColumn MagnitudesOf(const LightCurve& curve);

// Reads `path` and replaces the loaded table by its rows; sets the state's time standard,
// ephemeris, target and magnitude column afresh (PutTableInPlace), clears haveSolution. On failure
// reports one message and changes nothing. `notes` (if given) receives the readers' and the
// import's notes.
bool ImportLightCurve(ProgramState& state, const std::filesystem::path& path,
                      const ImportSettings& settings, const MessageSink& report,
                      std::vector<std::string>* notes = nullptr);
// The same for one target's files (ReadTargetLightCurve); messages about the whole target name
// the first file.
bool ImportLightCurve(ProgramState& state, const std::vector<std::filesystem::path>& paths,
                      const ImportSettings& settings, const MessageSink& report,
                      std::vector<std::string>* notes = nullptr);

// The same for a light curve already read (`path` names it in the messages): its rows replace
// the loaded table.
bool ImportLightCurve(ProgramState& state, const LightCurve& curve,
                      const std::filesystem::path& path, const ImportSettings& settings,
                      const MessageSink& report, std::vector<std::string>* notes = nullptr);

}  // namespace kelvara
