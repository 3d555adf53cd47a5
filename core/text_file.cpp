#include "core/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kelvara {
namespace {

// The error code for an operating-system error number met while opening or reading a file.
int CodeForSystemError(int error) {
  switch (error) {
    case 0:
      return UnlistedFileError;
    case ENOENT:
      return FileNotFoundError;
    case ENOTDIR:
      return PathNotFoundError;
    case EACCES:
    case EPERM:
      return PermissionDeniedError;
    case EIO:
      return DeviceIoError;
    case EISDIR:
    case ELOOP:
      return PathFileAccessError;
    case ENAMETOOLONG:
      return BadFileNameError;
    case EMFILE:
    case ENFILE:
      return TooManyFilesError;
    case ENOMEM:
      return OutOfMemoryError;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DeviceUnavailableError;
    case ETIMEDOUT:
      return DeviceTimeoutError;
    default:
      return UnlistedFileError;
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int ChangeWorkingDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::current_path(directory, error);
  if (!error) return NoFileError;
  // A directory that is not there (or a part of its path that is not a directory) is the
  // "path not found" of the table, not "file not found".
  if (error.value() == ENOENT || error.value() == ENOTDIR) return PathNotFoundError;
  return CodeForSystemError(error.value());
}

int ReadWholeFile(const std::string& name, std::string& contents) {
  contents.clear();
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) {
    const int error = errno;
    if (error == ENOENT) {
      // "dir/name" whose directory is missing: the path, not the file, is what is not found.
      std::error_code ignored;
      const std::filesystem::path parent = std::filesystem::path(name).parent_path();
      if (!parent.empty() && !std::filesystem::exists(parent, ignored)) return PathNotFoundError;
    }
    return CodeForSystemError(error);
  }

  // One read of the whole file: the size is only a hint (the file may grow or be a pipe).
  std::error_code sizeError;
  const std::uintmax_t hint = std::filesystem::file_size(name, sizeError);
  std::size_t chunk = !sizeError && hint > 0 ? static_cast<std::size_t>(hint) + 1 : 1 << 16;
  for (;;) {
    const std::size_t used = contents.size();
    contents.resize(used + chunk);
    errno = 0;
    const std::size_t got = std::fread(contents.data() + used, 1, chunk, file.get());
    contents.resize(used + got);
    if (got < chunk) {
      if (std::ferror(file.get())) return CodeForSystemError(errno);
      return NoFileError;  // end of file
    }
    chunk = contents.size();  // grow geometrically for a file larger than its size said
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

FieldReader::Result FieldReader::Next(std::string_view& field, bool& quoted) {
  if (done) return EndOfLine;
  const std::size_t size = line.size();
  while (pos < size && IsBlank(line[pos])) ++pos;

  if (pos < size && line[pos] == '"') {
    quoted = true;
    const std::size_t start = pos + 1;
    std::size_t i = start;
    for (;;) {
      const std::size_t q = line.find('"', i);
      if (q == std::string_view::npos) return Malformed;  // no closing quote on the line
      if (q + 1 < size && line[q + 1] == '"') {
        i = q + 2;  // a doubled quote inside the field
        continue;
      }
      field = line.substr(start, q - start);
      pos = q + 1;
      break;
    }
    while (pos < size && IsBlank(line[pos])) ++pos;
    if (pos == size) {
      done = true;
    } else if (line[pos] == ',') {
      ++pos;
    } else {
      return Malformed;  // text after the closing quote
    }
    return Field;
  }

  quoted = false;
  const std::size_t start = pos;
  while (pos < size && line[pos] != ',') {
    if (line[pos] == '"') return Malformed;  // a quote inside an unquoted field
    ++pos;
  }
  field = line.substr(start, pos - start);
  if (pos == size) {
    done = true;
  } else {
    ++pos;  // past the comma: another field follows, even if empty
  }
  return Field;
}

std::string UnquotedText(std::string_view inside) {
  std::string text;
  text.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    text += inside[i];
    if (inside[i] == '"') ++i;  // the second quote of a pair
  }
  return text;
}

}  // namespace kelvara
