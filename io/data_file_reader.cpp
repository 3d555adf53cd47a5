#include "io/data_file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/observation_rows.h"
#include "io/star_name.h"
#include "io/text_file.h"
#include "oc/ephemeris_text.h"
#include "platform/machine_threads.h"
#include "platform/work_crew.h"

namespace kelvara {
namespace {

constexpr int FieldsPerRecord = 16;

// The menu item that explains the data file is "Help - Data Input" (the message once named an
// item "Help - Data Files" that the menu does not have).
const char* const kNotCommaSeparated =
    "Sorry - your data file needs to be in the Comma Separated Variables format.  See [menu] "
    "Help > Help - Data Input for details.";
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
// that a record cut short there ran into the end of the file. (Made part of each of its two
// loops: as a call of its own the sequential reading took 15 % longer.)
[[gnu::always_inline]] inline FileError ReadRecord(std::string_view line, bool lastLine,
                                                   NewObservations& rows, int r) {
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

// The text of the records: from the line after the comment lines to the end of the last line
// that is not blank, with its line end. Blank lines after the last record are not records; the
// last record is the one after which only blank lines follow (the `lastLine` of ReadRecords).
// Empty when no line after the comment lines holds more than blanks.
std::string_view RecordText(std::string_view text, int commentLineCount) {
  LineReader lines{text};
  std::string_view line;
  for (int i = 0; i < commentLineCount; ++i) lines.Next(line);
  const std::string_view rest = lines.rest;
  std::size_t end = rest.size();
  while (end > 0 && (IsBlank(rest[end - 1]) || rest[end - 1] == '\r' || rest[end - 1] == '\n')) {
    --end;
  }
  if (end == 0) return {};
  const std::size_t lineEnd = rest.find('\n', end);
  return rest.substr(0, lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
}

// The lines of a text as LineReader hands them out.
std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at != end) {
    const void* const lineEnd = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (lineEnd == nullptr) return count + 1;  // a last line without its line end
    ++count;
    at = static_cast<const char*>(lineEnd) + 1;
  }
  return count;
}

// Writes a cell of every page of the cells (they are written over later).
void TouchPages(TextCell* cells, std::size_t count) {
  constexpr std::size_t Stride = 4096 / sizeof(TextCell);
  for (std::size_t i = 0; i < count; i += Stride) cells[i] = TextCell{nullptr, 0, false};
}

// The parts the records are cut into for each thread: more than one, so that a thread slowed by
// other work on the machine leaves the rest of its share to the others.
constexpr std::size_t PartsPerThread = 4;

// A stretch of whole record lines and where it lies in the file.
struct RecordPart {
  std::string_view text;
  std::size_t lines = 0;
  std::size_t firstRow = 0;  // the row of its first line
  ReadFailure failure;       // its first failure
};

// ReadRecords on the crew's threads, with the same outcome. The records are cut at line ends into
// parts of about equal size; counting the lines of every part first gives each part the row (and
// so the line of the file) of its first line, and then each part reads its own rows, up to its
// first failure. The parts lie in the order of the file: the failure of the first part that has
// one is the failure that reading line by line meets first.
ReadFailure ReadRecordsOnCrew(std::string_view records, int commentLineCount, NewObservations& rows,
                              WorkCrew& crew) {
  const std::size_t partCount = static_cast<std::size_t>(crew.Threads()) * PartsPerThread;
  std::vector<RecordPart> parts(partCount);
  const std::size_t size = records.size();
  std::size_t start = 0;
  for (std::size_t p = 0; p < partCount; ++p) {
    // size * (p + 1) / partCount, without the product.
    std::size_t end = size / partCount * (p + 1) + size % partCount * (p + 1) / partCount;
    end = std::max(end, start);
    if (end > 0 && end < size && records[end - 1] != '\n') {
      const std::size_t lineEnd = records.find('\n', end);
      end = lineEnd == std::string_view::npos ? size : lineEnd + 1;
    }
    parts[p].text = records.substr(start, end - start);
    start = end;
  }
  // The lines of every part are counted. Meanwhile one thread first touches the storage of the
  // text cells, as far as records can reach (a record read whole holds at least its 15 commas):
  // a huge page or two (platform/large_block.h), one fault each, where every thread writing its
  // first row into one at once would each clear a page of its own for it, all but one thrown away.
  const std::size_t rowsWritten =
      std::min<std::size_t>(size / (FieldsPerRecord - 1) + 1, MaxObservationRows);
  crew.Run(partCount + 1, [&](std::size_t p) {
    if (p == 0) {
      TouchPages(rows.texts.get(), rowsWritten * TextColumnCount);
    } else {
      parts[p - 1].lines = CountLines(parts[p - 1].text);
    }
  });

  std::size_t lineCount = 0;
  for (RecordPart& part : parts) {
    part.firstRow = lineCount + 1;
    lineCount += part.lines;
  }
  // The table ends at row 30000: row 30001 is never written.
  const std::size_t rowCount = std::min<std::size_t>(lineCount, MaxObservationRows);
  rows.rowCount = static_cast<int>(rowCount);
  for (auto* column :
       {&rows.julianDate, &rows.compMag, &rows.checkMag, &rows.varMag, &rows.hjd, &rows.phase,
        &rows.vMinusC, &rows.cMinusK, &rows.cMinusKStdDev, &rows.milliphase, &rows.centiphase}) {
    column->PrepareUnset(rows.rowCount);
  }
  rows.orbit.PrepareUnset(rows.rowCount);

  crew.Run(partCount, [&](std::size_t p) {
    RecordPart& part = parts[p];
    LineReader lines{part.text};
    std::string_view line;
    for (std::size_t row = part.firstRow; row <= rowCount && lines.Next(line); ++row) {
      const int r = static_cast<int>(row);
      if (const FileError error = ReadRecord(line, row == lineCount, rows, r);
          error != FileError::None) {
        part.failure = {error, commentLineCount + r};
        return;
      }
    }
  });
  for (const RecordPart& part : parts) {
    if (part.failure.error != FileError::None) return part.failure;
  }
  if (lineCount > rowCount) {
    return {FileError::SubscriptOutOfRange, commentLineCount + MaxObservationRows + 1};
  }
  return {};
}

// The threads to read records of `bytes` on.
int ReaderThreads(const ReadOptions& options, std::size_t bytes) {
  // More would only wait for one another.
  constexpr std::size_t MaxReaderThreads = 64;
  const std::size_t wanted = options.threadCount > 0 ? static_cast<std::size_t>(options.threadCount)
                                                     : static_cast<std::size_t>(MachineThreads());
  const std::size_t bySize = bytes / std::max<std::size_t>(options.bytesPerThread, 1);
  return static_cast<int>(std::max<std::size_t>(std::min({wanted, bySize, MaxReaderThreads}), 1));
}

}  // namespace

std::string TargetNameFromComment(std::string_view line) {
  // A spreadsheet writes a one-cell title row as the title and fifteen empty fields.
  constexpr std::size_t MaxTargetNameLength = 80;
  // Only the line's start is looked at: a name is cut to 80 characters anyway, and a file whose
  // first "line" is megabytes long (no line ends) is not copied for it.
  constexpr std::size_t MaxTitleLineLength = 4096;
  line = line.substr(0, MaxTitleLineLength);
  std::string name;
  std::size_t start = 0;
  while (start <= line.size()) {
    // A field ends at the next comma outside double quotes.
    std::size_t end = start;
    bool quoted = false;
    while (end < line.size() && (quoted || line[end] != ',')) {
      if (line[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string field;
    for (char c : line.substr(start, end - start)) {
      if (c != '"') field += c;
    }
    const std::size_t first = field.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const std::size_t last = field.find_last_not_of(" \t\r");
      if (!name.empty()) name += ' ';
      name += field.substr(first, last - first + 1);
    }
    start = end + 1;
  }
  // The title is the file's ("V1234 Cyg photometry"); the star is named in it ("V1234 Cyg").
  name = StarNameFromTitle(name);
  if (name.size() > MaxTargetNameLength) name.resize(MaxTargetNameLength);
  return name;
}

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

// A number with a decimal comma: a digit, a comma, a digit.
bool HasDecimalComma(std::string_view line) {
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    if (line[i] == ',' && line[i - 1] >= '0' && line[i - 1] <= '9' && line[i + 1] >= '0' &&
        line[i + 1] <= '9') {
      return true;
    }
  }
  return false;
}

// What a file refused as a data file looks like, for the user: a light curve of a format the
// import reads (options.lookAlike), or a European export, fields between semicolons and numbers
// with decimal commas (the head line `line` decided the refusal); empty when nothing is known.
std::string WhatTheFileLooksLike(std::string_view text,
                                 const std::array<std::string_view, HeadLineCount>& headLines,
                                 int line, const ReadOptions& options) {
  constexpr std::size_t HeadBytes = 4096;
  if (options.lookAlike != nullptr) {
    std::string hint = options.lookAlike(text.substr(0, HeadBytes));
    if (!hint.empty()) return hint;
  }
  if (line < 1 || line > HeadLineCount) return {};
  const std::string_view decided =
      headLines[static_cast<std::size_t>(line - 1)].substr(0, HeadBytes);
  if (decided.find(';') != std::string_view::npos && HasDecimalComma(decided)) {
    return "Its fields are separated by semicolons and its numbers have decimal commas: save it "
           "as CSV with \".\" as the decimal point and \",\" between fields.";
  }
  return {};
}

// How far a load got: the stage decides what an allocation failure leaves behind.
enum class LoadStage { Reading, Replacing };

// Reads the whole file and, when every record reads, puts its rows in place of the loaded ones.
// Returns the failure to report (none after a refusal CountCommentLines has reported itself, with
// `reported` set). The file's bytes are held once, in one buffer, while the rows are made: the
// head lines and the text cells are views into it.
ReadFailure LoadRows(ProgramState& state, const std::filesystem::path& path,
                     const std::string& fileName, const ReadOptions& options,
                     const MessageSink& report, bool& reported, LoadStage& stage,
                     int& threadsUsed) {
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
  // A refusal of the file says, where it can, what the file looks like instead.
  const MessageSink refusal = [&](const Message& message) {
    const std::string hint = WhatTheFileLooksLike(text, headLines, message.line, options);
    report({hint.empty() ? message.text : message.text + " " + hint, message.file, message.line});
  };
  const std::optional<int> commentLineCount =
      CountCommentLines(headLines, report ? refusal : report, fileName);
  if (!commentLineCount) {
    reported = true;
    return {};
  }

  NewObservations rows;
  // The threads are started once the memory of the rows is taken: where memory is short, a
  // thread's stack is better done without than the rows.
  const std::string_view records = RecordText(text, *commentLineCount);
  const int threads = ReaderThreads(options, records.size());
  std::optional<WorkCrew> crew;
  if (threads > 1) crew.emplace(threads);
  threadsUsed = crew ? crew->Threads() : 1;
  if (const ReadFailure failure = crew ? ReadRecordsOnCrew(records, *commentLineCount, rows, *crew)
                                       : ReadRecords(text, *commentLineCount, rows);
      failure.error != FileError::None) {
    return failure;
  }
  DeriveNightTime(rows);
  const std::optional<Ephemeris> stated =
      EphemerisInComments(std::span<const std::string_view>(headLines).first(
          static_cast<std::size_t>(*commentLineCount)));

  // A data file's column I is HJD on UTC, column L is V - C. An ephemeris stated in a comment
  // line ("Epoch (HJD): 2451571.1676, Period (d): 0.4967951") is the star's; a file that states
  // none has none, whatever the last file or import had (it may have been on another standard).
  TableFacts facts;
  facts.commentLineCount = static_cast<std::int16_t>(*commentLineCount);
  facts.timeStandard = TimeStandard::HjdUtc;
  facts.ephemeris = stated;
  facts.targetName = *commentLineCount > 0 ? TargetNameFromComment(headLines[0]) : std::string();
  stage = LoadStage::Replacing;
  PutTableInPlace(rows, std::move(facts), state, crew ? &*crew : nullptr);
  return {};
}

}  // namespace

bool ReadDataFile(ProgramState& state, const std::filesystem::path& path, const MessageSink& report,
                  const ReadOptions& options) {
  const std::string fileName = path.string();
  bool reported = false;
  LoadStage stage = LoadStage::Reading;
  ReadFailure failure;
  // Any allocation of a load can fail (a file larger than the memory left, a limit on the
  // process): the load then ends as "Out of memory.", its buffers already released. While the
  // file is read the loaded table is untouched; should the copy of the new rows into it fail, the
  // table is emptied rather than left holding rows of two files.
  int threadsUsed = 1;
  const auto load = [&](const ReadOptions& with) {
    try {
      failure = LoadRows(state, path, fileName, with, report, reported, stage, threadsUsed);
    } catch (const std::bad_alloc&) {
      failure = {FileError::OutOfMemory, 0};
      if (stage == LoadStage::Replacing) {
        state.observations.rowCount = 0;
        state.haveSolution = false;
      }
    }
  };
  load(options);
  // A load that ran out of memory beside its helper threads is made again on the calling thread
  // alone, with all the memory (a table emptied by a failed copy is then filled whole): what
  // loads under a memory limit does not depend on the number of threads.
  if (failure.error == FileError::OutOfMemory && threadsUsed > 1) {
    ReadOptions alone = options;
    alone.threadCount = 1;
    stage = LoadStage::Reading;
    load(alone);
  }
  if (reported) return false;
  if (failure.error != FileError::None) {
    Report(report, {FileErrorMessage(failure.error), fileName, failure.line});
    return false;
  }
  return true;
}

}  // namespace kelvara
