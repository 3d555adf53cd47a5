// Generated targets (testsupport/binary_light_curve.h) written as the missions write their light
// curves, with cfitsio: a primary HDU and a binary table LIGHTCURVE with TIME (days since
// BJDREFI + BJDREFF: BTJD for TESS, BKJD for Kepler and K2; 64-bit), CADENCENO, SAP_FLUX,
// SAP_FLUX_ERR, PDCSAP_FLUX, PDCSAP_FLUX_ERR (32-bit, e-/s, as SPOC writes them) and QUALITY
// (the generator's bits), and the header keys the readers use, as SPOC and the Kepler pipeline
// fill them (TESS Science Data Products Description; Kepler Archive Manual): TELESCOP (and
// MISSION for K2), OBJECT, RA_OBJ, DEC_OBJ, SECTOR / QUARTER / CAMPAIGN in the primary header;
// TIMEREF SOLARSYSTEM, TIMESYS TDB, TIMEUNIT d, BJDREFI, BJDREFF, TSTART, TSTOP, TELAPSE,
// TIMEDEL, INT_TIME, READTIME, FRAMETIM, NUM_FRM, DEADC, EXPOSURE (the whole file's time on
// source) and LIVETIME in the extension's.
//
// Each file's star has its own flux level (an aperture's share of the light differs from sector
// to sector): PDCSAP_FLUX is the generator's relative flux times the level, SAP_FLUX 0.97 of it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/binary_light_curve.h"

namespace kelvara::testsupport {

enum class Mission { Tess, Kepler, K2 };

// "tess", "kepler", "k2".
const char* MissionName(Mission mission);

struct MissionFile {
  std::filesystem::path path;
  int segment = 0;         // SECTOR, QUARTER or CAMPAIGN
  double fluxLevel = 0.0;  // e-/s of the relative flux 1
  std::vector<int> rows;   // the curve's rows in the file, in order (0-based)
};

struct MissionTarget {
  Mission mission = Mission::Tess;
  std::string object = "TIC 0";  // OBJECT
  double raDegrees = 0.0;        // RA_OBJ, DEC_OBJ
  double decDegrees = 0.0;
};

// The rows of `curve` by file: TESS one file a sector (the curve's segments), Kepler one a
// quarter of 93 days from the first row, numbered from `firstSegment`; K2 one file, campaign
// `firstSegment`. Each file's flux level is 12000 e-/s times 0.9, 1.0 or 1.1 in turn.
std::vector<MissionFile> PlanMissionFiles(const BinaryLightCurve& curve, Mission mission,
                                          int firstSegment);

// Writes `file` (its rows of `curve`); false with `problem` set (cfitsio's message).
bool WriteMissionFile(const MissionFile& file, const BinaryLightCurve& curve,
                      const MissionTarget& target, std::string& problem);

// The truth of a generated target as CSV: comment lines with the star's ephemeris and the
// secondary's phase, then the header type,cycle,time,first_contact,last_contact,depth,
// fully_covered,points and one line per eclipse (times BJD_TDB, shortest texts that read back).
std::string TruthCsv(const BinaryModel& model, const BinaryLightCurve& curve);

}  // namespace kelvara::testsupport
