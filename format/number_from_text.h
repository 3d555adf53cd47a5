// Reading a number from the text a user typed or a file holds.
//
// The number is the one the text begins with: leading blanks are skipped, reading stops at the
// first character that cannot continue the number, "." is always the decimal point whatever the
// user's locale, and a text that does not begin with a number gives 0.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvara {

// The number that `text` begins with, or 0. Accepts an optional sign, digits with an optional
// decimal point, and an optional exponent ("e" or "E", optional sign, digits).
double NumberFromText(std::string_view text);

// The same reading, and how many characters of `text` it consumed (0 when the text does not
// begin with a number; leading blanks then do not count as consumed).
double NumberFromText(std::string_view text, std::size_t& consumed);

}  // namespace kelvara
