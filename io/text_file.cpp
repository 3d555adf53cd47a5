#include "io/text_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "format/number_from_text.h"
#include "format/text_fields.h"

namespace kelvara {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The failure of the last C library call, from errno.
FileError LastReadFailure() {
  return FileErrorOnRead(std::error_code(errno, std::generic_category()));
}

// Opens `path` for reading, or gives the failure.
std::unique_ptr<std::FILE, FileCloser> OpenForReading(const std::filesystem::path& path,
                                                      FileError& failure) {
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (file) return file;
  const int error = errno;
  failure = FileErrorOnRead(std::error_code(error, std::generic_category()));
  if (error == ENOENT) {
    // "dir/name" whose directory is missing: the path, not the file, is what is not found.
    std::error_code ignored;
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, ignored)) {
      failure = FileError::PathNotFound;
    }
  }
  return file;
}

}  // namespace

FileError OpenableForReading(const std::filesystem::path& path) {
  FileError failure = FileError::None;
  OpenForReading(path, failure);
  return failure;
}

FileError ReadWholeFile(const std::filesystem::path& path, FileContents& contents) {
  contents = {};
  FileError failure = FileError::None;
  std::unique_ptr<std::FILE, FileCloser> file = OpenForReading(path, failure);
  if (!file) return failure;

  // One read of the whole file where its size is known; the size is only a hint (the file may
  // grow while it is read, or be a pipe), so the buffer grows until a read comes up short.
  std::error_code sizeError;
  const std::uintmax_t hint = std::filesystem::file_size(path, sizeError);
  std::size_t capacity = !sizeError && hint > 0 ? static_cast<std::size_t>(hint) + 1 : 1 << 16;
  // A file larger than the memory the program may take (or an endless device) is refused as
  // "Out of memory." rather than ending the program.
  try {
    contents.bytes = AllocateLargeBlock<char>(capacity);
    for (;;) {
      const std::size_t wanted = capacity - contents.size;
      errno = 0;
      const std::size_t got =
          std::fread(contents.bytes.get() + contents.size, 1, wanted, file.get());
      contents.size += got;
      if (got < wanted) {
        if (std::ferror(file.get())) return LastReadFailure();
        return FileError::None;  // end of file
      }
      capacity *= 2;
      LargeBlock<char> larger = AllocateLargeBlock<char>(capacity);
      std::memcpy(larger.get(), contents.bytes.get(), contents.size);
      contents.bytes = std::move(larger);
    }
  } catch (const std::bad_alloc&) {
    contents = {};
    return FileError::OutOfMemory;
  }
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

bool LineReader::Next(std::string_view& line) {
  if (rest.empty()) return false;
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    line = rest;
    rest = {};
  } else {
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c) && c != '\r') return false;
  }
  return true;
}

bool LineReader::OnlyBlankLinesLeft() const {
  for (char c : rest) {
    if (!IsBlank(c) && c != '\r' && c != '\n') return false;
  }
  return true;
}

namespace {

// A field that opens with a quote, `at` on the quote: the rare case, kept out of the hot path.
FieldReader::Result ReadQuotedField(FieldReader& reader, std::size_t at, std::string_view& field) {
  const char* const text = reader.line.data();
  const std::size_t size = reader.line.size();
  const std::size_t start = at + 1;
  for (at = start;; at += 2) {
    while (at < size && text[at] != '"') ++at;
    if (at == size) return FieldReader::Malformed;       // no closing quote on the line
    if (at + 1 < size && text[at + 1] == '"') continue;  // a doubled quote inside the field
    break;
  }
  field = std::string_view(text + start, at - start);
  ++at;
  while (at < size && IsBlank(text[at])) ++at;
  if (at < size && text[at] != ',') return FieldReader::Malformed;  // text after the quote
  reader.done = at == size;
  reader.pos = reader.done ? at : at + 1;
  return FieldReader::Field;
}

// The next field's text. The scan works on a local copy of the position, written back once (a
// member updated per character would go through memory on every step).
inline FieldReader::Result ReadTextField(FieldReader& reader, std::string_view& field,
                                         bool& quoted) {
  if (reader.done) return FieldReader::EndOfLine;
  const char* const text = reader.line.data();
  const std::size_t size = reader.line.size();
  std::size_t at = reader.pos;
  while (at < size && IsBlank(text[at])) ++at;
  quoted = at < size && text[at] == '"';
  if (quoted) return ReadQuotedField(reader, at, field);

  const std::size_t start = at;
  while (at < size && text[at] != ',') {
    if (text[at] == '"') return FieldReader::Malformed;  // a quote inside an unquoted field
    ++at;
  }
  field = std::string_view(text + start, at - start);
  reader.done = at == size;
  reader.pos = reader.done ? at : at + 1;  // past the comma: another field follows, even if empty
  return FieldReader::Field;
}

// The common number of a data file, such as "-0.5417" or "2461291.382731": an optional sign,
// digits with an optional point, no exponent, at most 19 digits whose value fits 53 bits, ended
// by a comma or the line end (blanks may come before either). Then the digits m are exact in a
// double, and so is 10^k for k <= 19, so the one division m / 10^k is correctly rounded: the very
// double that the general reading gives, found in a single pass over the characters. On anything
// else the reader is left as it was, for the general reading.
inline bool ReadPlainDecimal(FieldReader& reader, double& value) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                            1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                            1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const char* c = reader.line.data() + reader.pos;
  const char* const end = reader.line.data() + reader.line.size();
  while (c != end && IsBlank(*c)) ++c;
  bool negative = false;
  if (c != end && (*c == '-' || *c == '+')) negative = *c++ == '-';

  std::uint64_t digits = 0;
  int count = 0;  // past 19 the digits may have overflowed: the value is not used then
  for (; c != end && static_cast<unsigned>(*c - '0') < 10u; ++c, ++count) {
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
  }
  int decimals = 0;
  if (c != end && *c == '.') {
    for (++c; c != end && static_cast<unsigned>(*c - '0') < 10u; ++c, ++count, ++decimals) {
      digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
    }
  }
  if (count == 0 || count > 19 || digits > (std::uint64_t{1} << 53)) return false;
  while (c != end && IsBlank(*c)) ++c;
  if (c != end && *c != ',') return false;  // an exponent, a quote or other text follows

  value = static_cast<double>(digits) / kPowersOfTen[decimals];
  if (negative) value = -value;
  reader.done = c == end;
  reader.pos = static_cast<std::size_t>(c - reader.line.data()) + (reader.done ? 0 : 1);
  return true;
}

// Everything else a number field may hold: blanks after an exponent, a number in quotes, an
// empty field (0), or text that is not a number.
FieldReader::Result ReadGeneralNumber(FieldReader& reader, double& value) {
  std::string_view field;
  bool quoted = false;
  const FieldReader::Result result = ReadTextField(reader, field, quoted);
  if (result != FieldReader::Field) return result;
  while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
  if (field.empty()) {
    value = 0.0;
    return FieldReader::Field;
  }
  std::size_t consumed = 0;
  value = NumberFromText(field, consumed);
  // Text that is not (wholly) a number is refused rather than read as 0.
  if (consumed != field.size()) return FieldReader::NotANumber;
  if (!std::isfinite(value)) return FieldReader::OutOfRange;
  return FieldReader::Field;
}

inline FieldReader::Result ReadNumberField(FieldReader& reader, double& value) {
  if (reader.done) return FieldReader::EndOfLine;
  if (ReadPlainDecimal(reader, value)) return FieldReader::Field;
  return ReadGeneralNumber(reader, value);
}

}  // namespace

FieldReader::Result FieldReader::Next(std::string_view& field, bool& quoted) {
  return ReadTextField(*this, field, quoted);
}

FieldReader::Result FieldReader::NextNumber(double& value) {
  return ReadNumberField(*this, value);
}

FieldReader::Result ReadFields(std::string_view line, std::span<std::string_view> texts,
                               std::span<bool> quoted, std::span<double> numbers) {
  FieldReader fields(line);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    bool isQuoted = false;
    const FieldReader::Result result = ReadTextField(fields, texts[i], isQuoted);
    if (result != FieldReader::Field) return result;
    quoted[i] = isQuoted;
  }
  for (double& number : numbers) {
    const FieldReader::Result result = ReadNumberField(fields, number);
    if (result != FieldReader::Field) return result;
  }
  std::string_view extra;
  bool extraQuoted = false;
  if (ReadTextField(fields, extra, extraQuoted) != FieldReader::EndOfLine) {
    return FieldReader::ExtraField;
  }
  return FieldReader::Field;
}

bool SplitCsvFields(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  FieldReader reader(line);
  std::string_view field;
  bool quoted = false;
  while (true) {
    const FieldReader::Result result = reader.Next(field, quoted);
    if (result == FieldReader::EndOfLine) return true;
    if (result != FieldReader::Field) return false;
    fields.push_back(quoted ? UnquotedText(field) : std::string(Trimmed(field)));
  }
}

}  // namespace kelvara
