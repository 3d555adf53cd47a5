#include "core/data_file_reader.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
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

std::optional<int> CountCommentLines(const std::array<std::string_view, HeadLineCount>& headLines,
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

namespace {

// The first ephemeris stated in the comment lines. A note of one is a short line: a longer comment
// line (a file may be little else) is not searched, since the search holds a lower-case copy of
// the line.
constexpr std::size_t MaxEphemerisLineLength = 4096;
std::optional<Ephemeris> EphemerisInComments(std::span<const std::string_view> lines) {
  for (const std::string_view line : lines) {
    if (line.size() > MaxEphemerisLineLength) continue;
    if (std::optional<Ephemeris> ephemeris = EphemerisFromComment(line)) return ephemeris;
  }
  return std::nullopt;
}

// How far a load got: the stage decides what an allocation failure leaves behind.
enum class LoadStage { Reading, Replacing };

// Reads the whole file and, when every record reads, puts its rows in place of the loaded ones.
// Returns the failure to report (none after a refusal CountCommentLines has reported itself, with
// `reported` set). The file's bytes are held once, in one buffer, while the rows are made: the
// head lines and the text cells are views into it.
ReadFailure LoadRows(ProgramState& state, const std::filesystem::path& path,
                     const std::string& fileName, const MessageSink& report, bool& reported,
                     LoadStage& stage) {
  FileContents contents;
  if (const FileError error = ReadWholeFile(path, contents); error != FileError::None) {
    return {error, 0};
  }
  const std::string_view text = WithoutByteOrderMark(contents.Text());

  std::array<std::string_view, HeadLineCount> headLines;
  LineReader head{text};
  for (std::string_view& headLine : headLines) {
    if (!head.Next(headLine)) return {FileError::InputPastEndOfFile, 0};
  }
  const std::optional<int> commentLineCount = CountCommentLines(headLines, report, fileName);
  if (!commentLineCount) {
    reported = true;
    return {};
  }

  NewObservations rows;
  if (const ReadFailure failure = ReadRecords(text, *commentLineCount, rows);
      failure.error != FileError::None) {
    return failure;
  }
  DeriveNightTime(rows);
  const std::optional<Ephemeris> stated =
      EphemerisInComments(std::span<const std::string_view>(headLines).first(
          static_cast<std::size_t>(*commentLineCount)));

  stage = LoadStage::Replacing;
  ReplaceObservations(rows, state.observations);
  state.commentLineCount = static_cast<std::int16_t>(*commentLineCount);
  state.haveSolution = false;
  // An ephemeris stated in a comment line ("Epoch (HJD): 2451571.1676, Period (d): 0.4967951")
  // is the star's; a file that states none keeps the one the user gave.
  if (stated) state.ephemeris = stated;
  return {};
}

}  // namespace

bool ReadDataFile(ProgramState& state, const std::filesystem::path& path,
                  const MessageSink& report) {
  const std::string fileName = path.string();
  bool reported = false;
  LoadStage stage = LoadStage::Reading;
  ReadFailure failure;
  // Any allocation of a load can fail (a file larger than the memory left, a limit on the
  // process): the load then ends as "Out of memory.", its buffers already released. While the
  // file is read the loaded table is untouched; should the copy of the new rows into it fail, the
  // table is emptied rather than left holding rows of two files.
  try {
    failure = LoadRows(state, path, fileName, report, reported, stage);
  } catch (const std::bad_alloc&) {
    failure = {FileError::OutOfMemory, 0};
    if (stage == LoadStage::Replacing) {
      state.observations.rowCount = 0;
      state.haveSolution = false;
    }
  }
  if (reported) return false;
  if (failure.error != FileError::None) {
    Report(report, {FileErrorMessage(failure.error), fileName, failure.line});
    return false;
  }
  return true;
}

}  // namespace kelvara
