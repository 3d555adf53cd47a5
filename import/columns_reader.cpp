/*
 * Works out the layout of a plain column file from its first line that is neither blank nor a
 * comment, then hands the rows to the shared row reader. That line sets the separator and, by
 * whether it holds a number, tells a header row from data; without a header row, the last comment
 * before it may supply the names. The names have to be settled before the columns are looked up,
 * since a choice may be a name, and the time standard and the flux or magnitude reading also
 * follow from them.
 */
#include "import/columns_reader.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

FieldSeparator SeparatorOf(std::string_view line) {
  // Semicolon goes first because a comma beside it may be a decimal one: "2459000,5;10,1" is two
  // fields, not three.
  if (line.find(';') != std::string_view::npos) return {false, ';'};
  if (line.find(',') != std::string_view::npos) return {false, ','};
  return {true, ' '};
}

bool HasNumber(const std::vector<std::string>& fields) {
  // One number is enough to make a line data, so a row with a text field such as a filter name is
  // not mistaken for a header.
  for (std::string_view field : fields) {
    if (FieldNumber(field)) return true;
  }
  return false;
}

// The first field that is a number with a decimal comma, where no field is a number.
const std::string* DecimalCommaField(const std::vector<std::string>& fields) {
  // The result points into `fields` and is valid only as long as that vector is.
  for (const std::string& field : fields) {
    if (WithDecimalPoint(field)) return &field;
  }
  return nullptr;
}

// A column's name for messages and notes: its header name, else "column N".
std::string ColumnName(const std::vector<std::string>& names, int index) {
  // Without a header `names` is empty, so the index is checked before use; index 1 then gives
  // "column 2".
  if (index < static_cast<int>(names.size()) && !names[static_cast<std::size_t>(index)].empty()) {
    return ShortPrintableText(names[static_cast<std::size_t>(index)]);
  }
  return "column " + std::to_string(index + 1);
}

}  // namespace

std::optional<LightCurve> ReadColumnsFile(const std::filesystem::path& path,
                                          const ReadChoices& choices, const MessageSink& report) {
  FileContents contents;
  std::string_view text;
  if (!ReadTextFile(path, contents, text, report)) return std::nullopt;

  // The first data line decides the separator and whether a header stands above it.
  LineReader lines{text};
  std::string_view line;
  std::string_view lastComment;
  int lineNumber = 0;
  bool found = false;
  while (lines.Next(line)) {
    ++lineNumber;
    if (Trimmed(line).empty()) continue;
    // front() needs a non-empty view, which the blank test above ensures.
    if (Trimmed(line).front() == '#') {
      // Each comment replaces the one before, so only the last one above the data can name the
      // columns; blank lines between do not matter.
      lastComment = Trimmed(line).substr(1);
      continue;
    }
    found = true;
    break;
  }
  if (!found) {
    ReportReadFailure(report, path, "", 0, "the file holds no rows of numbers");
    return std::nullopt;
  }
  const FieldSeparator separator = SeparatorOf(line);
  std::string problem;
  const std::optional<std::vector<std::string>> fields = HeaderNames(line, separator, problem);
  if (!fields) {
    ReportReadFailure(report, path, LineWhere(lineNumber), lineNumber, problem);
    return std::nullopt;
  }

  LightCurve curve;
  int firstDataLine = lineNumber;
  // A header row moves the first data line one down; otherwise the line just examined is itself
  // data and must be read again as a row.
  if (!HasNumber(*fields)) {
    // Numbers with decimal commas between semicolons would be taken for a header row of names.
    if (const std::string* comma = DecimalCommaField(*fields)) {
      ReportReadFailure(report, path, LineWhere(lineNumber), lineNumber, NotANumberText(*comma));
      return std::nullopt;
    }
    curve.columnNames = *fields;
    firstDataLine = lineNumber + 1;
  } else {
    // A comment that cannot be split is no error, the columns just stay unnamed. Above rows of two
    // fields "# BJD mag" gives names, while a four-word remark does not fit the count, and a
    // commented-out row of numbers is rejected by HasNumber.
    std::string ignored;
    std::optional<std::vector<std::string>> commented =
        HeaderNames(lastComment, separator, ignored);
    if (commented && commented->size() == fields->size() && !HasNumber(*commented)) {
      curve.columnNames = std::move(*commented);
    }
  }
  const int headerFields =
      static_cast<int>(curve.columnNames.empty() ? fields->size() : curve.columnNames.size());

  // The defaults "1" and "2" take the same path as a user's choice, so a file with a single column
  // is refused with the ordinary message.
  const std::optional<int> timeIndex =
      FindColumn(choices.timeColumn.empty() ? "1" : choices.timeColumn, curve.columnNames,
                 headerFields, problem);
  if (!timeIndex) {
    ReportReadFailure(report, path, "", 0, "time column: " + problem);
    return std::nullopt;
  }
  const std::optional<int> valueIndex =
      FindColumn(choices.brightnessColumn.empty() ? "2" : choices.brightnessColumn,
                 curve.columnNames, headerFields, problem);
  if (!valueIndex) {
    ReportReadFailure(report, path, "", 0, "brightness column: " + problem);
    return std::nullopt;
  }
  curve.timeColumnName = ColumnName(curve.columnNames, *timeIndex);
  curve.brightnessColumnName = ColumnName(curve.columnNames, *valueIndex);
  curve.timeStandard = StandardNamedBy(curve.timeColumnName);
  // An explicit kind overrides the name. Otherwise only a name with "flux" in it makes a flux, so
  // an unnamed "column 2" is read as magnitudes.
  curve.brightnessIsFlux = choices.brightnessKind == BrightnessKind::Flux ||
                           (choices.brightnessKind == BrightnessKind::FromFile &&
                            ContainsNoCase(curve.brightnessColumnName, "flux"));

  if (!ReadTimeAndBrightnessRows(text, separator, firstDataLine, *timeIndex, *valueIndex, curve,
                                 path, report)) {
    return std::nullopt;
  }
  return curve;
}

}  // namespace kelvara
