/*
 * Reads plain columns of numbers into a LightCurve. A first pass runs to the first line that is
 * neither blank nor a comment and works out from it the separator, the column names if there are
 * any, and the line where the data start. The columns are then found by name or number, and
 * ReadTimeAndBrightnessRows goes through the text again from that line to collect the values.
 */
#include "import/columns_reader.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "import/text_table.h"

namespace kelvara {
namespace {

// The semicolon is tried before the comma so that "1,5;10,1" makes two fields and not three.
FieldSeparator SeparatorOf(std::string_view line) {
  if (line.find(';') != std::string_view::npos) return {false, ';'};
  if (line.find(',') != std::string_view::npos) return {false, ','};
  return {true, ' '};
}

// One number is enough to make a line data, so a row with a text field, such as "2.5 10.2 x", is
// not taken for a header.
bool HasNumber(const std::vector<std::string_view>& fields) {
  for (std::string_view field : fields) {
    if (FieldNumber(field)) return true;
  }
  return false;
}

std::vector<std::string> Names(const std::vector<std::string_view>& fields) {
  return {fields.begin(), fields.end()};
}

// A column without a name is called by its 1-based number: index 1 gives "column 2". Such a name
// holds no "flux", so its values count as magnitudes unless the caller says otherwise.
std::string ColumnName(const std::vector<std::string>& names, int index) {
  if (index < static_cast<int>(names.size()) && !names[static_cast<std::size_t>(index)].empty()) {
    return names[static_cast<std::size_t>(index)];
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
  // Overwritten by each later comment, so the one nearest above the data is left when the loop
  // ends.
  std::string_view lastComment;
  int lineNumber = 0;
  bool found = false;
  while (lines.Next(line)) {
    ++lineNumber;
    if (Trimmed(line).empty()) continue;
    if (Trimmed(line).front() == '#') {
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
  std::vector<std::string_view> fields;
  SplitFields(line, separator, fields);

  LightCurve curve;
  int firstDataLine = lineNumber;
  if (!HasNumber(fields)) {
    curve.columnNames = Names(fields);
    firstDataLine = lineNumber + 1;
  } else {
    std::vector<std::string_view> commented;
    SplitFields(lastComment, separator, commented);
    // Both tests keep prose from being taken for names: "BJD-TDB   norm. flux" makes three fields
    // over two columns and is passed over.
    if (commented.size() == fields.size() && !HasNumber(commented)) {
      curve.columnNames = Names(commented);
    }
  }
  const int headerFields =
      static_cast<int>(curve.columnNames.empty() ? fields.size() : curve.columnNames.size());

  std::string problem;
  // The defaults are column numbers written as text, the same form a caller may give.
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
