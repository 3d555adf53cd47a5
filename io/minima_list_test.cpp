/*
 * Checks reading, composing and writing of minima lists and tables against literal text, so a
 * changed message, column or blank fails a test. Messages are gathered through a Collected sink,
 * and SomeMinima supplies the two records that the composing and writing tests share. The list is
 * also read back after composing, which ties the writer's header and number formats to the parser.
 * Tests that touch the disk work inside a TemporaryDirectory.
 */
#include "io/minima_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/number_from_text.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;

// The sink captures this, so a Collected must stay in place and outlive every sink taken from it.
struct Collected {
  std::vector<Message> messages;
  MessageSink Sink() {
    return [this](const Message& message) { messages.push_back(message); };
  }
};

TEST(ParseMinimaList, ReadsColumnsInAnyOrderAndPassesOthers) {
  // Columns reordered, two more than needed (one of them the optional method), a quoted source
  // with a comma, a reduced and a full time, an empty error, CR LF and LF, blank lines.
  const std::string text =
      "source,observer,type,time,timeStandard,error,method\r\n"
      "\"BAV, Mitt. 231\",HSR,I,2452067.9639,hjd-utc,0.0002,\r\n"
      "\r\n"
      "IBVS 5871,,II,52068.21059755,hjd-utc,,kwee\n"
      "  TESS  ,,I,2459500.1234,bjd-tdb,1.5e-5,\n"
      "\n";
  Collected collected;
  const auto minima = ParseMinimaList(text, "old.csv", collected.Sink());
  // An ASSERT, because the lines below dereference minima. The message is looked up only on
  // failure, when the parser should have reported one.
  ASSERT_TRUE(minima) << collected.messages.at(0).text;
  ASSERT_EQ(minima->size(), 3u);
  const TimedMinimum& a = (*minima)[0];
  // The expected value is formed by the same subtraction, so the doubles can be compared with ==.
  // The literal 52067.9639 could differ in its last bits, as the full date was already rounded
  // when it was parsed.
  EXPECT_EQ(a.time, 2452067.9639 - 2400000.0);  // exact
  ASSERT_TRUE(a.error);
  EXPECT_EQ(*a.error, 0.0002);
  EXPECT_EQ(a.type, MinimumType::Primary);
  EXPECT_EQ(a.standard, TimeStandard::HjdUtc);
  EXPECT_EQ(a.source, "BAV, Mitt. 231");
  EXPECT_EQ(a.method, "");
  EXPECT_EQ(a.line, 2);
  EXPECT_FALSE(a.fromRun);
  const TimedMinimum& b = (*minima)[1];
  EXPECT_EQ(b.time, 52068.21059755);
  EXPECT_FALSE(b.error);
  EXPECT_EQ(b.type, MinimumType::Secondary);
  EXPECT_EQ(b.method, "kwee");
  EXPECT_EQ(b.line, 4);
  const TimedMinimum& c = (*minima)[2];
  EXPECT_EQ(c.standard, TimeStandard::BjdTdb);
  // The blanks around the unquoted source are stripped.
  EXPECT_EQ(c.source, "TESS");
  EXPECT_EQ(*c.error, 1.5e-5);
  EXPECT_TRUE(collected.messages.empty());
}

// Each bad text must yield no list and exactly one message, with the right line both in its text
// and in its line field.
TEST(ParseMinimaList, RefusesABadFileNamingItsLine) {
  const std::string header = "time,error,type,timeStandard,source\n";
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", 1,
       "old.csv, line 1: the file is empty; a minima list begins with the header row "
       "time,error,type,timeStandard,source."},
      {"missing column", "time,error,type,source\n2452067.9639,,I,x\n", 1,
       "old.csv, line 1: the header row has no column 'timeStandard' (it needs "
       "time,error,type,timeStandard,source)."},
      {"column twice", "time,error,type,timeStandard,source,time\n", 1,
       "old.csv, line 1: the header row names the column 'time' twice."},
      {"non-numeric time on line 3", header + "2452067.9639,,I,hjd-utc,a\n24520x8.1,,I,hjd-utc,b\n",
       3, "old.csv, line 3: the time '24520x8.1' is not a number."},
      {"empty time", header + ",,I,hjd-utc,a\n", 2,
       "old.csv, line 2: the time '' is not a number."},
      {"decimal comma", header + "\"2452067,9639\",,I,hjd-utc,a\n", 2,
       "old.csv, line 2: the time '2452067,9639' is not a number."},
      {"negative error", header + "2452067.9639,-0.001,I,hjd-utc,a\n", 2,
       "old.csv, line 2: the error '-0.001' is not a number of days of 0 or more."},
      {"unknown type", header + "2452067.9639,,p,hjd-utc,a\n", 2,
       "old.csv, line 2: the type 'p' is neither I nor II."},
      {"unknown time standard", header + "\n2452067.9639,,I,HJD,a\n", 3,
       "old.csv, line 3: the time standard 'HJD' is none of hjd-utc, bjd-tdb, jd-utc."},
      {"missing field", header + "2452067.9639,,I,hjd-utc\n", 2,
       "old.csv, line 2: 4 fields where the header row names 5 columns."},
      {"stray quote", header + "2452067.9639,,I,hjd-utc,a\"b\n", 2,
       "old.csv, line 2: a stray double quote."},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure, since all cases share the same checks.
    SCOPED_TRACE(c.what);
    Collected collected;
    EXPECT_FALSE(ParseMinimaList(c.text, "old.csv", collected.Sink()));
    // Guards messages[0]. A failure here leaves the whole test, so the later cases are then not
    // run.
    ASSERT_EQ(collected.messages.size(), 1u);
    EXPECT_EQ(collected.messages[0].text, c.message);
    EXPECT_EQ(collected.messages[0].file, "old.csv");
    EXPECT_EQ(collected.messages[0].line, c.line);
  }
}

// The name is never created in the fresh directory, so reading fails before any parsing and the
// message comes from the file error.
TEST(ReadMinimaList, SaysWhenTheFileCannotBeRead) {
  TemporaryDirectory directory;
  Collected collected;
  EXPECT_FALSE(ReadMinimaList(directory.File("missing.csv"), collected.Sink()));
  ASSERT_EQ(collected.messages.size(), 1u);
  EXPECT_EQ(collected.messages[0].text, "Error!!Error: File not found.");
  EXPECT_EQ(collected.messages[0].file, directory.File("missing.csv"));
}

// The later minimum comes first, so a composer that does not sort fails. The first has an error
// and a method, the second has neither, and its source holds a comma that must be quoted. Neither
// sets a standard; the expected rows show the default, hjd-utc.
std::vector<TimedMinimum> SomeMinima() {
  TimedMinimum run;
  run.time = 61295.412667;
  run.error = 0.000098;
  run.type = MinimumType::Primary;
  run.method = "fourier";
  run.source = "sample_observations.csv night 1";
  run.fromRun = true;
  TimedMinimum list;
  list.time = 52068.21059755;
  list.type = MinimumType::Secondary;
  list.source = "IBVS 5871, p. 2";
  return {run, list};
}

TEST(ComposeMinimaList, WritesSortedFullDatesWithCyclesAndReadsBack) {
  // The epoch is a full Julian date while the minima hold reduced ones. For the run, 9724.245067 d
  // / 0.4967951 d is about 19573.96, so the cycle is 19574 and O - C about -0.0222 d.
  const Ephemeris ephemeris{2451571.1676, 0.4967951};
  const std::string text = ComposeMinimaList(SomeMinima(), ephemeris);
  // The list minimum comes first (earlier). Its O - C: -0.0005 d (see oc_analysis_test), the
  // run's: 61295.412667 - (51571.1676 + 19574 x 0.4967951).
  const std::vector<std::string> lines = testsupport::CrLfLines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], MinimaListHeader);
  // A secondary minimum falls on a half cycle, hence 1000.5. These 36 characters end with the
  // cycle and a comma follows, so the O - C starts at index 37.
  EXPECT_EQ(lines[1].substr(0, 36), "2452068.21059755,hjd-utc,,,II,1000.5");
  // O - C in days, then in minutes: -0.0005 d = -0.72 min.
  EXPECT_NEAR(NumberFromText(lines[1].substr(37, 15)), -0.0005, 1e-9);
  // The computed O - C falls just short of 0.0005 in size, so its minutes print as 0.71999... and
  // not 0.72; only the leading digits are looked for.
  EXPECT_NE(lines[1].find(",-0.71999"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 19), ",,\"IBVS 5871, p. 2\"");
  // The error appears twice: 0.000098 d in its shortest form, 9.8e-05, and as 8.4672 s.
  EXPECT_EQ(lines[2].substr(0, 45), "2461295.412667,hjd-utc,9.8e-05,8.4672,I,19574");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 40), ",fourier,sample_observations.csv night 1");

  Collected collected;
  // The written header holds the five required names and method, so the parser takes it as it is
  // and passes over the seconds, cycle and O - C columns.
  const auto back = ParseMinimaList(text, "merged.csv", collected.Sink());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  // A full Julian date holds the time to 4.7e-10 d (40 microseconds).
  EXPECT_NEAR((*back)[0].time, 52068.21059755, 5e-10);
  EXPECT_NEAR((*back)[1].time, 61295.412667, 5e-10);
  // Exact, unlike the times: the shortest text of a double reads back as the same double, and the
  // error is not moved to another scale.
  EXPECT_EQ(*(*back)[1].error, 0.000098);
  EXPECT_EQ((*back)[1].method, "fourier");
  EXPECT_EQ((*back)[0].source, "IBVS 5871, p. 2");

  // Without an ephemeris the cycle and O - C are empty.
  const std::vector<std::string> plain =
      testsupport::CrLfLines(ComposeMinimaList(SomeMinima(), {}));
  // The five commas after II enclose four empty fields: cycle, oc, ocMinutes and method.
  EXPECT_EQ(plain[1], "2452068.21059755,hjd-utc,,,II,,,,,\"IBVS 5871, p. 2\"");
}

TEST(ComposeMinimaTable, WritesTheFixedColumnsByteForByte) {
  const std::string text = ComposeMinimaTable(SomeMinima(), "V1234 Cyg", "V");
  const std::vector<std::string> lines = testsupport::CrLfLines(text);
  ASSERT_EQ(lines.size(), 2u);
  // Bytes 1-12 the name, 16-28 the time, 30-36 the error, 38-39 the type, 41-45 the filter,
  // 47-96 the remark; blanks between.
  EXPECT_EQ(lines[0],
            "V1234 Cyg      2452068.21060         II V     hjd-utc; IBVS 5871, p. 2                "
            "          ");
  EXPECT_EQ(lines[1],
            "V1234 Cyg      2461295.41267 0.00010 I  V     hjd-utc; fourier; "
            "sample_observations.csv night 1 ");
  // substr counts from 0, so byte 16 of the layout is index 15.
  EXPECT_EQ(lines[1].substr(15, 13), "2461295.41267");  // 61295.412667 to 5 decimals
  EXPECT_EQ(lines[1].substr(29, 7), "0.00010");         // 0.000098 to 5 decimals
  EXPECT_EQ(lines[1].substr(37, 2), "I ");
  EXPECT_EQ(lines[1].substr(40, 5), "V    ");
  EXPECT_EQ(lines[0].size(), 96u);
  EXPECT_EQ(lines[1].size(), 96u);
  EXPECT_EQ(text.substr(96, 2), "\r\n");

  // A long name is cut at 12 bytes, never inside a UTF-8 character; control characters are
  // blanks; a time too wide for F13.5 and an error too wide for F7.5 are asterisks.
  TimedMinimum odd;
  // Nine digits before the point and 5 decimals make 15 characters for a field of 13; the error,
  // 12.50000, has 8 for a field of 7.
  odd.time = 123456789.0;
  odd.error = 12.5;
  odd.source = "a\tb";
  // 13 bytes in all, so a cut at 12 would fall inside the last letter; 11 bytes and a blank are
  // expected instead.
  const std::string name = "a\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85";  // a + 6 x "A ring"
  const std::string line = testsupport::CrLfLines(ComposeMinimaTable({&odd, 1}, name, "Rc"))[0];
  EXPECT_EQ(line.substr(0, 12), "a\xC3\x85\xC3\x85\xC3\x85\xC3\x85\xC3\x85 ");
  EXPECT_EQ(line.substr(12, 24), "   ************* *******");
  EXPECT_EQ(line.substr(37, 9), "I  Rc    ");
  // The tab has become a blank, and the missing method leaves no empty part between the
  // separators.
  EXPECT_EQ(line.substr(46, 12), "hjd-utc; a b");
}

// The fields cut what does not fit: a name or filter too long for them is said before the table
// is written, never cut silently ("V1234 Cyg photometry" came out as "V1234 Cyg ph").
TEST(MinimaTableTextProblem, SaysWhatWouldBeCut) {
  EXPECT_EQ(MinimaTableTextProblem("V1234 Cyg", "V"), "");
  // A name of exactly 12 characters still fits; the limit is inclusive.
  EXPECT_EQ(MinimaTableTextProblem("TIC 12345678", "TESS"), "");  // 12 and 4 characters
  EXPECT_EQ(MinimaTableTextProblem("V1234 Cyg photometry", "V"),
            "The minima table holds the star's name in 12 characters: \"V1234 Cyg photometry\" "
            "has 20. Shorten it in the Star box.");
  EXPECT_EQ(MinimaTableTextProblem("V1234 Cyg", "Sloan r'"),
            "The minima table holds the filter in 5 characters: \"Sloan r'\" has 8. Shorten it in "
            "the Filter box.");
}

// The missing directory, not a missing file, causes the failure, hence the other error text. The
// table is then written to the same directory to show that a good path succeeds.
TEST(WriteMinimaList, ReportsAFailedWrite) {
  TemporaryDirectory directory;
  Collected collected;
  EXPECT_FALSE(WriteMinimaList(SomeMinima(), std::nullopt, directory.File("no/such/list.csv"),
                               collected.Sink()));
  ASSERT_EQ(collected.messages.size(), 1u);
  EXPECT_EQ(collected.messages[0].text, "Error!!Error: Path not found.");
  EXPECT_TRUE(WriteMinimaTable(SomeMinima(), "V1234 Cyg", "V", directory.File("table.txt"),
                               collected.Sink()));
  // Compares raw bytes, so a write that translated line ends or added anything would fail.
  EXPECT_EQ(testsupport::ReadBytes(directory.File("table.txt")),
            ComposeMinimaTable(SomeMinima(), "V1234 Cyg", "V"));
}

}  // namespace
}  // namespace kelvara
