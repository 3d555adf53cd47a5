// From a generated multi-night photometry file to the results file, through the real reader,
// detection, timing methods and writer; every results line is checked field by field against
// what the generator knows of its light curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_driver.h"
#include "format/number_from_text.h"
#include "io/data_file_reader.h"
#include "io/results_writer.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::EclipsingBinary;
using testsupport::ObservingRun;
using testsupport::SyntheticFile;
using testsupport::TemporaryDirectory;

const std::string Header =
    "Night#, Observ., MonthDay, type, Kwee_min, Kwee_err, Fourier_min, Fourier_err, SI_min, "
    "SI_err";

// Within this of the true time of minimum (days; 0.001 day is 86 s: on these noisy minima of
// about 30 observations the three methods stay within some 40 s of the truth).
constexpr double TimeTolerance = 0.001;

using testsupport::ReadBytes;

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + separator.size();
  }
}

// The results file as lines, after checking that every line ends in CR LF and nothing else.
std::vector<std::string> Lines(const std::string& file) {
  EXPECT_GE(file.size(), 2u);
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  std::vector<std::string> lines = Split(file.substr(0, file.size() - 2), "\r\n");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a stray line end in " << line;
  }
  return lines;
}

// Blanks, then `whole` digits, a point and 1 to 6 decimals.
bool IsFixedPoint(const std::string& field, std::size_t whole) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == 0 || start == std::string::npos) return false;
  const std::string number = field.substr(start);
  const std::size_t point = number.find('.');
  if (point != whole) return false;
  const std::size_t decimals = number.size() - point - 1;
  if (decimals < 1 || decimals > 6) return false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    if (i != point && (number[i] < '0' || number[i] > '9')) return false;
  }
  return true;
}

// A minimum the generator made, with what its results line must say.
struct ExpectedEvent {
  double trueTime;
  std::string night, observer, monthDay;
};

// The minima whose whole phase window (startPhase .. endPhase about the minimum) lies within one
// night's observations, as detection must find them, in time order. `halfWindow` is the phase
// distance from the minimum to either boundary.
std::vector<ExpectedEvent> ExpectedEvents(const SyntheticFile& file,
                                          const std::vector<double>& minima,
                                          const EclipsingBinary& star, double halfWindow) {
  std::vector<ExpectedEvent> events;
  for (double minimum : minima) {
    const double from = minimum - halfWindow * star.period;
    const double to = minimum + halfWindow * star.period;
    std::size_t first = 0;
    while (first < file.rows.size() && file.rows[first].hjd < from) ++first;
    if (first == 0 || first >= file.rows.size()) continue;
    std::size_t last = first;
    while (last < file.rows.size() && file.rows[last].hjd <= to) ++last;
    if (last >= file.rows.size()) continue;
    // Rows before the opening crossing and after the closing one must belong to the same night.
    if (file.rows[first - 1].night != file.rows[last].night) continue;
    events.push_back(
        {minimum, file.rows[first].night, file.rows[first].observer, file.rows[first].monthDay});
  }
  return events;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.nights = 6;
    run.firstNightStart = 58000.85;  // every night passes a whole hjd day
    run.observer = "M\xE9";          // a Latin-1 byte, carried through byte for byte
    file = testsupport::MakeSyntheticFile(star, run);
    testsupport::WriteTextFile(directory.File("nights.csv"), file.text);
    state.dataDirectory = directory.path();
    state.dataFileName = "nights.csv";
    ASSERT_TRUE(ReadDataFile(state, DataFilePath(state), Collect()));
    primaries = ExpectedEvents(file, file.primaryMinima, star, 0.1);
    secondaries = ExpectedEvents(file, file.secondaryMinima, star, 0.1);
    ASSERT_GE(primaries.size(), 3u);
    ASSERT_GE(secondaries.size(), 3u);
  }

  MessageSink Collect() {
    return [this](const Message& message) { messages.push_back(message.text); };
  }
  // Runs with `atRun` and returns the results file saved with `atSave`.
  std::string RunAndSave(const Selection& atRun, const Selection& atSave) {
    RunAll(state, DefaultPhaseWindows(), atRun, Collect());
    state.resultsDirectory = directory.path();
    state.resultsFileName = "results.csv";
    EXPECT_TRUE(WriteResultsFile(state, ResultsFilePath(state), atSave, Collect()));
    return ReadBytes(directory.File("results.csv"));
  }

  // Checks one results line field by field.
  void CheckLine(const std::string& line, const ExpectedEvent& event, const char* label,
                 const Selection& shown) {
    SCOPED_TRACE(line);
    const std::vector<std::string> fields = Split(line, ",");
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0], event.night);
    EXPECT_EQ(fields[1], event.observer);
    EXPECT_EQ(fields[2], event.monthDay);
    EXPECT_EQ(fields[3], label);
    const bool methods[] = {shown.kwee, shown.fourier, shown.slidingIntegrations};
    for (int m = 0; m < 3; ++m) {
      const std::string& time = fields[4 + 2 * m];
      const std::string& error = fields[5 + 2 * m];
      if (!methods[m]) {
        EXPECT_EQ(time, " na");
        EXPECT_EQ(error, " na");
        continue;
      }
      ASSERT_EQ(time.size(), 16u);
      ASSERT_EQ(error.size(), 10u);
      // Right-aligned fixed-point texts: the time with its five whole digits, the error with a
      // "0" before the point; up to six decimals each (a rounded trailing zero is not kept).
      EXPECT_TRUE(IsFixedPoint(time, 5)) << "'" << time << "'";
      EXPECT_TRUE(IsFixedPoint(error, 1)) << "'" << error << "'";
      EXPECT_NEAR(NumberFromText(time), event.trueTime, TimeTolerance) << "method " << m + 1;
      const double err = NumberFromText(error);
      EXPECT_GE(err, 0.0);
      if (m < 2) {
        EXPECT_LT(err, 0.001) << "days";  // Kwee and Fourier errors are in days
      }
    }
  }

  void CheckFile(const std::string& bytes, const Selection& shown) {
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Header);
    std::size_t next = 1;
    if (shown.primary) {
      ASSERT_GE(lines.size(), next + primaries.size());
      for (const ExpectedEvent& event : primaries) CheckLine(lines[next++], event, " I", shown);
    }
    if (shown.secondary) {
      ASSERT_GE(lines.size(), next + secondaries.size());
      for (const ExpectedEvent& event : secondaries) CheckLine(lines[next++], event, "II", shown);
    }
    EXPECT_EQ(lines.size(), next) << "no further lines";
  }

  std::filesystem::path saved;
  TemporaryDirectory directory;
  EclipsingBinary star;
  ObservingRun run;
  SyntheticFile file;
  ProgramState state;
  std::vector<ExpectedEvent> primaries, secondaries;
  std::vector<std::string> messages;
};

TEST_F(EndToEndTest, EverySelectionGivesTheTrueMinimaInTheExactLayout) {
  struct Case {
    const char* what;
    Selection selection;
  };
  const Case cases[] = {
      {"the window's defaults", Selection{}},
      {"primary minima by Kwee",
       Selection{.secondary = false, .fourier = false, .slidingIntegrations = false}},
      {"secondary minima by Fourier and SI", Selection{.primary = false, .kwee = false}},
      {"both EventTypes, no method",
       Selection{.kwee = false, .fourier = false, .slidingIntegrations = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CheckFile(RunAndSave(c.selection, c.selection), c.selection);
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(EndToEndTest, UncheckingAtSaveTimeHides) {
  const std::string secondaryOff = RunAndSave(Selection{}, Selection{.secondary = false});
  CheckFile(secondaryOff, Selection{.secondary = false});
  EXPECT_EQ(secondaryOff.find(",II,"), std::string::npos);

  // All three method boxes unchecked: every line ends in six " na".
  state.resultsFileName = "results.csv";
  ASSERT_TRUE(WriteResultsFile(
      state, ResultsFilePath(state),
      Selection{.kwee = false, .fourier = false, .slidingIntegrations = false}, Collect()));
  const std::vector<std::string> lines = Lines(ReadBytes(directory.File("results.csv")));
  ASSERT_EQ(lines.size(), 1 + primaries.size() + secondaries.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(lines[i].size() - 24), ", na, na, na, na, na, na") << lines[i];
  }
}

TEST_F(EndToEndTest, CheckingAtSaveTimeWhatTheRunDidNotComputeShowsNothingOfIt) {
  // The run timed primary minima by Kwee only; everything is checked at save time.
  CheckFile(
      RunAndSave(Selection{.secondary = false, .fourier = false, .slidingIntegrations = false},
                 Selection{}),
      Selection{.secondary = false, .fourier = false, .slidingIntegrations = false});
}

TEST_F(EndToEndTest, SavingTwiceReplacesTheFile) {
  const std::string first = RunAndSave(Selection{}, Selection{});
  const std::string second =
      RunAndSave(Selection{}, Selection{.fourier = false, .slidingIntegrations = false});
  CheckFile(second, Selection{.fourier = false, .slidingIntegrations = false});
  EXPECT_EQ(Split(second, Header).size(), 2u) << "the header once";
  EXPECT_NE(first, second);
}

TEST_F(EndToEndTest, ASecondFileReplacesEveryLineOfTheFirst) {
  RunAndSave(Selection{}, Selection{});
  // A night of two hours between the eclipses: no window at all.
  ObservingRun quiet;
  quiet.nights = 1;
  quiet.firstNightStart = star.epoch + 0.2 * star.period;
  quiet.nightLength = 0.08;
  testsupport::WriteTextFile(directory.File("quiet.csv"),
                             testsupport::MakeSyntheticFile(star, quiet).text);
  state.dataDirectory = directory.path();
  state.dataFileName = "quiet.csv";
  ASSERT_TRUE(ReadDataFile(state, DataFilePath(state), Collect()));
  EXPECT_EQ(RunAndSave(Selection{}, Selection{}), Header + "\r\n") << "the header alone";
}

TEST_F(EndToEndTest, AFreshStateGivesTheSameBytes) {
  const std::string windowPath = RunAndSave(Selection{}, Selection{});
  ProgramState other;
  other.dataDirectory = directory.path();
  other.dataFileName = directory.File("nights.csv");
  ASSERT_TRUE(ReadDataFile(other, DataFilePath(other), Collect()));
  RunAll(other, DefaultPhaseWindows(), Selection{}, Collect());
  EXPECT_EQ(ComposeResultsFile(other, Selection{}), windowPath);
}

}  // namespace
}  // namespace kelvara
