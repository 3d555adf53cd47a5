#include "io/event_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "format/number_from_text.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using testsupport::ReadBytes;

// A state as after a run and the bootstrap, made by hand: one primary window (rows 3..33) and
// one secondary window (rows 40..45), each timed by the three methods.
struct HandState {
  std::unique_ptr<ProgramState> owned = std::make_unique<ProgramState>();
  ProgramState& state = *owned;

  HandState() {
    state.haveRun = true;
    state.haveSolution = true;
    state.haveBootstrapErrors = true;
    state.windows.windowCount[1] = 1;
    state.windows.windowCount[2] = 1;
    state.windows.firstRow[1][1] = 3;
    state.windows.lastRow[1][1] = 33;
    state.windows.firstRow[2][1] = 40;
    state.windows.lastRow[2][1] = 45;
    for (int e = 1; e <= 2; ++e) {
      // Built, then moved in: assigning the literals trips a false -Wrestrict of GCC 12 -O3.
      state.results.nightId[e][1] = std::string("12");
      state.results.observerId[e][1] = std::string("3");
      state.results.monthDayId[e][1] = std::string("0912");
      EventDetails& d = state.eventDetails[e][1];
      d.haveNoise = true;
      d.noise = 0.0081;
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        state.results.time[m][e][1] = 61295.4127 + 0.0001 * static_cast<int>(m);  // 8.64 s apart
        state.results.error[m][e][1] = 0.00012;
        d.haveBootstrapError[m] = true;
        d.bootstrapError[m] = 1.5e-4;
      }
    }
  }
};

std::vector<std::string> Lines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << "a line without CR LF";
  return testsupport::CrLfLines(text);
}

TEST(ComposeEventReport, HeaderAndOneLinePerEventAndMethodInResultsOrder) {
  HandState hand;
  hand.state.results.error[SI][2][1] = 2.5e-7;  // in magnitude times day
  hand.state.eventDetails[2][1].noise = 0.02;
  const std::vector<std::string> lines = Lines(ComposeEventReport(hand.state));
  const std::vector<std::string> expected = {
      "night,observer,monthDay,type,method,time,error,deegError,bootstrapError,noise,points,"
      "flags,"
      "timeStandard",
      "12,3,0912,I,kwee,61295.41280000,0.00012,,0.00015,0.0081,31,,hjd-utc",
      "12,3,0912,I,fourier,61295.41290000,0.00012,,0.00015,0.0081,31,,hjd-utc",
      "12,3,0912,I,si,61295.41300000,0.00012,,0.00015,0.0081,31,,hjd-utc",
      "12,3,0912,II,kwee,61295.41280000,0.00012,,0.00015,0.02,6,,hjd-utc",
      "12,3,0912,II,fourier,61295.41290000,0.00012,,0.00015,0.02,6,,hjd-utc",
      "12,3,0912,II,si,61295.41300000,2.5e-07,,0.00015,0.02,6,,hjd-utc",
  };
  EXPECT_EQ(lines, expected);
}

// The cycle and O - C fields of a line: the two before its last (the time standard).
std::pair<std::string, std::string> CycleAndOcFields(const std::string& withStandard) {
  const std::string line = withStandard.substr(0, withStandard.rfind(','));
  const std::size_t last = line.rfind(',');
  const std::size_t before = line.rfind(',', last - 1);
  return {line.substr(before + 1, last - before - 1), line.substr(last + 1)};
}

TEST(ComposeEventReport, CycleAndOcFollowTheFlagsWhenAnEphemerisIsKnown) {
  HandState hand;
  // Epoch HJD 2461295.41, period 0.5 d: the kwee time 61295.4128 lies 0.0028 d after cycle 0;
  // as a secondary minimum its nearest half cycle is 0.5, 0.0028 - 0.25 = -0.2472 d away.
  hand.state.ephemeris = Ephemeris{2461295.41, 0.5};
  const std::vector<std::string> lines = Lines(ComposeEventReport(hand.state));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0],
            "night,observer,monthDay,type,method,time,error,deegError,bootstrapError,noise,points,"
            "flags,"
            "cycle,oc,timeStandard");
  const struct {
    int line;
    const char* cycle;
    double oc;
  } expected[] = {{1, "0", 0.0028},    {2, "0", 0.0029},    {3, "0", 0.0030},
                  {4, "0.5", -0.2472}, {5, "0.5", -0.2471}, {6, "0.5", -0.2470}};
  for (const auto& e : expected) {
    SCOPED_TRACE(lines[static_cast<std::size_t>(e.line)]);
    const auto [cycle, oc] = CycleAndOcFields(lines[static_cast<std::size_t>(e.line)]);
    EXPECT_EQ(cycle, e.cycle);
    EXPECT_NEAR(NumberFromText(oc), e.oc, 1e-9);
  }
  EXPECT_EQ(lines[1].substr(0, 57), "12,3,0912,I,kwee,61295.41280000,0.00012,,0.00015,0.0081,3");
}

TEST(ComposeEventReport, OnlyWhatTheLastRunTimed) {
  HandState hand;
  hand.state.lastRunSelection.secondary = false;
  hand.state.lastRunSelection.fourier = false;
  const std::vector<std::string> lines = Lines(ComposeEventReport(hand.state));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 15), "12,3,0912,I,kwe");
  EXPECT_EQ(lines[2].substr(0, 14), "12,3,0912,I,si");

  // No solution held (before a run, or after a further load): the header alone.
  hand.state.haveSolution = false;
  EXPECT_EQ(ComposeEventReport(hand.state),
            std::string(EventReportHeader) + EventReportTimeStandardColumn + "\r\n");
}

TEST(ComposeEventReport, EmptyColumnsWhereThereIsNoBootstrapErrorOrNoise) {
  HandState hand;
  hand.state.eventDetails[1][1].haveBootstrapError[Fourier] = false;
  hand.state.eventDetails[2][1].haveNoise = false;
  hand.state.eventDetails[2][1].haveBootstrapError = {};
  std::vector<std::string> lines = Lines(ComposeEventReport(hand.state));
  EXPECT_EQ(lines[2],
            "12,3,0912,I,fourier,61295.41290000,0.00012,,,0.0081,31,no-bootstrap,hjd-utc");
  EXPECT_EQ(lines[4], "12,3,0912,II,kwee,61295.41280000,0.00012,,,,6,no-bootstrap,hjd-utc");

  // Bootstrap errors of an earlier run are never shown.
  HandState stale;
  stale.state.haveBootstrapErrors = false;
  lines = Lines(ComposeEventReport(stale.state));
  EXPECT_EQ(lines[1], "12,3,0912,I,kwee,61295.41280000,0.00012,,,,31,,hjd-utc");
}

// The last column names the table's standard, so that HJD and BJD times are never mixed up.
TEST(ComposeEventReport, TheLastColumnIsTheTablesTimeStandard) {
  for (TimeStandard standard : {TimeStandard::JdUtc, TimeStandard::HjdUtc, TimeStandard::BjdTdb}) {
    HandState hand;
    hand.state.timeStandard = standard;
    const std::vector<std::string> lines = Lines(ComposeEventReport(hand.state));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[0].ends_with(",flags,timeStandard"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].ends_with("," + std::string(TimeStandardName(standard)))) << lines[i];
    }
  }
}

TEST(EventFlags, FallbackNoErrorDisagreeAndNoBootstrapInThatOrder) {
  struct Case {
    const char* what;
    bool fellBack;
    double error;
    double otherTime;       // Fourier's time less Kwee's, days
    double kweeBootstrap;   // days; 0 for none
    double otherBootstrap;  // Fourier's and SI's
    std::string kweeFlags;  // Kwee's flags field
  };
  // SI's time stays with Kwee's throughout; Fourier's moves. 3 sqrt(3^2 + 4^2) = 15.
  const Case cases[] = {
      {"clean", false, 1e-4, 10.0, 3.0, 4.0, ""},
      {"fell back", true, 1e-4, 10.0, 3.0, 4.0, "fallback"},
      {"error 0", false, 0.0, 10.0, 3.0, 4.0, "no-error"},
      {"just within", false, 1e-4, 15.0, 3.0, 4.0, ""},
      {"beyond", false, 1e-4, 15.001, 3.0, 4.0, "disagree"},
      {"everything", true, 0.0, -16.0, 3.0, 4.0, "fallback;no-error;disagree"},
      // Without its own bootstrap error a time cannot disagree; it is marked for having none.
      {"no bootstrap error", false, 1e-4, 100.0, 0.0, 4.0, "no-bootstrap"},
  };
  for (const Case& c : cases) {
    HandState hand;
    ProgramState& s = hand.state;
    const double t = 58000.5;
    s.results.time[Kwee][1][1] = t;
    s.results.time[Fourier][1][1] = t + c.otherTime;
    s.results.time[SI][1][1] = t;
    s.results.error[Kwee][1][1] = c.error;
    s.eventDetails[1][1].fellBack[Kwee] = c.fellBack;
    s.eventDetails[1][1].haveBootstrapError[Kwee] = c.kweeBootstrap > 0.0;
    s.eventDetails[1][1].bootstrapError[Kwee] = c.kweeBootstrap;
    s.eventDetails[1][1].bootstrapError[Fourier] = c.otherBootstrap;
    s.eventDetails[1][1].bootstrapError[SI] = c.otherBootstrap;
    EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Kwee)), c.kweeFlags) << c.what;
    // The test is symmetric: Fourier disagrees with Kwee when Kwee disagrees with it; SI, at
    // Kwee's time, is compared with Fourier too (3 sqrt(4^2 + 4^2) = 16.97).
    const bool kweeFar = c.kweeFlags.find("disagree") != std::string::npos;
    const bool siFar = std::fabs(c.otherTime) > 3.0 * std::sqrt(2.0) * c.otherBootstrap;
    EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Fourier)), kweeFar || siFar ? "disagree" : "")
        << c.what;
    EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, SI)), siFar ? "disagree" : "") << c.what;
  }
}

// A time outside its window's first and last observation is flagged "outside", in the report
// and for the view; the bounds themselves are inside. The window here: rows 3..33 of a night
// from hjd 61295.30 in steps of 0.002 day, so 61295.304 to 61295.364.
TEST(EventFlags, ATimeOutsideItsWindowIsFlagged) {
  HandState hand;
  ProgramState& s = hand.state;
  s.haveBootstrapErrors = false;  // no "disagree" here
  s.observations.rowCount = 50;
  for (int r = 1; r <= 50; ++r) {
    s.observations.hjd[r] = 61295.30 + 0.002 * (r - 1);
    s.observations.nightTime[r] = s.observations.hjd[r] - 61295.0;
  }
  const double first = 61295.0 + s.observations.nightTime[3];
  const double last = 61295.0 + s.observations.nightTime[33];
  struct Case {
    double time;
    const char* flags;
  };
  const Case cases[] = {
      {first, ""},
      {last, ""},
      {61295.3301, ""},
      {std::nextafter(first, 0.0), "outside"},
      {std::nextafter(last, 1e9), "outside"},
      {3.114197084e19, "outside"},  // an absurd magnitude's Fourier time
      {-1e10, "outside"},
      {-Inf, "no-error;outside"},
      {NaN, "no-error"},  // no time at all
  };
  for (const Case& c : cases) {
    for (TimingMethod m : {Kwee, Fourier, SI}) s.results.time[m][1][1] = 61295.3301;
    s.results.time[Fourier][1][1] = c.time;
    EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Fourier)), c.flags) << c.time;
    EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Kwee)), "") << c.time;
  }
  // The report's flags field: the time as it is, flagged.
  s.results.time[Fourier][1][1] = 3.114197084e19;
  const std::vector<std::string> lines = Lines(ComposeEventReport(s));
  EXPECT_TRUE(lines[2].starts_with("12,3,0912,I,fourier,31141970840000000000.00000000,"))
      << lines[2];
  // The eleventh field (after night .. points) is the flags field.
  std::size_t flags = 0;
  for (int comma = 0; comma < 11; ++comma) flags = lines[2].find(',', flags) + 1;
  EXPECT_EQ(lines[2].substr(flags, lines[2].find(',', flags) - flags), "outside") << lines[2];
}

TEST(EventFlags, AMethodTheRunDidNotRunTakesNoPart) {
  HandState hand;
  ProgramState& s = hand.state;
  s.results.time[Fourier][1][1] = s.results.time[Kwee][1][1] + 1.0;
  s.lastRunSelection.fourier = false;
  EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Kwee)), "");
  s.lastRunSelection.fourier = true;
  EXPECT_EQ(EventFlagsText(EventFlagsOf(s, 1, 1, Kwee)), "disagree");
}

TEST(ComposeEventReport, AnIdentificationTextWithACommaIsQuoted) {
  HandState hand;
  hand.state.results.observerId[1][1] = "Smith, J.";
  const std::string start = "12,\"Smith, J.\",0912,I,kwee,";
  EXPECT_EQ(Lines(ComposeEventReport(hand.state))[1].substr(0, start.size()), start);
}

TEST(WriteEventReport, WritesTheBytesAndReportsAFailure) {
  TemporaryDirectory directory;
  HandState hand;
  std::vector<std::string> messages;
  const MessageSink collect = [&](const Message& message) { messages.push_back(message.text); };
  const std::string path = directory.File("report.csv");
  testsupport::WriteTextFile(path, "an earlier, longer file that is replaced\r\n\r\n\r\n\r\n\r\n");
  ASSERT_TRUE(WriteEventReport(hand.state, path, collect));
  EXPECT_EQ(ReadBytes(path), ComposeEventReport(hand.state));
  EXPECT_TRUE(messages.empty());

  EXPECT_FALSE(WriteEventReport(hand.state, directory.File("no/such/report.csv"), collect));
  EXPECT_FALSE(WriteEventReport(hand.state, directory.path(), collect));  // a directory
  EXPECT_FALSE(WriteEventReport(hand.state, "", collect));
  const std::vector<std::string> expected = {"Error!!Error: Path not found.",
                                             "Error!!Error: Path/file access error.",
                                             "Error!!Error: Bad file name."};
  EXPECT_EQ(messages, expected);
  // The report goes through a temporary file renamed over the target, as the results file does:
  // the failures leave no half-written or temporary file behind, and the earlier report stands.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"report.csv"});
  EXPECT_EQ(ReadBytes(path), ComposeEventReport(hand.state));
}

}  // namespace
}  // namespace kelvara
