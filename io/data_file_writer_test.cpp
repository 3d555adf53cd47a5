/*
 * Checks that an observation table saved by WriteDataFile and loaded again by ReadDataFile keeps
 * its cells, doubles included to the last bit. One test starts from a generated file, one from
 * rows filled in by hand with awkward texts and extreme numbers, and one takes two cases in which
 * WriteDataFile returns false. ReadBack does the loading and ExpectSameTable the comparing, and
 * files go into a temporary directory that the test owns.
 */
#include "io/data_file_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/data_file_reader.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// Every cell of two tables, numbers compared bit for bit.
void ExpectSameTable(const ObservationTable& a, const ObservationTable& b) {
  ASSERT_EQ(a.rowCount, b.rowCount);
  // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, while a NaN matches a NaN of the
  // same bits.
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  // Without this, two empty tables would pass with nothing compared. Rows count from 1, so index 0
  // is left out.
  ASSERT_GE(a.rowCount, 1);
  for (int r = 1; r <= a.rowCount; ++r) {
    EXPECT_EQ(a.night[r], b.night[r]) << r;
    EXPECT_EQ(a.observer[r], b.observer[r]) << r;
    EXPECT_EQ(a.monthDay[r], b.monthDay[r]) << r;
    EXPECT_EQ(a.localTime[r], b.localTime[r]) << r;
    EXPECT_EQ(a.orbit[r], b.orbit[r]) << r;
    // Pointers to members let one loop cover the numeric columns; a failure names the row but not
    // the column.
    for (auto column :
         {&ObservationTable::julianDate, &ObservationTable::compMag, &ObservationTable::checkMag,
          &ObservationTable::varMag, &ObservationTable::hjd, &ObservationTable::phase,
          &ObservationTable::vMinusC, &ObservationTable::cMinusK, &ObservationTable::cMinusKStdDev,
          &ObservationTable::milliphase, &ObservationTable::centiphase,
          &ObservationTable::nightTime}) {
      EXPECT_TRUE(same((a.*column)[r], (b.*column)[r])) << "row " << r;
    }
  }
}

// Loads into a new state, so nothing held by the saved state can hide a loss. A failed read marks
// the test as failed with the last message received, but the state is still returned.
std::unique_ptr<ProgramState> ReadBack(const std::string& path) {
  auto state = std::make_unique<ProgramState>();
  std::string message;
  EXPECT_TRUE(ReadDataFile(*state, path, [&](const Message& m) { message = m.text; })) << message;
  return state;
}

TEST(DataFileWriter, TheSampleFileLoadsBackIntoTheSameTable) {
  TemporaryDirectory directory;
  const std::string sample = directory.File("sample.csv");
  testsupport::WriteTextFile(
      sample,
      testsupport::MakeSyntheticFile(testsupport::SampleStar(), testsupport::SampleObservingRun())
          .text);
  // Both tables compared here have come through the reader, so the test does not depend on how the
  // generated text was laid out.
  const auto loaded = ReadBack(sample);
  const std::string saved = directory.File("saved.csv");
  ASSERT_TRUE(WriteDataFile(*loaded, saved, nullptr));
  ExpectSameTable(loaded->observations, ReadBack(saved)->observations);
}

// Cells that the plain writing would lose: texts with blanks, commas and quotes, numbers of
// every size, whole-day times and the cycle limits.
TEST(DataFileWriter, OddCellsLoadBackAndTimesHaveEightDecimals) {
  auto state = std::make_unique<ProgramState>();
  ObservationTable& t = state->observations;
  struct Row {
    const char* night;
    const char* observer;
    double hjd;
    std::int16_t orbit;
    double phase, mag;
  };
  // The orbit values -32768 and 32767 are the two ends of std::int16_t, and 5e-324 is the smallest
  // positive double.
  const Row rows[] = {
      {"1", " AB,C ", 61295.0, -32768, 0.0, 1e-300},
      {"1", "say \"hi\"", 61295.1, 32767, 0.1, -12.3456789012345},
      {"2", "", 61296.123456789012, 0, 0.999999999999, 5e-324},
  };
  t.rowCount = 3;
  for (int r = 1; r <= 3; ++r) {
    // The array counts from 0 and the table from 1, so table row 1 takes rows[0].
    const Row& row = rows[r - 1];
    t.night.Set(r, row.night);
    t.observer.Set(r, row.observer);
    t.monthDay.Set(r, "0912");
    t.localTime.Set(r, "2026-09-12 01:02:03");
    t.hjd[r] = row.hjd;
    t.orbit[r] = row.orbit;
    t.phase[r] = row.phase;
    t.vMinusC[r] = row.mag;
    t.julianDate[r] = row.hjd - 0.004;
  }
  t.nightTime[1] = 0.0;
  // Computed rather than written as 0.1: the subtraction leaves a rounding error, and the
  // comparison is bit for bit.
  t.nightTime[2] = 61295.1 - 61295.0;
  t.nightTime[3] = 61296.123456789012 - 61296.0;
  state->targetName = "V500 Peg, field 2";
  const std::string text = ComposeDataFile(*state);
  // Seven comment lines bring the third row to line 10, where the reader looks for data.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "# Kelvara data file, times (column I) hjd-utc - 2400000, target V500 Peg  field 2");
  // The line ends on both sides make this match a whole line. Its julianDate is 61295.0 - 0.004 =
  // 61294.996, written short, while hjd is padded to eight decimals.
  EXPECT_NE(text.find("\r\n1,\" AB;C \",0912,2026-09-12 01:02:03,61294.996,0,0,0,"
                      "61295.00000000,-32768,0,1e-300,0,0,0,0\r\n"),
            std::string::npos)
      << text;
  TemporaryDirectory directory;
  const std::string path = directory.File("odd.csv");
  ASSERT_TRUE(WriteDataFile(*state, path, nullptr));
  const auto back = ReadBack(path);
  EXPECT_EQ(back->commentLineCount, 7);
  // The row in the first ten lines had its comma written as a semicolon.
  EXPECT_EQ(back->observations.observer[1], " AB;C ");
  // The changed cell has been checked by itself; putting the original back lets the whole-table
  // comparison cover the rest.
  back->observations.observer.Set(1, t.observer[1]);
  ExpectSameTable(t, back->observations);
}

TEST(DataFileWriter, RefusesAnEmptyTableAndReportsAWriteFailure) {
  ProgramState empty;
  std::vector<std::string> messages;
  const MessageSink sink = [&](const Message& m) { messages.push_back(m.text); };
  EXPECT_FALSE(WriteDataFile(empty, "/tmp/never-written.csv", sink));
  TemporaryDirectory directory;
  auto state = std::make_unique<ProgramState>();
  // One row gets past the check for an empty table, so this failure comes from the directory that
  // does not exist.
  state->observations.rowCount = 1;
  EXPECT_FALSE(WriteDataFile(*state, directory.File("missing/dir/x.csv"), sink));
  EXPECT_EQ(messages, (std::vector<std::string>{"There is no data to save.",
                                                "Error!!Error: Path not found."}));
}

}  // namespace
}  // namespace kelvara
