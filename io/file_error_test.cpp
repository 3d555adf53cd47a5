/*
 * Pins down the wording of file failures and the mapping of errno values to them. Both tests run
 * over tables, so a new failure is covered by adding a row. The first goes from FileError to the
 * finished message, the second from an error code to FileError, and together they follow a failure
 * from the system call to the user.
 */
#include "io/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace kelvara {
namespace {

TEST(FileErrorMessage, IsErrorBangBangAndTheText) {
  // How the reader's and the writer's failures read; a failure without a text reads "Error!!".
  const std::pair<FileError, const char*> messages[] = {
      {FileError::FileNotFound, "Error!!Error: File not found."},
      {FileError::PathNotFound, "Error!!Error: Path not found."},
      {FileError::PermissionDenied, "Error!!Error: Permission denied."},
      {FileError::DeviceIo, "Error!!Error: Device I/O error."},
      {FileError::InputPastEndOfFile, "Error!!Error: Input past end of file."},
      {FileError::SubscriptOutOfRange, "Error!!Subscript out of range."},
      {FileError::OutOfMemory, "Error!!Out of memory."},
      {FileError::Overflow, "Error!!Error: Overflow."},
      {FileError::InvalidFileFormat, "Error!!Error: Invalid file format."},
      {FileError::DiskFull, "Error!!Error: Disk full."},
      {FileError::DiskMediaError, "Error!!Error: Disk media error"},
      {FileError::PathNotFoundOnVolume, "Error!!Error: Path not found."},
      {FileError::None, "Error!!"},
      {FileError::Unlisted, "Error!!"},
  };
  for (const auto& [error, text] : messages) {
    // FileError is a scoped enum and does not print as a number by itself; the cast makes a failed
    // row show its table number, such as 53 for FileNotFound.
    EXPECT_EQ(FileErrorMessage(error), text) << static_cast<int>(error);
  }
}

// Every errno goes through both mappings, so a row shows where they part: ENOMEM is OutOfMemory on
// reading but has no case of its own on writing and ends as PathFileAccess, while ENOSPC is
// DiskFull on writing and Unlisted on reading.
TEST(FileErrorOnReadAndOnWrite, MapOperatingSystemFailures) {
  struct Case {
    int errorNumber;
    FileError onRead;
    FileError onWrite;
  };
  const Case cases[] = {
      // A missing name is the file when reading, and its directory when the file is to be made.
      {ENOENT, FileError::FileNotFound, FileError::PathNotFound},
      {ENOTDIR, FileError::PathNotFound, FileError::PathNotFound},
      {EACCES, FileError::PermissionDenied, FileError::PermissionDenied},
      {EPERM, FileError::PermissionDenied, FileError::PermissionDenied},
      {EROFS, FileError::Unlisted, FileError::PermissionDenied},
      {ENOSPC, FileError::Unlisted, FileError::DiskFull},
      {EDQUOT, FileError::Unlisted, FileError::DiskFull},
      {EIO, FileError::DeviceIo, FileError::DeviceIo},
      {EISDIR, FileError::PathFileAccess, FileError::PathFileAccess},
      {ENAMETOOLONG, FileError::BadFileName, FileError::BadFileName},
      {EMFILE, FileError::TooManyFiles, FileError::TooManyFiles},
      {ENOMEM, FileError::OutOfMemory, FileError::PathFileAccess},
      {ENXIO, FileError::DeviceUnavailable, FileError::DeviceUnavailable},
      {ETIMEDOUT, FileError::DeviceTimeout, FileError::PathFileAccess},
      {EXDEV, FileError::Unlisted, FileError::RenameAcrossDisks},
      {EEXIST, FileError::Unlisted, FileError::PathFileAccess},
  };
  for (const Case& c : cases) {
    // The generic category holds POSIX errno values, so one code serves both functions: it passes
    // the category check of FileErrorOnRead, and its default condition has the same number for
    // FileErrorOnWrite to compare.
    const std::error_code failure(c.errorNumber, std::generic_category());
    EXPECT_EQ(FileErrorOnRead(failure), c.onRead) << failure.message();
    EXPECT_EQ(FileErrorOnWrite(failure), c.onWrite) << failure.message();
  }
}

}  // namespace
}  // namespace kelvara
