/*
 * Tests how the batch command line is read, and that the manual page and the help text agree with
 * the tables behind the parser. A parsing test passes argument lists, often from a table of cases,
 * to ParseBatchArguments and compares either the fields of the returned BatchCommandLine or the
 * text left in `problem`. Window options take a second step: the parsed line leaves unset what was
 * not typed, and MakeWindowChoice turns it into the choice that is compared. The manual page tests
 * scan the page's troff source line by line, collect names into a set and compare it with the
 * names in the table, so an entry missing on either side fails.
 */
#include "app/batch_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "import/light_curve_formats.h"

namespace kelvara {
namespace {

// Each row is a whole command line with the complete outcome expected of it, so a row also checks
// that an option leaves the other fields at their defaults. With --events 1, for example, the
// secondary goes off while the three methods and the phase texts stay as they were.
TEST(ParseBatchArguments, ReadsEveryOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::string outputFile;
    bool primary, secondary, kwee, fourier, si;
    // The phase limits of event types 1 and 2. They are strings because the parser does not turn
    // them into numbers: a row can expect the blank in " 0.45" and the stray letter in "0.55x".
    std::string start1, end1, start2, end2;
  };
  // Rules the rows pin down: "--name value" and "--name=value" mean the same, options may stand
  // before or after the data file, an empty --events list selects no event type, and a repeated
  // --phase for one event type keeps the last. "--phase=2= 0.45,0.55x" is split at its first "="
  // into the option and "2= 0.45,0.55x", whose own "=" then parts the event type from the limits.
  const Case cases[] = {
      // The window's defaults.
      {{"data.csv"}, "", true, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
      {{"-o", "r.csv", "data.csv"},
       "r.csv",
       true,
       true,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"data.csv", "--events", "1"},
       "",
       true,
       false,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--events=2", "data.csv"}, "", false, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
      {{"--events", "2,1", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--events", "", "data.csv"},
       "",
       false,
       false,
       true,
       true,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--methods", "si,kwee", "data.csv"},
       "",
       true,
       true,
       true,
       false,
       true,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      {{"--methods=fourier", "data.csv"},
       "",
       true,
       true,
       false,
       true,
       false,
       "0.9",
       "0.1",
       "0.4",
       "0.6"},
      // Phase texts are kept as typed; the run reads them by the number-from-text rule.
      {{"--phase", "1=0.85,0.15", "--phase=2= 0.45,0.55x", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.85",
       "0.15",
       " 0.45",
       "0.55x"},
      {{"--phase", "1=0.8,0.2", "--phase", "1=0.7,0.3", "data.csv"},
       "",
       true,
       true,
       true,
       true,
       true,
       "0.7",
       "0.3",
       "0.4",
       "0.6"},
      // "--" ends the options: a data file whose name starts with "-".
      {{"--", "-data.csv"}, "", true, true, true, true, true, "0.9", "0.1", "0.4", "0.6"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto options = ParseBatchArguments(c.arguments, problem);
    // A fatal check, because the lines below dereference the result. Every row has at least one
    // argument, so arguments[0] can label a failure.
    ASSERT_TRUE(options) << c.arguments[0] << ": " << problem;
    EXPECT_EQ(options->outputFile, c.outputFile);
    EXPECT_EQ(options->selection.primary, c.primary) << c.arguments[0];
    EXPECT_EQ(options->selection.secondary, c.secondary) << c.arguments[0];
    EXPECT_EQ(options->selection.kwee, c.kwee) << c.arguments[0];
    EXPECT_EQ(options->selection.fourier, c.fourier) << c.arguments[0];
    EXPECT_EQ(options->selection.slidingIntegrations, c.si) << c.arguments[0];
    EXPECT_EQ(options->phaseTexts.start[1], c.start1);
    EXPECT_EQ(options->phaseTexts.end[1], c.end1);
    EXPECT_EQ(options->phaseTexts.start[2], c.start2);
    EXPECT_EQ(options->phaseTexts.end[2], c.end2);
    // No row gives a --phase for event types 3 and 4, so their limits must still be the defaults
    // whatever was typed for types 1 and 2.
    EXPECT_EQ(options->phaseTexts.start[3], "0.1");
    EXPECT_EQ(options->phaseTexts.end[4], "0.9");
  }
}

// --methods ...,model and --shape: the model method only when named, its shape as asked (by the
// exposure without --shape).
TEST(ParseBatchArguments, TheModelMethodAndItsShape) {
  struct Case {
    std::vector<std::string> arguments;
    bool model;
    ProfileShapeChoice shape;
  };
  // The last two rows name --shape after and before --methods: the order must not matter. The
  // first row shows that the model method stays off when --methods is not given.
  const Case cases[] = {
      {{"a.csv"}, false, ProfileShapeChoice::Automatic},
      {{"--methods", "kwee,model", "a.csv"}, true, ProfileShapeChoice::Automatic},
      {{"--methods", "model", "--shape", "each", "a.csv"}, true, ProfileShapeChoice::Each},
      {{"--shape", "shared", "--methods", "model", "a.csv"}, true, ProfileShapeChoice::Shared},
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto line = ParseBatchArguments(c.arguments, problem);
    ASSERT_TRUE(line) << problem;
    EXPECT_EQ(line->selection.RunsMethod(Model), c.model) << c.arguments[0];
    EXPECT_EQ(line->selection.modelShape, c.shape) << c.arguments[0];
  }
}

// Only the refusal and the presence of some message are checked here; the exact wording of
// messages is compared in the tests of the import and O - C options.
TEST(ParseBatchArguments, RefusesBadCommandLines) {
  // Less obvious rows: two data files are refused because neither --output-dir nor --import is
  // given; "1," ends in an empty list item; method names are case-sensitive, so FOURIER is
  // unknown; "12=0.1,0.2" must not be taken as event type 1 with something after it; and --help,
  // which has no value, refuses one.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.csv", "b.csv"},
      {"--bogus", "a.csv"},
      {"-x", "a.csv"},
      {"a.csv", "-o"},
      {"-o", "", "a.csv"},
      {"--events", "3", "a.csv"},
      {"--events", "1,", "a.csv"},
      {"--methods", "kwee,FOURIER", "a.csv"},
      {"--shape", "both", "a.csv"},
      {"--shape", "", "a.csv"},
      {"--phase", "5=0.1,0.2", "a.csv"},
      {"--phase", "1=0.1", "a.csv"},
      {"--phase", "0.1,0.2", "a.csv"},
      {"--phase", "12=0.1,0.2", "a.csv"},
      {"--help=yes"},
      {"--plots", "", "a.csv"},
      {"a.csv", "--plots"},
  };
  for (const auto& arguments : cases) {
    std::string problem;
    // The first case is an empty argument list, so the label must not index arguments[0] without
    // asking.
    EXPECT_FALSE(ParseBatchArguments(arguments, problem))
        << (arguments.empty() ? "(none)" : arguments[0]);
    EXPECT_FALSE(problem.empty());
  }
}

// The options apart from the data files (what kelvara.survey hands each share of the files):
// with the files after a "--" they are the same command line again.
TEST(ParseBatchArguments, KeepsTheOptionsApartFromTheDataFiles) {
  // Made to tempt a wrong split. "-v" is an option before the "--" and a data file after it,
  // "r=dir" is a value with an "=" of its own, and data files stand between options. --output-dir
  // is there because it lets several data files through.
  const std::vector<std::string> arguments = {"--output-dir",
                                              "out",
                                              "a.csv",
                                              "--phase=1=0.92,0.08",
                                              "-v",
                                              "--events",
                                              "1",
                                              "b.csv",
                                              "--report",
                                              "r=dir",
                                              "--",
                                              "--c.csv",
                                              "-v"};
  std::string problem;
  const auto line = ParseBatchArguments(arguments, problem);
  ASSERT_TRUE(line) << problem;
  EXPECT_EQ(line->dataFiles, (std::vector<std::string>{"a.csv", "b.csv", "--c.csv", "-v"}));
  // Each argument is kept exactly as it was given: "--phase=1=0.92,0.08" stays one element, while
  // "--events" and "1" stay two. The "--" itself appears in neither list, so whoever rebuilds the
  // command line has to add it.
  const std::vector<std::string> options = {
      "--output-dir", "out", "--phase=1=0.92,0.08", "-v", "--events", "1", "--report", "r=dir"};
  EXPECT_EQ(line->optionArguments, options);
}

// Both spellings of the option are read, and without it the directory is the empty string, which
// stands for no plots.
TEST(ParseBatchArguments, ReadsThePlotsDirectory) {
  std::string problem;
  const auto options = ParseBatchArguments({"--plots", "out/plots", "a.csv"}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->plotsDirectory, "out/plots");
  EXPECT_EQ(ParseBatchArguments({"--plots=p", "a.csv"}, problem)->plotsDirectory, "p");
  EXPECT_EQ(ParseBatchArguments({"a.csv"}, problem)->plotsDirectory, "");
}

TEST(ParseBatchArguments, ReadsTheReportFile) {
  std::string problem;
  auto options = ParseBatchArguments({"--report", "out/r.csv", "a.csv"}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(options->reportFile, "out/r.csv");
  EXPECT_EQ(ParseBatchArguments({"--report=r.csv", "a.csv"}, problem)->reportFile, "r.csv");
  EXPECT_EQ(ParseBatchArguments({"a.csv"}, problem)->reportFile, "");
  // An empty file name is refused rather than stored, since an empty reportFile already means that
  // no report was asked for.
  EXPECT_FALSE(ParseBatchArguments({"--report", "", "a.csv"}, problem));
  EXPECT_FALSE(ParseBatchArguments({"a.csv", "--report"}, problem));
  EXPECT_NE(std::string(BatchUsageLine).find("[--report FILE]"), std::string::npos);
}

TEST(ParseBatchArguments, ReadsTheEphemeris) {
  std::string problem;
  const auto line =
      ParseBatchArguments({"--ephemeris", "2451571.1676,0.4967951", "a.csv"}, problem);
  ASSERT_TRUE(line) << problem;
  ASSERT_TRUE(line->ephemeris);
  // Exact comparison is intended: the text must give the same double as the literal in the source,
  // with no rounding added on the way.
  EXPECT_EQ(line->ephemeris->epoch, 2451571.1676);
  EXPECT_EQ(line->ephemeris->period, 0.4967951);
  EXPECT_FALSE(ParseBatchArguments({"a.csv"}, problem)->ephemeris);
  // In turn: no period, a zero and a negative period, an epoch that is no number, a third field
  // (as a decimal comma would make), an empty period, an empty epoch, and an epoch beyond the
  // range of a double. A period must be above zero.
  for (const char* bad : {"2451571.1676", "2451571.1676,0", "2451571.1676,-0.5", "x,0.5",
                          "2451571.1676,0,5", "2451571.1676,", ",0.5", "1e999,0.5"}) {
    EXPECT_FALSE(ParseBatchArguments({"--ephemeris", bad, "a.csv"}, problem)) << bad;
    EXPECT_NE(problem.find("--ephemeris"), std::string::npos) << bad;
  }
}

TEST(ParseBatchArguments, ReadsTheImportOptions) {
  std::string problem;
  // The time and flux columns are given once by name ("BJD") and once by number ("3"). Both are
  // stored as text, so at this stage the two forms look alike.
  const auto line = ParseBatchArguments({"--import",
                                         "columns",
                                         "--ephemeris",
                                         "2458739.9291169,1.2683899",
                                         "--ra",
                                         "18:20:04.8",
                                         "--dec",
                                         "+64:39:36",
                                         "--time-column",
                                         "BJD",
                                         "--time-standard",
                                         "btjd",
                                         "--time-offset",
                                         "0.5",
                                         "--flux-column",
                                         "3",
                                         "--observer",
                                         "ABC",
                                         "--target",
                                         "CM Dra",
                                         "--from",
                                         "2458739.5",
                                         "--to",
                                         "2458740.5",
                                         "--output-time",
                                         "bjd-tdb",
                                         "--save-data",
                                         "t.csv",
                                         "lc.txt"},
                                        problem);
  ASSERT_TRUE(line) << problem;
  ASSERT_TRUE(line->importFormat);
  EXPECT_EQ(*line->importFormat, LightCurveFormat::Columns);
  const ImportSettings& s = line->import;
  ASSERT_TRUE(s.direction);
  // The right ascension is in hours and becomes degrees at 15 per hour: 18 h give 270, 20 min give
  // 5 and 4.8 s give 0.02, in sum 275.02. The declination is already in degrees: 64 + 39/60 +
  // 36/3600 = 64.66. The sums round, hence the small tolerance.
  EXPECT_NEAR(s.direction->raDegrees, 275.02, 1e-12);
  EXPECT_NEAR(s.direction->decDegrees, 64.66, 1e-12);
  EXPECT_EQ(s.read.timeColumn, "BJD");
  ASSERT_TRUE(s.timeStandard);
  // "btjd" times count from 2457000, so the standard carries that offset. The 0.5 of --time-offset
  // is held apart in its own field and is not folded into it.
  EXPECT_EQ(s.timeStandard->offset, 2457000.0);
  EXPECT_EQ(s.timeOffset, 0.5);
  EXPECT_EQ(s.read.brightnessColumn, "3");
  // One option sets two fields: --flux-column gives the column and also marks the brightness as
  // flux, where --mag-column would mean magnitudes. That is why the two options exclude each
  // other.
  EXPECT_EQ(s.read.brightnessKind, BrightnessKind::Flux);
  EXPECT_EQ(s.observer, "ABC");
  EXPECT_EQ(s.target, "CM Dra");
  EXPECT_EQ(s.from, 2458739.5);
  EXPECT_EQ(s.to, 2458740.5);
  EXPECT_EQ(s.outputStandard, TimeStandard::BjdTdb);
  EXPECT_EQ(line->saveDataFile, "t.csv");
  // --filter is an AAVSO report's (plain columns have none: ColumnOptionsActOrAreRefused).
  const auto aavso = ParseBatchArguments(
      {"--import", "aavso", "--ephemeris", "2461261.4264,1", "--filter", "V", "lc.txt"}, problem);
  ASSERT_TRUE(aavso) << problem;
  EXPECT_EQ(aavso->import.read.filter, "V");
  // Without --import nothing of it is set, and --save-data alone is a data file's save.
  const auto plain = ParseBatchArguments({"--save-data", "t.csv", "a.csv"}, problem);
  ASSERT_TRUE(plain) << problem;
  EXPECT_FALSE(plain->importFormat);
}

// Each format reads the column options its row of the format table names; another is refused
// with its reason (--mag-column, --time-column and --filter of an AAVSO import, --filter of
// plain columns were left without effect, exit 0).
TEST(ParseBatchArguments, ColumnOptionsActOrAreRefused) {
  struct Case {
    const char* format;
    std::vector<std::string> options;
    // The start of the expected message, not always the whole of it: the rows for aij and fits
    // with --filter leave out the reason that may follow.
    const char* problem;  // empty: taken
  };
  const Case cases[] = {
      {"aavso", {"--time-column", "DATE"}, ""},
      {"aavso", {"--mag-column", "MAG_ERR"}, ""},
      {"aavso", {"--filter", "V"}, ""},
      {"aavso",
       {"--flux-column", "FLUX"},
       "--flux-column does not apply to --import aavso: an AAVSO report holds magnitudes"},
      {"columns",
       {"--filter", "V"},
       "--filter does not apply to --import columns: only an AAVSO report has filters"},
      {"aij", {"--filter", "V"}, "--filter does not apply to --import aij"},
      {"fits", {"--filter", "TESS"}, "--filter does not apply to --import fits"},
      {"fits", {"--flux-column", "SAP_FLUX", "--time-column", "TIME"}, ""},
      {"aij", {"--mag-column", "Source_AMag_T2"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.options[0]);
    // The ephemeris is supplied because an import without --ephemeris or --find-ephemeris is
    // refused for that alone, which would hide what the row tests.
    std::vector<std::string> arguments = {"--import", c.format, "--ephemeris", "2461261.4264,1"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("lc.txt");
    std::string problem;
    const bool taken = ParseBatchArguments(arguments, problem).has_value();
    // `*c.problem == 0` is true for the empty string, the mark of a row whose options must be
    // accepted.
    EXPECT_EQ(taken, *c.problem == 0) << problem;
    if (!taken) {
      // rfind with position 0 can match only at the very start, so this is a prefix test.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
  }
}

// The --import entry of the manual lists the formats of the table, one tagged paragraph each, and
// no other.
TEST(BatchOptions, TheManualPageListsTheImportFormats) {
  std::ifstream page(KELVARA_MANUAL_PAGE);
  ASSERT_TRUE(page) << KELVARA_MANUAL_PAGE;
  std::string line;
  bool inEntry = false;
  std::set<std::string> listed;
  while (std::getline(page, line)) {
    // The entry is recognised by its exact source line, troff escapes included. If that line is
    // reworded in the manual, `listed` stays empty and the comparison at the end fails.
    if (line == ".BI \\-\\-import\\  FORMAT") {
      inEntry = true;
      continue;
    }
    if (!inEntry) continue;
    // The next .TP begins another option's entry, so tagged paragraphs further down the page are
    // not taken for formats.
    if (line == ".TP") break;
    // .IP \fBaavso\fR 9
    constexpr std::string_view Tag = ".IP \\fB";
    if (line.rfind(Tag, 0) == 0) {
      // Takes the text between the two font changes. In ".IP \fBaavso\fR 9" the tag is 7
      // characters long and "\fR" is found at 12, so 5 characters are taken: "aavso". Without a
      // "\fR" the length becomes huge and substr takes the rest of the line, which then matches no
      // key.
      listed.insert(line.substr(Tag.size(), line.find("\\fR") - Tag.size()));
    }
  }
  std::set<std::string> keys;
  for (const LightCurveFormatEntry& entry : LightCurveFormats()) keys.emplace(entry.key);
  // Comparing whole sets checks both directions: a format without a paragraph fails, and so does a
  // paragraph without a format.
  EXPECT_EQ(listed, keys);
  // The help lists them too, with their titles.
  const std::string help = BatchHelpText();
  for (const LightCurveFormatEntry& entry : LightCurveFormats()) {
    EXPECT_NE(help.find(std::string(entry.key) + " "), std::string::npos) << entry.key;
    EXPECT_NE(help.find(std::string(entry.title)), std::string::npos) << entry.title;
  }
}

// The whole message is compared here, so a change of wording in the parser needs the same change
// in these rows.
TEST(ParseBatchArguments, RefusesBadImportOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const std::vector<std::string> e = {"--ephemeris", "2458739.9,1.27"};
  // Completes a row to an import that would be accepted, with format, ephemeris and data file, so
  // that the added options are the only cause of the refusal. Rows about a missing --import or
  // ephemeris, or an unknown format, are written out in full instead.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = {"--import", "columns"};
    all.insert(all.end(), e.begin(), e.end());
    all.insert(all.end(), more.begin(), more.end());
    all.push_back("lc.txt");
    return all;
  };
  // Some rows depend on context. "btjd" is good for --time-standard but not for --output-time.
  // With --ra and --dec both given without --import, the message names --ra, the first of them. A
  // bad --eclipse-width pair is quoted whole ('2h,x'), not only its bad half. Phase windows shut
  // out --baseline and --eclipse-width whether --windows phase or a --phase asked for them.
  const Case cases[] = {
      {{"--import", "csv", "lc.txt"}, "--import takes aavso, aij, columns or fits, not 'csv'"},
      {{"--import", "aavso", "lc.txt"},
       "--import needs --ephemeris EPOCH,PERIOD or --find-ephemeris"},
      {{"--ra", "10", "--dec", "10", "a.csv"}, "--ra needs --import FORMAT"},
      {{"--output-time", "bjd-tdb", "a.csv"}, "--output-time needs --import FORMAT"},
      {with({"--ra", "10"}), "--ra and --dec go together"},
      {with({"--ra", "25:00:00", "--dec", "0"}),
       "--ra takes degrees (0 to 360) or HH:MM:SS.s, not '25:00:00'"},
      {with({"--ra", "1", "--dec", "91"}),
       "--dec takes degrees (-90 to 90) or +-DD:MM:SS, not '91'"},
      {with({"--time-standard", "mjd"}),
       "--time-standard takes one of jd-utc, hjd-utc, bjd-tdb, btjd, bkjd, not 'mjd'"},
      {with({"--output-time", "btjd"}),
       "--output-time takes hjd-utc, bjd-tdb or jd-utc, not 'btjd'"},
      {with({"--time-offset", "2,4e6"}), "--time-offset takes a number of days, not '2,4e6'"},
      {with({"--from", "x"}), "--from takes a Julian date, not 'x'"},
      {with({"--mag-column", "2", "--flux-column", "3"}),
       "--mag-column and --flux-column exclude each other"},
      {with({"--time-column", ""}), "--time-column needs a column number or name"},
      {with({"--save-data", ""}), "--save-data needs a file name"},
      {{"--windows", "ephemeris", "a.csv"}, "--windows needs --import FORMAT"},
      {{"--baseline", "linear", "a.csv"}, "--baseline needs --import FORMAT"},
      {with({"--windows", "box"}), "--windows takes phase or ephemeris, not 'box'"},
      {with({"--baseline", "cubic"}), "--baseline takes none, linear or quadratic, not 'cubic'"},
      {with({"--secondary-phase", "1.2"}),
       "--secondary-phase takes a phase between 0 and 1 (0.5 for a circular orbit), not '1.2'"},
      {with({"--eclipse-width", "0.6"}),
       "--eclipse-width takes the eclipses' duration, first to last contact, as a part of the "
       "period (such as 0.06) or in hours (such as 2.2h), one for both or PRIMARY,SECONDARY, not "
       "'0.6'"},
      {with({"--eclipse-width", "2h,x"}),
       "--eclipse-width takes the eclipses' duration, first to last contact, as a part of the "
       "period (such as 0.06) or in hours (such as 2.2h), one for both or PRIMARY,SECONDARY, not "
       "'2h,x'"},
      {with({"--windows", "ephemeris", "--phase", "1=0.9,0.1"}),
       "--phase sets phase windows: it cannot go with --windows ephemeris"},
      {with({"--windows", "phase", "--baseline", "linear"}),
       "--baseline is for windows from the ephemeris, not phase windows (--windows phase or "
       "--phase)"},
      {with({"--phase", "1=0.9,0.1", "--eclipse-width", "0.05"}),
       "--eclipse-width is for windows from the ephemeris, not phase windows (--windows phase or "
       "--phase)"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(ParseBatchArguments(c.arguments, problem)) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
}

// An import's windows: from the ephemeris with a linear baseline unless the command line says
// otherwise; a --phase makes them phase windows; a data file's are always phase windows.
TEST(ParseBatchArguments, ReadsTheWindowOptions) {
  struct Case {
    std::vector<std::string> arguments;
    WindowSource source;
    BaselineModel baseline;
    double secondaryPhase;
    // Empty when no --eclipse-width is given: the choice must then leave the duration unset rather
    // than fill in a number.
    std::optional<EclipseDuration> primary, secondary;
  };
  const std::vector<std::string> import = {"--import", "fits", "--ephemeris", "2458739.9,1.27"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = import;
    all.insert(all.end(), more.begin(), more.end());
    all.push_back("lc.fits");
    return all;
  };
  // A single width goes to both eclipses, and a pair is primary first. Without a suffix the value
  // is a part of the period (0.06, hours false); with "h" or "H" it is in hours, so "2.2h,1.5H"
  // gives 2.2 and 1.5 with hours true.
  const Case cases[] = {
      {{"a.csv"}, WindowSource::Phase, BaselineModel::None, 0.5, {}, {}},
      {with({}), WindowSource::Ephemeris, BaselineModel::Linear, 0.5, {}, {}},
      {with({"--phase", "1=0.95,0.05"}), WindowSource::Phase, BaselineModel::None, 0.5, {}, {}},
      {with({"--windows", "phase"}), WindowSource::Phase, BaselineModel::None, 0.5, {}, {}},
      {with({"--baseline", "quadratic", "--secondary-phase", "0.41"}),
       WindowSource::Ephemeris,
       BaselineModel::Quadratic,
       0.41,
       {},
       {}},
      {with({"--eclipse-width", "0.06"}), WindowSource::Ephemeris, BaselineModel::Linear, 0.5,
       EclipseDuration{0.06, false}, EclipseDuration{0.06, false}},
      {with({"--eclipse-width", "2.2h,1.5H", "--baseline", "none"}), WindowSource::Ephemeris,
       BaselineModel::None, 0.5, EclipseDuration{2.2, true}, EclipseDuration{1.5, true}},
  };
  for (const Case& c : cases) {
    std::string problem;
    const std::optional<BatchCommandLine> line = ParseBatchArguments(c.arguments, problem);
    ASSERT_TRUE(line) << problem;
    // The defaults are settled here and not in the parser. The parsed line holds empty optionals
    // for what was not typed, and MakeWindowChoice fills them according to whether there is an
    // import and whether phase windows were asked for.
    const WindowChoice choice = MakeWindowChoice(*line);
    EXPECT_EQ(choice.source, c.source) << c.arguments.size();
    EXPECT_EQ(choice.baseline, c.baseline);
    EXPECT_EQ(choice.secondaryPhase, c.secondaryPhase);
    // The durations are indexed by event type, 1 for the primary and 2 for the secondary, not from
    // 0.
    for (int e : {1, 2}) {
      const std::optional<EclipseDuration>& want = e == 1 ? c.primary : c.secondary;
      // Fatal when only one side has a duration, because the values are dereferenced next.
      ASSERT_EQ(choice.duration[e].has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(choice.duration[e]->value, want->value);
        EXPECT_EQ(choice.duration[e]->hours, want->hours);
      }
    }
  }
}

TEST(ParseBatchArguments, ReadsTheOcOptions) {
  std::string problem;
  const auto line =
      ParseBatchArguments({"--minima", "old.csv", "--fit", "quadratic", "--oc-list=m.csv",
                           "--oc-plot", "o-c.png", "--ephemeris", "60212.41835,0.3721034", "a.csv"},
                          problem);
  ASSERT_TRUE(line) << problem;
  EXPECT_EQ(line->minimaFile, "old.csv");
  EXPECT_EQ(line->fitModels, std::vector<oc::OcModel>{oc::OcModel::Quadratic});
  EXPECT_EQ(line->ocListFile, "m.csv");
  EXPECT_EQ(line->ocPlotFile, "o-c.png");
  // An epoch without the leading "24" is the full date.
  EXPECT_EQ(line->ephemeris->epoch, 2460212.41835);
  EXPECT_EQ(ParseBatchArguments({"--fit", "linear", "a.csv"}, problem)->fitModels,
            std::vector<oc::OcModel>{oc::OcModel::Linear});
  EXPECT_TRUE(ParseBatchArguments({"a.csv"}, problem)->fitModels.empty());
  // An empty value and a missing one are different errors: "--minima=" reaches the option, which
  // asks for a file name, while a final "--fit" with nothing after it is stopped with "needs a
  // value".
  const struct {
    std::vector<std::string> arguments;
    const char* problem;
  } bad[] = {
      {{"--fit", "cubic", "a.csv"},
       "--fit takes a comma list of linear, quadratic, lite, lite+quadratic, lite2, apsidal, not "
       "'cubic'"},
      {{"--fit", "", "a.csv"},
       "--fit takes a comma list of linear, quadratic, lite, lite+quadratic, lite2, apsidal, not "
       "''"},
      {{"--minima=", "a.csv"}, "--minima needs a file name"},
      {{"--oc-list", "", "a.csv"}, "--oc-list needs a file name"},
      {{"--oc-plot=", "a.csv"}, "--oc-plot needs a file name"},
      {{"a.csv", "--fit"}, "option '--fit' needs a value"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseBatchArguments(b.arguments, problem)) << b.problem;
    EXPECT_EQ(problem, b.problem);
  }
}

// The option names in a line of the manual page's source, where a minus is written \-:
// \-o, \-\-events and so on, each followed by a letter and then letters and minuses.
std::vector<std::string> OptionNamesIn(const std::string& line) {
  std::vector<std::string> names;
  // `at` is moved past whatever has been read before the next search, so a name's inner minuses do
  // not start names of their own. It never passes line.size(), which matters because compare
  // throws for a position beyond the end.
  for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
    std::string name = "-";
    at += 2;
    // A second escaped minus directly after the first makes a long name: "\-\-fit" starts as "--",
    // "\-o" as "-".
    if (line.compare(at, 2, "\\-") == 0) {
      name += '-';
      at += 2;
    }
    // An escaped minus without a lower-case letter after it, such as that of a negative number, is
    // no option. The search goes on behind it.
    if (at >= line.size() || line[at] < 'a' || line[at] > 'z') continue;
    while (at < line.size() && ((line[at] >= 'a' && line[at] <= 'z') || line[at] == '-' ||
                                line.compare(at, 2, "\\-") == 0)) {
      // Steps over the backslash so that only the minus is added: "\-\-fit\-inclination" gives
      // "--fit-inclination".
      if (line[at] == '\\') ++at;
      name += line[at++];
    }
    names.push_back(name);
  }
  return names;
}

// The manual page lists exactly the options of the table (and the help text is made from it).
TEST(BatchOptions, TheManualPageAndTheHelpListTheSameOptions) {
  std::ifstream page(KELVARA_MANUAL_PAGE);
  ASSERT_TRUE(page) << KELVARA_MANUAL_PAGE;
  // In the OPTIONS section every entry is a .TP followed by a line naming the option(s), such as
  // .BI \-\-events\  LIST  or  .BR \-h ", " \-\-help
  std::set<std::string> documented;
  std::string line;
  bool inOptions = false;
  bool entryFollows = false;
  while (std::getline(page, line)) {
    // Set anew at every section heading, so the next .SH after OPTIONS ends the reading and
    // options mentioned in other sections do not count.
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (line == ".TP") {
      entryFollows = true;
      continue;
    }
    if (!entryFollows) continue;
    // Only the line right after a .TP names the entry's options. Clearing the flag keeps options
    // mentioned in the entry's description from being counted as documented.
    entryFollows = false;
    for (const std::string& name : OptionNamesIn(line)) documented.insert(name);
  }

  std::set<std::string> tabled;
  const std::string help = BatchHelpText();
  for (const BatchOption& option : BatchOptions()) {
    // Name and alias count as separate names, as on the page, where one entry line can hold both
    // -h and --help. An option without an alias has an empty one, which is skipped.
    for (std::string_view name : {option.name, option.alias}) {
      if (name.empty()) continue;
      tabled.insert(std::string(name));
      EXPECT_NE(help.find(std::string(name)), std::string::npos) << name;
    }
  }
  EXPECT_EQ(documented, tabled);
}

// The help text's options column: every option line starts with two blanks and its help starts
// in column 24, as in the manual's summary.
TEST(BatchOptions, HelpTextLinesUpTheOptions) {
  std::istringstream help(BatchHelpText());
  std::string line;
  // The usage line is read off first and must equal the constant, so the loop below starts after
  // it.
  std::getline(help, line);
  EXPECT_EQ(line, BatchUsageLine);
  int optionLines = 0;
  while (std::getline(help, line)) {
    // An option line is known by two blanks and a minus. The continuation lines of an option's
    // help must therefore not begin that way, or the count at the end would be too high.
    if (line.rfind("  -", 0) != 0) continue;
    ++optionLines;
    // With no double blank after the indent, the option and its value's name fill the left column
    // and no help shares the line. Such a line has no column to check, but it has already been
    // counted.
    if (line.size() > 21 && line.find("  ", 2) == std::string::npos) continue;  // a long option
    // Fatal, because the next two checks index characters 22 and 23. Counted from 0, index 23 is
    // the 24th column, where the help must start, with a blank just before it.
    ASSERT_GT(line.size(), 23u) << line;
    EXPECT_EQ(line[22], ' ') << line;
    EXPECT_NE(line[23], ' ') << line;
  }
  // One line for each row of the table: an alias shares its option's line and does not get
  // another.
  EXPECT_EQ(optionLines, static_cast<int>(BatchOptions().size()));
}

}  // namespace
}  // namespace kelvara
