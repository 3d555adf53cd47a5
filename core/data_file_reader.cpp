#include "core/data_file_reader.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "core/text_file.h"
#include "format/number_from_text.h"

namespace kelvara {
namespace {

constexpr int FieldsPerRecord = 16;

const char* const kNotCommaSeparated =
    "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
    "Help > Help - Data Files for details.";
const char* const kNotADataFile = "This is not a valid data file.";

void Report(const MessageSink& report, const std::string& text) {
  if (report) report(text);
}

// The characters a line of numbers is made of; a comma counts both here and as a comma.
bool IsPlainCharacter(char c) {
  return c == ' ' || c == '+' || c == '-' || c == ',' || c == '.' || (c >= '0' && c <= '9');
}

// A data line has exactly 15 commas (16 fields) and at least 29 plain characters.
struct LineShape {
  int commas = 0;
  int plain = 0;
  bool IsDataLine() const { return commas == FieldsPerRecord - 1 && plain >= 29; }
};

LineShape MeasureLine(std::string_view line) {
  LineShape shape;
  for (char c : line) {
    if (c == ',') ++shape.commas;
    if (IsPlainCharacter(c)) ++shape.plain;
  }
  return shape;
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A number column: a decimal number with optional sign, point and exponent, blanks after it
// allowed; an empty field is 0. Returns NoFileError or the code of the failure.
int ReadNumberField(std::string_view field, double& value) {
  field = WithoutTrailingBlanks(field);
  if (field.empty()) {
    value = 0.0;
    return NoFileError;
  }
  std::size_t consumed = 0;
  value = NumberFromText(field, consumed);
  // Text that is not (wholly) a number is refused rather than read as 0.
  if (consumed != field.size()) return InvalidFileFormat;
  // A number beyond the range of a double (such as 1e999) does not fit its column.
  if (!std::isfinite(value)) return OverflowError;
  return NoFileError;
}

// Column J: the number rounded half to even, which must fit a 16-bit signed integer.
int ReadOrbitField(std::string_view field, std::int16_t& orbit) {
  double value = 0.0;
  if (const int code = ReadNumberField(field, value); code != NoFileError) return code;
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return OverflowError;
  orbit = static_cast<std::int16_t>(rounded);
  return NoFileError;
}

// A text column takes the field as it stands; the blanks after an unquoted text are not part of
// it (so "3 " identifies the same observer as "3"), while a quoted text keeps all it encloses.
void StoreTextField(std::string_view field, bool quoted, std::string& cell) {
  if (!quoted) {
    cell.assign(WithoutTrailingBlanks(field));
  } else if (field.find('"') != std::string_view::npos) {
    cell = UnquotedText(field);
  } else {
    cell.assign(field);
  }
}

// Reads one data line into row r. `lastLine` says that nothing but blank lines follows it, so
// that a record cut short there ran into the end of the file.
int ReadRecord(std::string_view line, bool lastLine, ObservationTable& table, int r) {
  OneBased<double, MaxObservationRows>* const numberColumns[] = {
      &table.julianDate, &table.compMag,
      &table.checkMag,   &table.varMag,  // E F G H
      &table.hjd,        nullptr,
      &table.phase,      &table.vMinusC,  // I J K L
      &table.cMinusK,    &table.cMinusKStdDev,
      &table.milliphase, &table.centiphase};  // M..P
  OneBased<std::string, MaxObservationRows>* const textColumns[] = {
      &table.night, &table.observer, &table.monthDay, &table.localTime};  // A B C D

  FieldReader fields(line);
  for (int column = 0; column < FieldsPerRecord; ++column) {
    std::string_view field;
    bool quoted = false;
    const FieldReader::Result result = fields.Next(field, quoted);
    if (result == FieldReader::Malformed) return InvalidFileFormat;
    if (result == FieldReader::EndOfLine) return lastLine ? InputPastEndOfFile : InvalidFileFormat;

    int code = NoFileError;
    if (column < 4) {
      StoreTextField(field, quoted, (*textColumns[column])[r]);
    } else if (column == 9) {
      code = ReadOrbitField(field, table.orbit[r]);
    } else {
      code = ReadNumberField(field, (*numberColumns[column - 4])[r]);
    }
    if (code != NoFileError) return code;
  }
  std::string_view extra;
  bool quoted = false;
  if (fields.Next(extra, quoted) != FieldReader::EndOfLine) return InvalidFileFormat;
  return NoFileError;
}

// Reads every record after the comment lines into `table`. Returns NoFileError or the code of
// the first failure.
int ReadRecords(std::string_view text, int commentLineCount, ObservationTable& table) {
  LineReader lines{text};
  std::string_view line;
  for (int i = 0; i < commentLineCount; ++i) lines.Next(line);

  int rows = 0;
  while (lines.Next(line)) {
    // Blank lines after the last record are not records; a blank line between records is a
    // record without its 16 fields.
    const bool lastLine = lines.OnlyBlankLinesLeft();
    if (lastLine && IsBlankLine(line)) break;
    // The table ends at row 30000: row 30001 is never written.
    if (rows == MaxObservationRows) return SubscriptOutOfRange;
    ++rows;
    if (const int code = ReadRecord(line, lastLine, table, rows); code != NoFileError) return code;
    if (lastLine) break;
  }
  table.rowCount = static_cast<std::int16_t>(rows);
  return NoFileError;
}

// nightTime: hjd less the whole day (truncated toward zero) of the night's first row. A night
// starts at row 1 and wherever hjd jumps forward by more than NightBreakGap.
void DeriveNightTime(ObservationTable& table) {
  if (table.rowCount < 1) return;
  double base = std::trunc(table.hjd[1]);
  table.nightTime[1] = table.hjd[1] - base;
  for (int r = 2; r <= table.rowCount; ++r) {
    if (table.hjd[r] - table.hjd[r - 1] > NightBreakGap) base = std::trunc(table.hjd[r]);
    table.nightTime[r] = table.hjd[r] - base;
  }
}

}  // namespace

std::optional<int> CountCommentLines(const std::array<std::string, HeadLineCount>& headLines,
                                     const MessageSink& report) {
  for (int i = HeadLineCount; i >= 1; --i) {
    const LineShape shape = MeasureLine(headLines[static_cast<std::size_t>(i - 1)]);
    if (shape.commas == 0) {
      Report(report, kNotCommaSeparated);
      return std::nullopt;
    }
    if (!shape.IsDataLine()) {
      if (i == HeadLineCount) {
        Report(report, kNotADataFile);
        return std::nullopt;
      }
      return i;  // lines 1..i are comment lines
    }
  }
  return 0;
}

bool ReadDataFile(ProgramState& state, const MessageSink& report) {
  const auto fail = [&](int code) {
    Report(report, FileErrorMessage(state, code));
    return false;
  };

  if (const int code = ChangeWorkingDirectory(state.dataDirectory); code != NoFileError) {
    return fail(code);
  }
  std::string contents;
  if (const int code = ReadWholeFile(state.dataFileName, contents); code != NoFileError) {
    return fail(code);
  }
  const std::string_view text = WithoutByteOrderMark(contents);

  std::array<std::string, HeadLineCount> headLines;
  LineReader head{text};
  for (std::string& headLine : headLines) {
    std::string_view line;
    if (!head.Next(line)) return fail(InputPastEndOfFile);
    headLine.assign(line);
  }
  const std::optional<int> commentLineCount = CountCommentLines(headLines, report);
  if (!commentLineCount) return false;

  // A fresh table, put in place only when the whole file has been read: a failure part-way
  // leaves the rows of the earlier file untouched, never a mixture of two files.
  ObservationTable table;
  if (const int code = ReadRecords(text, *commentLineCount, table); code != NoFileError) {
    return fail(code);
  }
  DeriveNightTime(table);

  state.observations = std::move(table);
  state.commentLineCount = static_cast<std::int16_t>(*commentLineCount);
  state.haveSolution = false;
  return true;
}

}  // namespace kelvara
