// Reading a star's J2000 coordinates as observers type them: decimal degrees ("275.02",
// "-12.5"), or sexagesimal with colons, right ascension in hours ("18:20:04.8") and declination
// in degrees ("+64:39:36", "-05:30:00"). "." is the decimal point whatever the locale.
#pragma once

#include <optional>
#include <string_view>

namespace kelvara {

// Degrees in 0..360 (an hour-angle text times 15), or nothing.
std::optional<double> RightAscensionDegrees(std::string_view text);

// Degrees in -90..90, or nothing.
std::optional<double> DeclinationDegrees(std::string_view text);

}  // namespace kelvara
