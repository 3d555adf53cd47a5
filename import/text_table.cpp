/*
 * Turns lines of text tables into fields, columns and light-curve rows, with the messages for
 * input it refuses. A reader loads the text, may split a header row into names, resolves the
 * user's column choices to 0-based indices, then passes those indices to the row loop. That loop
 * splits each data row just far enough to reach both columns and appends to the curve. Fields are
 * views into the line they came from, so the loaded contents must outlive them. Failures come back
 * as an empty optional with a problem text, or as false after a report to the sink.
 */
#include "import/text_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace kelvara {
namespace {

// A carriage return counts as blank, so the end of a CRLF line can't become part of a
// whitespace-separated field.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Changes A to Z alone, whatever the locale; bytes of a multi-byte UTF-8 character pass through as
// they are.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void SplitFields(std::string_view line, FieldSeparator separator,
                 std::vector<std::string_view>& fields, std::size_t most) {
  fields.clear();
  if (separator.whitespace) {
    std::size_t i = 0;
    while (i < line.size() && fields.size() < most) {
      while (i < line.size() && IsSpace(line[i])) ++i;
      const std::size_t start = i;
      while (i < line.size() && !IsSpace(line[i])) ++i;
      // Trailing blanks leave start at the end of the line; without this test they would add an
      // empty field.
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return;
  }
  std::size_t start = 0;
  // An empty line gives one empty field here, and a trailing separator gives an empty last field:
  // "a;" splits into "a" and "".
  while (fields.size() < most) {
    const std::size_t end = line.find(separator.character, start);
    // With no separator left, end is npos and the count is huge; substr cuts it to the rest of the
    // line.
    fields.push_back(Trimmed(line.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::optional<std::vector<std::string>> HeaderNames(std::string_view line, FieldSeparator separator,
                                                    std::string& problem) {
  std::vector<std::string_view> fields;
  // Asking for one field beyond the limit shows that a row is too long without splitting the rest
  // of it.
  SplitFields(line, separator, fields, MaxHeaderColumns + 1);
  if (fields.size() > MaxHeaderColumns) {
    problem = "the header row has more than " + std::to_string(MaxHeaderColumns) +
              " columns: this is not a table of a light curve";
    return std::nullopt;
  }
  // Copies the views into strings, so the names stay valid after the line's buffer is gone.
  return std::vector<std::string>(fields.begin(), fields.end());
}

std::optional<int> FindColumn(const std::string& choice, const std::vector<std::string>& names,
                              int fieldCount, std::string& problem) {
  const std::string_view text = Trimmed(choice);
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse as an int to count as a number. "7x" stops early, and a number too
  // large for an int gives an error, so both are looked up as names. A header that is itself named
  // "3" can't be chosen by that name, since the number wins.
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    if (number >= 1 && number <= fieldCount) return number - 1;
    problem = "column " + std::string(text) + " does not exist (the rows have " +
              std::to_string(fieldCount) + " columns)";
    return std::nullopt;
  }
  // Exact matches are tried over the whole header first, so with columns "mag" and "MAG" the
  // choice "MAG" finds the second. Among equal names the first wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualsNoCase(names[i], text)) return static_cast<int>(i);
  }
  problem = "no column " + QuotedCell(text);
  problem += names.empty() ? " (the file has no header row: name the column by its number)"
                           : " (the columns are " + JoinedNames(names) + ")";
  return std::nullopt;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  constexpr std::size_t MostNamed = 30;
  std::string joined;
  for (std::size_t i = 0; i < names.size() && i < MostNamed; ++i) {
    if (!joined.empty()) joined += ", ";
    joined += ShortPrintableText(names[i]);
  }
  if (names.size() > MostNamed) {
    joined += ", and " + std::to_string(names.size() - MostNamed) + " more";
  }
  return joined;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The size test comes first so that a prefix longer than the text fails instead of matching a
  // shortened piece.
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The constant false lets a reader report and fail in one return statement. Without a sink the
// message is dropped, but the result is the same.
bool ReportReadFailure(const MessageSink& report, const std::filesystem::path& path,
                       const std::string& where, int line, const std::string& what) {
  std::string text = PrintableText(path.filename().string());
  if (!where.empty()) text += ", " + where;
  text += ": " + what;
  if (report) report({text, path.string(), line});
  return false;
}

std::string LineWhere(int line) {
  return "line " + std::to_string(line);
}

bool ReadTextFile(const std::filesystem::path& path, FileContents& contents, std::string_view& text,
                  const MessageSink& report) {
  if (const FileError error = ReadWholeFile(path, contents); error != FileError::None) {
    if (report) report({FileErrorMessage(error), path.string()});
    return false;
  }
  // The text is a view into contents, which the caller must keep alive and unchanged while reading
  // it. After a failure text keeps its old value.
  text = WithoutByteOrderMark(contents.Text());
  return true;
}

bool ReadTimeAndBrightnessRows(std::string_view text, FieldSeparator separator, int firstDataLine,
                               int timeIndex, int valueIndex, LightCurve& curve,
                               const std::filesystem::path& path, const MessageSink& report) {
  // Indices are 0-based: time in column 0 and brightness in column 3 need 4 fields, and anything
  // after them is not split.
  const int needed = std::max(timeIndex, valueIndex) + 1;
  int missing = 0;
  std::vector<std::string_view> fields;
  LineReader rows{text};
  std::string_view line;
  int lineNumber = 0;
  while (rows.Next(line)) {
    // Skipped lines count too, so the number matches the file in messages and in curve.line.
    ++lineNumber;
    const std::string_view trimmed = Trimmed(line);
    if (lineNumber < firstDataLine || trimmed.empty() || trimmed.front() == '#') continue;
    // The untrimmed line is split, because a leading separator such as a tab stands for an empty
    // first field; losing it would shift the columns.
    SplitFields(line, separator, fields, static_cast<std::size_t>(needed));
    if (static_cast<int>(fields.size()) < needed) {
      return ReportReadFailure(report, path, LineWhere(lineNumber), lineNumber,
                               "the row has " + std::to_string(fields.size()) + " columns, " +
                                   std::to_string(needed) + " are needed");
    }
    const std::string_view timeText = fields[static_cast<std::size_t>(timeIndex)];
    const std::string_view valueText = fields[static_cast<std::size_t>(valueIndex)];
    const std::optional<double> time = FieldNumber(timeText);
    const std::optional<double> value = FieldNumber(valueText);
    if (!time || !value) {
      // When both fields are bad, the time is the one reported.
      const bool badTime = !time;
      return ReportReadFailure(report, path,
                               LineWhere(lineNumber) + ", column " +
                                   (badTime ? curve.timeColumnName : curve.brightnessColumnName),
                               lineNumber, NotANumberText(badTime ? timeText : valueText));
    }
    // A nan or infinity did parse as a number, so it marks a missing measurement and doesn't
    // refuse the file.
    if (!std::isfinite(*time) || !std::isfinite(*value)) {
      ++missing;
      continue;
    }
    // The three vectors grow together, one entry per kept row, so an index means the same row in
    // each. Rows appended before a refusal stay in the curve.
    curve.time.push_back(*time);
    curve.brightness.push_back(*value);
    curve.line.push_back(lineNumber);
  }
  if (missing > 0) {
    curve.notes.push_back(std::to_string(missing) +
                          " rows without a number in the time or brightness (nan) left out");
  }
  return true;
}

std::optional<std::string> WithDecimalPoint(std::string_view field) {
  const std::size_t comma = field.find(',');
  // Exactly one comma is accepted: "1,234,567" gives nothing, while "11,6" becomes "11.6" and must
  // then parse as a number.
  if (comma == std::string_view::npos || field.find(',', comma + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string pointed(field);
  pointed[comma] = '.';
  if (!FieldNumber(pointed)) return std::nullopt;
  return pointed;
}

std::string NotANumberText(std::string_view field) {
  std::string text = QuotedCell(field) + " is not a number";
  if (const std::optional<std::string> pointed = WithDecimalPoint(field)) {
    text += ": it has a decimal comma, and Kelvara reads numbers with a decimal point (" +
            QuotedCell(*pointed) + ")";
  }
  return text;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  // Adding to i, rather than subtracting the sizes, avoids unsigned wraparound when word is longer
  // than text. An empty word is found in any text.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

}  // namespace kelvara
