// The time standards a table of observations, a list of minima or a report can be on. A
// heliocentric and a barycentric time of the same instant differ by up to about 70 s (the Sun's
// motion about the barycentre), and either differs from the geocentric UTC time by up to 8.3
// minutes (the light time across the Earth's orbit), so every time Kelvara shows says which it is.
#pragma once

#include <optional>
#include <string_view>

namespace kelvara {

enum class TimeStandard {
  JdUtc,   // geocentric Julian date in UTC, as most cameras write it
  HjdUtc,  // heliocentric Julian date in UTC: the classic minima lists, a data file's column I
  BjdTdb,  // barycentric Julian date in TDB (Eastman et al. 2010, PASP 122, 935)
};

// "jd-utc", "hjd-utc", "bjd-tdb".
std::string_view TimeStandardName(TimeStandard standard);

// The standard of one of those names (exactly as written), or nothing.
std::optional<TimeStandard> TimeStandardFromName(std::string_view name);

// The standard of a time column in a file: one of the standards above, read as `offset` plus
// the column's value. The missions' forms are barycentric: "btjd" (TESS, BJD_TDB - 2457000) and
// "bkjd" (Kepler and K2, BJD_TDB - 2454833).
struct ColumnTimeStandard {
  TimeStandard standard = TimeStandard::JdUtc;
  double offset = 0.0;  // days added to the column's values
};

// "jd-utc", "hjd-utc", "bjd-tdb" (offset 0), "btjd", "bkjd", exactly as written; or nothing.
std::optional<ColumnTimeStandard> ColumnTimeStandardFromName(std::string_view name);

// Every name ColumnTimeStandardFromName takes, joined by ", " (for messages and help).
inline constexpr const char* ColumnTimeStandardNames = "jd-utc, hjd-utc, bjd-tdb, btjd, bkjd";

}  // namespace kelvara
