/*
 * Checks that minima tables held in memory become timed minima, or a refusal with its exact words.
 * The helper Read turns a columns text into MinimaColumns, then hands these and the table text to
 * ParseMinimaTable, with HJD UTC as the assumed standard. The table tests differ only in the two
 * texts they pass and in whether they collect notes or the reported message. The last test calls
 * ParseMinimaColumns directly, since Read expects a columns text that parses.
 */
#include "io/minima_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

std::optional<std::vector<TimedMinimum>> Read(const std::string& text,
                                              const std::string& columnsText,
                                              std::vector<std::string>* notes = nullptr,
                                              std::string* message = nullptr) {
  std::string problem;
  const std::optional<MinimaColumns> columns = ParseMinimaColumns(columnsText, problem);
  // An EXPECT, as gtest's ASSERT macros return without a value and cannot stand in a function that
  // returns one; the return below keeps `columns` from being dereferenced empty.
  EXPECT_TRUE(columns) << problem;
  if (!columns) return std::nullopt;
  return ParseMinimaTable(
      text, "/lists/paper.txt", *columns, TimeStandard::HjdUtc,
      [message](const Message& m) {
        // A later message overwrites an earlier one, so the caller sees the last one reported.
        if (message != nullptr) *message = m.text;
      },
      notes);
}

// The forms tables come in, each read to the same two minima: HJD 2455000.12345 (I, 0.0002 d)
// and 2455000.52870 (II, no error).
TEST(MinimaTable, ReadsTheFormsOfPrintedLists) {
  // All four forms must give 55000.12345 and 55000.52870, days less 2400000: the semicolon list's
  // 5000.12345 + 2450000 = 2455000.12345, which is kept as 55000.12345. Its error of 17.28 s is
  // 17.28 / 86400 = 0.0002 d. In the blank-separated list the columns are numbers, so its title
  // row is skipped because HJD is not a number.
  const struct {
    const char* what;
    std::string text;
    std::string columnsText;
  } cases[] = {
      {"CSV, named columns, quoted source",
       "HJD,Type,Err,Ref\n2455000.12345,I,0.0002,\"Smith, 2010\"\n2455000.52870,II,,x\n",
       "time=HJD,type=type,error=Err,source=Ref"},
      {"blanks, numbered, a title row, comments",
       "# from the paper's table 2\n  HJD   Min   err\n55000.12345  p  0.0002\n% a note\n"
       "55000.52870  s  0\n",
       "time=1,type=2,error=3"},
      {"semicolons, times less 2450000, errors in seconds", "5000.12345;1;17.28\n5000.52870;2;\n",
       "time=1,type=2,errorSeconds=3,offset=2450000"},
      {"tabs, Min I / Min II, CR LF",
       "t\tkind\r\n2455000.12345\tMin I\r\n2455000.52870\tmin ii\r\n", "type=kind,time=t"},
  };
  for (const auto& c : cases) {
    std::string message;
    const auto minima = Read(c.text, c.columnsText, nullptr, &message);
    ASSERT_TRUE(minima) << c.what << ": " << message;
    ASSERT_EQ(minima->size(), 2u) << c.what;
    EXPECT_NEAR((*minima)[0].time, 55000.12345, 1e-9) << c.what;
    EXPECT_NEAR((*minima)[1].time, 55000.52870, 1e-9) << c.what;
    EXPECT_EQ((*minima)[0].type, MinimumType::Primary) << c.what;
    EXPECT_EQ((*minima)[1].type, MinimumType::Secondary) << c.what;
    // The tab-separated list has no error column, so its first minimum has no error to compare.
    if ((*minima)[0].error) {
      EXPECT_NEAR(*(*minima)[0].error, 0.0002, 1e-12) << c.what;
    }
    EXPECT_FALSE((*minima)[1].error) << c.what << ": an empty or 0 error is none";
  }
  // The comma inside the quotes must not split the cell. The second list has no source column, so
  // its source is the file's name without the directory.
  const auto quoted = Read(cases[0].text, cases[0].columnsText);
  EXPECT_EQ((*quoted)[0].source, "Smith, 2010");
  EXPECT_EQ((*Read(cases[1].text, cases[1].columnsText))[0].source, "paper.txt");
}

TEST(MinimaTable, TheStandardIsAColumnOneForAllOrTheAssumedOneWithANote) {
  const std::string text = "2455000.1,I,bjd-tdb\n2455001.1,I,bjd-tdb\n";
  std::vector<std::string> notes;
  EXPECT_EQ((*Read(text, "time=1,type=2,standard=3", &notes))[0].standard, TimeStandard::BjdTdb);
  EXPECT_TRUE(notes.empty());
  // The third column still says bjd-tdb, but a standard's name given for every row wins, as that
  // column is not read. The one note is about the missing type column.
  EXPECT_EQ((*Read(text, "time=1,standard=jd-utc", &notes))[1].standard, TimeStandard::JdUtc);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "paper.txt: every minimum is taken as a primary minimum (no type= column)");
  // Emptied so that the count below is of the next read's notes alone.
  notes.clear();
  EXPECT_EQ((*Read(text, "time=1,type=2", &notes))[0].standard, TimeStandard::HjdUtc);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0],
            "paper.txt: the times are taken as hjd-utc (the list does not say: give standard= "
            "with the columns)");
}

TEST(MinimaTable, RefusalsNameTheLine) {
  const struct {
    std::string text, columnsText, message;
  } cases[] = {
      {"2455000.1 I\n2455001.x I\n", "time=1,type=2",
       "/lists/paper.txt, line 2: the time '2455001.x' is not a number."},
      {"2455000.1 III\n", "time=1,type=2",
       "/lists/paper.txt, line 1: the type 'III' is none of I, II (or p, s, 1, 2, prim, sec)."},
      {"2455000.1 I -1\n", "time=1,type=2,error=3",
       "/lists/paper.txt, line 1: the error '-1' is not a number of days of 0 or more."},
      {"2455000.1\n2455001.1 I\n", "time=1,type=2",
       "/lists/paper.txt, line 1: 1 columns where column 2 is read."},
      {"HJD,E\n1,2\n", "time=BJD",
       "/lists/paper.txt, line 1: the header row has no column 'BJD' "
       "for time=."},
      {"# nothing\n\n", "time=1", "/lists/paper.txt, line 1: the file holds no minima."},
      {"2455000.1,I,hjd\n", "time=1,type=2,standard=3",
       "/lists/paper.txt, line 1: the time standard 'hjd' is none of hjd-utc, bjd-tdb, jd-utc."},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a refusal that reports nothing cannot pass on the previous case's
    // words.
    std::string message;
    EXPECT_FALSE(Read(c.text, c.columnsText, nullptr, &message)) << c.message;
    EXPECT_EQ(message, c.message);
  }
}

TEST(MinimaTable, TheColumnsText) {
  const struct {
    const char* text;
    const char* problem;  // empty: read
  } cases[] = {
      {"time=1,error=3,type=2", ""},
      {"time=HJD , standard=bjd-tdb, offset=2400000.5", ""},
      {"error=3", "needs time= (the column of the times), in 'error=3'"},
      {"time=1,time=2", "names time= twice in 'time=1,time=2'"},
      {"time=0", "counts columns from 1, not 'time=0'"},
      {"time=1,error=2,errorSeconds=3", "takes error= (days) or errorSeconds=, not both"},
      {"time",
       "takes time=, error= or errorSeconds=, type=, standard=, source=, offset= (such as "
       "time=1,error=3,type=2), not 'time'"},
      {"time=1,offset=x", "takes offset= a number of days, not 'x'"},
  };
  for (const auto& c : cases) {
    std::string problem;
    const std::optional<MinimaColumns> columns = ParseMinimaColumns(c.text, problem);
    // An empty expected problem stands for a text that is read, and `problem` must then stay empty
    // too.
    EXPECT_EQ(columns.has_value(), std::string(c.problem).empty()) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
  std::string problem;
  // A known standard's name goes to everyStandard and leaves the column name empty, so no header
  // cell called bjd-tdb is looked for. The blank before the comma is not part of the name HJD.
  const MinimaColumns columns = *ParseMinimaColumns("time=HJD , standard=bjd-tdb", problem);
  EXPECT_EQ(columns.time, "HJD");
  EXPECT_EQ(columns.everyStandard, TimeStandard::BjdTdb);
  EXPECT_TRUE(columns.standard.empty());
}

}  // namespace
}  // namespace kelvara
