// Loading one photometry file (comma-separated, up to nine comment lines, then data lines of 16
// fields A..P) into the observation table, with the night-relative time column.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/program_state.h"
#include "methods/message_sink.h"

namespace kelvara {

// How many bytes of records make it worth reading on one more thread (ReadOptions): 256 KiB,
// some 2000 rows. A thread costs its start, its first touches of memory and the waits between the
// steps; measured as whole kelvara-batch runs on a 15-processor virtual machine, 5000 rows
// (600 kB) were read in 2.6 ms on one thread and no faster on two to eight, 10000 rows in 4.8 ms
// on one and 2.8 ms on four (but 3.3 to 4.2 ms on eight to fifteen), 30000 rows (3.6 MB) in
// 12.6 ms on one and about 5 ms on fourteen.
inline constexpr std::size_t ReadBytesPerThread = std::size_t{256} << 10;

// How a data file is read. The table, the messages and the return value are the same whatever
// the threads.
struct ReadOptions {
  // The threads the reading may use, the calling thread one of them; 0: the machine's.
  int threadCount = 1;
  // A thread for each so many bytes of records, up to threadCount: a file of less than twice
  // this is read on the calling thread alone.
  std::size_t bytesPerThread = ReadBytesPerThread;
  // What a file that is not a data file looks like, from its first bytes, to add to the refusal
  // ("It looks like a light curve (AAVSO Extended Format): import it ..."); empty when it looks
  // like nothing known. The front ends pass the import's (ImportHintForDataFile of
  // import/light_curve_formats.h), which this layer does not know.
  std::string (*lookAlike)(std::string_view head) = nullptr;
};

// Reads the data file at `path` (a relative path is taken as the operating system takes it, from
// the directory the program was started in). On success replaces the observation table and
// commentLineCount, clears haveSolution and returns true. On failure reports one message to
// `report`, naming `path` and, where the failure lies on one line, that line; leaves the state as
// it was and returns false. A file with comment lines names its star in the first one
// (targetName; empty for a file without comment lines). (The caller keeps the file's name and
// directory in the state.) A large file is read on up to options.threadCount threads.
bool ReadDataFile(ProgramState& state, const std::filesystem::path& path, const MessageSink& report,
                  const ReadOptions& options = {});

// The star's name as the first comment line of a data file gives it: the line's non-empty fields
// (blanks around them and the quotes of a quoted field taken off) joined by one blank make the
// title, and the star is named in it (StarNameFromTitle, io/star_name.h), at most 80
// characters; "V1234 Cyg photometry,,,,,,,,,,,,,,," gives "V1234 Cyg".
std::string TargetNameFromComment(std::string_view line);

// The number of leading comment lines (0..9) judged from the first ten lines, or nothing after
// reporting why the file is refused (with the line that decided it, and `fileName`). The lines
// are views into the file's text: a head line may be the whole of a file without line ends.
std::optional<int> CountCommentLines(const std::array<std::string_view, HeadLineCount>& headLines,
                                     const MessageSink& report, const std::string& fileName = {});

}  // namespace kelvara
