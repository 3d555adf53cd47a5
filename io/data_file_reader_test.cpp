#include "io/data_file_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "format/number_from_text.h"
#include "io/text_file.h"
#include "testsupport/child_process.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using testsupport::TemporaryDirectory;
using testsupport::WriteTextFile;

const char* const kCsvMessage =
    "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
    "Help > Help - Data Input for details.";
const char* const kInvalidMessage = "This is not a valid data file.";

// A data line of 16 fields as a spreadsheet exports it; the fields are A..P in order.
std::string DataLine(const std::string& hjd = "61291.386854", const std::string& phase = "0.41234",
                     const std::string& vMinusC = "0.4202", const std::string& orbit = "12") {
  return "1,3,0912,2026-09-12 21:14,2461291.382731,10.8312,11.3729,11.2514," + hjd + "," + orbit +
         "," + phase + "," + vMinusC + ",-0.5417,0.0046,412,41";
}

// A file of `commentLines` one-cell comment rows followed by `dataLines` data lines.
std::string FileText(int commentLines, int dataLines, const char* lineEnd = "\r\n") {
  std::string text;
  for (int i = 1; i <= commentLines; ++i)
    text += "Comment " + std::to_string(i) + ",,,,,,,,,,,,,,," + lineEnd;
  for (int i = 1; i <= dataLines; ++i) text += DataLine() + lineEnd;
  return text;
}

// Each test reads its files from its own temporary directory.
class ReadDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.dataDirectory = dir.path();
    state.dataFileName = "data.csv";
  }

  bool Load(const std::string& text) {
    WriteTextFile(dir.File(state.dataFileName), text);
    return LoadAsIs();
  }
  bool LoadAsIs() {
    messages.clear();
    received.clear();
    return ReadDataFile(state, DataFilePath(state), [this](const Message& m) {
      messages.push_back(m.text);
      received.push_back(m);
    });
  }

  TemporaryDirectory dir;
  ProgramState state;
  std::vector<std::string> messages;
  std::vector<Message> received;  // the same messages with where they arose
};

// Views of the first ten of `lines` (which must outlive them), empty ones where there are fewer.
std::array<std::string_view, HeadLineCount> Head(const std::vector<std::string>& lines) {
  std::array<std::string_view, HeadLineCount> head;
  for (std::size_t i = 0; i < head.size() && i < lines.size(); ++i) head[i] = lines[i];
  return head;
}

std::vector<std::string> DataLines(int n) {
  return std::vector<std::string>(n, DataLine());
}

std::vector<std::string> With(std::vector<std::string> top, int dataLines) {
  for (int i = 0; i < dataLines; ++i) top.push_back(DataLine());
  return top;
}

// 15 commas and exactly `plain` plain characters (commas included), padded with letters.
std::string ShapedLine(int plain) {
  std::string line = "x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x";
  line += std::string(static_cast<std::size_t>(plain - 15), '7');
  return line;
}

TEST(CountCommentLines, CountsAndRefusals) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::optional<int> count;
    const char* message;  // nullptr when accepted
  };
  const Case cases[] = {
      {"ten data lines: no comment lines", DataLines(10), 0, nullptr},
      {"one-cell title row with 15 commas", With({"V1234 Cyg photometry,,,,,,,,,,,,,,,"}, 9), 1,
       nullptr},
      {"title and header rows",
       With({"V1234 Cyg photometry,,,,,,,,,,,,,,,",
             "Night,Obs,MonthDay,Local time,JD,Comp,Check,Var,HJD,Orbit,Phase,V-C,C-K,SD C-K,"
             "mPhase,cPhase"},
            8),
       2, nullptr},
      {"nine comment lines, line 10 the only data line",
       With({"a,", "b,", "c,", "d,", "e,", "f,", "g,", "h,", "i,"}, 1), 9, nullptr},
      // Lines above the first non-data line are never looked at, even without a comma.
      {"a line above the last comment line has no comma", With({"no comma here", "title,"}, 8), 2,
       nullptr},
      {"blank head line directly above data lines", With({"title,", ""}, 8), std::nullopt,
       kCsvMessage},
      {"comment without comma directly above data", With({"title,", "notes"}, 8), std::nullopt,
       kCsvMessage},
      {"line 10 still a comment without a comma",
       With({"a,", "b,", "c,", "d,", "e,", "f,", "g,", "h,", "i,", "j"}, 0), std::nullopt,
       kCsvMessage},
      {"line 10 still a comment with commas",
       With({"a,", "b,", "c,", "d,", "e,", "f,", "g,", "h,", "i,", "j,"}, 0), std::nullopt,
       kInvalidMessage},
      {"data lines of 14 commas",
       std::vector<std::string>(10,
                                "1,3,0912,2026-09-12 21:14,2461291.382731,10.8312,11.3729,"
                                "11.2514,61291.386854,12,0.41234,0.4202,-0.5417,0.0046,412"),
       std::nullopt, kInvalidMessage},
      {"data lines of 16 commas", std::vector<std::string>(10, DataLine() + ",7"), std::nullopt,
       kInvalidMessage},
      // 29 plain characters make a data line, 28 do not; letters count in neither number.
      {"29 plain characters", std::vector<std::string>(10, ShapedLine(29)), 0, nullptr},
      {"28 plain characters at line 10", std::vector<std::string>(10, ShapedLine(28)), std::nullopt,
       kInvalidMessage},
      {"28 plain characters above data", With({ShapedLine(28)}, 9), 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> messages;
    const std::optional<int> count =
        CountCommentLines(Head(c.lines), [&](const Message& m) { messages.push_back(m.text); });
    EXPECT_EQ(count, c.count);
    if (c.message == nullptr) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
  }
}

TEST_F(ReadDataFileTest, LoadsGeneratedFile) {
  const testsupport::EclipsingBinary star;
  const testsupport::ObservingRun run;
  const testsupport::SyntheticFile file = testsupport::MakeSyntheticFile(star, run);
  state.haveSolution = true;
  ASSERT_TRUE(Load(file.text));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(state.commentLineCount, 2);
  EXPECT_FALSE(state.haveSolution);
  const ObservationTable& t = state.observations;
  ASSERT_EQ(t.rowCount, static_cast<int>(file.rows.size()));
  for (int r = 1; r <= t.rowCount; ++r) {
    const testsupport::SyntheticRow& row = file.rows[static_cast<std::size_t>(r - 1)];
    ASSERT_EQ(t.night[r], row.night);
    ASSERT_EQ(t.observer[r], row.observer);
    ASSERT_EQ(t.monthDay[r], row.monthDay);
    ASSERT_EQ(t.hjd[r], row.hjd);
    ASSERT_EQ(t.phase[r], row.phase);
    ASSERT_EQ(t.vMinusC[r], row.vMinusC);
    // The generator's nights run from 0.55 to 0.85 of a day, so each row counts from its own
    // whole day.
    ASSERT_EQ(t.nightTime[r], t.hjd[r] - std::trunc(t.hjd[r])) << "row " << r;
  }
  EXPECT_EQ(t.localTime[1], "2017-09-04 03:06");
  EXPECT_EQ(t.orbit[1], 0);
}

TEST(TargetNameFromComment, TheFirstCommentLinesFields) {
  struct Case {
    const char* line;
    const char* name;
  };
  const Case cases[] = {
      {"V1234 Cyg photometry,,,,,,,,,,,,,,,", "V1234 Cyg"},
      {"  V456 Cyg ,,,,\r", "V456 Cyg"},
      {"Star:,V500 Peg,,,,,,", "V500 Peg"},
      {"\"CM Dra, TESS\",,,", "CM Dra"},
      {"My binary,,,", "My binary"},
      {",,,,,,", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TargetNameFromComment(c.line), c.name) << c.line;
  EXPECT_EQ(TargetNameFromComment(std::string(200, 'x') + ",,").size(), 80u);
}

TEST_F(ReadDataFileTest, TheFirstCommentLineNamesTheStar) {
  ASSERT_TRUE(Load("V1234 Cyg photometry,,,,,,,,,,,,,,,\r\n" + FileText(1, 10)));
  EXPECT_EQ(state.targetName, "V1234 Cyg");
  // A file without comment lines names no star, and forgets the last one's.
  std::string text;
  for (int i = 1; i <= 12; ++i) text += DataLine(std::to_string(61291 + i) + ".25") + "\r\n";
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(state.targetName, "");
}

TEST_F(ReadDataFileTest, ACommentLineStatingTheEphemerisSetsIt) {
  testsupport::ObservingRun run;
  run.commentLines = 3;
  run.note = "Epoch (HJD): 2451571.1676, Period (d): 0.4967951";
  ASSERT_TRUE(Load(testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text));
  ASSERT_TRUE(state.ephemeris);
  EXPECT_EQ(state.ephemeris->epoch, 2451571.1676);
  EXPECT_EQ(state.ephemeris->period, 0.4967951);
  // A refused file changes nothing.
  state.ephemeris = Ephemeris{2458000.3217, 0.3721};
  std::string text = testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text;
  text += "1,2,3\r\n";
  EXPECT_FALSE(Load(text));
  ASSERT_TRUE(state.ephemeris);
  EXPECT_EQ(state.ephemeris->period, 0.3721);
  // The ephemeris belongs to the file: one that states none has none, whatever was there before
  // (an import's ephemeris on BJD, say); a data line never states one.
  run.note.clear();
  ASSERT_TRUE(Load(testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text));
  EXPECT_FALSE(state.ephemeris);
}

// Everything the loaded table says of itself comes from the file just read: an import's time
// standard, ephemeris, star and magnitude column never stay with a data file loaded after it.
TEST_F(ReadDataFileTest, ALoadSetsEveryFactOfTheTableAfresh) {
  state.timeStandard = TimeStandard::BjdTdb;
  state.ephemeris = Ephemeris{2459000.5, 2.4611357, TimeStandard::BjdTdb};
  state.targetName = "CM Dra";
  state.magnitudes = {MagnitudeKind::FromFlux, "SAP_FLUX", ""};
  state.commentLineCount = 0;
  state.eventEdits[1][1].edited = true;
  testsupport::ObservingRun run;
  run.commentLines = 2;
  ASSERT_TRUE(Load(testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, run).text));
  EXPECT_EQ(state.timeStandard, TimeStandard::HjdUtc);
  EXPECT_FALSE(state.ephemeris);
  EXPECT_NE(state.targetName, "CM Dra");
  EXPECT_EQ(state.magnitudes.kind, MagnitudeKind::Differential);
  EXPECT_EQ(state.magnitudes.column, "");
  EXPECT_EQ(state.commentLineCount, 2);
  EXPECT_FALSE(state.eventEdits[1][1].edited);
  EXPECT_FALSE(state.haveSolution);
}

TEST_F(ReadDataFileTest, TenLinesWithOnlyLineTenData) {
  ASSERT_TRUE(Load(FileText(9, 1)));
  EXPECT_EQ(state.commentLineCount, 9);
  EXPECT_EQ(state.observations.rowCount, 1);
  EXPECT_EQ(state.observations.hjd[1], 61291.386854);
}

TEST_F(ReadDataFileTest, AllDataLinesMakeRowOneTheFirstLine) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += DataLine(std::to_string(61291 + i) + ".25") + "\r\n";
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(state.commentLineCount, 0);
  EXPECT_EQ(state.observations.rowCount, 12);
  EXPECT_EQ(state.observations.hjd[1], 61292.25);
  EXPECT_EQ(state.observations.hjd[12], 61303.25);
}

// Every line-end style gives the same table: CR LF, LF, no end after the last line, a byte-order
// mark, blank lines after the last record.
TEST_F(ReadDataFileTest, LineEndsAndByteOrderMark) {
  const std::string variants[] = {
      FileText(2, 10, "\r\n"),
      FileText(2, 10, "\n"),
      FileText(2, 10, "\r\n").substr(0, FileText(2, 10, "\r\n").size() - 2),
      "\xEF\xBB\xBF" + FileText(2, 10, "\r\n"),
      FileText(2, 10, "\r\n") + "\r\n\r\n  \r\n",
      FileText(2, 10, "\n") + "\n\n",
  };
  for (const std::string& text : variants) {
    SCOPED_TRACE(testing::PrintToString(text.substr(text.size() - 6)));
    ASSERT_TRUE(Load(text)) << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(state.commentLineCount, 2);
    EXPECT_EQ(state.observations.rowCount, 10);
    EXPECT_EQ(state.observations.night[1], "1");
    EXPECT_EQ(state.observations.centiphase[10], 41.0);
  }
}

TEST_F(ReadDataFileTest, EveryColumnAndTheFieldRules) {
  const std::string lines[] = {
      // Quoted texts keep their commas and blanks; a doubled quote is one quote; blanks before
      // fields are skipped and blanks after an unquoted text or a number are dropped.
      "\"1,2\", \"Obs \"\"A\"\"\" ,0912  ,\"2026-09-12, 21:14\",2461291.5,10.5 ,-11.25,+1.5e1,"
      "61291.75,\"-7\",0.5,0.42,-5E-1,,412,41",
      // Empty number fields read as 0; column J is rounded half to even.
      ",,,,,,,,61291.8,2.5,,,,,,",
      ",,,,,,,,61291.85,-3.5,,,,,,",
  };
  std::string text = FileText(9, 1);
  for (const std::string& line : lines) text += line + "\r\n";
  ASSERT_TRUE(Load(text)) << (messages.empty() ? "" : messages[0]);
  const ObservationTable& t = state.observations;
  ASSERT_EQ(t.rowCount, 4);
  EXPECT_EQ(t.night[2], "1,2");
  EXPECT_EQ(t.observer[2], "Obs \"A\"");
  EXPECT_EQ(t.monthDay[2], "0912");
  EXPECT_EQ(t.localTime[2], "2026-09-12, 21:14");
  EXPECT_EQ(t.julianDate[2], 2461291.5);
  EXPECT_EQ(t.compMag[2], 10.5);
  EXPECT_EQ(t.checkMag[2], -11.25);
  EXPECT_EQ(t.varMag[2], 15.0);
  EXPECT_EQ(t.hjd[2], 61291.75);
  EXPECT_EQ(t.orbit[2], -7);
  EXPECT_EQ(t.phase[2], 0.5);
  EXPECT_EQ(t.vMinusC[2], 0.42);
  EXPECT_EQ(t.cMinusK[2], -0.5);
  EXPECT_EQ(t.cMinusKStdDev[2], 0.0);
  EXPECT_EQ(t.milliphase[2], 412.0);
  EXPECT_EQ(t.centiphase[2], 41.0);
  EXPECT_EQ(t.night[3], "");
  EXPECT_EQ(t.julianDate[3], 0.0);
  EXPECT_EQ(t.orbit[3], 2);   // 2.5 to the even neighbour
  EXPECT_EQ(t.orbit[4], -4);  // -3.5 to the even neighbour
}

TEST_F(ReadDataFileTest, OrbitColumnRange) {
  struct Case {
    const char* field;
    int orbit;  // -1 for an overflow
  };
  // The 16-bit range is -32768..32767; half to even decides the edges.
  const Case cases[] = {{"32767", 32767}, {"-32768", -32768},   {"32767.4", 32767},
                        {"32767.5", -1},  {"-32768.5", -32768}, {"-32768.6", -1},
                        {"32768", -1},    {"1e9", -1},          {"-1e999", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const bool loaded = Load(FileText(9, 1) + DataLine("61291.4", "0.4", "0.4", c.field) + "\r\n");
    if (c.orbit == -1) {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(messages, std::vector<std::string>{"Error!!Error: Overflow."});
    } else {
      ASSERT_TRUE(loaded);
      EXPECT_EQ(state.observations.orbit[2], c.orbit);
    }
  }
}

// Each malformed data line (after nine comment lines and one good data line) and the message.
TEST_F(ReadDataFileTest, MalformedRecords) {
  const std::string good = DataLine();
  struct Case {
    const char* what;
    std::string tail;  // what follows the good lines
    const char* message;
  };
  const std::string invalid = "Error!!Error: Invalid file format.";
  const std::string pastEnd = "Error!!Error: Input past end of file.";
  const Case cases[] = {
      {"text in a number column", DataLine("61291.4", "0.4", "bright") + "\r\n" + good + "\r\n",
       invalid.c_str()},
      {"number followed by text", DataLine("61291.4x") + "\r\n", invalid.c_str()},
      {"a lone point", DataLine(".") + "\r\n", invalid.c_str()},
      {"a lone sign", DataLine("-") + "\r\n", invalid.c_str()},
      {"decimal comma in quotes", DataLine("\"61291,4\"") + "\r\n", invalid.c_str()},
      {"stray quote in a field", "1,3\"x" + good.substr(3) + "\r\n", invalid.c_str()},
      {"unclosed quote", "\"1,3,0912" + good.substr(8) + "\r\n", invalid.c_str()},
      {"text after closing quote", "\"1\"x" + good.substr(1) + "\r\n", invalid.c_str()},
      {"15 fields followed by a further line",
       good.substr(0, good.rfind(',')) + "\r\n" + good + "\r\n", invalid.c_str()},
      {"17 fields", good + ",9\r\n", invalid.c_str()},
      {"17 fields, the last empty", good + ",\r\n", invalid.c_str()},
      {"blank line between records", "\r\n" + good + "\r\n", invalid.c_str()},
      {"last record cut short", good.substr(0, good.rfind(',')) + "\r\n", pastEnd.c_str()},
      {"last record cut short, then blank lines", good.substr(0, good.rfind(',')) + "\r\n\r\n",
       pastEnd.c_str()},
      {"last record cut short, no line end", good.substr(0, 40), pastEnd.c_str()},
      {"number beyond a double", DataLine("1e999") + "\r\n", "Error!!Error: Overflow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Load(FileText(9, 1) + c.tail));
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

// Every refusal names the file as it was given to the reader and, where one line decided it,
// that line (1-based, comment lines counted).
TEST_F(ReadDataFileTest, MessagesNameTheFileAndTheLine) {
  struct Case {
    const char* what;
    std::string text;
    int line;
  };
  const std::string good = DataLine() + "\r\n";
  const Case cases[] = {
      {"a bad record after nine comment lines and one good record",
       FileText(9, 1) + DataLine("61291.4x") + "\r\n", 11},
      {"the last record cut short", FileText(2, 10) + good.substr(0, 40), 13},
      {"more than nine comment lines: line 10 decides", FileText(10, 5), 10},
      {"no comma on line 7", FileText(0, 6) + "a note\r\n" + FileText(0, 3), 7},
      {"a file of nine lines ends before the tenth", FileText(0, 9), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Load(c.text));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].file, DataFilePath(state).string());
    EXPECT_EQ(received[0].line, c.line);
  }
  state.dataFileName = "missing.csv";
  EXPECT_FALSE(LoadAsIs());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].file, dir.File("missing.csv"));
  EXPECT_EQ(received[0].line, 0);
}

TEST_F(ReadDataFileTest, NineLineFileEndsTooEarly) {
  EXPECT_FALSE(Load(FileText(0, 9)));
  EXPECT_EQ(messages, std::vector<std::string>{"Error!!Error: Input past end of file."});
  EXPECT_FALSE(Load(""));
  EXPECT_EQ(messages, std::vector<std::string>{"Error!!Error: Input past end of file."});
}

TEST_F(ReadDataFileTest, HeadRefusalsReachTheUser) {
  EXPECT_FALSE(Load(FileText(10, 5)));
  EXPECT_EQ(messages, std::vector<std::string>{kInvalidMessage});
  EXPECT_FALSE(
      Load("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\nten\r\n"));
  EXPECT_EQ(messages, std::vector<std::string>{kCsvMessage});
}

// The largest file the table holds loads; one record more fails without touching the table.
// A file refused as a data file says what it looks like: what the front end's lookAlike makes of
// its first bytes (the import's formats), or a European export with semicolons and decimal
// commas (which got "This is not a valid data file." alone).
TEST_F(ReadDataFileTest, ARefusalSaysWhatTheFileLooksLike) {
  std::string european;
  for (int k = 0; k < 10; ++k) {
    european +=
        "1;3;0912;2026-09-12 21:14;2461291,382731;10,8312;11,3729;11,2514;61291,386854;12;"
        "0,41234;0,4202;-0,5417;0,0046;412;41\r\n";
  }
  std::string notes;
  for (int k = 0; k < 10; ++k) notes += "#TYPE=Extended\n";
  const auto lookAlike = [](std::string_view head) {
    return std::string(head.starts_with("#TYPE=") ? "It looks like an AAVSO report." : "");
  };
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"semicolons and decimal commas", european,
       std::string(kInvalidMessage) +
           " Its fields are separated by semicolons and its numbers have decimal commas: save it "
           "as CSV with \".\" as the decimal point and \",\" between fields."},
      {"a light curve the import reads", notes,
       std::string(kCsvMessage) + " It looks like an AAVSO report."},
  };
  for (const Case& c : cases) {
    WriteTextFile(dir.File(state.dataFileName), c.text);
    messages.clear();
    EXPECT_FALSE(ReadDataFile(state, DataFilePath(state),
                              [&](const Message& m) { messages.push_back(m.text); },
                              {.lookAlike = +lookAlike}))
        << c.what;
    EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.what;
  }
}

TEST_F(ReadDataFileTest, RowCapacity) {
  std::string text = FileText(2, 0);
  const std::string line = DataLine() + "\r\n";
  text.reserve(text.size() + line.size() * (MaxObservationRows + 1));
  for (int i = 0; i < MaxObservationRows; ++i) text += line;
  ASSERT_TRUE(Load(text + "\r\n"));
  EXPECT_EQ(state.observations.rowCount, MaxObservationRows);
  EXPECT_EQ(state.observations.centiphase[MaxObservationRows], 41.0);

  EXPECT_FALSE(Load(text + line));
  EXPECT_EQ(messages, std::vector<std::string>{"Error!!Subscript out of range."});
  EXPECT_EQ(state.observations.rowCount, MaxObservationRows);
}

TEST_F(ReadDataFileTest, NightTime) {
  // hjd of each row and the expected nightTime, worked by hand from the night rule: a forward
  // step of more than 0.4 day starts a night counted from its own whole day; a backward step
  // never does. Values are chosen to be exact in binary.
  struct Row {
    const char* hjd;
    double nightTime;
  };
  const Row rows[] = {
      {"58000.875", 0.875},  // night 1, base 58000
      {"58000.9375", 0.9375},
      {"58001.0625", 1.0625},    // passes the integer day: keeps counting from 58000
      {"58001.25", 1.25},        // step 0.1875
      {"58001.75", 0.75},        // step 0.5: night 2, base 58001
      {"58002.125", 1.125},      // step 0.375: same night
      {"57990.5", -10.5},        // large backward step: still night 2
      {"57990.90625", 0.90625},  // step 0.40625 > 0.4: night 3, base 57990
  };
  std::string text = FileText(9, 0);
  for (const Row& row : rows) text += DataLine(row.hjd) + "\r\n";
  // Line 10 must be a data line; the first row is line 10.
  ASSERT_TRUE(Load(text));
  ASSERT_EQ(state.observations.rowCount, 8);
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(state.observations.nightTime[r], rows[r - 1].nightTime) << "row " << r;
  }
}

TEST_F(ReadDataFileTest, NightTimeTruncatesTowardZero) {
  // A negative hjd keeps the whole day nearer zero: -1.25 less -1 is -0.25 (not 0.75).
  ASSERT_TRUE(Load(FileText(9, 0) + DataLine("-1.25") + "\r\n" + DataLine("-1.125") + "\r\n"));
  EXPECT_EQ(state.observations.nightTime[1], -0.25);
  EXPECT_EQ(state.observations.nightTime[2], -0.125);
}

// Every failure leaves the loaded rows, commentLineCount and haveSolution as they were.
TEST_F(ReadDataFileTest, FailedLoadKeepsEverything) {
  std::string first = FileText(2, 0);
  for (int i = 0; i < 20; ++i) first += DataLine("61291." + std::to_string(100 + i)) + "\r\n";
  ASSERT_TRUE(Load(first));
  state.haveSolution = true;

  const std::string failures[] = {
      FileText(0, 15) + "1,3,0912,x,\"bad,2461291.382731,10.8312,11.3729,11.2514,1,2,3,4,5,6,7\r\n",
      FileText(0, 15) + DataLine("61291.4", "0.4", "0.4", "40000") + "\r\n",
      FileText(10, 5),
      FileText(0, 3),
  };
  for (const std::string& text : failures) {
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(state.observations.rowCount, 20);
    EXPECT_EQ(state.observations.hjd[1], 61291.100);
    EXPECT_EQ(state.observations.hjd[16], 61291.115);
    EXPECT_EQ(state.commentLineCount, 2);
    EXPECT_TRUE(state.haveSolution);
  }
  state.dataFileName = "absent.csv";
  EXPECT_FALSE(LoadAsIs());
  EXPECT_EQ(state.observations.rowCount, 20);
  EXPECT_TRUE(state.haveSolution);
}

TEST_F(ReadDataFileTest, ShorterFileLeavesNothingOfTheLongerOne) {
  ASSERT_TRUE(Load(FileText(2, 20)));
  ASSERT_TRUE(Load("\"x\"" + FileText(9, 3).substr(1)));  // first comment line quoted: harmless
  EXPECT_EQ(state.observations.rowCount, 3);
  EXPECT_EQ(state.observations.night[3], "1");
  EXPECT_EQ(state.observations.night[4], "");
  EXPECT_EQ(state.observations.localTime[20], "");
  EXPECT_EQ(state.observations.hjd[4], 0.0);
  EXPECT_EQ(state.observations.nightTime[4], 0.0);
}

// A pipe has no size to read ahead: the reader's buffer grows until the writer is done.
TEST_F(ReadDataFileTest, ReadsAFileWhoseSizeIsNotKnownAhead) {
  ASSERT_EQ(mkfifo(dir.File("pipe.csv").c_str(), 0600), 0);
  const std::string text = FileText(2, 3000);  // some 360 kB, several times the first buffer
  std::thread writer([&] { WriteTextFile(dir.File("pipe.csv"), text); });
  state.dataFileName = "pipe.csv";
  const bool loaded = LoadAsIs();
  writer.join();
  ASSERT_TRUE(loaded) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(state.observations.rowCount, 3000);
  EXPECT_EQ(state.observations.centiphase[3000], 41.0);
}

TEST_F(ReadDataFileTest, OpeningFailures) {
  std::filesystem::create_directory(dir.File("sub"));
  struct Case {
    std::string directory;
    std::string name;
    const char* message;
  };
  const Case cases[] = {
      {dir.path(), "absent.csv", "Error!!Error: File not found."},
      {dir.path(), "nosuch/absent.csv", "Error!!Error: Path not found."},
      {dir.File("vanished"), "data.csv", "Error!!Error: Path not found."},
      {dir.path(), "sub", "Error!!Error: Path/file access error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    state.dataDirectory = c.directory;
    state.dataFileName = c.name;
    EXPECT_FALSE(LoadAsIs());
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(state.observations.rowCount, 0);
  }
}

TEST_F(ReadDataFileTest, FullPathNameIsUsedUnchanged) {
  TemporaryDirectory other;
  WriteTextFile(other.File("elsewhere.csv"), FileText(9, 3));
  state.dataFileName = other.File("elsewhere.csv");
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_TRUE(LoadAsIs());
  EXPECT_EQ(state.observations.rowCount, 3);
  EXPECT_EQ(std::filesystem::current_path(), before) << "the reader leaves the working directory";
}

TEST_F(ReadDataFileTest, PermissionDenied) {
  WriteTextFile(dir.File("data.csv"), FileText(9, 3));
  ASSERT_EQ(chmod(dir.File("data.csv").c_str(), 0), 0);
  if (std::ifstream(dir.File("data.csv")).is_open()) {
    GTEST_SKIP() << "this user (root) can read a mode-000 file";
  }
  EXPECT_FALSE(LoadAsIs());
  EXPECT_EQ(messages, std::vector<std::string>{"Error!!Error: Permission denied."});
}

TEST_F(ReadDataFileTest, DeviceError) {
  // Reading this process's memory from address 0 fails with an I/O error on Linux.
  state.dataFileName = "/proc/self/mem";
  if (access(state.dataFileName.c_str(), R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_FALSE(LoadAsIs());
  EXPECT_EQ(messages, std::vector<std::string>{"Error!!Error: Device I/O error."});
}

// Memory limits. Each case runs in a child process whose address space may grow by `headroom`
// beyond what the test process holds, and loads one file there: the load must end in its
// message (never in an end of the program), whatever the file holds and however little memory is
// left. A file is held once, in its own buffer: a 60 MB file without a line end (one line, which
// the head lines must not copy) ends in its message in 100 MB more, a file with a 60 MB comment
// line loads there, a sparse 64 GiB file is refused.
TEST_F(ReadDataFileTest, LittleMemoryEndsInAMessage) {
  if (testsupport::SanitizerReservesMemory()) {
    GTEST_SKIP() << "this sanitizer build does not honour address-space limits";
  }
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::uintmax_t size;  // of a sparse file of zero bytes, or 0: of `text`
    std::string text;
    std::size_t headroom;
    const char* message;  // empty: the file loads
  };
  // A 60 MB comment line above nine data lines: neither the head lines nor the search of the
  // comment lines for an ephemeris copy it.
  std::string longComment = "note," + std::string(60'000'000, 'x') + "\r\n";
  for (int i = 0; i < 9; ++i) longComment += DataLine() + "\r\n";
  const Case cases[] = {
      {"60 MB of fields without a line end", 0, std::string(60'000'000, ','), 100 * MiB,
       "Error!!Error: Input past end of file."},
      {"60 MB of zero bytes", 60'000'000, "", 100 * MiB, "Error!!Error: Input past end of file."},
      {"a sparse 64 GiB file", std::uintmax_t{64} << 30, "", 1024 * MiB, "Error!!Out of memory."},
      {"a 60 MB comment line", 0, longComment, 100 * MiB, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.File("big.csv");
    WriteTextFile(name, c.text);
    if (c.size > 0) {
      std::error_code error;
      std::filesystem::resize_file(name, c.size, error);
      if (error) GTEST_SKIP() << "cannot make a sparse file here: " << error.message();
    }
    state.dataFileName = "big.csv";
    const std::size_t inUse = testsupport::AddressSpaceInUse();
    if (inUse == 0) GTEST_SKIP() << "no /proc/self/statm";
    testsupport::ChildLimits limits;
    limits.addressSpace = inUse + c.headroom;
    const testsupport::ChildOutcome outcome = testsupport::RunInChild(
        [this] {
          const bool loaded = LoadAsIs();
          if (!messages.empty()) std::fputs(messages[0].c_str(), stderr);
          return loaded ? 1 : 0;
        },
        limits, std::chrono::seconds(60));
    EXPECT_TRUE(outcome.exited && outcome.exitCode == (*c.message == 0 ? 1 : 0))
        << outcome.Describe();
    EXPECT_EQ(outcome.err, c.message);
    std::filesystem::remove(name);
  }
}

// Without a limit the load of a file without line ends holds the file once: the peak resident
// size grows by little more than the file's size.
TEST_F(ReadDataFileTest, ALongFirstLineIsNotCopied) {
  if (testsupport::SanitizerReservesMemory()) {
    GTEST_SKIP() << "this sanitizer build's shadow memory counts in the resident size";
  }
  const std::string text(60'000'000, '7');
  WriteTextFile(dir.File("long.csv"), text);
  state.dataFileName = "long.csv";
  const testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [this] {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        LoadAsIs();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        std::printf("%ld", after.ru_maxrss - before.ru_maxrss);  // KiB
        return 0;
      },
      {}, std::chrono::seconds(60));
  ASSERT_TRUE(outcome.exited) << outcome.Describe();
  const long grownKiB = std::stol(outcome.out);
  EXPECT_LT(grownKiB * 1024L, 80'000'000L) << "the line was held twice";
}

// The reader's quick reading of plain decimals must give bit for bit the number the general
// reading gives: signs, leading zeros, up to 19 digits, values around 2^53, points anywhere.
TEST(FieldReader, NumbersMatchTheGeneralReading) {
  std::uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 33;
  };
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+0",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "900719925474099.3",
                                    "1234567890123456789",
                                    "12345678901234567890",
                                    "0.0000000000000000001",
                                    "5.",
                                    ".5",
                                    "-.25",
                                    "000123.4500",
                                    "2461291.382731",
                                    "61291.386854"};
  for (int i = 0; i < 20000; ++i) {
    std::string text = (next() % 3 == 0) ? "-" : "";
    const int digits = 1 + static_cast<int>(next() % 20);
    const int point = static_cast<int>(next() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && next() % 4 != 0) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::string line = text + "," + text + " ";
    FieldReader fields(line);
    double first = 0.0;
    double second = 0.0;
    ASSERT_EQ(fields.NextNumber(first), FieldReader::Field) << text;
    ASSERT_EQ(fields.NextNumber(second), FieldReader::Field) << text;
    const double expected = NumberFromText(text);
    ASSERT_EQ(std::memcmp(&first, &expected, sizeof first), 0) << text;
    ASSERT_EQ(std::memcmp(&second, &expected, sizeof second), 0) << text;
  }
}

}  // namespace
}  // namespace kelvara
