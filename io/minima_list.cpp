/*
 * Reads minima lists into TimedMinimum records and writes such records as a comma-separated list
 * or a fixed-column table. Reading first maps the header row's names to field positions, then
 * turns each non-blank row into one record; the first fault ends it with a single message and no
 * partial result. Both composers sort a copy by time and build the whole text in memory, so the
 * writers only pass finished bytes to SaveFileOrReport. The functions that take a path to read add
 * file access and leave the parsing to those that take text.
 */
#include "io/minima_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "format/decimal_text.h"
#include "format/message_text.h"
#include "format/number_from_text.h"
#include "format/text_fields.h"
#include "io/file_error.h"
#include "io/save_file.h"
#include "io/text_file.h"

namespace kelvara {
namespace {

constexpr const char* LineEnd = "\r\n";

// The columns a list must have, and the optional one that is kept.
enum Column { TimeColumn, ErrorColumn, TypeColumn, StandardColumn, SourceColumn, MethodColumn };
// Indexed by Column, so both must keep the same order. The first RequiredColumns entries are the
// ones a header must name; an optional column belongs after them.
constexpr std::array<const char*, 6> ColumnNames = {"time",         "error",  "type",
                                                    "timeStandard", "source", "method"};
constexpr int RequiredColumns = 5;

// Holds references only, so it must not outlive the file name and the sink it was made from.
struct ListReading {
  const std::string& fileName;
  const MessageSink& report;

  // Returns nullopt so that a caller can report and give up in one return statement, whatever it
  // is an optional of. An empty sink is allowed; the fault then shows only in the missing result.
  std::nullopt_t Fail(int line, const std::string& text) const {
    if (report) {
      report({PrintableText(fileName) + ", line " + std::to_string(line) + ": " + text, fileName,
              line});
    }
    return std::nullopt;
  }
};

// A cell as the messages quote it: printable, cut after 60 characters (format/message_text.h).
std::string Quoted(std::string_view text) {
  return "'" + ShortPrintableText(text) + "'";
}

// Relies on ParseMinimaList having checked that the row is as long as the header row and that the
// five required positions are set, because field() indexes without a check. The columns are tested
// in a fixed order, so a row with several faults reports the first of time, error, type and
// standard.
std::optional<TimedMinimum> ReadRow(const std::vector<std::string>& fields,
                                    const std::array<int, ColumnNames.size()>& position,
                                    int lineNumber, const ListReading& reading) {
  const auto field = [&](Column column) -> const std::string& {
    return fields[static_cast<std::size_t>(position[column])];
  };
  TimedMinimum minimum;
  minimum.line = lineNumber;
  const std::optional<double> time = WholeNumber(field(TimeColumn));
  if (!time)
    return reading.Fail(lineNumber, "the time " + Quoted(field(TimeColumn)) + " is not a number.");
  // Brings both ways of writing a date to one scale: 2452068.5 and 52068.5 both become 52068.5.
  minimum.time = ReducedJulianDate(*time);
  // An empty error is valid and leaves minimum.error unset, whereas an empty time has already
  // failed above.
  if (!field(ErrorColumn).empty()) {
    const std::optional<double> error = WholeNumber(field(ErrorColumn));
    if (!error || *error < 0.0) {
      return reading.Fail(lineNumber, "the error " + Quoted(field(ErrorColumn)) +
                                          " is not a number of days of 0 or more.");
    }
    if (*error > 0.0) minimum.error = *error;  // an error of 0 says that there is none
  }
  const std::optional<MinimumType> type = MinimumTypeFromName(field(TypeColumn));
  if (!type) {
    return reading.Fail(lineNumber,
                        "the type " + Quoted(field(TypeColumn)) + " is neither I nor II.");
  }
  minimum.type = *type;
  const std::optional<TimeStandard> standard = TimeStandardFromName(field(StandardColumn));
  if (!standard) {
    return reading.Fail(lineNumber, "the time standard " + Quoted(field(StandardColumn)) +
                                        " is none of hjd-utc, bjd-tdb, jd-utc.");
  }
  minimum.standard = *standard;
  minimum.source = field(SourceColumn);
  // The one position that may still be -1, which field() would turn into a huge index; hence the
  // test before the call.
  if (position[MethodColumn] >= 0) minimum.method = field(MethodColumn);
  return minimum;
}

// Fixed point with `decimals` decimals, or nothing for a non-finite value.
std::string Fixed(double value, int decimals) {
  // The largest finite double has 309 digits before the point. With a sign, the point and the 5
  // decimals asked for below that makes 316 bytes; many more decimals would need a larger buffer.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// `text` cut to at most `width` bytes at a whole UTF-8 character, control characters made
// blanks, padded with blanks to `width`.
std::string TextField(std::string_view text, std::size_t width) {
  std::string field;
  for (char c : text) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // for control characters below 0x20; the cast keeps them intact.
    const unsigned char byte = static_cast<unsigned char>(c);
    field += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (field.size() > width) {
    // field[cut] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back to the lead byte. For width 12 and "a" followed by
    // six two-byte letters, byte 12 is the second half of the last letter: cut becomes 11 and one
    // blank is added below.
    std::size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
    field.resize(cut);
  }
  field.append(width - field.size(), ' ');
  return field;
}

// A number's text right-aligned in `width` bytes, or `width` asterisks when it does not fit.
std::string NumberField(const std::string& text, std::size_t width) {
  // A number is not shortened, since dropped digits would leave a different but believable value.
  // In 7 bytes 0.00010 just fits, while 12.50000 has 8 and becomes asterisks.
  if (text.size() > width || text == "NaN" || text == "Inf" || text == "-Inf") {
    return std::string(width, '*');
  }
  return std::string(width - text.size(), ' ') + text;
}

// The time standard stands first, so the cut to 50 bytes in ComposeMinimaTable takes the end of a
// long source instead. An empty method or source adds no separator.
std::string Remark(const TimedMinimum& minimum) {
  std::string remark(TimeStandardName(minimum.standard));
  for (const std::string& part : {minimum.method, minimum.source}) {
    if (!part.empty()) remark += "; " + part;
  }
  return remark;
}

}  // namespace

// A header row without data rows gives an empty list, not a failure; only a file without a header
// row counts as empty.
std::optional<std::vector<TimedMinimum>> ParseMinimaList(std::string_view text,
                                                         const std::string& fileName,
                                                         const MessageSink& report) {
  const ListReading reading{fileName, report};
  // A byte order mark left in place would become part of the first column's name, which would then
  // match nothing.
  LineReader lines{WithoutByteOrderMark(text)};
  std::string_view line;
  int lineNumber = 0;
  std::vector<std::string> fields;

  // The header row: the first line that is not blank.
  bool haveHeader = false;
  while (lines.Next(line)) {
    // Blank lines are counted here and in the loop over the rows, so the numbers in messages and
    // in TimedMinimum::line are those of the file.
    ++lineNumber;
    if (!IsBlankLine(line)) {
      haveHeader = true;
      break;
    }
  }
  if (!haveHeader) {
    return reading.Fail(1,
                        "the file is empty; a minima list begins with the header row "
                        "time,error,type,timeStandard,source.");
  }
  if (!SplitCsvFields(line, fields)) return reading.Fail(lineNumber, "a stray double quote.");
  std::array<int, ColumnNames.size()> position;
  // -1 marks a column that the header row has not named.
  position.fill(-1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (std::size_t c = 0; c < ColumnNames.size(); ++c) {
      // The comparison is exact, including case. A name that matches none of the six is passed
      // over, which is how further columns are ignored, even repeated ones.
      if (fields[i] != ColumnNames[c]) continue;
      if (position[c] >= 0) {
        return reading.Fail(
            lineNumber, "the header row names the column " + Quoted(ColumnNames[c]) + " twice.");
      }
      position[c] = static_cast<int>(i);
    }
  }
  // Stops before MethodColumn, whose absence is no fault.
  for (int c = 0; c < RequiredColumns; ++c) {
    if (position[static_cast<std::size_t>(c)] < 0) {
      return reading.Fail(lineNumber, "the header row has no column " +
                                          Quoted(ColumnNames[static_cast<std::size_t>(c)]) +
                                          " (it needs time,error,type,timeStandard,source).");
    }
  }
  // Kept aside because fields is refilled by each row below.
  const std::size_t columnCount = fields.size();

  std::vector<TimedMinimum> minima;
  while (lines.Next(line)) {
    ++lineNumber;
    if (IsBlankLine(line)) continue;
    if (!SplitCsvFields(line, fields)) return reading.Fail(lineNumber, "a stray double quote.");
    // The count must be equal, not just large enough. An unquoted comma in a source such as IBVS
    // 5871, p. 2 makes 6 fields under a 5-column header, and the fields after it would be read
    // from the wrong columns.
    if (fields.size() != columnCount) {
      return reading.Fail(lineNumber, std::to_string(fields.size()) +
                                          " fields where the header row names " +
                                          std::to_string(columnCount) + " columns.");
    }
    std::optional<TimedMinimum> minimum = ReadRow(fields, position, lineNumber, reading);
    // ReadRow has already reported the fault, so nothing is reported again here.
    if (!minimum) return std::nullopt;
    minima.push_back(std::move(*minimum));
  }
  return minima;
}

std::optional<std::vector<TimedMinimum>> ReadMinimaList(const std::filesystem::path& path,
                                                        const MessageSink& report) {
  FileContents contents;
  const FileError error = ReadWholeFile(path, contents);
  if (error != FileError::None) {
    // A file that cannot be opened has no line to blame, so this message carries the path alone.
    if (report) report({FileErrorMessage(error), path.string()});
    return std::nullopt;
  }
  return ParseMinimaList(contents.Text(), path.string(), report);
}

// Works on a copy, so the caller's order is untouched. The sort needs a strict weak ordering,
// which < gives as long as no time is NaN.
std::vector<TimedMinimum> SortedByTime(std::span<const TimedMinimum> minima) {
  std::vector<TimedMinimum> sorted(minima.begin(), minima.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TimedMinimum& a, const TimedMinimum& b) { return a.time < b.time; });
  return sorted;
}

// The order of the appends must follow MinimaListHeader, as nothing else ties them together. Its
// 10 columns mean 9 separating commas in each row, whichever branches are taken.
std::string ComposeMinimaList(std::span<const TimedMinimum> minima,
                              const std::optional<Ephemeris>& ephemeris) {
  std::string text = MinimaListHeader;
  text += LineEnd;
  for (const TimedMinimum& minimum : SortedByTime(minima)) {
    text += FullJulianDateShortestText(minimum.time);
    text += ',';
    text += TimeStandardName(minimum.standard);
    text += ',';
    // Both branches add exactly one comma, which keeps the type in its column when there is no
    // error. With one, 0.000098 d is also written as 0.000098 x 86400 = 8.4672 s.
    if (minimum.error) {
      text += ShortestNumberText(*minimum.error);
      text += ',';
      text += ShortestNumberText(*minimum.error * SecondsPerDay);
    } else {
      text += ',';
    }
    text += ',';
    text += MinimumTypeName(minimum.type);
    text += ',';
    // Empty without an ephemeris and also where CycleAndOcOf yields nothing; both leave the three
    // columns below empty.
    const std::optional<CycleAndOc> position =
        ephemeris ? CycleAndOcOf(*ephemeris, minimum.time, minimum.type) : std::nullopt;
    if (position) {
      text += ShortestNumberText(position->cycle);
      text += ',';
      text += ShortestNumberText(position->oc);
      text += ',';
      text += ShortestNumberText(position->oc * MinutesPerDay);
    } else {
      text += ",,";
    }
    text += ',';
    // Method and source are free text and may hold a comma, so these two go through CsvField; the
    // other fields are numbers and fixed names.
    text += CsvField(minimum.method);
    text += ',';
    text += CsvField(minimum.source);
    text += LineEnd;
  }
  return text;
}

bool WriteMinimaList(std::span<const TimedMinimum> minima,
                     const std::optional<Ephemeris>& ephemeris, const std::filesystem::path& path,
                     const MessageSink& report) {
  return SaveFileOrReport(path, ComposeMinimaList(minima, ephemeris), report);
}

// The widths and gaps add up to 12+3+13+1+7+1+2+1+5+1+50 = 96, so changing one shifts every field
// after it. There is no header row.
std::string ComposeMinimaTable(std::span<const TimedMinimum> minima, const std::string& starName,
                               const std::string& filter) {
  std::string text;
  for (const TimedMinimum& minimum : SortedByTime(minima)) {
    std::string line = TextField(starName, MinimaTableStarWidth);     // 1-12
    line += "   ";                                                    // 13-15
    // A 7-digit date with the point and 5 decimals fills the 13 bytes exactly; one more digit
    // gives asterisks.
    line += NumberField(FullJulianDateText(minimum.time, 5), 13);     // 16-28
    line += ' ';                                                      // 29
    line += minimum.error ? NumberField(Fixed(*minimum.error, 5), 7)  // 30-36
                          : std::string(7, ' ');
    line += ' ';                                          // 37
    line += TextField(MinimumTypeName(minimum.type), 2);  // 38-39
    line += ' ';                                          // 40
    line += TextField(filter, MinimaTableFilterWidth);    // 41-45
    line += ' ';                                          // 46
    line += TextField(Remark(minimum), 50);               // 47-96
    text += line;
    text += LineEnd;
  }
  return text;
}

// Measures size() against the same constants that ComposeMinimaTable cuts by, so the two cannot
// disagree. When both texts are too long, only the star's name is reported.
std::string MinimaTableTextProblem(const std::string& starName, const std::string& filter) {
  const auto tooLong = [](const std::string& what, const std::string& text, std::size_t width,
                          const std::string& box) {
    return "The minima table holds " + what + " in " + std::to_string(width) + " characters: \"" +
           text + "\" has " + std::to_string(text.size()) + ". Shorten it in the " + box + " box.";
  };
  if (starName.size() > MinimaTableStarWidth) {
    return tooLong("the star's name", starName, MinimaTableStarWidth, "Star");
  }
  if (filter.size() > MinimaTableFilterWidth) {
    return tooLong("the filter", filter, MinimaTableFilterWidth, "Filter");
  }
  return {};
}

// Cuts a long name or filter without a message, so a caller that must not lose text asks
// MinimaTableTextProblem first.
bool WriteMinimaTable(std::span<const TimedMinimum> minima, const std::string& starName,
                      const std::string& filter, const std::filesystem::path& path,
                      const MessageSink& report) {
  return SaveFileOrReport(path, ComposeMinimaTable(minima, starName, filter), report);
}

}  // namespace kelvara
