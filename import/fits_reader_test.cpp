// Small light-curve files in the SPOC (TESS) and Kepler layouts, written here with cfitsio.
#include "import/fits_reader.h"

#include <fitsio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/import_light_curve.h"
#include "testsupport/child_process.h"
#include "testsupport/fits_bytes.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// One file to be written, as a set of departures from a valid default: a test changes only the
// fields it is about. The defaults hold six rows, each with one reason at most to be left out, so
// a plain read keeps rows 1, 4 and 6.
struct Layout {
  const char* extension = "LIGHTCURVE";
  // These names also decide each column's format and contents in WriteLightCurve, and the order
  // here is the order in the table. A name left out of the list leaves the column out of the file,
  // which is how the refusal tests drop TIME or the fluxes.
  std::vector<std::string> columns = {"TIME", "SAP_FLUX", "PDCSAP_FLUX", "QUALITY"};
  const char* timesys = "TDB";
  const char* timeref = "SOLARSYSTEM";
  double bjdrefi = 2457000.0;  // TESS; Kepler and K2: 2454833
  double bjdreff = 0.0;
  // The three vectors run in parallel, one entry a row, and must be of one length: WriteLightCurve
  // takes the row count from time alone and reads as many values from flux and quality. Row 2 has
  // no flux, row 3 has bit 8 (128) set and row 5 has no time.
  std::vector<double> time = {1700.1, 1700.2, 1700.3, 1700.4, NAN, 1700.6};
  std::vector<double> flux = {100.0, NAN, 102.0, 103.0, 104.0, 105.0};
  std::vector<int> quality = {0, 0, 128, 0, 0, 0};
  // Keywords written where given: the segment's in the primary header, the cadence's in the
  // extension's.
  const char* telescope = nullptr;   // TELESCOP, in the primary header
  const char* segmentKey = nullptr;  // "SECTOR", "QUARTER", "CAMPAIGN"
  int segment = 0;
  // An empty value leaves its keyword out of the header altogether, which differs from writing 0.
  std::optional<double> frames, frameTime, timedel;
};

// Writes the layout to path, replacing a file already there. The primary header has to be finished
// before the table is made, because cfitsio writes keywords to the header it created last. The
// ASSERT at the end leaves only this function, so after a failed write the calling test is marked
// failed but still runs on.
void WriteLightCurve(const std::string& path, const Layout& layout) {
  fitsfile* file = nullptr;
  // One status goes through all the calls: once it is non-zero, cfitsio's routines return without
  // doing anything and keep the first error, so the single check at the end is enough.
  int status = 0;
  // The leading "!" tells cfitsio to overwrite. Without it the second case of a loop that reuses
  // lc.fits would fail, since the file exists.
  fits_create_file(&file, ("!" + path).c_str(), &status);
  // No axes: the primary part is a header without data, as a table can only live in an extension.
  fits_create_img(file, 8, 0, nullptr, &status);
  char object[] = "TIC 272822330";
  fits_update_key(file, TSTRING, "OBJECT", object, nullptr, &status);
  double ra = 275.02, dec = 64.66;
  fits_update_key(file, TDOUBLE, "RA_OBJ", &ra, nullptr, &status);
  fits_update_key(file, TDOUBLE, "DEC_OBJ", &dec, nullptr, &status);
  if (layout.telescope != nullptr) {
    fits_update_key(file, TSTRING, "TELESCOP", const_cast<char*>(layout.telescope), nullptr,
                    &status);
  }
  int segment = layout.segment;
  if (layout.segmentKey != nullptr) {
    fits_update_key(file, TINT, layout.segmentKey, &segment, nullptr, &status);
  }
  // cfitsio wants arrays of char pointers, and these only borrow their text, from layout.columns
  // and formatTexts, which both must outlive fits_create_tbl.
  std::vector<char*> names, formats;
  std::vector<std::string> formatTexts;
  for (const std::string& name : layout.columns) {
    // D is a 64-bit float, J a 32-bit integer and E a 32-bit float, so the default columns make a
    // row of 8 + 4 + 4 + 4 = 20 bytes, the width the row-count refusal quotes. The whole-number
    // fluxes of the tests survive the 32-bit float unchanged and can be compared exactly.
    formatTexts.push_back(name == "TIME" ? "D" : name == "QUALITY" ? "J" : "E");
  }
  // A second loop, after formatTexts is complete: a push_back that makes the vector grow moves its
  // strings, and pointers taken earlier to short strings would dangle.
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    names.push_back(const_cast<char*>(layout.columns[i].c_str()));
    formats.push_back(formatTexts[i].data());
  }
  // From here on the table is the current header, so the time keywords and the cadence's below
  // land in the extension. The 0 rows are only a start; writing the columns extends the table.
  fits_create_tbl(file, BINARY_TBL, 0, static_cast<int>(names.size()), names.data(), formats.data(),
                  nullptr, layout.extension, &status);
  fits_update_key(file, TSTRING, "TIMESYS", const_cast<char*>(layout.timesys), nullptr, &status);
  fits_update_key(file, TSTRING, "TIMEREF", const_cast<char*>(layout.timeref), nullptr, &status);
  char unit[] = "d";
  fits_update_key(file, TSTRING, "TIMEUNIT", unit, nullptr, &status);
  double refi = layout.bjdrefi, reff = layout.bjdreff;
  fits_update_key(file, TDOUBLE, "BJDREFI", &refi, nullptr, &status);
  fits_update_key(file, TDOUBLE, "BJDREFF", &reff, nullptr, &status);
  for (auto [key, value] :
       {std::pair{"NUM_FRM", layout.frames}, std::pair{"FRAMETIM", layout.frameTime},
        std::pair{"TIMEDEL", layout.timedel}}) {
    // fits_update_key takes an address, so the value needs a variable of its own; the 0.0 for an
    // empty value is never written.
    double number = value.value_or(0.0);
    if (value) fits_update_key(file, TDOUBLE, key, &number, nullptr, &status);
  }
  const long rows = static_cast<long>(layout.time.size());
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    // FITS counts columns from 1, and likewise the first row and first element given as 1, 1
    // below.
    const int column = static_cast<int>(i) + 1;
    const std::string& name = layout.columns[i];
    if (name == "TIME") {
      // A copy, because fits_write_col takes a pointer to non-const data and the layout is const.
      std::vector<double> values = layout.time;
      fits_write_col(file, TDOUBLE, column, 1, 1, rows, values.data(), &status);
    } else if (name == "QUALITY") {
      std::vector<int> values = layout.quality;
      fits_write_col(file, TINT, column, 1, 1, rows, values.data(), &status);
    } else {
      // Every flux column gets the same values, so a test of which column was chosen has to look
      // at brightnessColumnName; the brightness cannot tell them apart.
      std::vector<double> values = layout.flux;
      fits_write_col(file, TDOUBLE, column, 1, 1, rows, values.data(), &status);
    }
  }
  fits_close_file(file, &status);
  ASSERT_EQ(status, 0) << "cfitsio status " << status;
}

// The default file names no mission, so any QUALITY bit leaves a row out and row 3 goes although
// nothing says what its bit means.
TEST(ReadFitsFile, SpocLayoutDropsFlaggedAndNonFiniteRows) {
  TemporaryDirectory directory;
  const std::string path = directory.File("tess_lc.fits");
  WriteLightCurve(path, {});
  const std::optional<LightCurve> curve = ReadFitsFile(path, {}, nullptr);
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->time, (std::vector<double>{1700.1, 1700.4, 1700.6}));
  EXPECT_EQ(curve->brightness, (std::vector<double>{100.0, 103.0, 105.0}));
  // Row numbers in the table, counted from 1 and kept from before the rows were dropped, so a
  // point can be traced back to its place in the file.
  EXPECT_EQ(curve->line, (std::vector<int>{1, 4, 6}));
  EXPECT_EQ(curve->brightnessColumnName, "PDCSAP_FLUX");
  EXPECT_TRUE(curve->brightnessIsFlux);
  ASSERT_TRUE(curve->timeStandard);
  EXPECT_EQ(curve->timeStandard->standard, TimeStandard::BjdTdb);
  EXPECT_EQ(curve->timeStandard->offset, 2457000.0);
  ASSERT_TRUE(curve->direction);
  EXPECT_EQ(curve->direction->raDegrees, 275.02);
  EXPECT_EQ(curve->targetName, "TIC 272822330");
  // The counts add up to the file: 1 flagged (row 3), 2 not finite (rows 2 and 5) and 3 kept make
  // 6.
  EXPECT_EQ(curve->notes,
            (std::vector<std::string>{"1 rows with a QUALITY flag and 2 without a finite time or "
                                      "PDCSAP_FLUX left out"}));
}

// The QUALITY masks by mission: which rows each keeps (the bits as lightkurve documents them
// after the TESS Science Data Products Description and the Kepler Archive Manual).
TEST(ReadFitsFile, QualityMasksOfEachMission) {
  // Bits 6 (32), 12 (2048), 11 (1024) and 10 (512): for TESS a momentum dump, stray light, a
  // cosmic ray in the collateral pixels and an impulsive outlier; for Kepler a desaturation, an
  // impulsive outlier, a sensitivity dropout and a bit Kepler does not use.
  const std::vector<int> quality = {0, 32, 2048, 1024, 512, 0};
  struct Case {
    const char* telescope;
    QualityMask mask;
    std::vector<int> rowsKept;
  };
  const Case cases[] = {
      {"TESS", QualityMask::Default, {1, 3, 4, 6}},
      {"TESS", QualityMask::Hard, {1, 6}},
      {"TESS", QualityMask::Hardest, {1, 6}},
      {"TESS", QualityMask::None, {1, 2, 3, 4, 5, 6}},
      {"Kepler", QualityMask::Default, {1, 3, 4, 5, 6}},
      {"Kepler", QualityMask::Hard, {1, 3, 5, 6}},
      {"Kepler", QualityMask::Hardest, {1, 6}},
      // No mission named: any bit set leaves the row out, as the bits' meanings are not known.
      {nullptr, QualityMask::Default, {1, 6}},
      {nullptr, QualityMask::Hard, {1, 6}},
      {nullptr, QualityMask::None, {1, 2, 3, 4, 5, 6}},
  };
  TemporaryDirectory directory;
  for (const Case& c : cases) {
    Layout layout;
    layout.telescope = c.telescope;
    layout.quality = quality;
    // All times and fluxes are finite here, in place of the default's NaNs, so that QUALITY alone
    // decides which rows are kept.
    layout.time = {1700.1, 1700.2, 1700.3, 1700.4, 1700.5, 1700.6};
    layout.flux = {100.0, 101.0, 102.0, 103.0, 104.0, 105.0};
    const std::string path = directory.File("lc.fits");
    WriteLightCurve(path, layout);
    ReadChoices choices;
    choices.quality = c.mask;
    const std::optional<LightCurve> curve = ReadFitsFile(path, choices, nullptr);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->line, c.rowsKept)
        << (c.telescope ? c.telescope : "no TELESCOP") << ", " << QualityMaskName(c.mask);
  }
  // The default layout's rows 2 and 5, whose flux and time are NaN, have mask bits.
  Layout tess;
  tess.telescope = "TESS";
  tess.quality = quality;
  const std::string path = directory.File("tess.fits");
  WriteLightCurve(path, tess);
  const std::optional<LightCurve> curve = ReadFitsFile(path, {}, nullptr);
  ASSERT_TRUE(curve);
  // Rows 2 and 5 fail on both counts, a mask bit and a NaN, and are counted once, under QUALITY,
  // hence the 0. Rows 3 and 4 carry 2048 and 1024, outside the default mask, and make up the 2
  // kept.
  EXPECT_EQ(curve->notes, (std::vector<std::string>{
                              "2 rows with a bit of TESS's default QUALITY mask and 0 without a "
                              "finite time or PDCSAP_FLUX left out",
                              "2 rows with QUALITY bits outside the mask kept"}));
}

// The sector of each point from the mission's keyword, its exposure from the frames summed into a
// cadence (else the cadence's length), as the TESS and Kepler headers state them; the user's
// exposure in place of the file's; a file stating neither gives sector 1 and exposure 0.
TEST(ReadFitsFile, SectorAndExposureOfEachPointFromTheHeader) {
  // The first fields are what goes into the header, with chosenExposure as the user's choice; the
  // last three are what the curve must then say. In the last case the header gives 10 x 2 s = 20 s
  // and the user 30 s, and the 30 s must win.
  struct Case {
    const char* what;
    const char* segmentKey;
    int segment;
    std::optional<double> frames, frameTime, timedel, chosenExposure;
    int sector;
    const char* sectorKey;
    double exposure;  // days
  };
  const Case cases[] = {
      // TESS 2-min: 60 frames of 2 s (SDPD's example header).
      {"TESS 2-min",
       "SECTOR",
       14,
       60.0,
       2.0,
       0.001388888888888889,
       {},
       14,
       "SECTOR",
       60.0 * 2.0 / 86400.0},
      // Kepler long cadence: 270 frames of 6.538751429414 s (the Kepler Archive Manual's).
      {"Kepler long cadence",
       "QUARTER",
       7,
       270.0,
       6.538751429414,
       0.02043359821692,
       {},
       7,
       "QUARTER",
       270.0 * 6.538751429414 / 86400.0},
      {"K2, only TIMEDEL",
       "CAMPAIGN",
       4,
       {},
       {},
       0.02043359821692,
       {},
       4,
       "CAMPAIGN",
       0.02043359821692},
      {"no keywords", nullptr, 0, {}, {}, {}, {}, 1, "", 0.0},
      {"the user's exposure",
       "SECTOR",
       41,
       10.0,
       2.0,
       {},
       30.0 / 86400.0,
       41,
       "SECTOR",
       30.0 / 86400.0},
  };
  TemporaryDirectory directory;
  for (const Case& c : cases) {
    Layout layout;
    layout.segmentKey = c.segmentKey;
    layout.segment = c.segment;
    layout.frames = c.frames;
    layout.frameTime = c.frameTime;
    layout.timedel = c.timedel;
    const std::string path = directory.File("lc.fits");
    WriteLightCurve(path, layout);
    ReadChoices choices;
    choices.exposure = c.chosenExposure;
    const std::optional<LightCurve> curve =
        ReadLightCurve(path, LightCurveFormat::Fits, choices, nullptr);
    ASSERT_TRUE(curve) << c.what;
    // Three entries, one for each row the default layout keeps: sector and exposure are stored per
    // point, not once per file.
    EXPECT_EQ(curve->sector, std::vector<int>(3, c.sector)) << c.what;
    EXPECT_EQ(curve->sectorKey, c.sectorKey) << c.what;
    // The doubles are compared exactly, so the expected exposures are written as the same product
    // over 86400 and not as rounded decimals.
    EXPECT_EQ(curve->exposure, std::vector<double>(3, c.exposure)) << c.what;
  }
}

// Kepler's reference day, with a fraction to show both keywords are added; SAP_FLUX on request.
TEST(ReadFitsFile, KeplerLayoutTakesBjdrefiPlusBjdreff) {
  TemporaryDirectory directory;
  const std::string path = directory.File("kplr_llc.fits");
  Layout kepler;
  kepler.bjdrefi = 2454833.0;
  kepler.bjdreff = 0.25;
  WriteLightCurve(path, kepler);
  ReadChoices choices;
  // Lower case on purpose: the request matches whatever its case, and the curve reports the name
  // as the file spells it.
  choices.brightnessColumn = "sap_flux";
  const std::optional<LightCurve> curve = ReadFitsFile(path, choices, nullptr);
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->brightnessColumnName, "SAP_FLUX");
  ASSERT_TRUE(curve->timeStandard);
  EXPECT_EQ(curve->timeStandard->offset, 2454833.25);
  // Imported on bjd-tdb: BJD_TDB - 2400000 = 54833.25 + TIME.
  ImportSettings settings;
  settings.format = LightCurveFormat::Fits;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.ephemeris = Ephemeris{2456533.0, 1.0, TimeStandard::BjdTdb};
  ProgramState state;
  ASSERT_TRUE(ImportLightCurve(state, path, settings, nullptr));
  EXPECT_EQ(state.observations.rowCount, 3);
  // Index 1 is the first kept row, whose TIME is 1700.1, so the value is 56533.35. The day
  // fraction of 0.25 would be missing here if BJDREFF were ignored.
  EXPECT_EQ(state.observations.hjd[1], 54833.25 + 1700.1);
  EXPECT_EQ(state.targetName, "TIC 272822330");
}

// A header whose NAXIS2 claims more rows than the file holds is refused before anything is made
// for them, in little time and memory: 2^63 - 1 rows ended the program (std::length_error), 10^9
// rows of a 175 KB file took 10 s and 7.8 GB before their message, 2^31 took 19 s and 16.8 GB.
TEST(ReadFitsFile, ARowCountTheFileCannotHoldIsRefusedAtOnce) {
  TemporaryDirectory directory;
  testsupport::TessFitsRows rows = testsupport::TessEclipseRows(120);
  const std::string path = directory.File("lie.fits");
  testsupport::WriteTextFile(path, testsupport::TessFitsBytes(rows));
  // Reading the untouched file first shows that the refusals below come from the claimed row count
  // and from nothing else in these bytes.
  const std::optional<LightCurve> truthful = ReadFitsFile(path, {}, nullptr);
  ASSERT_TRUE(truthful) << "the file as written reads";
  EXPECT_EQ(truthful->size(), 120);

  testsupport::ChildLimits limits;
  if (!testsupport::SanitizerReservesMemory()) {
    // 100 MiB above what the process already uses: enough for an honest refusal, far too little
    // for storage sized by the claimed rows. Sanitizers that reserve huge address ranges up front
    // cannot work under such a limit, so it is left off for them.
    limits.addressSpace = testsupport::AddressSpaceInUse() + (std::size_t{100} << 20);
  }
  // The last claim is the smallest one that can be told from the file's size: 120 rows of 16 bytes
  // are 1920 bytes, padded to one FITS block of 2880, which has room for 180 rows; 181 need 2896.
  // The first claim times 16 does not fit in 64 bits, so a plain product would not do for the
  // check.
  for (const std::int64_t claimed : {std::int64_t{9223372036854775807}, std::int64_t{1000000000},
                                     std::int64_t{2147483648}, std::int64_t{181}}) {
    SCOPED_TRACE(claimed);
    rows.claimedRows = claimed;
    testsupport::WriteTextFile(path, testsupport::TessFitsBytes(rows));
    const std::string expected = "lie.fits: the LIGHTCURVE table's header gives " +
                                 std::to_string(claimed) +
                                 " rows of 16 bytes, but the file holds 2880 bytes of table: the "
                                 "file is damaged or cut short";
    // A child process, so that running out of memory or an uncaught exception ends the child and
    // not the whole test program. What happened comes back as the exit code.
    const testsupport::ChildOutcome outcome = testsupport::RunInChild(
        [&] {
          std::vector<std::string> messages;
          const auto started = std::chrono::steady_clock::now();
          const bool read = ReadFitsFile(path, {}, [&](const Message& m) {
                              messages.push_back(m.text);
                            }).has_value();
          // Time is judged first, so a slow refusal counts as a failure even when its message is
          // right.
          if (std::chrono::steady_clock::now() - started > std::chrono::seconds(1)) return 3;
          if (read) return 1;
          return messages == std::vector<std::string>{expected} ? 0 : 2;
        },
        limits, std::chrono::seconds(30));
    EXPECT_TRUE(outcome.exited && outcome.exitCode == 0)
        << outcome.Describe() << " (1: read, 2: another message, 3: more than a second)";
  }
}

// Each refusal must give no curve and exactly one message, compared word for word, so a change of
// wording in the reader has to be made here too.
TEST(ReadFitsFile, RefusalsNameTheFileAndWhatIsMissing) {
  struct Case {
    const char* what;
    Layout layout;
    const char* brightnessColumn;
    std::string message;
  };
  Layout noTime;
  noTime.columns = {"PDCSAP_FLUX", "QUALITY"};
  Layout noExtension;
  noExtension.extension = "APERTURE";
  Layout allFlagged;
  // Rows 2 and 5 are flagged as well as not finite, and the expected message counts them as
  // flagged only: 6 and 0.
  allFlagged.quality = {1, 1, 1, 1, 1, 1};
  Layout noFlux;
  noFlux.columns = {"TIME", "QUALITY"};
  // The KSPSAP_FLUX case uses the default layout, which does have PDCSAP_FLUX: a column asked for
  // by name is refused when absent, with no falling back to another flux.
  const Case cases[] = {
      {"no TIME column", noTime, "",
       "lc.fits: the LIGHTCURVE extension has no column TIME (the columns are PDCSAP_FLUX, "
       "QUALITY)"},
      {"no LIGHTCURVE extension", noExtension, "",
       "lc.fits: no LIGHTCURVE extension (this is not a TESS or Kepler light-curve file)"},
      {"every row flagged", allFlagged, "",
       "lc.fits: no rows left: 6 rows with a QUALITY flag and 0 without a finite time or "
       "PDCSAP_FLUX left out"},
      {"a missing flux column", Layout{}, "KSPSAP_FLUX",
       "lc.fits: the LIGHTCURVE extension has no column \"KSPSAP_FLUX\" (the columns are TIME, "
       "SAP_FLUX, PDCSAP_FLUX, QUALITY)"},
      {"no flux column at all", noFlux, "",
       "lc.fits: the LIGHTCURVE extension has no column PDCSAP_FLUX, KSPSAP_FLUX or SAP_FLUX (the "
       "columns are TIME, QUALITY)"},
  };
  TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::string path = directory.File("lc.fits");
    WriteLightCurve(path, c.layout);
    ReadChoices choices;
    choices.brightnessColumn = c.brightnessColumn;
    std::vector<std::string> messages;
    EXPECT_FALSE(ReadFitsFile(path, choices, [&](const Message& m) { messages.push_back(m.text); }))
        << c.what;
    EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.what;
  }
}

// A header that claims a billion rows in a file of a few kilobytes is refused before anything is
// set aside for them.
TEST(ReadFitsFile, AHeaderClaimingMoreRowsThanTheFileHoldsIsRefused) {
  TemporaryDirectory directory;
  const std::string path = directory.File("lying.fits");
  WriteLightCurve(path, {});
  std::string bytes;
  {
    // The inner block closes the input before the same path is opened for writing below.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The value ends at character 30 of the header card, and the replacement has the same 30
  // characters, so no later byte moves and the cards and blocks stay aligned. The first match is
  // the table's own, as a primary header without axes has no NAXIS2.
  const std::string honest = "NAXIS2  =                    6";
  const std::size_t at = bytes.find(honest);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, honest.size(), "NAXIS2  =           1000000000");
  // The stream is a temporary, flushed and closed at the end of this statement, so the reader sees
  // the whole file.
  std::ofstream(path, std::ios::binary) << bytes;
  std::vector<std::string> messages;
  EXPECT_FALSE(ReadFitsFile(path, {}, [&](const Message& m) { messages.push_back(m.text); }));
  EXPECT_EQ(messages,
            std::vector<std::string>{"lying.fits: the LIGHTCURVE table's header gives 1000000000 "
                                     "rows of 20 bytes, but the file holds 2880 bytes of table: "
                                     "the file is damaged or cut short"});
}

// A time system the header states but Kelvara does not convert: the user must choose.
TEST(ReadFitsFile, AnUnknownTimeSystemAsksForTheStandard) {
  TemporaryDirectory directory;
  const std::string path = directory.File("tt.fits");
  Layout tt;
  tt.timesys = "TT";
  tt.timeref = "LOCAL";
  WriteLightCurve(path, tt);
  // settings.timeStandard is left unset for the first import, so the header is the only source for
  // the standard.
  ImportSettings settings;
  settings.format = LightCurveFormat::Fits;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.ephemeris = Ephemeris{2458700.0, 1.0, TimeStandard::BjdTdb};
  ProgramState state;
  std::vector<std::string> messages;
  EXPECT_FALSE(ImportLightCurve(state, path, settings,
                                [&](const Message& m) { messages.push_back(m.text); }));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "tt.fits: the time standard of column TIME is not known (TIMESYS 'TT' "
                          "with TIMEREF 'LOCAL' is not a standard Kelvara converts): give it "
                          "(jd-utc, hjd-utc, bjd-tdb, btjd, bkjd)"});
  // The same file and settings, now with the standard given: the user's word stands in for the
  // header's, and the import goes through.
  settings.timeStandard = ColumnTimeStandardFromName("btjd");
  EXPECT_TRUE(ImportLightCurve(state, path, settings, nullptr));
}

}  // namespace
}  // namespace kelvara
