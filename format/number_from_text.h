// Reading a number from the text a user typed or a file holds.
//
// NumberFromText reads the number the text begins with: leading blanks are skipped, reading stops
// at the first character that cannot continue the number, "." is always the decimal point
// whatever the user's locale, and a text that does not begin with a number gives 0. WholeNumber
// and FieldNumber take a text only when all of it is a number.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvara {

// The number that `text` begins with, or 0. Accepts an optional sign, digits with an optional
// decimal point, and an optional exponent ("e" or "E", optional sign, digits).
double NumberFromText(std::string_view text);

// The same reading, and how many characters of `text` it consumed (0 when the text does not
// begin with a number; leading blanks then do not count as consumed).
double NumberFromText(std::string_view text, std::size_t& consumed);

// The number of a text that NumberFromText reads whole (blanks before it allowed, nothing after
// it), when it is finite; nothing otherwise.
std::optional<double> WholeNumber(std::string_view text);

// A field of a photometry table read as a decimal number: optional sign, digits, point,
// exponent, nothing else; "nan" and "inf" read as themselves (a missing value in many exports).
// Nothing for anything else, and for a number beyond the double range.
std::optional<double> FieldNumber(std::string_view field);

}  // namespace kelvara
