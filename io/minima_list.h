// Lists of times of minimum: the earlier minima of a star that a user loads beside this run's,
// read from and written to a comma-separated file, and the fixed-column layout of printed minima
// tables.
//
// A minima list file has a header row naming its columns, in any order; these five are needed and
// further columns are read past:
//   time          the time of minimum, a full Julian date or one with the leading "24" removed
//   error         its error in days, or empty
//   type          I (primary minimum) or II (secondary minimum)
//   timeStandard  jd-utc, hjd-utc or bjd-tdb (timescales/time_standard.h)
//   source        who or what timed it (free text)
// A column `method` (kwee, fourier, si or any text), where present, is kept too. Fields may be
// quoted as spreadsheets quote them; lines end in LF or CR LF; blank lines are skipped.
//
// The list Kelvara writes has the header
//   time,timeStandard,error,errorSeconds,type,cycle,oc,ocMinutes,method,source
// with the time as a full Julian date, the error in days and in seconds (both empty when there
// is none), the cycle number and O - C (days, minutes) against the ephemeris (empty without one),
// sorted by time; it reads back as a minima list.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ephemeris.h"
#include "methods/message_sink.h"
#include "oc/timed_minimum.h"

namespace kelvara {

inline constexpr const char* MinimaListHeader =
    "time,timeStandard,error,errorSeconds,type,cycle,oc,ocMinutes,method,source";

// Reads the minima list at `path`. On any fault reports one message naming the file and, where it
// lies on one, the line, and returns nothing.
std::optional<std::vector<TimedMinimum>> ReadMinimaList(const std::filesystem::path& path,
                                                        const MessageSink& report);

// The same from the bytes of a file (`fileName` names it in the messages).
std::optional<std::vector<TimedMinimum>> ParseMinimaList(std::string_view text,
                                                         const std::string& fileName,
                                                         const MessageSink& report);

// The bytes of the list Kelvara writes: `minima` sorted by time (a stable sort, so equal times
// keep their order), with cycle numbers and O - C against `ephemeris` where there is one.
std::string ComposeMinimaList(std::span<const TimedMinimum> minima,
                              const std::optional<Ephemeris>& ephemeris);

// Writes ComposeMinimaList to `path` through a temporary file renamed over it; on failure
// reports "Error!!" and the file-error text (naming `path`) and returns false.
bool WriteMinimaList(std::span<const TimedMinimum> minima,
                     const std::optional<Ephemeris>& ephemeris, const std::filesystem::path& path,
                     const MessageSink& report);

// The fixed-column layout of printed minima tables, one 96-byte line per minimum (sorted by
// time), each ended by CR LF:
//   bytes  1-12  the star's name        A12, left-aligned
//         16-28  the time, a full JD    F13.5
//         30-36  the error in days      F7.5 (blank when there is none)
//         38-39  the type               A2: "I " or "II"
//         41-45  the filter             A5
//         47-96  a remark               A50: time standard; method; source
// Texts are cut to their width at a whole UTF-8 character and padded with blanks, control
// characters become blanks; a number too wide for its field is written as asterisks, as Fortran
// does; the bytes between the fields are blanks.
std::string ComposeMinimaTable(std::span<const TimedMinimum> minima, const std::string& starName,
                               const std::string& filter);

inline constexpr std::size_t MinimaTableStarWidth = 12;
inline constexpr std::size_t MinimaTableFilterWidth = 5;

// Why the star's name or the filter would not stand whole in the table's fields (they would be
// cut), as a message that says how long each may be; empty when both fit.
std::string MinimaTableTextProblem(const std::string& starName, const std::string& filter);

bool WriteMinimaTable(std::span<const TimedMinimum> minima, const std::string& starName,
                      const std::string& filter, const std::filesystem::path& path,
                      const MessageSink& report);

// `minima` sorted by time, stable.
std::vector<TimedMinimum> SortedByTime(std::span<const TimedMinimum> minima);

}  // namespace kelvara
