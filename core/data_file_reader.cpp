#include "core/data_file_reader.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "core/ephemeris_text.h"
#include "core/observation_rows.h"
#include "core/text_file.h"

namespace kelvara {
namespace {

constexpr int FieldsPerRecord = 16;

const char* const kNotCommaSeparated =
    "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
    "Help > Help - Data Files for details.";
const char* const kNotADataFile = "This is not a valid data file.";

void Report(const MessageSink& report, const Message& message) {
  if (report) report(message);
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

// The file layer's verdict on a field as a file error.
FileError FieldError(FieldReader::Result result, bool lastLine) {
  switch (result) {
    case FieldReader::Field:
      return FileError::None;
    case FieldReader::EndOfLine:  // fewer than 16 fields
      return lastLine ? FileError::InputPastEndOfFile : FileError::InvalidFileFormat;
    case FieldReader::OutOfRange:  // a number beyond a double (such as 1e999) does not fit
      return FileError::Overflow;
    case FieldReader::ExtraField:  // more than 16 fields
    case FieldReader::Malformed:
    case FieldReader::NotANumber:
      break;
  }
  return FileError::InvalidFileFormat;
}

// Column J: the number rounded half to even, which must fit a 16-bit signed integer.
FileError StoreOrbit(double value, std::int16_t& orbit) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return FileError::Overflow;
  orbit = static_cast<std::int16_t>(rounded);
  return FileError::None;
}

// Reads one data line into row r. `lastLine` says that nothing but blank lines follows it, so
// that a record cut short there ran into the end of the file.
FileError ReadRecord(std::string_view line, bool lastLine, NewObservations& rows, int r) {
  // A text file holds no NUL byte. A record with one is damaged (the zero-filled tail of a file
  // cut short by a crash, a file saved as UTF-16) and is refused, rather than carrying an
  // invisible byte into a text column and from there into the results file.
  if (line.find('\0') != std::string_view::npos) return FileError::InvalidFileFormat;
  std::string_view texts[TextColumnCount];
  bool quoted[TextColumnCount];
  double numbers[FieldsPerRecord - TextColumnCount];  // E..P
  if (const FieldReader::Result result = ReadFields(line, texts, quoted, numbers);
      result != FieldReader::Field) {
    return FieldError(result, lastLine);
  }

  TextCell* const cells = rows.RowTexts(r);
  for (int column = 0; column < TextColumnCount; ++column) {
    const std::string_view text =
        quoted[column] ? texts[column] : WithoutTrailingBlanks(texts[column]);
    cells[column].data = text.data();
    cells[column].size = static_cast<std::uint32_t>(text.size());  // a line is far below 4 GB
    cells[column].hasDoubledQuotes =
        quoted[column] && texts[column].find('"') != std::string_view::npos;
  }
  rows.julianDate[r] = numbers[0];
  rows.compMag[r] = numbers[1];
  rows.checkMag[r] = numbers[2];
  rows.varMag[r] = numbers[3];
  rows.hjd[r] = numbers[4];
  if (const FileError error = StoreOrbit(numbers[5], rows.orbit[r]); error != FileError::None) {
    return error;
  }
  rows.phase[r] = numbers[6];
  rows.vMinusC[r] = numbers[7];
  rows.cMinusK[r] = numbers[8];
  rows.cMinusKStdDev[r] = numbers[9];
  rows.milliphase[r] = numbers[10];
  rows.centiphase[r] = numbers[11];
  return FileError::None;
}

// A failure and the 1-based line of the file where it arose (0: the whole file).
struct ReadFailure {
  FileError error = FileError::None;
  int line = 0;
};

// Reads every record after the comment lines. Returns the first failure, if any.
ReadFailure ReadRecords(std::string_view text, int commentLineCount, NewObservations& rows) {
  LineReader lines{text};
  std::string_view line;
  for (int i = 0; i < commentLineCount; ++i) lines.Next(line);

  while (lines.Next(line)) {
    const int lineNumber = commentLineCount + rows.rowCount + 1;
    // Blank lines after the last record are not records; a blank line between records is a
    // record without its 16 fields.
    const bool lastLine = lines.OnlyBlankLinesLeft();
    if (lastLine && IsBlankLine(line)) break;
    // The table ends at row 30000: row 30001 is never written.
    if (rows.rowCount == MaxObservationRows) return {FileError::SubscriptOutOfRange, lineNumber};
    ++rows.rowCount;
    if (const FileError error = ReadRecord(line, lastLine, rows, rows.rowCount);
        error != FileError::None) {
      return {error, lineNumber};
    }
    if (lastLine) break;
  }
  return {};
}

}  // namespace

std::optional<int> CountCommentLines(const std::array<std::string, HeadLineCount>& headLines,
                                     const MessageSink& report, const std::string& fileName) {
  for (int i = HeadLineCount; i >= 1; --i) {
    const LineShape shape = MeasureLine(headLines[static_cast<std::size_t>(i - 1)]);
    if (shape.commas == 0) {
      Report(report, {kNotCommaSeparated, fileName, i});
      return std::nullopt;
    }
    if (!shape.IsDataLine()) {
      if (i == HeadLineCount) {
        Report(report, {kNotADataFile, fileName, i});
        return std::nullopt;
      }
      return i;  // lines 1..i are comment lines
    }
  }
  return 0;
}

bool ReadDataFile(ProgramState& state, const std::filesystem::path& path,
                  const MessageSink& report) {
  const std::string fileName = path.string();
  const auto fail = [&](FileError error, int line = 0) {
    Report(report, {FileErrorMessage(error), fileName, line});
    return false;
  };

  FileContents contents;
  if (const FileError error = ReadWholeFile(path, contents); error != FileError::None) {
    return fail(error);
  }
  const std::string_view text = WithoutByteOrderMark(contents.Text());

  std::array<std::string, HeadLineCount> headLines;
  LineReader head{text};
  for (std::string& headLine : headLines) {
    std::string_view line;
    if (!head.Next(line)) return fail(FileError::InputPastEndOfFile);
    headLine.assign(line);
  }
  const std::optional<int> commentLineCount = CountCommentLines(headLines, report, fileName);
  if (!commentLineCount) return false;

  NewObservations rows;
  if (const ReadFailure failure = ReadRecords(text, *commentLineCount, rows);
      failure.error != FileError::None) {
    return fail(failure.error, failure.line);
  }
  DeriveNightTime(rows);

  ReplaceObservations(rows, state.observations);
  state.commentLineCount = static_cast<std::int16_t>(*commentLineCount);
  state.haveSolution = false;
  // An ephemeris stated in a comment line ("Epoch (HJD): 2451571.1676, Period (d): 0.4967951")
  // is the star's; a file that states none keeps the one the user gave.
  if (std::optional<Ephemeris> ephemeris =
          EphemerisInCommentLines(std::span<const std::string>(headLines).first(
              static_cast<std::size_t>(*commentLineCount)))) {
    state.ephemeris = ephemeris;
  }
  return true;
}

}  // namespace kelvara
