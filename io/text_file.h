// The sequential text-file layer under the data-file reader: reading a whole file into memory,
// walking its lines (LF or CR LF ends, a last line without an end) and splitting a line into
// comma-separated fields. Every operating-system failure is turned into the file error under which
// the user sees it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_error.h"
#include "platform/large_block.h"

namespace kelvara {

// The bytes of a whole file, held without the zero-filling a string would do first.
struct FileContents {
  LargeBlock<char> bytes;
  std::size_t size = 0;
  std::string_view Text() const { return {bytes.get(), size}; }
};

// Whether the file at `path` can be opened for reading: FileError::None, or the failure that
// ReadWholeFile would meet opening it (for a reader that hands the file to a library).
FileError OpenableForReading(const std::filesystem::path& path);

// Reads the whole file at `path` into `contents`. Returns FileError::None or the failure;
// `contents` is unspecified on failure.
FileError ReadWholeFile(const std::filesystem::path& path, FileContents& contents);

// `text` without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

// Hands out the lines of a text in memory, without their line ends. A line ends at LF, and a CR
// just before the LF belongs to the line end; the text after the last LF is a last line only if
// it is not empty.
struct LineReader {
  std::string_view rest;

  // The next line, or false at the end of the text.
  bool Next(std::string_view& line);
  bool AtEnd() const { return rest.empty(); }
  // True when nothing but blank lines (blanks and tabs only) remains.
  bool OnlyBlankLinesLeft() const;
};

// Blanks are what the field rules skip: spaces and tabs.
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsBlankLine(std::string_view line);

// Splits one line into fields. A comma or the end of the line ends a field; blanks before a field
// are skipped; a field in double quotes is read without its quotes, a comma inside the quotes
// belongs to the field, and two quotes inside stand for one (as spreadsheets write them); blanks
// may follow the closing quote. A quote anywhere else is malformed.
struct FieldReader {
  // Malformed: a stray quote or text after a closing quote. NotANumber and OutOfRange come only
  // from NextNumber, ExtraField only from ReadFields.
  enum Result { Field, EndOfLine, ExtraField, Malformed, NotANumber, OutOfRange };

  explicit FieldReader(std::string_view text) : line(text) {}

  // The next field's text (still with doubled quotes, if quoted: UnquotedText of
  // format/text_fields.h makes them single) and whether it was quoted.
  Result Next(std::string_view& field, bool& quoted);

  // The next field read as a number: a decimal number with optional sign, point and exponent
  // ("." is the point whatever the locale), blanks after it allowed; an empty field is 0. Text
  // that is not wholly a number is NotANumber, a number beyond the double range OutOfRange.
  Result NextNumber(double& value);

  std::string_view line;
  std::size_t pos = 0;
  bool done = false;
};

// Reads one line as a record of texts.size() text fields followed by numbers.size() number
// fields, with whether each text was quoted. Returns Field when all were read and nothing
// follows, EndOfLine when the line has fewer fields, ExtraField when it has more, or the failure
// of the first field that cannot be read. (One call per record keeps the per-field steps inline:
// the largest file has half a million fields.)
FieldReader::Result ReadFields(std::string_view line, std::span<std::string_view> texts,
                               std::span<bool> quoted, std::span<double> numbers);

// The fields of one comma-separated line as texts: quoted ones without their quotes (doubled
// quotes made single), the others without the blanks about them. False for a malformed line.
bool SplitCsvFields(std::string_view line, std::vector<std::string>& fields);

}  // namespace kelvara
