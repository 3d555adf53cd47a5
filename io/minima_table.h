// Minima lists in any table, as papers and databases print them: comma-, semicolon-, tab- or
// blank-separated columns, named by a header row or numbered from 1, the user saying which column
// holds what:
//   time=1,error=3,type=2            (--minima-columns; the window's Columns box)
//   time=HJD,error=err,type=Type,standard=bjd-tdb,source=Ref,offset=2450000
// The entries, in any order:
//   time          the times of minimum (needed): full Julian dates, dates with the leading "24"
//                 removed, or, with `offset`, dates less that offset
//   offset        days added to every time (2450000 for "HJD - 2450000", 2400000.5 for MJD)
//   error         their errors in days, or errorSeconds in seconds; an empty cell has none
//   type          I or II, and also p or s, 1 or 2, pri, prim or primary, sec or secondary, in any
//                 case; without a type column every minimum is a primary minimum
//   standard      a column of time standards (jd-utc, hjd-utc, bjd-tdb), or one of those names
//                 for every row; without it the times are taken on the standard the caller
//                 assumes, and a note says so
//   source        who or what timed each (free text; without it, the file's name)
// A column is a 1-based number or the text of a header row's cell; with names the table's first
// line (not a comment) is its header row, with numbers alone a first line whose time is not a
// number is taken as one. Lines beginning with # or % are comments; blank lines are skipped. The
// separator is the first of comma, semicolon and tab that the first line holds, else runs of
// blanks; a comma-separated cell may be quoted as spreadsheets quote it. Every refusal names the
// file and the line, and nothing is loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "methods/message_sink.h"
#include "oc/timed_minimum.h"
#include "timescales/time_standard.h"

namespace kelvara {

struct MinimaColumns {
  // Each a column by its 1-based number or its header's name; empty: none.
  std::string time, error, errorSeconds, type, standard, source;
  std::optional<TimeStandard> everyStandard;  // standard=NAME: every row's
  double offset = 0.0;
};

// Reads a columns text such as "time=1,error=3,type=2"; nothing with `problem` set (a sentence
// without the option's name) when an entry is unknown, given twice or empty, time is missing, or
// error and errorSeconds are both given.
std::optional<MinimaColumns> ParseMinimaColumns(std::string_view text, std::string& problem);

// The minimum type as lists write it (see above), or nothing.
std::optional<MinimumType> MinimumTypeFromListText(std::string_view text);

// Reads the table at `path` (or its bytes, `fileName` naming it in the messages) with `columns`,
// its times on `assumedStandard` where it says nothing of theirs (`notes` then tells so). On any
// fault reports one message naming the file and the line and returns nothing.
std::optional<std::vector<TimedMinimum>> ReadMinimaTable(const std::filesystem::path& path,
                                                         const MinimaColumns& columns,
                                                         TimeStandard assumedStandard,
                                                         const MessageSink& report,
                                                         std::vector<std::string>* notes = nullptr);
std::optional<std::vector<TimedMinimum>> ParseMinimaTable(
    std::string_view text, const std::string& fileName, const MinimaColumns& columns,
    TimeStandard assumedStandard, const MessageSink& report,
    std::vector<std::string>* notes = nullptr);

}  // namespace kelvara
