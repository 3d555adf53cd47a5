/*
 * Splits a generated light curve into the files a mission would deliver, writes each one through
 * cfitsio, and renders the curve's known eclipses as CSV. Planning comes first and leaves the path
 * empty, so the caller sets it before writing. The planned rows are indices into the curve, so the
 * same curve must be passed to both steps. Header and column helpers share one cfitsio status:
 * after a failure the later calls do nothing, which is why it is checked once at the end.
 */
#include "testsupport/mission_fits_files.h"

#include <fitsio.h>

#include <cmath>
#include <cstdint>
#include <map>

#include "format/decimal_text.h"

namespace kelvara::testsupport {
namespace {

constexpr double SecondsPerDay = 86400.0;
constexpr double KeplerQuarterDays = 93.0;
constexpr double LevelSteps[] = {0.9, 1.0, 1.1};
constexpr double BaseLevel = 12000.0;  // e-/s: a star of TESS magnitude about 10

// The reference day TIME counts from.
double ReferenceDay(Mission mission) {
  return mission == Mission::Tess ? 2457000.0 : 2454833.0;
}

// How the missions build a cadence: NUM_FRM frames of FRAMETIM seconds, each INT_TIME of light
// and READTIME of read-out, DEADC the share of the time that collects light. TESS takes 2-s
// frames (1.98 s of light; the 2-min and longer cadences lose a further fifth of the frames to
// the cosmic-ray mitigation, DEADC 0.792, 20-s cadences none); Kepler 6.54-s frames of 6.02 s of
// light. The frame time is fitted to the curve's cadence.
struct Frames {
  int count = 0;
  double frameSeconds = 0.0, integrationSeconds = 0.0, readSeconds = 0.0, deadTime = 0.0;
};

// The cadence must round to at least one frame, as its length is divided by the count. A TESS
// cadence of 120 s gives 60 frames of 2 s with 1.98 s of light each and DEADC 0.792; one of 20 s
// gives 10 frames and 0.99.
Frames FramesOf(Mission mission, double cadenceDays) {
  const double cadenceSeconds = cadenceDays * SecondsPerDay;
  Frames frames;
  if (mission == Mission::Tess) {
    frames.count = static_cast<int>(std::lround(cadenceSeconds / 2.0));
    // Dividing by the rounded count makes the frames fill the cadence exactly: 119 s gives 60
    // frames of 1.98333 s, not 59.5 frames of 2 s.
    frames.frameSeconds = cadenceSeconds / frames.count;
    frames.integrationSeconds = frames.frameSeconds * 0.99;
    frames.deadTime = cadenceSeconds < 60.0 ? 0.99 : 0.792;
  } else {
    // K2 takes this branch too. A cadence of 1765.46 s gives 270 frames.
    frames.count = static_cast<int>(std::lround(cadenceSeconds / 6.538751429414));
    frames.frameSeconds = cadenceSeconds / frames.count;
    frames.integrationSeconds = frames.frameSeconds * (6.019802903270 / 6.538751429414);
    frames.deadTime = 6.019802903270 / 6.538751429414;
  }
  // Taken as the remainder, so that INT_TIME and READTIME add up to FRAMETIM.
  frames.readSeconds = frames.frameSeconds - frames.integrationSeconds;
  return frames;
}

// cfitsio's calls take non-const texts.
void Key(fitsfile* file, const char* name, const std::string& value, const char* comment,
         int& status) {
  std::string text = value;
  fits_update_key(file, TSTRING, name, text.data(), comment, &status);
}
// The type code tells cfitsio how to read the pointer, so each overload must pair it with its own
// parameter type. An existing key of that name is replaced rather than repeated.
void Key(fitsfile* file, const char* name, double value, const char* comment, int& status) {
  fits_update_key(file, TDOUBLE, name, &value, comment, &status);
}
void Key(fitsfile* file, const char* name, int value, const char* comment, int& status) {
  fits_update_key(file, TINT, name, &value, comment, &status);
}

void WritePrimaryHeader(fitsfile* file, const MissionFile& planned, const MissionTarget& target,
                        int& status) {
  // An image without axes: the primary HDU carries keys alone, since a FITS binary table can only
  // stand in an extension.
  fits_create_img(file, 8, 0, nullptr, &status);
  Key(file, "TELESCOP", target.mission == Mission::Tess ? "TESS" : "Kepler", "telescope", status);
  // K2 shares TELESCOP "Kepler" with the Kepler mission, so MISSION is what tells the two apart.
  if (target.mission == Mission::K2) Key(file, "MISSION", "K2", "mission name", status);
  Key(file, "OBJECT", target.object, "string version of target id", status);
  Key(file, "RA_OBJ", target.raDegrees, "[deg] right ascension", status);
  Key(file, "DEC_OBJ", target.decDegrees, "[deg] declination", status);
  const char* segmentKey = target.mission == Mission::Tess     ? "SECTOR"
                           : target.mission == Mission::Kepler ? "QUARTER"
                                                               : "CAMPAIGN";
  Key(file, segmentKey, planned.segment, "observing segment", status);
}

// Keys go to the current HDU, so this must run after the table is created and before another HDU
// is opened. The planned rows must not be empty, since the first and last of them set the time
// span; PlanMissionFiles makes no file without rows.
void WriteTimeKeys(fitsfile* file, const MissionFile& planned, const BinaryLightCurve& curve,
                   const MissionTarget& target, int& status) {
  const double reference = ReferenceDay(target.mission);
  const Frames frames = FramesOf(target.mission, curve.cadence);
  const double first = curve.time[static_cast<std::size_t>(planned.rows.front())] - reference;
  const double last = curve.time[static_cast<std::size_t>(planned.rows.back())] - reference;
  // TIME is the middle of a cadence (TIMEPIXR 0.5), so the span reaches half a cadence beyond the
  // outer rows. Rows from 100.0 to 110.0 at a cadence of 0.02 d give TSTART 99.99, TSTOP 110.01
  // and TELAPSE 10.02.
  const double start = first - 0.5 * curve.cadence;
  const double stop = last + 0.5 * curve.cadence;
  Key(file, "TELESCOP", target.mission == Mission::Tess ? "TESS" : "Kepler", "telescope", status);
  Key(file, "OBJECT", target.object, "string version of target id", status);
  Key(file, "RA_OBJ", target.raDegrees, "[deg] right ascension", status);
  Key(file, "DEC_OBJ", target.decDegrees, "[deg] declination", status);
  Key(file, "TIMEREF", "SOLARSYSTEM", "barycentric correction applied to times", status);
  Key(file, "TASSIGN", "SPACECRAFT", "where time is assigned", status);
  Key(file, "TIMESYS", "TDB", "time system is Barycentric Dynamical Time (TDB)", status);
  // Both reference days are whole numbers, so the cast loses nothing and BJDREFF is 0.
  Key(file, "BJDREFI", static_cast<int>(reference), "integer part of BJD reference date", status);
  Key(file, "BJDREFF", 0.0, "fraction of the day in BJD reference date", status);
  Key(file, "TIMEUNIT", "d", "time unit for TIME, TSTART and TSTOP", status);
  Key(file, "TSTART", start, "observation start time in BJD - BJDREF", status);
  Key(file, "TSTOP", stop, "observation stop time in BJD - BJDREF", status);
  Key(file, "TELAPSE", stop - start, "[d] TSTOP - TSTART", status);
  Key(file, "LIVETIME", (stop - start) * frames.deadTime, "[d] TELAPSE multiplied by DEADC",
      status);
  // Unlike LIVETIME, this counts the rows present, so gaps lower it. With a TELAPSE of 10.02 d,
  // 400 rows of 0.02 d and DEADC 0.792, LIVETIME is 7.936 d and EXPOSURE 6.336 d.
  Key(file, "EXPOSURE", static_cast<double>(planned.rows.size()) * curve.cadence * frames.deadTime,
      "[d] time on source", status);
  Key(file, "DEADC", frames.deadTime, "deadtime correction", status);
  Key(file, "TIMEPIXR", 0.5, "bin time beginning=0 middle=0.5 end=1", status);
  Key(file, "INT_TIME", frames.integrationSeconds, "[s] photon accumulation time per frame",
      status);
  Key(file, "READTIME", frames.readSeconds, "[s] readout time per frame", status);
  Key(file, "FRAMETIM", frames.frameSeconds, "[s] frame time (INT_TIME + READTIME)", status);
  Key(file, "NUM_FRM", frames.count, "number of frames per time stamp", status);
  Key(file, "TIMEDEL", curve.cadence, "[d] time resolution of data", status);
}

// The file's rows of every column, as the table holds them.
struct Columns {
  // Element k of each vector belongs to the k-th planned row. The element types must agree with
  // the type codes WriteMissionFile passes to cfitsio.
  std::vector<double> time;
  std::vector<int> cadence;
  std::vector<float> sap, sapError, pdcsap, pdcsapError;
  std::vector<int> quality;
};

Columns ColumnsOf(const MissionFile& planned, const BinaryLightCurve& curve, Mission mission) {
  Columns columns;
  const double reference = ReferenceDay(mission);
  // Counted from the curve's first row, not the file's, so the numbers run on from file to file.
  // Adding the row index means a gap in time skips no number: a curve starting 10 d after the
  // reference at 0.02 d starts at 500, and its row 250 gets 750.
  const long firstCadence = std::lround((curve.time.front() - reference) / curve.cadence);
  for (const int row : planned.rows) {
    const std::size_t i = static_cast<std::size_t>(row);
    columns.time.push_back(curve.time[i] - reference);
    columns.cadence.push_back(static_cast<int>(firstCadence + row));
    // Flux and error take the same factor, which keeps the relative error. A flux of 0.98 at level
    // 10800 gives PDCSAP 10584 and SAP 10266.48; the narrowing to 32 bits comes last.
    const double flux = curve.flux[i] * planned.fluxLevel;
    const double error = curve.fluxError[i] * planned.fluxLevel;
    columns.pdcsap.push_back(static_cast<float>(flux));
    columns.pdcsapError.push_back(static_cast<float>(error));
    columns.sap.push_back(static_cast<float>(0.97 * flux));
    columns.sapError.push_back(static_cast<float>(0.97 * error));
    columns.quality.push_back(static_cast<int>(curve.quality[i]));
  }
  return columns;
}

}  // namespace

const char* MissionName(Mission mission) {
  switch (mission) {
    case Mission::Tess:
      return "tess";
    case Mission::Kepler:
      return "kepler";
    case Mission::K2:
      return "k2";
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch,
  // compilers that check enum switches can point out a mission added without a name.
  return "";
}

std::vector<MissionFile> PlanMissionFiles(const BinaryLightCurve& curve, Mission mission,
                                          int firstSegment) {
  // The ordered map returns the files by ascending segment, and the row loop keeps each file's
  // rows ascending. An empty curve gives no files.
  std::map<int, std::vector<int>> rowsBySegment;
  for (int row = 0; row < curve.size(); ++row) {
    const std::size_t i = static_cast<std::size_t>(row);
    int segment = firstSegment;
    if (mission == Mission::Tess) {
      // The curve carries its own sector numbers, so `firstSegment` has no effect for TESS.
      segment = curve.segment[i];
    } else if (mission == Mission::Kepler) {
      // The cast drops the fraction: a row 100 days after the first is 1.07 quarters on, so with
      // `firstSegment` 5 it goes to quarter 6. A quarter without rows gets no file, and its number
      // is skipped.
      segment += static_cast<int>((curve.time[i] - curve.time.front()) / KeplerQuarterDays);
    }
    rowsBySegment[segment].push_back(row);
  }
  std::vector<MissionFile> files;
  for (auto& [segment, rows] : rowsBySegment) {
    MissionFile file;
    file.segment = segment;
    // The level follows the file's place in the list, not its segment number, so it must be read
    // before the push. Sectors 14, 15, 41 and 42 get 10800, 12000, 13200 and 10800.
    file.fluxLevel = BaseLevel * LevelSteps[files.size() % 3];
    file.rows = std::move(rows);
    files.push_back(std::move(file));
  }
  return files;
}

bool WriteMissionFile(const MissionFile& file, const BinaryLightCurve& curve,
                      const MissionTarget& target, std::string& problem) {
  fitsfile* fits = nullptr;
  int status = 0;
  // "!" replaces a file of that name.
  fits_create_file(&fits, ("!" + file.path.string()).c_str(), &status);
  if (status == 0) {
    WritePrimaryHeader(fits, file, target, status);
    // Names, forms, units and the column numbers 1 to 7 in the write calls below describe the same
    // columns in the same order; a change to one needs the others changed too.
    const char* names[] = {"TIME",        "CADENCENO",       "SAP_FLUX", "SAP_FLUX_ERR",
                           "PDCSAP_FLUX", "PDCSAP_FLUX_ERR", "QUALITY"};
    const char* forms[] = {"D", "J", "E", "E", "E", "E", "J"};
    const std::string timeUnit =
        target.mission == Mission::Tess ? "BJD - 2457000, days" : "BJD - 2454833, days";
    const char* units[] = {timeUnit.c_str(), "", "e-/s", "e-/s", "e-/s", "e-/s", ""};
    // The table starts with 0 rows and grows as the columns are written. Creating it also makes it
    // the current HDU, which the time keys and columns rely on.
    fits_create_tbl(fits, BINARY_TBL, 0, 7, const_cast<char**>(names), const_cast<char**>(forms),
                    const_cast<char**>(units), "LIGHTCURVE", &status);
    WriteTimeKeys(fits, file, curve, target, status);
    Columns columns = ColumnsOf(file, curve, target.mission);
    const auto rows = static_cast<LONGLONG>(file.rows.size());
    fits_write_col(fits, TDOUBLE, 1, 1, 1, rows, columns.time.data(), &status);
    fits_write_col(fits, TINT, 2, 1, 1, rows, columns.cadence.data(), &status);
    fits_write_col(fits, TFLOAT, 3, 1, 1, rows, columns.sap.data(), &status);
    fits_write_col(fits, TFLOAT, 4, 1, 1, rows, columns.sapError.data(), &status);
    fits_write_col(fits, TFLOAT, 5, 1, 1, rows, columns.pdcsap.data(), &status);
    fits_write_col(fits, TFLOAT, 6, 1, 1, rows, columns.pdcsapError.data(), &status);
    fits_write_col(fits, TINT, 7, 1, 1, rows, columns.quality.data(), &status);
  }
  // Closing has a status of its own, so an earlier error neither hides its result nor is
  // overwritten by it. An error on closing is reported only when nothing failed before.
  int closing = 0;
  // The handle stays null when the file could not be created. After a later failure the partly
  // written file is closed, not deleted.
  if (fits != nullptr) fits_close_file(fits, &closing);
  if (status == 0) status = closing;
  if (status != 0) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    problem = file.path.string() + ": " + text;
    return false;
  }
  return true;
}

// The values appended per eclipse must keep the order of the header line.
std::string TruthCsv(const BinaryModel& model, const BinaryLightCurve& curve) {
  const BinaryStar& star = model.star();
  std::string text = "# epoch=" + ShortestNumberText(star.epoch) +
                     " period=" + ShortestNumberText(star.period) +
                     " secondary_phase=" + ShortestNumberText(model.geometry().secondaryPhase) +
                     " (BJD_TDB, days)\n";
  text += "type,cycle,time,first_contact,last_contact,depth,fully_covered,points\n";
  for (const TrueEclipse& eclipse : curve.eclipses) {
    text += eclipse.kind == EclipseKind::Primary ? "primary," : "secondary,";
    text += std::to_string(eclipse.cycle) + "," + ShortestNumberText(eclipse.time) + "," +
            ShortestNumberText(eclipse.firstContact) + "," +
            ShortestNumberText(eclipse.lastContact) + "," + ShortestNumberText(eclipse.depth) +
            "," + (eclipse.fullyCovered ? "1" : "0") + "," + std::to_string(eclipse.points) + "\n";
  }
  return text;
}

}  // namespace kelvara::testsupport
