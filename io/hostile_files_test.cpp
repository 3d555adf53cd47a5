// The files that observers' spreadsheets, exporters and hand edits produce, good and bad, and
// what Kelvara makes of each: the exact text of the message box, or the exact outcome (rows and
// comment lines loaded, event windows found, the times the three methods give). After every
// refused file the data loaded before it, and the run made on it, are still there.
//
// The finer field rules (quoting, blanks, number forms, the 16-bit orbit range, opening
// failures) are tested in io/data_file_reader_test.cpp; this table covers each kind of hostile
// file once, through the whole load and run.

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/program_state.h"
#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "testsupport/synthetic_photometry.h"

namespace kelvara {
namespace {

using namespace std::string_literals;  // "...\0..."s keeps the NUL bytes

// The texts of the message box.
const char* const kNotCommaSeparated =
    "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
    "Help > Help - Data Input for details.";
const char* const kNotADataFile = "This is not a valid data file.";
const char* const kEuropeanExport =
    "This is not a valid data file. Its fields are separated by semicolons and its numbers have "
    "decimal commas: save it as CSV with \".\" as the decimal point and \",\" between fields.";
const char* const kPastEnd = "Error!!Error: Input past end of file.";
const char* const kInvalidFormat = "Error!!Error: Invalid file format.";
const char* const kTooManyRows = "Error!!Subscript out of range.";
const char* const kOverflow = "Error!!Error: Overflow.";

// ---- Writing the files ---------------------------------------------------------------------

// The shortest text that reads back as exactly `value`, so that every time and magnitude of a
// case reaches the table bit for bit.
std::string Number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The three columns the program uses; the others hold fixed, plausible values.
struct Row {
  double hjd;
  double phase;
  double vMinusC;
};

// A data line of the 16 columns A..P as a spreadsheet exports it.
std::string DataLine(const Row& row, const std::string& night = "1") {
  return night + ",3,0912,2026-09-12 21:14,2461291.382731,10.8312,11.3729,11.2514," +
         Number(row.hjd) + ",12," + Number(row.phase) + "," + Number(row.vMinusC) +
         ",-0.5417,0.0046,412,41";
}

// A comment line as a spreadsheet writes a one-cell row: the text and 15 commas.
std::string CommentLine(int i) {
  return "V1234 Cyg, comment " + std::to_string(i) + ",,,,,,,,,,,,,,";
}

std::vector<std::string> CommentLines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(CommentLine(i));
  return lines;
}

std::vector<std::string> DataLines(const std::vector<Row>& rows) {
  std::vector<std::string> lines;
  for (const Row& row : rows) lines.push_back(DataLine(row));
  return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lines joined, each followed by `end`.
std::string Text(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Observations 1/512 day (2.8 minutes, exact in binary) apart from hjd 58000.5 on, so that every
// time and every night-relative time is exact and the night's whole day is 58000.
constexpr double kBaseDay = 58000.0;
constexpr double kStep = 1.0 / 512.0;
double TimeOf(int k) {
  return 0.5 + kStep * k;  // night-relative
}

// Rows at successive times with the given phases and magnitudes.
std::vector<Row> Night(const std::vector<double>& phases, const std::vector<double>& mags) {
  std::vector<Row> rows;
  for (std::size_t k = 0; k < phases.size(); ++k) {
    rows.push_back({kBaseDay + TimeOf(static_cast<int>(k)), phases[k], mags[k]});
  }
  return rows;
}

// One pass through a whole cycle in ten rows: a secondary window (rows 2..4), a second-maximum
// window (rows 4..7) and a primary window across the turn of the cycle (rows 7..9).
std::vector<Row> OneCycle() {
  return Night({0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95, 0.05, 0.15, 0.25},
               {0.4, 0.6, 0.7, 0.6, 0.4, 0.4, 0.8, 1.1, 0.8, 0.4});
}
constexpr std::array<int, 4> kOneCycleWindows = {1, 1, 0, 1};

// A secondary window around a V-shaped dip symmetric about night-relative time `centre`: a row
// at phase 0.35 before it, then `copies` rows at each time centre + k step, k = -half..half, of
// magnitude 0.9 - 0.02 |k|, at phase 0.5 except the last, at 0.65, which closes the window. The
// window (all rows but the first) is symmetric about the centre, which every method must find.
std::vector<Row> SymmetricDip(double centre, int half, int copies = 1) {
  std::vector<Row> rows;
  rows.push_back({kBaseDay + centre - kStep * (half + 1), 0.35, 0.9 - 0.02 * (half + 1)});
  for (int k = -half; k <= half; ++k) {
    for (int c = 0; c < copies; ++c) {
      rows.push_back({kBaseDay + centre + kStep * k, 0.5, 0.9 - 0.02 * std::abs(k)});
    }
  }
  rows.back().phase = 0.65;
  return rows;
}

// ---- The table -----------------------------------------------------------------------------

// What one method must give for window n of an EventType (times on the hjd scale).
enum class ErrorIs {
  Exactly,      // the given error
  Positive,     // finite and above 0
  AtLeastADay,  // the fit's own verdict that its time is not determined by the observations
};
struct Timing {
  TimingMethod method;
  int eventType;
  int window;
  double time;
  double timeTolerance;  // 0: exactly; kAnyTime: any finite time
  ErrorIs errorIs;
  double error = 0.0;  // for ErrorIs::Exactly
};
constexpr double kAnyTime = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  std::string text;
  // The message box's text for a refused file; nullptr for a file that loads.
  const char* message = nullptr;
  // For a file that loads: its rows and comment lines, the text of row 1 column A, the windows
  // a run with the default phase windows finds, and the times it gives.
  int rows = 0;
  int commentLines = 0;
  std::string firstNight = "1";
  std::array<int, 4> windows{};
  std::vector<Timing> timings{};
};

// The same time and exact error from every method for window n of EventType e.
std::vector<Timing> AllMethods(int e, int n, double time, double error) {
  return {{Kwee, e, n, time, 0, ErrorIs::Exactly, error},
          {Fourier, e, n, time, 0, ErrorIs::Exactly, error},
          {SI, e, n, time, 0, ErrorIs::Exactly, error}};
}

// Window n of EventType e, symmetric about `centre`: Kwee and van Woerden and the Fourier fit
// find the centre to rounding. Sliding integrations puts the boundary on its own grid (which
// does not end on the last row) and fits a line to the differences about the smallest: on a
// V-shaped dip that lands within a twentieth of the row spacing.
std::vector<Timing> CentreOfSymmetry(int e, int n, double centre) {
  return {{Kwee, e, n, centre, 1e-9, ErrorIs::Positive},
          {Fourier, e, n, centre, 1e-9, ErrorIs::Positive},
          {SI, e, n, centre, kStep / 20, ErrorIs::Positive}};
}

std::vector<Case> HostileFiles() {
  std::vector<Case> cases;
  const std::vector<std::string> cycle = DataLines(OneCycle());
  const std::string goodLine = cycle[0];

  // -- Too short, or not a data file at all.
  cases.push_back({.what = "empty file", .text = "", .message = kPastEnd});
  cases.push_back(
      {.what = "only comment lines, five", .text = Text(CommentLines(5)), .message = kPastEnd});
  cases.push_back({.what = "only comment lines, twelve, with commas",
                   .text = Text(CommentLines(12)),
                   .message = kNotADataFile});
  cases.push_back({.what = "only comment lines, twelve, without commas",
                   .text = Text(std::vector<std::string>(12, "observed with the 20 cm reflector")),
                   .message = kNotCommaSeparated});
  // Line 10 is still a comment line: at most nine may come first.
  cases.push_back({.what = "ten comment lines",
                   .text = Text(CommentLines(10) + cycle),
                   .message = kNotADataFile});
  cases.push_back({.what = "nine comment lines",
                   .text = Text(CommentLines(9) + cycle),
                   .rows = 10,
                   .commentLines = 9,
                   .windows = kOneCycleWindows});
  cases.push_back({.what = "one data line", .text = Text({goodLine}), .message = kPastEnd});
  // Ten lines, line 10 the only data line: one row, no window (a window needs two rows).
  cases.push_back({.what = "nine comment lines and one data line",
                   .text = Text(CommentLines(9) + std::vector<std::string>{goodLine}),
                   .rows = 1,
                   .commentLines = 9});
  // A European spreadsheet's export: semicolons between fields and decimal commas, so line 10
  // has one comma per decimal number instead of 15.
  {
    std::string line = DataLine(OneCycle()[0]);
    for (char& c : line) c = c == ',' ? ';' : c == '.' ? ',' : c;
    // The refusal says what the file is (it said only kNotADataFile).
    cases.push_back({.what = "semicolons and decimal commas",
                     .text = Text(std::vector<std::string>(12, line)),
                     .message = kEuropeanExport});
  }

  // -- The row capacity: 30000 rows load, one more is refused.
  {
    std::string text = Text(CommentLines(2));
    const std::string line = goodLine + "\r\n";
    text.reserve(text.size() + line.size() * (MaxObservationRows + 1));
    for (int i = 0; i < MaxObservationRows; ++i) text += line;
    cases.push_back({.what = "30000 rows", .text = text, .rows = 30000, .commentLines = 2});
    cases.push_back(
        {.what = "30001 rows", .text = std::move(text) + line, .message = kTooManyRows});
  }

  // -- Line ends and byte-order marks.
  cases.push_back({.what = "LF-only line ends",
                   .text = Text(CommentLines(2) + cycle, "\n"),
                   .rows = 10,
                   .commentLines = 2,
                   .windows = kOneCycleWindows});
  // A line ends at LF (with or without a CR before it). A file whose lines end in CR alone (as
  // classic Mac OS spreadsheets wrote them) is therefore one long line, and fewer than ten.
  cases.push_back({.what = "CR-only line ends",
                   .text = Text(CommentLines(2) + cycle, "\r"),
                   .message = kPastEnd});
  cases.push_back({.what = "UTF-8 byte-order mark before a comment line",
                   .text = "\xEF\xBB\xBF" + Text(CommentLines(2) + cycle),
                   .rows = 10,
                   .commentLines = 2,
                   .windows = kOneCycleWindows});
  // The mark is not part of row 1's night number.
  cases.push_back({.what = "UTF-8 byte-order mark before the first data line",
                   .text = "\xEF\xBB\xBF" + Text(cycle),
                   .rows = 10,
                   .windows = kOneCycleWindows});

  // -- Records with the wrong number of fields.
  const std::string fifteenFields = goodLine.substr(0, goodLine.rfind(','));
  cases.push_back({.what = "missing field in a record",
                   .text = Text(cycle + std::vector<std::string>{fifteenFields, goodLine}),
                   .message = kInvalidFormat});
  cases.push_back({.what = "missing field in the last record",
                   .text = Text(cycle + std::vector<std::string>{fifteenFields}),
                   .message = kPastEnd});
  cases.push_back({.what = "missing field in line 10",
                   .text = Text(CommentLines(2) + std::vector<std::string>(7, goodLine) +
                                std::vector<std::string>{fifteenFields, goodLine}),
                   .message = kNotADataFile});
  // Only the ten head lines are measured: a data line short of a field at line 5 makes lines 1
  // to 5 comment lines, and the four good data lines above it are set aside with them.
  {
    std::vector<std::string> lines = cycle;
    lines[4] = lines[4].substr(0, lines[4].rfind(','));
    cases.push_back({.what = "missing field in line 5 of a file without comment lines",
                     .text = Text(lines),
                     .rows = 5,
                     .commentLines = 5,
                     // Rows 1..5 are the cycle's rows 6..10: only the primary window remains.
                     .windows = {1, 0, 0, 0}});
  }
  cases.push_back({.what = "extra field in a record",
                   .text = Text(cycle + std::vector<std::string>{goodLine + ",7", goodLine}),
                   .message = kInvalidFormat});
  cases.push_back({.what = "extra field in line 10",
                   .text = Text(std::vector<std::string>(9, goodLine) +
                                std::vector<std::string>{goodLine + ",7"}),
                   .message = kNotADataFile});

  // -- Fields that cannot be read.
  cases.push_back(
      {.what = "unclosed quote in a record",
       .text = Text(cycle + std::vector<std::string>{"\"1,3,0912" + goodLine.substr(8)}),
       .message = kInvalidFormat});
  // Comment lines are set aside unread: a stray quote there is harmless.
  cases.push_back({.what = "unclosed quote in a comment line",
                   .text = Text(std::vector<std::string>{"\"V1234 Cyg,,,,,,,,,,,,,,,"} + cycle),
                   .rows = 10,
                   .commentLines = 1,
                   .windows = kOneCycleWindows});
  cases.push_back(
      {.what = "non-numeric text in column L",
       .text = Text(cycle +
                    std::vector<std::string>{"1,3,0912,2026-09-12 21:14,2461291.382731,10.8312,"
                                             "11.3729,11.2514,58000.6,12,0.41,n/a,-0.5417,0.0046,"
                                             "412,41"}),
       .message = kInvalidFormat});
  cases.push_back(
      {.what = "column J overflow",
       .text = Text(
           cycle + std::vector<std::string>{"1,3,0912,2026-09-12 21:14,2461291.382731,10.8312,"
                                            "11.3729,11.2514,58000.6,40000,0.41,0.5,-0.5417,0.0046,"
                                            "412,41"}),
       .message = kOverflow});

  // -- NUL bytes. A text file holds none; a record with one is taken as damaged rather than
  // carrying an invisible byte into the identification texts of the results.
  cases.push_back({.what = "NUL byte in a text column",
                   .text = Text(cycle + std::vector<std::string>{"1\0"s + goodLine.substr(1)}),
                   .message = kInvalidFormat});
  cases.push_back({.what = "NUL byte in a number column",
                   .text = Text(cycle + std::vector<std::string>{goodLine + "\0"s}),
                   .message = kInvalidFormat});
  cases.push_back(
      {.what = "NUL bytes in a comment line",
       .text = Text(std::vector<std::string>{"V1234\0\0\0 Cyg,,,,,,,,,,,,,,,"s} + cycle),
       .rows = 10,
       .commentLines = 1,
       .windows = kOneCycleWindows});
  // A file whose blocks were never written (after a crash): NULs and no line end.
  cases.push_back(
      {.what = "a file of NUL bytes", .text = std::string(4096, '\0'), .message = kPastEnd});
  // Saved as "Unicode text": UTF-16 with a mark, a NUL after every ASCII character. The head
  // lines still have the shape of data lines, so the first record fails.
  {
    std::string utf16 = "\xFF\xFE";
    for (char c : Text(cycle)) utf16 += std::string{c, '\0'};
    cases.push_back({.what = "UTF-16 text", .text = utf16, .message = kInvalidFormat});
  }
  cases.push_back({.what = "NUL bytes after the last record (a file cut by a crash)",
                   .text = Text(cycle) + std::string(4096, '\0'),
                   .message = kInvalidFormat});

  // -- Very long lines. A line has no length limit: it is read like any other, in one pass.
  constexpr std::size_t kTenMegabytes = 10 << 20;
  {
    // "1,2,3,...": a single line of numbers and commas, no line end.
    std::string line;
    line.reserve(kTenMegabytes + 16);
    for (int i = 0; line.size() < kTenMegabytes; ++i) line += std::to_string(i % 10) + ",";
    cases.push_back({.what = "a 10 MB single line", .text = line, .message = kPastEnd});
    cases.push_back({.what = "a 10 MB line after the head lines",
                     .text = Text(cycle + std::vector<std::string>{line, goodLine}),
                     .message = kInvalidFormat});
  }
  cases.push_back(
      {.what = "a 10 MB text in column D",
       .text = Text(cycle +
                    std::vector<std::string>{"1,3,0912," + std::string(kTenMegabytes, 'x') +
                                             ",2461291.382731,10.8312,11.3729,11.2514,58000.6,12,"
                                             "0.3,0.5,-0.5417,0.0046,412,41"}),
       .rows = 11,
       .windows = kOneCycleWindows});

  // -- Times: duplicated, and going backwards.
  {
    // Every observation written twice: the curve is still symmetric about its centre.
    const double centre = TimeOf(40);
    cases.push_back({.what = "duplicated timestamps: every row twice",
                     .text = Text(DataLines(SymmetricDip(centre, 12, 2))),
                     .rows = 51,
                     .windows = {0, 1, 0, 0},
                     .timings = CentreOfSymmetry(2, 1, kBaseDay + centre)});
  }
  {
    // A window whose rows all carry one time: Kwee and van Woerden and sliding integrations
    // take that time (their grids have no width), and so does the Fourier fit, whose model has
    // no slope at its start centre there (as for a single observation).
    const double t = TimeOf(3);
    std::vector<Row> rows = Night({0.30, 0.35}, {0.4, 0.4});
    for (const double phase : {0.45, 0.5, 0.55, 0.65}) rows.push_back({kBaseDay + t, phase, 0.7});
    rows.push_back({kBaseDay + TimeOf(4), 0.70, 0.4});
    cases.push_back({.what = "duplicated timestamps: a whole window at one time",
                     .text = Text(CommentLines(3) + DataLines(rows)),
                     .rows = 7,
                     .commentLines = 3,
                     .windows = {0, 1, 0, 0},
                     .timings = AllMethods(2, 1, kBaseDay + t, 0)});
  }
  {
    // A night written last row first. The backward steps never start a new night, and the
    // phase falls at every step but one: at the turn of the cycle, now from 0.05 up to 0.95, it
    // rises through every boundary at once. That makes a one-row window of every EventType at
    // row 4 (the cycle's row 7), which every method times at that row's time.
    std::vector<Row> rows = OneCycle();
    std::vector<Row> reversed(rows.rbegin(), rows.rend());
    std::vector<Timing> timings = AllMethods(1, 1, kBaseDay + TimeOf(6), 0);
    for (const Timing& t : AllMethods(2, 1, kBaseDay + TimeOf(6), 0)) timings.push_back(t);
    cases.push_back({.what = "times going backwards: a night in reverse order",
                     .text = Text(CommentLines(2) + DataLines(reversed)),
                     .rows = 10,
                     .commentLines = 2,
                     .windows = {1, 1, 1, 1},
                     .timings = timings});
  }
  {
    // An earlier night pasted after a later one. The step back of two days is no night break,
    // so the earlier night counts from the later night's whole day (58002), and its dip (the
    // second secondary window) is still timed on the hjd scale. No crossing counts across the
    // step, but a window left open by the later night stays open: the first-maximum window
    // opened at its row 9 closes in the earlier night, at row 12.
    std::vector<Row> later;
    for (const Row& row : OneCycle()) later.push_back({row.hjd + 2.0, row.phase, row.vMinusC});
    const double centre = TimeOf(40);
    cases.push_back(
        {.what = "times going backwards: an earlier night after a later one",
         .text = Text(CommentLines(2) + DataLines(later) + DataLines(SymmetricDip(centre, 12))),
         .rows = 36,
         .commentLines = 2,
         .windows = {1, 2, 1, 1},
         .timings = CentreOfSymmetry(2, 2, kBaseDay + centre)});
  }

  // -- Phases exactly at the boundaries of the default windows (0.4 and 0.6, 0.9 and 0.1).
  // A row exactly on a boundary hides the crossing: neither of its steps passes strictly.
  cases.push_back({.what = "phase exactly at the opening boundary",
                   .text = Text(CommentLines(5) + DataLines(Night({0.35, 0.4, 0.45, 0.55, 0.65},
                                                                  {0.4, 0.6, 0.8, 0.6, 0.4}))),
                   .rows = 5,
                   .commentLines = 5});
  cases.push_back({.what = "phase exactly at the closing boundary",
                   .text = Text(CommentLines(5) + DataLines(Night({0.35, 0.45, 0.55, 0.6, 0.65},
                                                                  {0.4, 0.6, 0.8, 0.6, 0.4}))),
                   .rows = 5,
                   .commentLines = 5});
  // Phases 1 and 0 at the turn of the cycle cross nothing: the primary window opens at 0.95
  // (row 2) and closes at 0.15 (row 6), where the first-maximum window opens.
  cases.push_back(
      {.what = "phases 1 and 0 at the turn of the cycle",
       .text = Text(CommentLines(4) + DataLines(Night({0.85, 0.95, 1.0, 0.0, 0.05, 0.15},
                                                      {0.4, 0.8, 1.0, 1.0, 0.8, 0.4}))),
       .rows = 6,
       .commentLines = 4,
       .windows = {1, 0, 0, 0}});

  // -- Degenerate windows.
  // 0.35 -> 0.65 passes both boundaries of the secondary window in one step: a window of the
  // single row 3. Every method then gives that row's time with error 0 (each method's rule for
  // a single observation).
  cases.push_back({.what = "one-row window",
                   .text = Text(CommentLines(6) +
                                DataLines(Night({0.30, 0.35, 0.65, 0.70}, {0.4, 0.6, 0.9, 0.4}))),
                   .rows = 4,
                   .commentLines = 6,
                   .windows = {0, 1, 0, 0},
                   .timings = AllMethods(2, 1, kBaseDay + TimeOf(2), 0)});
  // Rows 3..4, the earlier one fainter. Kwee and van Woerden: the faintest grid point is the
  // grid's first, where no mirrored pair fits: the first row's time. Sliding integrations: one
  // interval of a third of the span, t3 + (t4 - t3) / 3. The Fourier fit has eight parameters
  // for two observations: its time is not determined, and its error says so.
  cases.push_back({.what = "two-row window",
                   .text = Text(CommentLines(5) + DataLines(Night({0.30, 0.35, 0.45, 0.65, 0.70},
                                                                  {0.4, 0.5, 0.9, 0.6, 0.4}))),
                   .rows = 5,
                   .commentLines = 5,
                   .windows = {0, 1, 0, 0},
                   .timings = {{Kwee, 2, 1, kBaseDay + TimeOf(2), 0, ErrorIs::Exactly},
                               {Fourier, 2, 1, 0, kAnyTime, ErrorIs::AtLeastADay},
                               {SI, 2, 1, kBaseDay + (TimeOf(2) + (TimeOf(3) - TimeOf(2)) / 3.0), 0,
                                ErrorIs::Exactly}}});
  {
    // Rows 2..22 all of magnitude 0.7. Kwee and van Woerden: every grid point equally faint,
    // the first counts: the first row's time. Sliding integrations: every difference 0, the
    // line through them flat: X[1] + w h with w = 21 / 3 + 1 = 8 and h = (t22 - t2) / 24. The
    // Fourier fit: a flat curve has no centre; its error says so.
    std::vector<double> phases = {0.35};
    for (int k = 0; k < 20; ++k) phases.push_back(0.405 + 0.01 * k);
    phases.push_back(0.65);
    const std::vector<double> mags(phases.size(), 0.7);
    const double t2 = TimeOf(1);
    const double t22 = TimeOf(21);
    cases.push_back(
        {.what = "flat light curve",
         .text = Text(DataLines(Night(phases, mags))),
         .rows = 22,
         .windows = {0, 1, 0, 0},
         .timings = {{Kwee, 2, 1, kBaseDay + t2, 0, ErrorIs::Exactly},
                     {Fourier, 2, 1, 0, kAnyTime, ErrorIs::AtLeastADay},
                     {SI, 2, 1, kBaseDay + (t2 + 8 * ((t22 - t2) / 24)), 0, ErrorIs::Exactly}}});
  }
  {
    // A dip of 1200 rows (rows 2..1201), more than the fit, the sliding grid and the Kwee grid
    // take whole: each method still times it near the true minimum.
    const testsupport::SyntheticWindow dip = testsupport::MakeMinimumWindow(1199, 0.005, 7);
    std::vector<Row> rows = {{kBaseDay + dip.time[1] - 0.0001, 0.35, dip.mag[1]}};
    for (int i = 1; i <= 1199; ++i) rows.push_back({kBaseDay + dip.time[i], 0.45, dip.mag[i]});
    rows.push_back({kBaseDay + dip.time[1199] + 0.0001, 0.65, dip.mag[1199]});
    cases.push_back(
        {.what = "a window of 1200 rows",
         .text = Text(DataLines(rows)),
         .rows = 1201,
         .windows = {0, 1, 0, 0},
         .timings = {{Kwee, 2, 1, kBaseDay + dip.trueMinimum, 1e-4, ErrorIs::Positive},
                     {Fourier, 2, 1, kBaseDay + dip.trueMinimum, 1e-4, ErrorIs::Positive},
                     {SI, 2, 1, kBaseDay + dip.trueMinimum, 1e-4, ErrorIs::Positive}}});
  }
  return cases;
}

// ---- Checking -------------------------------------------------------------------------------

// Everything a load may change, and what the run made of the data before it.
struct Snapshot {
  int rowCount = 0;
  int commentLineCount = 0;
  bool haveSolution = false;
  std::vector<std::string> texts;  // A..D of every row
  std::vector<double> numbers;     // E..P (J as a number) and nightTime of every row
  std::vector<int> windows;        // counts and rows of every window
  std::vector<double> results;     // time and error of every timed window and method

  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const ProgramState& state) {
  Snapshot s;
  const ObservationTable& t = state.observations;
  s.rowCount = t.rowCount;
  s.commentLineCount = state.commentLineCount;
  s.haveSolution = state.haveSolution;
  for (int r = 1; r <= t.rowCount; ++r) {
    for (const std::string_view text : {t.night[r], t.observer[r], t.monthDay[r], t.localTime[r]}) {
      s.texts.emplace_back(text);
    }
    s.numbers.insert(s.numbers.end(),
                     {t.julianDate[r], t.compMag[r], t.checkMag[r], t.varMag[r], t.hjd[r],
                      static_cast<double>(t.orbit[r]), t.phase[r], t.vMinusC[r], t.cMinusK[r],
                      t.cMinusKStdDev[r], t.milliphase[r], t.centiphase[r], t.nightTime[r]});
  }
  for (int e = 1; e <= EventTypeCount; ++e) {
    s.windows.push_back(state.windows.windowCount[e]);
    for (int n = 1; n <= state.windows.windowCount[e]; ++n) {
      s.windows.insert(s.windows.end(),
                       {state.windows.firstRow[e][n], state.windows.lastRow[e][n]});
      for (int m = Kwee; m <= SI; ++m) {
        s.results.insert(s.results.end(),
                         {state.results.time[m][e][n], state.results.error[m][e][n]});
      }
    }
  }
  return s;
}

class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { state.dataDirectory = dir.path(); }

  bool Load(const std::string& name, const std::string& text) {
    testsupport::WriteTextFile(dir.File(name), text);
    state.dataFileName = name;
    messages.clear();
    return ReadDataFile(state, DataFilePath(state),
                        [this](const Message& m) { messages.push_back(m.text); });
  }

  // A good file of four nights, loaded and run: what every refused file must leave alone.
  void LoadAndRunTheEarlierFile() {
    const testsupport::SyntheticFile file =
        testsupport::MakeSyntheticFile(testsupport::EclipsingBinary{}, testsupport::ObservingRun{});
    ASSERT_TRUE(Load("earlier.csv", file.text));
    RunAll(state, DefaultPhaseWindows(), Selection{}, MessageSink{});
    ASSERT_TRUE(state.haveSolution);
    ASSERT_GT(state.windows.windowCount[1], 0);
  }

  testsupport::TemporaryDirectory dir;
  ProgramState state;
  std::vector<std::string> messages;
};

TEST_F(HostileFilesTest, EachFileGivesItsMessageOrItsOutcome) {
  for (const Case& c : HostileFiles()) {
    SCOPED_TRACE(c.what);
    if (c.message != nullptr) {
      LoadAndRunTheEarlierFile();
      const Snapshot before = Take(state);
      EXPECT_FALSE(Load("hostile.csv", c.text));
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
      EXPECT_TRUE(Take(state) == before) << "the earlier file's data changed";
      continue;
    }
    ASSERT_TRUE(Load("hostile.csv", c.text)) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(state.observations.rowCount, c.rows);
    EXPECT_EQ(state.commentLineCount, c.commentLines);
    EXPECT_FALSE(state.haveSolution);
    if (c.rows > 0) {
      EXPECT_EQ(state.observations.night[1], c.firstNight);
    }

    std::vector<std::string> runMessages;
    RunAll(state, DefaultPhaseWindows(), Selection{},
           [&](const Message& m) { runMessages.push_back(m.text); });
    for (int e = 1; e <= EventTypeCount; ++e) {
      EXPECT_EQ(state.windows.windowCount[e], c.windows[static_cast<std::size_t>(e - 1)])
          << "EventType " << e;
    }
    // Every timed window gets a finite time and error from every method.
    for (int e = 1; e <= TimedEventTypeCount; ++e) {
      for (int n = 1; n <= state.windows.windowCount[e]; ++n) {
        for (int m = Kwee; m <= SI; ++m) {
          EXPECT_TRUE(std::isfinite(state.results.time[m][e][n])) << e << "/" << n << "/" << m;
          EXPECT_TRUE(std::isfinite(state.results.error[m][e][n])) << e << "/" << n << "/" << m;
        }
      }
    }
    for (const Timing& t : c.timings) {
      SCOPED_TRACE(testing::Message()
                   << "method " << t.method << ", window " << t.eventType << "/" << t.window);
      ASSERT_GE(state.windows.windowCount[t.eventType], t.window);
      const double time = state.results.time[t.method][t.eventType][t.window];
      const double error = state.results.error[t.method][t.eventType][t.window];
      if (t.timeTolerance == 0) {
        EXPECT_EQ(time, t.time);
      } else if (t.timeTolerance != kAnyTime) {
        EXPECT_NEAR(time, t.time, t.timeTolerance);
      }
      switch (t.errorIs) {
        case ErrorIs::Exactly:
          EXPECT_EQ(error, t.error);
          break;
        case ErrorIs::Positive:
          EXPECT_GT(error, 0.0);
          break;
        case ErrorIs::AtLeastADay:
          EXPECT_GE(error, 1.0);
          break;
      }
    }
  }
}

// 500 one-row secondary windows (each step from phase 0.35 to 0.65 passes both boundaries)
// through a run with every method. Each window is timed at its one row's time with error 0 by
// every method; the Fourier fit meets a zero pivot in each of its 503 solver calls (the
// initialising call, 501 passes and the covariance call), and the run must still end quickly.
TEST_F(HostileFilesTest, FiveHundredOneRowWindowsRunQuickly) {
  constexpr int kWindows = 500;
  constexpr double kSpacing = 1.0 / 8192.0;  // 10.5 seconds, exact in binary
  std::vector<Row> rows;
  for (int k = 0; k < 2 * kWindows; ++k) {
    rows.push_back({kBaseDay + 0.5 + kSpacing * k, k % 2 == 0 ? 0.35 : 0.65, 0.5 + 0.0001 * k});
  }
  ASSERT_TRUE(Load("one-row-windows.csv", Text(DataLines(rows))));

  int messageCount = 0;
  std::vector<std::string> texts;
  RunAll(state, DefaultPhaseWindows(), Selection{}, [&](const Message& m) {
    ++messageCount;
    if (texts.empty() || texts.back() != m.text) texts.push_back(m.text);
  });

  ASSERT_EQ(state.windows.windowCount[2], kWindows);
  EXPECT_EQ(state.windows.windowCount[1], 0);
  for (int n = 1; n <= kWindows; ++n) {
    const int row = 2 * n;  // the row at phase 0.65
    ASSERT_EQ(state.windows.firstRow[2][n], row);
    ASSERT_EQ(state.windows.lastRow[2][n], row);
    for (int m = Kwee; m <= SI; ++m) {
      ASSERT_EQ(state.results.time[m][2][n], state.observations.hjd[row]) << n << "/" << m;
      ASSERT_EQ(state.results.error[m][2][n], 0.0) << n << "/" << m;
    }
  }
  EXPECT_EQ(messageCount, 503 * kWindows);
  EXPECT_EQ(texts, std::vector<std::string>{"Singular matrix 2"});
}

}  // namespace
}  // namespace kelvara
