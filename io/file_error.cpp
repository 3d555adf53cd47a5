/*
 * Turns operating-system error codes into FileError values, and those values into the text put
 * before the user. The caller chooses the mapping by what it was doing, since one code can mean
 * two things: ENOENT gives FileNotFound through FileErrorOnRead but PathNotFound through
 * FileErrorOnWrite. FileErrorMessage then joins the prefix and the text from FileErrorText. The
 * functions keep no state, so their results depend on the argument alone.
 */
#include "io/file_error.h"

#include <cerrno>

namespace kelvara {

// The views point at string literals and so stay valid as long as the program runs. The texts
// differ in their "Error: " prefix and final full stop, and the tests compare several of them
// character for character.
std::string_view FileErrorText(FileError error) {
  switch (error) {
    case FileError::None:
    case FileError::Unlisted:
      return {};
    case FileError::OutOfData:
      return "Error: Out of data.";
    case FileError::Overflow:
      return "Error: Overflow.";
    case FileError::OutOfMemory:
      return "Out of memory.";
    case FileError::SubscriptOutOfRange:
      return "Subscript out of range.";
    case FileError::DeviceTimeout:
      return "Device timeout.";
    case FileError::DeviceFault:
      return "Device fault.";
    case FileError::OutOfPaper:
      return "Error: Out of paper.";
    case FileError::BadFileNameOrNumber:
      return "Error: Bad file name or number.";
    case FileError::FileNotFound:
    case FileError::FileNotFoundOnVolume:
      return "Error: File not found.";
    case FileError::BadFileMode:
      return "Error: Bad file mode.";
    case FileError::FileAlreadyOpen:
      return "Error: File already open.";
    case FileError::DeviceIo:
    case FileError::DeviceIoOnVolume:
      return "Error: Device I/O error.";
    case FileError::FileAlreadyExists:
      return "Error: File already exists.";
    case FileError::DiskFull:
    case FileError::DiskFullOnVolume:
      return "Error: Disk full.";
    case FileError::InputPastEndOfFile:
      return "Error: Input past end of file.";
    case FileError::BadFileName:
    case FileError::BadFileNameOnVolume:
      return "Error: Bad file name.";
    case FileError::TooManyFiles:
      return "Error: Too many files.";
    case FileError::DeviceUnavailable:
      return "Error: Device unavailable.";
    case FileError::PermissionDenied:
    case FileError::PermissionDeniedOnVolume:
      return "Error: Permission denied.";
    case FileError::DiskNotReady:
      return "Error: Disk not ready.";
    case FileError::DiskMediaError:
      return "Error: Disk media error";
    case FileError::RenameAcrossDisks:
      return "Error: Rename across disks";
    case FileError::PathFileAccess:
      return "Error: Path/file access error.";
    case FileError::PathNotFound:
    case FileError::PathNotFoundOnVolume:
      return "Error: Path not found.";
    case FileError::PathAccess:
      return "Error: Path access error.";
    case FileError::InvalidFileFormat:
      return "Error: Invalid file format.";
  }
  // Reached by a number cast to FileError that is no enumerator. The switch has no default label,
  // so a compiler can warn when a new enumerator is left without a case.
  return {};
}

std::string FileErrorMessage(FileError error) {
  std::string message = "Error!!";
  message += FileErrorText(error);
  return message;
}

// Neither mapping yields None: a code of 0 becomes Unlisted here and PathFileAccess in
// FileErrorOnWrite, so call them after a failure is established.
FileError FileErrorOnRead(std::error_code failure) {
  // The switch compares bare numbers with errno constants; a code from another category, such as
  // std::iostream_category(), could match one by coincidence.
  if (failure.category() != std::generic_category() &&
      failure.category() != std::system_category()) {
    return FileError::Unlisted;
  }
  switch (failure.value()) {
    case ENOENT:
      return FileError::FileNotFound;
    // Some part of the path before the last name is not a directory, so the path is reported and
    // not the file.
    case ENOTDIR:
      return FileError::PathNotFound;
    case EACCES:
    case EPERM:
      return FileError::PermissionDenied;
    case EIO:
      return FileError::DeviceIo;
    case EISDIR:
    case ELOOP:
      return FileError::PathFileAccess;
    case ENAMETOOLONG:
      return FileError::BadFileName;
    case EMFILE:
    case ENFILE:
      return FileError::TooManyFiles;
    case ENOMEM:
      return FileError::OutOfMemory;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:  // no disk in the drive
#endif
      return FileError::DeviceUnavailable;
    case ETIMEDOUT:
      return FileError::DeviceTimeout;
    default:
      return FileError::Unlisted;
  }
}

FileError FileErrorOnWrite(std::error_code failure) {
  // The portable condition lets the comparisons below use std::errc names instead of platform
  // numbers. A code with no such counterpart matches none of them and falls through to the last
  // return.
  const std::error_condition c = failure.default_error_condition();
  if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory) {
    return FileError::PathNotFound;
  }
  if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted ||
      c == std::errc::read_only_file_system || c == std::errc::text_file_busy) {
    return FileError::PermissionDenied;
  }
  if (c == std::errc::no_space_on_device || c == std::errc::file_too_large) {
    return FileError::DiskFull;
  }
#ifdef EDQUOT
  // std::errc has no name for this failure, so the raw number is compared.
  if (failure.value() == EDQUOT) return FileError::DiskFull;  // the user's disk quota is used up
#endif
  if (c == std::errc::io_error) return FileError::DeviceIo;
  if (c == std::errc::filename_too_long || c == std::errc::invalid_argument) {
    return FileError::BadFileName;
  }
  if (c == std::errc::too_many_files_open || c == std::errc::too_many_files_open_in_system) {
    return FileError::TooManyFiles;
  }
  if (c == std::errc::no_such_device || c == std::errc::no_such_device_or_address) {
    return FileError::DeviceUnavailable;
  }
  if (c == std::errc::cross_device_link) return FileError::RenameAcrossDisks;
  // Among others: the name is that of a directory, or every temporary name tried was taken.
  return FileError::PathFileAccess;
}

}  // namespace kelvara
