// The failures of reading and writing files, and the texts under which the user sees them.
//
// Every file failure is shown as "Error!!" followed directly by its text, for example
// "Error!!Error: File not found.". The numbers are those of the classic error table the texts
// come from (53 file not found, 321 invalid file format, ...), kept so that a message can be
// looked up in older documentation; no code outside this file depends on them.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace kelvara {

enum class FileError : int {
  None = 0,
  OutOfData = 4,
  Overflow = 6,
  OutOfMemory = 7,
  SubscriptOutOfRange = 9,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  // An operating-system failure the table has no text for: shown as "Error!!" alone.
  Unlisted = 51,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIo = 57,
  FileAlreadyExists = 58,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  RenameAcrossDisks = 74,
  PathFileAccess = 75,
  PathNotFound = 76,
  InvalidFileFormat = 321,
  // The same failures as reported by newer file systems.
  FileNotFoundOnVolume = 708,
  DeviceIoOnVolume = 712,
  DiskFullOnVolume = 716,
  BadFileNameOnVolume = 719,
  PermissionDeniedOnVolume = 725,
  PathAccess = 730,
  PathNotFoundOnVolume = 731,
};

// The text of a failure, such as "Error: File not found."; empty for None and Unlisted.
std::string_view FileErrorText(FileError error);

// "Error!!" followed directly by the text: how every file failure is shown.
std::string FileErrorMessage(FileError error);

// The failure under which an operating-system error met while opening or reading a file is
// shown: a missing file, a refused access, a failing device, and so on (Unlisted for the rest).
FileError FileErrorOnRead(std::error_code failure);

// The same for creating, writing or renaming a file. A missing name here is a missing directory
// (the file is about to be made), and a failure without a text of its own is shown as a path or
// file access error.
FileError FileErrorOnWrite(std::error_code failure);

}  // namespace kelvara
