#include "io/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <string_view>

#include "io/file_error.h"

namespace kelvara {
namespace {

// The current errno as an error code of the generic category.
std::error_code LastFailure() {
  return {errno, std::generic_category()};
}

// Writes `bytes` to the open `file` and closes it; returns the first failure.
std::error_code WriteAndClose(std::FILE* file, const std::string& bytes) {
  std::error_code failure;
  errno = 0;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  if (!written) failure = LastFailure();
  errno = 0;
  // Closing can be where a full disk (or a network file system) first reports the failure.
  if (std::fclose(file) != 0 && !failure) failure = LastFailure();
  return failure;
}

// Writes `bytes` straight into `target`, which exists and is no regular file (a pipe, a device).
std::error_code WriteIntoFile(const std::filesystem::path& target, const std::string& bytes) {
  errno = 0;
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (file == nullptr) return LastFailure();
  std::error_code failure = WriteAndClose(file, bytes);
  if (failure && failure.value() == 0) failure = std::make_error_code(std::errc::io_error);
  return failure;
}

// Writes all of `bytes` to the open file `descriptor`.
std::error_code WriteAll(int descriptor, const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = write(descriptor, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastFailure();
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return {};
}

// The directory a file of `target`'s name is made in.
std::filesystem::path DirectoryOf(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// A name beside `target` for a temporary file: the target's name, ".kelvara-", 16 random hex
// digits and ".tmp". With 64 random bits two saves (in this process, others, or left over by
// saves ended by force) never pick the same name in practice, and one that is taken is skipped.
std::string TemporaryName(const std::filesystem::path& target) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::uint64_t bits = 0;
  try {
    std::random_device entropy;
    bits = (std::uint64_t{entropy()} << 32) ^ entropy();
  } catch (const std::exception&) {
    // No source of entropy: the clock and the process number still differ between saves.
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
               0x9E3779B97F4A7C15u ^
           static_cast<std::uint64_t>(getpid());
  }
  std::string name = target.string() + ".kelvara-";
  for (int i = 0; i < 16; ++i, bits >>= 4) name += Hex[bits & 0xF];
  return name + ".tmp";
}

// Creates a file of a fresh temporary name beside `target` (never an existing file: O_EXCL) and
// returns it open for writing with the default permission bits (0666 less the umask), or -1
// with `failure` set.
int CreateNamedTemporaryFile(const std::filesystem::path& target, std::string& temporaryName,
                             std::error_code& failure) {
  constexpr int Attempts = 100;
  for (int attempt = 1; attempt <= Attempts; ++attempt) {
    temporaryName = TemporaryName(target);
    const int descriptor =
        open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    failure = LastFailure();
    if (failure != std::errc::file_exists) return -1;
  }
  return -1;
}

// Gives the new file the permission bits of the file it replaces, and, where this process may
// (run as root, or for the group when the user belongs to it), its owner and group. The owner
// first: changing it clears bits such as set-user-ID. A failure leaves the default, as a new file
// would have.
void KeepPermissionsOf(const struct stat& earlier, int descriptor) {
  struct stat now {};
  if (fstat(descriptor, &now) != 0) return;
  if (now.st_uid != earlier.st_uid || now.st_gid != earlier.st_gid) {
    if (fchown(descriptor, earlier.st_uid, earlier.st_gid) != 0 && now.st_gid != earlier.st_gid) {
      (void)fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid);
    }
  }
  (void)fchmod(descriptor, earlier.st_mode & 0777);
}

#if defined(O_TMPFILE)
// Where the file system has them, the bytes go to an unnamed file in the target's directory
// (O_TMPFILE), which gets a name only once it is complete: a save ended by force while it writes
// (a kill, a crash, a power cut) leaves nothing behind. The name it then gets is a fresh
// temporary one, renamed over the target: a link cannot replace a file. Returns -1 when the
// file system makes no unnamed files, or /proc, through which the file is named, is missing.
int CreateUnnamedFile(const std::filesystem::path& target) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file `descriptor` a fresh temporary name beside `target` (through its entry
// in /proc, which needs no privilege) and sets `temporaryName` to it.
std::error_code NameUnnamedFile(int descriptor, const std::filesystem::path& target,
                                std::string& temporaryName) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  std::error_code failure = std::make_error_code(std::errc::file_exists);
  for (int attempt = 1; attempt <= 100 && failure == std::errc::file_exists; ++attempt) {
    const std::string name = TemporaryName(target);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryName = name;
      return {};
    }
    failure = LastFailure();
  }
  return failure;
}
#endif

// Writes `bytes` to a fresh temporary file beside `target` and renames it over `target`, keeping
// the permission bits (and where it may, the owner) of a file it replaces. On any failure removes
// the temporary file, leaves `target` as it was and returns the failure.
std::error_code ReplaceFile(const std::filesystem::path& target, const std::string& bytes) {
  // An earlier file that may not be written (one the user made read-only) is refused as
  // opening it for writing would be: the rename alone would replace it all the same. Opening it
  // for appending tests that right without changing a byte of it. A file without any write
  // permission bit is refused also where the process may write it regardless (run as root):
  // making a file read-only is how a user says that it is to be kept.
  struct stat earlier {};
  const bool replaces = stat(target.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
  if (replaces && (earlier.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return std::make_error_code(std::errc::permission_denied);
  }
  if (replaces) {
    errno = 0;
    const int existing = open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (existing < 0) return LastFailure();
    close(existing);
  }

  std::string temporaryName;  // the temporary file's name, once it has one
  std::error_code failure;
  int descriptor = -1;
#if defined(O_TMPFILE)
  descriptor = CreateUnnamedFile(target);
#endif
  const bool unnamed = descriptor >= 0;
  // Any failure of the unnamed file (a file system without them, a missing directory, ...) is
  // met again, and reported, by a named one.
  if (!unnamed) descriptor = CreateNamedTemporaryFile(target, temporaryName, failure);
  if (descriptor < 0) return failure;

  failure = WriteAll(descriptor, bytes);
  if (!failure && replaces) KeepPermissionsOf(earlier, descriptor);
#if defined(O_TMPFILE)
  if (!failure && unnamed) failure = NameUnnamedFile(descriptor, target, temporaryName);
#endif
  // Closing can be where a full disk (or a network file system) first reports the failure.
  errno = 0;
  if (close(descriptor) != 0 && !failure) failure = LastFailure();
  if (!failure) {
    errno = 0;
    if (std::rename(temporaryName.c_str(), target.c_str()) != 0) failure = LastFailure();
  }
  if (failure) {
    // A write that failed without setting errno still is a failure.
    if (failure.value() == 0) failure = std::make_error_code(std::errc::io_error);
    if (!temporaryName.empty()) std::remove(temporaryName.c_str());
  }
  return failure;
}

// The descriptor of this process that `name` stands for: /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N, or -1. Such a name is written through the descriptor itself, at its place:
// with standard output redirected to a file ("kelvara-batch --report /dev/stdout sky.csv >
// all.txt"), a temporary file renamed over that file would take the place of what was written
// to it before (the results), and opening the file afresh would write over them.
int OwnDescriptorOf(const std::filesystem::path& name) {
  const std::string text = name.lexically_normal().string();
  if (text == "/dev/stdout") return STDOUT_FILENO;
  if (text == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view directory : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!text.starts_with(directory)) continue;
    const std::string_view digits = std::string_view(text).substr(directory.size());
    int descriptor = -1;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
    if (error == std::errc() && end == digits.data() + digits.size() && descriptor >= 0) {
      return descriptor;
    }
  }
  return -1;
}

}  // namespace

std::error_code SaveFileBytes(const std::filesystem::path& name, const std::string& bytes) {
  if (const int descriptor = OwnDescriptorOf(name); descriptor >= 0) {
    return WriteAll(descriptor, bytes);
  }
  // A symbolic link is followed, as opening the name for writing would: the file it names is
  // replaced (with the temporary file beside that file) and the link is kept.
  std::error_code unknown;
  std::filesystem::path target = name;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, unknown))) {
    const std::filesystem::path linked = std::filesystem::canonical(target, unknown);
    if (!unknown) target = linked;
  }
  // A name that stands for something other than a regular file or a directory (a pipe, a device
  // such as /dev/stdout) is written into: a temporary file renamed over it would take its place,
  // and such a target holds no earlier results to keep.
  const std::filesystem::file_status kind = std::filesystem::status(target, unknown);
  const bool special = std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind) &&
                       !std::filesystem::is_directory(kind);
  const std::error_code failure =
      special ? WriteIntoFile(target, bytes) : ReplaceFile(target, bytes);
  return failure;
}

bool SaveFileOrReport(const std::filesystem::path& path, const std::string& bytes,
                      const MessageSink& report) {
  const auto fail = [&](FileError error) {
    if (report) report({FileErrorMessage(error), path.string()});
    return false;
  };
  if (path.filename().empty()) return fail(FileError::BadFileName);
  const std::error_code failure = SaveFileBytes(path, bytes);
  if (failure) return fail(FileErrorOnWrite(failure));
  return true;
}

}  // namespace kelvara
