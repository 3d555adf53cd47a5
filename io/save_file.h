// Saving a file whole: the one way every writer of the program (the results file, the event
// report, the saved data file, the minima lists, the plots) puts its bytes on disk, so that a
// failed save never leaves an empty or partial file in place of an earlier one.
//
// The bytes go to a temporary file in the target's directory first (an unnamed one where the
// file system has them, otherwise one of a fresh random name), which is renamed over the target
// only once it is complete, so a failed save leaves an earlier file intact and no temporary file
// behind. A replaced file keeps its permission bits (and, where this process may set them, its
// owner and group); another hard link to it keeps the earlier bytes.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "methods/message_sink.h"

namespace kelvara {

// Writes `bytes` as the file `name`: through a temporary file beside it renamed over it, so that
// a failure leaves an earlier file intact; a symbolic link is followed and kept, a pipe or device
// is written into, and a name for one of the program's own descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor.
// Returns the failure, or no error.
// Safe to call from several threads at once, also for files in one directory.
std::error_code SaveFileBytes(const std::filesystem::path& name, const std::string& bytes);

// SaveFileBytes with its failure reported as the user sees it, the message naming the file: a
// name without a file name ("dir/") as FileError::BadFileName, a failed write as its file error.
// Returns whether the file was written.
bool SaveFileOrReport(const std::filesystem::path& path, const std::string& bytes,
                      const MessageSink& report);

}  // namespace kelvara
