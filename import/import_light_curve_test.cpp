// The import on real light curves (../shared/realdata, skipped when absent), on made files, and
// the table of refused inputs with their exact messages.
#include "import/import_light_curve.h"
#include "import/light_curve_formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_driver.h"
#include "import/import_test_support.h"
#include "io/data_file_reader.h"
#include "io/data_file_writer.h"
#include "testsupport/fits_bytes.h"
#include "testsupport/real_eclipses.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;
using testsupport::WriteTextFile;

// Turns clock times into day fractions and day differences into seconds: 21:57:23 is 79043 s, so
// 79043 / 86400 = 0.91485 d after midnight.
constexpr double SecondsPerDay = 86400.0;

using import_test::Import;
using import_test::Imported;

// Builds the settings the tests start from. The epoch must be a date on `output`, because the
// phases are taken on the table's standard. The time column's own standard stays unset here: a
// plain-column test has to state it afterwards or the import refuses the file, while the AAVSO and
// FITS files state theirs.
ImportSettings Settings(LightCurveFormat format, double epoch, double period,
                        TimeStandard output = TimeStandard::HjdUtc) {
  ImportSettings settings;
  settings.format = format;
  settings.outputStandard = output;
  // One `output` goes into both the table's standard and the ephemeris, so the two cannot
  // disagree.
  settings.ephemeris = Ephemeris{epoch, period, output};
  return settings;
}

// Replaces window 1, the primary's, and keeps the other default windows. Callers pass a start
// larger than the end, such as 0.965 and 0.035, for a window that runs through phase 0.
PhaseWindows Windows(double start, double end) {
  PhaseWindows windows = DefaultPhaseWindows();
  windows[1] = {start, end};
  return windows;
}

// Leaves the rest of the default selection as it is. The tests that use it check one primary
// eclipse, and where the period is a mere 1 d placeholder a secondary's phase would mean nothing.
Selection PrimariesOnly() {
  Selection selection;
  selection.secondary = false;
  return selection;
}

class RealLightCurves : public import_test::RealLightCurveTest {};

// The two AAVSO files of the DATE-OBS variant import as they are; on jd-utc, Kwee's and the
// Fourier fit's times of the one primary lie within the reference errors of the data's README
// (V456 Cyg 21:57:23 +- 10 s, V500 Peg 22:14:01 +- 9 s UTC). The ephemeris only places the
// phase window about the night's eclipse (period 1 d; the windows span +-50 and +-86 minutes).
TEST_F(RealLightCurves, AavsoMinimaWithinTheReferenceErrors) {
  // One real file with its expected minimum. The reference is less 2400000 because the table's
  // times, and so the results, are.
  struct Case {
    const char* file;
    double epoch;  // near the eclipse, JD_UTC
    // Half width of the window in phase. With the period of 1 d it is also a length in days: 0.035
    // d is 50.4 minutes.
    double window;
    double reference;  // JD_UTC - 2400000
    double error;      // s
    int rows;
    const char* observer;
  };
  // A Julian day begins at noon, so a UTC date begins at .5: 61250.5 is 0h of 2026-07-29, and
  // 21:57:23 gives 61250.5 + 0.91485 = 61251.41485, close to the epoch 2461251.4146 that centres
  // the window.
  const Case cases[] = {
      {"V456_Cyg_2461251_2026-07-29_G.aavso.txt", 2461251.4146, 0.035,
       61250.5 + (21 * 3600 + 57 * 60 + 23) / SecondsPerDay, 10.0, 142, "TEST"},
      {"V500_Peg_2461261_2026-08-08_G.aavso.txt", 2461261.4264, 0.06,
       61260.5 + (22 * 3600 + 14 * 60 + 1) / SecondsPerDay, 9.0, 120, "JPTA"},
  };
  for (const Case& c : cases) {
    Imported imported = Import(
        folder_ / c.file, Settings(LightCurveFormat::Aavso, c.epoch, 1.0, TimeStandard::JdUtc));
    // The message is evaluated only when the assertion fails, so front() is not called on the
    // empty list of a clean import.
    ASSERT_TRUE(imported.ok) << c.file << ": " << imported.messages.front();
    ProgramState& state = *imported.state;
    EXPECT_EQ(state.observations.rowCount, c.rows) << c.file;
    // Rows count from 1. The settings name no observer, so the code must come from the file.
    EXPECT_EQ(state.observations.observer[1], c.observer);
    EXPECT_EQ(state.timeStandard, TimeStandard::JdUtc);
    // Starts at row 2 to have a row before it. The strict comparison also refuses two equal times.
    for (int r = 2; r <= state.observations.rowCount; ++r) {
      ASSERT_GT(state.observations.hjd[r], state.observations.hjd[r - 1]) << "sorted";
    }
    // For the first file the window runs from phase 0.965 through 0 to 0.035, with the eclipse
    // near its middle.
    RunAll(state, Windows(1.0 - c.window, c.window), PrimariesOnly(), nullptr);
    // The times read below are those of the first window of the primary, so exactly one must have
    // been found before they mean anything.
    ASSERT_EQ(state.windows.windowCount[1], 1) << c.file;
    for (TimingMethod m : {Kwee, Fourier}) {
      // Both times are JD_UTC less 2400000, so their difference is in days; 0.0001 d comes out as
      // 8.64 s.
      const double off = (state.results.time[m][1][1] - c.reference) * SecondsPerDay;
      // Printed on success too, so that a drift towards the limit shows before the test fails.
      std::printf("%s method %d: T - reference = %+.1f s\n", c.file, static_cast<int>(m), off);
      EXPECT_LT(std::fabs(off), c.error) << c.file << " method " << m;
    }
  }
}

// The hand conversion of testsupport (BJD - 2400000, magnitudes -2.5 log10 flux) and the
// import as plain columns give the same times to the bit and magnitudes that differ by the
// constant 2.5 log10(median flux).
TEST_F(RealLightCurves, CmDraAsPlainColumnsGivesTheHandConvertedTimes) {
  for (const char* file : {"CMDra7024.lc", "CMDra7023.lc"}) {
    ImportSettings settings =
        Settings(LightCurveFormat::Columns, 2458739.9291169, 1.2683899, TimeStandard::BjdTdb);
    // The standard carries no offset here, since the next line adds the 2400000 as the user's
    // offset. The second half of this test gives the same amount through the standard instead; the
    // import sums the two, so giving it in both places would count it twice.
    settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
    settings.timeOffset = 2400000.0;
    settings.read.brightnessKind = BrightnessKind::Flux;
    Imported imported = Import(folder_ / file, settings);
    ASSERT_TRUE(imported.ok) << imported.messages.front();
    const ObservationTable& t = imported.state->observations;
    std::ifstream in(folder_ / file);
    std::string line;
    int r = 0;
    // NAN marks the constant as not yet known; the first data row sets it and the later rows are
    // held to it.
    double offset = NAN;
    while (std::getline(in, line)) {
      // Skips what is not data so that r counts table rows. Pairing line r with row r works
      // because these files are already in time order, which the import's sort then leaves alone.
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      double bjd = 0.0, flux = 0.0;
      fields >> bjd >> flux;
      ++r;
      // Equality to the bit is a strict demand: a full Julian date in one double has steps of
      // about 4.7e-10 d, so the written value must not be rounded to such a date on its way to the
      // column.
      EXPECT_EQ(t.hjd[r], bjd) << file << " row " << r;
      // The magnitude is -2.5 log10(flux / median), so adding 2.5 log10(flux) leaves 2.5
      // log10(median) whatever the row. With a median of 2 and a flux of 1 the magnitude is
      // 0.7526, and the sum is 0.7526 too.
      if (std::isnan(offset)) offset = t.vMinusC[r] + 2.5 * std::log10(flux);
      EXPECT_NEAR(t.vMinusC[r] + 2.5 * std::log10(flux), offset, 1e-12);
    }
    // The loop checks the rows the file has; this count also catches rows the table has beyond
    // them.
    EXPECT_EQ(t.rowCount, r);
  }
  // The epoch-7024 eclipse timed on the imported table: Deeg 2021's 58739.9291169 +- 1.1 s.
  ImportSettings settings =
      Settings(LightCurveFormat::Columns, 2458739.9291169, 1.2683899, TimeStandard::BjdTdb);
  settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 2400000.0};
  // A column may be chosen by its number, counted from 1, as well as by its name.
  settings.read.brightnessColumn = "2";
  settings.read.brightnessKind = BrightnessKind::Flux;
  Imported imported = Import(folder_ / "CMDra7024.lc", settings);
  ASSERT_TRUE(imported.ok);
  // The window is 0.015 of 1.2683899 d, about 27 minutes, on each side of phase 0.
  RunAll(*imported.state, Windows(0.985, 0.015), PrimariesOnly(), nullptr);
  ASSERT_EQ(imported.state->windows.windowCount[1], 1);
  // 3e-5 d is 2.6 s.
  EXPECT_NEAR(imported.state->results.time[Kwee][1][1], 58739.9291169, 3e-5);
}

// HD 23642 (K2, BJD_TDB - 2450000, magnitudes) with its ephemeris T0 = 2457119.52217,
// P = 2.4611357 d: times as the file's plus 50000, phases as the file's own phase column
// (to its 5 decimals and the ephemeris' rounding).
TEST_F(RealLightCurves, Hd23642AsPlainColumnsGivesTheFilesTimesAndPhases) {
  ImportSettings settings =
      Settings(LightCurveFormat::Columns, 2457119.52217, 2.4611357, TimeStandard::BjdTdb);
  // The file drops 2450000 and the table only 2400000, so the table's times are the file's plus
  // 50000.
  settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 2450000.0};
  settings.read.timeColumn = "BJD-2450000";  // the commented header names the columns
  settings.read.brightnessColumn = "mag";
  Imported imported = Import(folder_ / "HD23642_K2C4.dat", settings);
  ASSERT_TRUE(imported.ok) << imported.messages.front();
  const ObservationTable& t = imported.state->observations;
  std::ifstream in(folder_ / "HD23642_K2C4.dat");
  std::string line;
  int r = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // The error and the flag are read only to reach the phase in the fifth column.
    double time = 0.0, mag = 0.0, error = 0.0, flag = 0.0, phase = 0.0;
    fields >> time >> mag >> error >> flag >> phase;
    ++r;
    // Stops before row r is read from a table that has fewer rows than the file.
    ASSERT_LE(r, t.rowCount);
    EXPECT_EQ(t.hjd[r], 50000.0 + time) << r;
    EXPECT_EQ(t.vMinusC[r], mag) << r;
    // Phase is a circle, so the distance is the shorter way round: 0.99995 and 0.00005 differ by d
    // = 0.9999, and 1 - d = 0.0001 passes.
    const double d = std::fabs(t.phase[r] - phase);
    EXPECT_LT(std::min(d, 1.0 - d), 2e-4) << r;
  }
  EXPECT_EQ(t.rowCount, r);
  // The floor goes down, not towards zero: -22.53 gives cycle -23 with phase 0.47, which keeps
  // phases within 0 to 1 before the epoch as well.
  EXPECT_EQ(t.orbit[1], -23);  // (57064.068 - 57119.522) / 2.4611357 = -22.53
}

// A made AAVSO file in the standard layout: #DATE=HJD, rows out of order, two filters, "na" and
// a fainter-than estimate; the table takes the filter with most rows, sorted, with nights.
TEST(ImportLightCurve, AavsoStandardLayoutSortedWithNightsAndAFilter) {
  TemporaryDirectory directory;
  const std::string path = directory.File("obs.txt");
  // Five rows are in V and one in B. Of the V rows one is \"na\" and one a fainter-than limit, so
  // three are left, and the first two stand in reverse time order.
  WriteTextFile(path,
                "#TYPE=Extended\n#OBSCODE=XYZ\n#SOFTWARE=hand\n#DELIM=,\n#DATE=HJD\n#OBSTYPE=CCD\n"
                "#a comment\n"
                "RZ Cas,2461295.520,6.40,0.01,V,NO,STD,C1,5.00,K1,6.00,1.2,na,X1,na\n"
                "RZ Cas,2461295.500,6.30,0.01,V,NO,STD,C1,5.01,K1,6.01,1.2,na,X1,na\n"
                "RZ Cas,2461295.510,6.35,0.01,B,NO,STD,C1,na,K1,na,1.2,na,X1,na\n"
                "RZ Cas,2461296.600,na,0.01,V,NO,STD,C1,na,K1,na,1.2,na,X1,na\n"
                "RZ Cas,2461296.610,<7.1,0.01,V,NO,STD,C1,na,K1,na,1.2,na,X1,na\n"
                "RZ Cas,2461296.620,6.50,0.01,V,NO,STD,C1,na,K1,na,1.2,na,X1,na\n");
  Imported imported =
      Import(path, Settings(LightCurveFormat::Aavso, 2461295.4, 1.1952, TimeStandard::HjdUtc));
  ASSERT_TRUE(imported.ok) << imported.messages.front();
  const ObservationTable& t = imported.state->observations;
  // The filter is chosen by its count of rows before the unmeasured ones go: V wins with 5, then
  // loses 2.
  ASSERT_EQ(t.rowCount, 3);
  // A full JD read as a double keeps 40 microseconds (4.7e-10 d).
  EXPECT_NEAR(t.hjd[1], 61295.5, 1e-9);
  EXPECT_NEAR(t.hjd[2], 61295.52, 1e-9);
  EXPECT_NEAR(t.hjd[3], 61296.62, 1e-9);
  // The earliest row is the file's second. Its comparison and check magnitudes, 5.01 and 6.01,
  // must have moved with it in the sort.
  EXPECT_EQ(t.vMinusC[1], 6.30);
  EXPECT_EQ(t.compMag[1], 5.01);
  EXPECT_EQ(t.checkMag[1], 6.01);
  EXPECT_EQ(t.night[1], "1");
  // From 61295.52 to 61296.62 is 1.1 d, more than the 0.4 d that starts a new night.
  EXPECT_EQ(t.night[3], "2");
  EXPECT_EQ(t.observer[1], "XYZ");
  EXPECT_EQ(imported.state->targetName, "RZ Cas");
  // 0.1 / 1.1952 = 0.0837, in cycle 0.
  EXPECT_NEAR(t.phase[1], (61295.5 - 61295.4) / 1.1952, 1e-9);
  // The whole list is compared, so the wording, the order and the absence of further notes are all
  // fixed.
  EXPECT_EQ(imported.notes,
            (std::vector<std::string>{
                "filter V taken (5 rows); the file also has B (1 rows)",
                "2 rows without a measured magnitude (na, or a fainter-than \"<\") left out",
                "no coordinates: the dates of columns C to E are taken from the hjd-utc times "
                "(within 9 minutes of UTC)"}));
  // The other filter on request.
  ImportSettings settings =
      Settings(LightCurveFormat::Aavso, 2461295.4, 1.1952, TimeStandard::HjdUtc);
  // Naming a filter overrides the choice by number of rows. The one B row has a measured
  // magnitude; its \"na\" comparison and check stars do not remove it.
  settings.read.filter = "B";
  Imported blue = Import(path, settings);
  ASSERT_TRUE(blue.ok);
  EXPECT_EQ(blue.state->observations.rowCount, 1);
}

// A long period puts cycle numbers far outside 16 bits: column J then holds them reduced modulo
// 65536, and the saved data file loads back into the same table.
TEST(ImportLightCurve, CyclesBeyondSixteenBitsAndTheSavedFileLoadsBack) {
  TemporaryDirectory directory;
  const std::string path = directory.File("plain.txt");
  std::string text = "# time mag\n";
  // Forty rows 0.013 d apart span 0.507 d without a gap that would start a second night. The last
  // one falls just after the next UTC midnight, so the saved dates cover a change of day.
  for (int i = 0; i < 40; ++i) {
    text += std::to_string(2460000.0 + i * 0.013) + " " + std::to_string(10.0 + 0.01 * i) + "\n";
  }
  WriteTextFile(path, text);
  // An epoch some 60000 d before the data and a period of 0.01 d are what push the cycle number
  // into the millions.
  ImportSettings settings =
      Settings(LightCurveFormat::Columns, 2400000.25, 0.01, TimeStandard::JdUtc);
  settings.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, 0.0};
  Imported imported = Import(path, settings);
  ASSERT_TRUE(imported.ok) << imported.messages.front();
  const ObservationTable& t = imported.state->observations;
  // E = floor((60000 - 0.25) / 0.01) = 5999975, and 5999975 - 92 * 65536 = -29337.
  EXPECT_EQ(t.orbit[1], -29337);
  // The month and day are text, so the leading zero of February must survive.
  EXPECT_EQ(t.monthDay[1], "0224");  // JD 2460000 is 2023 February 24, 12:00 UTC
  EXPECT_EQ(t.localTime[1], "2023-02-24 12:00:00");
  const std::string saved = directory.File("saved.csv");
  ASSERT_TRUE(WriteDataFile(*imported.state, saved, nullptr));
  // A new state, so nothing left from the import can satisfy the comparisons below.
  auto back = std::make_unique<ProgramState>();
  ASSERT_TRUE(ReadDataFile(*back, saved, nullptr));
  ASSERT_EQ(back->observations.rowCount, t.rowCount);
  // The comparisons are exact, also for the floating-point columns: the writer must give enough
  // digits for the reader to get back the same doubles. The cycle compared is the reduced one, as
  // the file holds it.
  for (int r = 1; r <= t.rowCount; ++r) {
    EXPECT_EQ(back->observations.hjd[r], t.hjd[r]);
    EXPECT_EQ(back->observations.orbit[r], t.orbit[r]);
    EXPECT_EQ(back->observations.phase[r], t.phase[r]);
    EXPECT_EQ(back->observations.vMinusC[r], t.vMinusC[r]);
    EXPECT_EQ(back->observations.localTime[r], t.localTime[r]);
    EXPECT_EQ(back->observations.nightTime[r], t.nightTime[r]);
  }
}

// Times converted on the way in: JD_UTC to BJD_TDB as the time conversion gives them.
TEST(ImportLightCurve, ConvertsToTheTablesStandard) {
  TemporaryDirectory directory;
  const std::string path = directory.File("jd.txt");
  WriteTextFile(path, "2461261.40 11.5\n2461261.41 11.6\n");
  // The epoch is a BJD_TDB although the file's times are JD_UTC, because phases are computed after
  // the conversion.
  ImportSettings settings =
      Settings(LightCurveFormat::Columns, 2461261.4, 0.5, TimeStandard::BjdTdb);
  settings.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, 0.0};
  // Going from the Earth's time to the barycentre's depends on where the star is; without a
  // direction the import refuses this conversion.
  settings.direction = SkyDirection{330.0, 15.0};
  Imported imported = Import(path, settings);
  ASSERT_TRUE(imported.ok) << imported.messages.front();
  TimeConverter converter(SkyDirection{330.0, 15.0});
  TimeConversionError error = TimeConversionError::None;
  const TwoPartDate bjd =
      converter.Convert({0.0, 2461261.40}, TimeStandard::JdUtc, TimeStandard::BjdTdb, error);
  // Compared with a tolerance because Full() puts the date into one double, whose steps near
  // 2461261 are 4.7e-10 d.
  EXPECT_NEAR(imported.state->observations.hjd[1], bjd.Full() - 2400000.0, 1e-9);
  // This column stays geocentric JD_UTC whatever the table's standard, so it must still be the
  // file's own value, untouched by the conversion of the first column.
  EXPECT_EQ(imported.state->observations.julianDate[1], 2461261.40 - 2400000.0);
  EXPECT_EQ(imported.state->timeStandard, TimeStandard::BjdTdb);
  // The ephemeris is optional in the state, so it is checked before the next line reads its
  // standard.
  ASSERT_TRUE(imported.state->ephemeris);
  EXPECT_EQ(imported.state->ephemeris->standard, TimeStandard::BjdTdb);
}

// An epoch written without its leading "24" is the full date, as for every ephemeris.
TEST(ImportLightCurve, AReducedEpochGivesTheSamePhases) {
  TemporaryDirectory directory;
  const std::string path = directory.File("jd.txt");
  WriteTextFile(path, "2461261.40 11.5\n2461261.41 11.6\n2461262.43 11.6\n");
  ImportSettings full =
      Settings(LightCurveFormat::Columns, 2461261.37, 0.3721, TimeStandard::JdUtc);
  full.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, 0.0};
  // A copy with one field changed, so a difference between the two tables can come only from how
  // the epoch is written.
  ImportSettings reduced = full;
  reduced.ephemeris->epoch = 61261.37;
  Imported a = Import(path, full), b = Import(path, reduced);
  ASSERT_TRUE(a.ok && b.ok);
  for (int r = 1; r <= 3; ++r) {
    // The full date as a double holds 40 microseconds, the reduced one finer.
    EXPECT_NEAR(a.state->observations.phase[r], b.state->observations.phase[r], 1e-9);
    // The third row lies 1.06 d after the epoch, 1.06 / 0.3721 = 2.85, so cycle 2 is compared as
    // well as cycle 0.
    EXPECT_EQ(a.state->observations.orbit[r], b.state->observations.orbit[r]);
  }
}

// Every refusal: its exact message, and the table loaded before (and its results) untouched.
// From and To take the times as the file writes them, and full Julian dates: a TESS file's BTJD
// range was found empty ("no observations left in the time range"), only full dates worked.
TEST(ImportLightCurve, TheTimeRangeTakesWrittenTimesAndFullJulianDates) {
  TemporaryDirectory directory;
  const std::string fits = directory.File("tess.fits");
  // 120 rows of two minutes from BTJD 1739.9291 - 60 cadences.
  const testsupport::TessFitsRows rows = testsupport::TessEclipseRows(120);
  WriteTextFile(fits, testsupport::TessFitsBytes(rows));
  const std::string columns = directory.File("cm.lc");
  std::string text;
  for (std::size_t i = 0; i < rows.time.size(); ++i) {
    char line[64];
    // Seventeen significant digits let a double be read back unchanged, which matters because the
    // bounds below fall exactly on rows. Adding 57000 turns BTJD, BJD less 2457000, into BJD less
    // 2400000. Two such numbers, the space, the line end and the terminator fit in 64 bytes.
    std::snprintf(line, sizeof line, "%.17g %.17g\n", rows.time[i] + 57000.0, rows.flux[i]);
    text += line;
  }
  WriteTextFile(columns, text);                             // BJD_TDB - 2400000, as CMDra7024.lc
  // The bounds are themselves the times of rows, so the counts prove the range inclusive: indices
  // 20 to 79 are 60 rows, and a bound taken as exclusive would lose one.
  const double start = rows.time[20], end = rows.time[79];  // BTJD
  struct Case {
    const char* what;
    std::string path;
    LightCurveFormat format;
    std::optional<double> from, to;
    int kept;
  };
  // Each bound is judged by its own size, which the mixed case shows: 1739.87 is compared as
  // written and 2459000-like values as full dates. With no upper bound, indices 20 to 119 remain,
  // 100 rows.
  const Case cases[] = {
      {"BTJD, as the FITS file writes it", fits, LightCurveFormat::Fits, start, end, 60},
      {"full Julian dates", fits, LightCurveFormat::Fits, 2457000.0 + start, 2457000.0 + end, 60},
      {"one of each", fits, LightCurveFormat::Fits, start, 2457000.0 + end, 60},
      {"from only", fits, LightCurveFormat::Fits, start, std::nullopt, 100},
      {"BJD - 2400000, as the columns are written", columns, LightCurveFormat::Columns,
       57000.0 + start, 57000.0 + end, 60},
      {"full dates of those columns", columns, LightCurveFormat::Columns, 2457000.0 + start,
       2457000.0 + end, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The import requires an ephemeris, but it has no part in which rows are kept.
    ImportSettings settings = Settings(c.format, 2458739.9291, 1.2683899, TimeStandard::BjdTdb);
    settings.read.brightnessKind = BrightnessKind::Flux;
    // The FITS file states its time standard and offset itself; plain columns do not, so they are
    // given here.
    if (c.format == LightCurveFormat::Columns) {
      settings.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
      settings.timeOffset = 2400000.0;
    }
    settings.from = c.from;
    settings.to = c.to;
    const Imported imported = Import(c.path, settings);
    ASSERT_TRUE(imported.ok) << (imported.messages.empty() ? "" : imported.messages[0]);
    EXPECT_EQ(imported.state->observations.rowCount, c.kept);
  }
  // A range that holds none of the times says what the times are.
  ImportSettings settings =
      Settings(LightCurveFormat::Fits, 2458739.9291, 1.2683899, TimeStandard::BjdTdb);
  // Below 1000000, so it is compared with written times near 1740, and all of them lie before it.
  settings.from = 58739.0;  // BJD - 2400000: not how this file writes its times
  const Imported none = Import(fits, settings);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.messages,
            std::vector<std::string>{
                "tess.fits: no observations left in the time range (the file's times run from "
                "1739.8457666666668 to 1740.0110444444445 as it writes them; a bound of 1000000 "
                "or more is a full Julian date)"});
}

// Each case first loads a good table and solves it, then tries one import that must fail with a
// single exact message, and checks that table, results and time standard are as before.
TEST(ImportLightCurve, BadInputsAreRefusedWithTheirMessageAndKeepTheLoadedData) {
  TemporaryDirectory directory;
  const std::string sample = directory.File("sample.csv");
  WriteTextFile(sample, testsupport::MakeSyntheticFile(testsupport::SampleStar(),
                                                       testsupport::SampleObservingRun())
                            .text);
  // `choose` alters otherwise usable settings, and `message` is the complete text expected, not a
  // part of it.
  struct Case {
    const char* what;
    LightCurveFormat format;
    std::string text;  // the file's bytes ("-" for no file at all)
    std::function<void(ImportSettings&)> choose;
    std::string message;
  };
  // States the time column's standard, without which plain columns are refused for that reason
  // before the fault under test could show.
  const auto jd = [](ImportSettings& s) {
    s.timeStandard = ColumnTimeStandard{TimeStandard::JdUtc, 0.0};
  };
  // A valid file for the cases whose fault lies in the settings.
  const std::string good = "# time mag\n2461261.40 11.5\n2461261.41 11.6\n";
  // The text with a NUL is built with its length, 33 bytes, since a string made from the bare
  // literal would end at the NUL. The table keeps references to `jd`, which outlives it in this
  // scope.
  const Case cases[] = {
      // As the data-file reader says it (it said "bad.txt: Error: File not found.").
      {"a missing file", LightCurveFormat::Columns, "-", jd, "Error!!Error: File not found."},
      {"a missing FITS file", LightCurveFormat::Fits, "-", jd, "Error!!Error: File not found."},
      {"an empty file", LightCurveFormat::Columns, "", jd,
       "bad.txt: the file holds no rows of numbers"},
      {"an empty AAVSO file", LightCurveFormat::Aavso, "", jd,
       "bad.txt: not an AAVSO Extended Format file (no line #TYPE=Extended)"},
      {"an empty AstroImageJ table", LightCurveFormat::Aij, "\n", jd, "bad.txt: the file is empty"},
      {"an unknown column", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         // The standard is set first so that the one change after it is the sole reason for the
         // refusal.
         jd(s);
         s.read.brightnessColumn = "flux";
       },
       "bad.txt: brightness column: no column \"flux\" (the columns are time, mag)"},
      {"a column past the last", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         // Columns count from 1 and the file has two, so 3 is the first number past the end.
         s.read.timeColumn = "3";
       },
       "bad.txt: time column: column 3 does not exist (the rows have 2 columns)"},
      {"a time that is not a number", LightCurveFormat::Columns,
       "# time mag\n2461261.40 11.5\n2461261.4l 11.6\n", jd,
       "bad.txt, line 3, column time: \"2461261.4l\" is not a number"},
      {"a magnitude that is not a number", LightCurveFormat::Columns,
       "2461261.40 11.5\n2461261.41 11,6\n", jd,
       "bad.txt, line 2, column column 2: \"11,6\" is not a number: it has a decimal comma, "
       "and Kelvara reads numbers with a decimal point (\"11.6\")"},
      // Semicolons and decimal commas: the first line was taken for a header row, and the second
      // said only that its number was none.
      {"decimal commas between semicolons", LightCurveFormat::Columns,
       "58739,90981790;0,99110\n58739,91120679;0,99085\n", jd,
       "bad.txt, line 1: \"58739,90981790\" is not a number: it has a decimal comma, and "
       "Kelvara reads numbers with a decimal point (\"58739.90981790\")"},
      // A cell with control bytes, or of megabytes, is quoted on one short line.
      {"a cell with NUL and binary bytes", LightCurveFormat::Columns,
       std::string("2461261.40 11.5\n2461261.41 11\0\x1b\xff\n", 33), jd,
       "bad.txt, line 2, column column 2: \"11\\x00\\x1b\\xff\" is not a number"},
      {"a cell of a million digits", LightCurveFormat::Columns,
       "2461261.40 11.5\n2461261.41 1" + std::string(1'000'000, '9') + "x\n", jd,
       "bad.txt, line 2, column column 2: \"1" + std::string(59, '9') + "\u2026\" is not a number"},
      {"an AstroImageJ header of a million tabs", LightCurveFormat::Aij,
       "JD_UTC" + std::string(1'000'000, '\t') + "\n", jd,
       "bad.txt, line 1: the header row has more than 16384 columns: this is not a table of a "
       "light curve"},
      {"an AAVSO magnitude column not in the file", LightCurveFormat::Aavso,
       "#TYPE=Extended\n#DATE=JD\nX,2461261.4,11,0.1,V\n",
       [&](ImportSettings& s) {
         jd(s);
         s.read.brightnessColumn = "MAGG";
       },
       "bad.txt: brightness column: no column \"MAGG\" (the columns are STARID, DATE, "
       "MAGNITUDE, MAGERR, FILTER, TRANS, MTYPE, CNAME, CMAG, KNAME, KMAG, AIRMASS, GROUP, "
       "CHART, NOTES)"},
      {"a short row", LightCurveFormat::Columns, "2461261.40 11.5\n2461261.41\n", jd,
       "bad.txt, line 2: the row has 1 columns, 2 are needed"},
      {"no time standard", LightCurveFormat::Columns, good, [](ImportSettings&) {},
       "bad.txt: the time standard of column time is not known: give it (jd-utc, hjd-utc, "
       "bjd-tdb, btjd, bkjd)"},
      {"a conversion without coordinates", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         // The settings start with JD_UTC on both sides, which needs no conversion; asking for HJD
         // makes the star's direction necessary.
         s.outputStandard = TimeStandard::HjdUtc;
       },
       "bad.txt: converting jd-utc times to hjd-utc needs the star's coordinates: give its RA "
       "and Dec"},
      {"a period of 0", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         s.ephemeris->period = 0.0;
       },
       "bad.txt: the period must be more than 0 days"},
      {"an epoch that is not finite", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         s.ephemeris->epoch = NAN;
       },
       "bad.txt: the epoch must be a Julian date (such as 2458739.92912)"},
      {"no ephemeris", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         // No search for an ephemeris is requested either, so nothing can supply the phases.
         s.ephemeris.reset();
       },
       "bad.txt: no ephemeris: give the epoch and period"},
      {"nothing in the time range", LightCurveFormat::Columns, good,
       [&](ImportSettings& s) {
         jd(s);
         // Above 1000000, hence a full Julian date, and later than both rows.
         s.from = 2461262.0;
       },
       "bad.txt: no observations left in the time range (the file's times run from 2461261.4 to "
       "2461261.41 as it writes them; a bound of 1000000 or more is a full Julian date)"},
      {"more rows than the table holds (its limit lowered for the test)", LightCurveFormat::Columns,
       "2461261.40 11.5\n2461261.41 11.6\n2461261.42 11.7\n",
       [&](ImportSettings& s) {
         jd(s);
         // Three rows against a limit of 2 reach the refusal without a file of the real limit's
         // size.
         s.rowLimit = 2;
       },
       "bad.txt: 3 rows are more than the observation table's limit of 2 rows: import a time "
       "range of them (From and To)"},
      {"an AAVSO date that is not one", LightCurveFormat::Aavso,
       "#TYPE=EXTENDED\n#DELIMITER=,\n#NAME,DATE-OBS,MAG\nX,2026-08-08 25:61:00,11.2\n", jd,
       "bad.txt, line 4: column DATE-OBS: \"2026-08-08 25:61:00\" is not a date and time "
       "(YYYY-MM-DD hh:mm:ss)"},
      {"two stars in one AAVSO file", LightCurveFormat::Aavso,
       "#TYPE=Extended\n#DATE=JD\nX,2461261.4,11,0.1,V\nY,2461261.5,11,0.1,V\n", jd,
       "bad.txt, line 4: a second star, \"Y\" after \"X\": import one star at a time"},
      {"an AAVSO filter not in the file", LightCurveFormat::Aavso,
       "#TYPE=Extended\n#DATE=JD\nX,2461261.4,11,0.1,V\n",
       [&](ImportSettings& s) {
         jd(s);
         s.read.filter = "R";
       },
       "bad.txt: no observations in filter \"R\" (the file has V)"},
      {"an AstroImageJ table without a time column", LightCurveFormat::Aij,
       "\tLabel\trel_flux_T1\n1\ta\t1.0\n", jd,
       "bad.txt: time column: no time column JD_UTC, HJD_UTC or BJD_TDB: name one"},
      {"a text file taken for FITS", LightCurveFormat::Fits, good, jd,
       "bad.txt: not a FITS file that can be read (error reading from FITS file)"},
  };
  for (const Case& c : cases) {
    auto state = std::make_unique<ProgramState>();
    ASSERT_TRUE(ReadDataFile(*state, sample, nullptr));
    // Solves the sample so that there are results and a set haveSolution for a failed import to
    // damage.
    RunAll(*state, DefaultPhaseWindows(), Selection{}, nullptr);
    const double firstTime = state->results.time[Kwee][1][1];
    const int rows = state->observations.rowCount;
    const std::string path = directory.File("bad.txt");
    // The cases share one path, since the messages name bad.txt; the last case's file must go, or
    // a case for a missing file would find it.
    std::filesystem::remove(path);
    if (c.text != "-") WriteTextFile(path, c.text);
    ImportSettings settings = Settings(c.format, 2461261.4, 0.5, TimeStandard::JdUtc);
    // Runs after the defaults are filled in, so that its changes win.
    c.choose(settings);
    std::vector<std::string> messages;
    EXPECT_FALSE(ImportLightCurve(*state, path, settings, [&](const Message& m) {
      messages.push_back(m.text);
    })) << c.what;
    // Comparing the whole list also fails on a second message or on none.
    EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(state->observations.rowCount, rows) << c.what;
    // Exact equality is right here: the value must be the stored one, not one computed again.
    EXPECT_EQ(state->results.time[Kwee][1][1], firstTime) << c.what;
    EXPECT_TRUE(state->haveSolution) << c.what;
    // The sample is on HJD while nearly all cases ask for JD_UTC, so a standard written before the
    // import has succeeded would show.
    EXPECT_EQ(state->timeStandard, TimeStandard::HjdUtc) << c.what;
  }
}

TEST(DetectLightCurveFormat, ByTheFilesFirstBytes) {
  TemporaryDirectory directory;
  struct Case {
    const char* text;
    LightCurveFormat format;
  };
  const Case cases[] = {
      {"SIMPLE  =                    T", LightCurveFormat::Fits},
      {"#TYPE=EXTENDED\n#OBSCODE=X\n", LightCurveFormat::Aavso},
      {"\tLabel\tJD_UTC\trel_flux_T1\n1\ta\t2461261.4\t1.0\n", LightCurveFormat::Aij},
      {"# BJD mag\n58739.9 0.9\n", LightCurveFormat::Columns},
  };
  for (const Case& c : cases) {
    // The name has no extension, so the format can come only from the contents.
    const std::string path = directory.File("f");
    WriteTextFile(path, c.text);
    EXPECT_EQ(DetectLightCurveFormat(path), c.format) << c.text;
  }
}

}  // namespace
}  // namespace kelvara
