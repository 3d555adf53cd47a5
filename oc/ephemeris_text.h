// Reading a star's ephemeris from text: the epoch and period a user types, and the comment line
// of a data file that states them, such as
//   Epoch (HJD): 2451571.1676, Period (d): 0.4967951
// Numbers are read with "." as the decimal point whatever the locale. An epoch may be a full
// Julian date or one with the leading "24" removed; the ephemeris holds the full date.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ephemeris.h"

namespace kelvara {

// The ephemeris of an epoch and a period typed as texts, or nothing with `problem` saying what
// is wrong (an epoch that is not a number; a period that is not a number above 0).
std::optional<Ephemeris> EphemerisFromTexts(std::string_view epoch, std::string_view period,
                                            std::string& problem);

// The ephemeris stated in one line: the word "epoch", optionally a note in parentheses, ":" or
// "=", a number; the same for "period" (any case, either order, quotes and commas of a
// spreadsheet row around them). Nothing when either is missing or the two do not make a valid
// ephemeris.
std::optional<Ephemeris> EphemerisFromComment(std::string_view line);

// The first ephemeris stated in any of `lines`.
std::optional<Ephemeris> EphemerisInCommentLines(std::span<const std::string> lines);

// The texts the main window's ephemeris boxes show for an ephemeris: the fewest digits that read
// back as the same numbers.
std::string EpochText(const Ephemeris& ephemeris);
std::string PeriodText(const Ephemeris& ephemeris);

}  // namespace kelvara
