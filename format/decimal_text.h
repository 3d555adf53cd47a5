// Decimal texts of doubles for the event report, the minima lists and the printed fit: the
// shortest text that reads back as the same double, and fixed point with a set number of
// decimals. A value that is not a finite number is written "NaN", "Inf" or "-Inf", as in the
// results file. Never in the user's locale's form.
#pragma once

#include <string>

namespace kelvara {

// The shortest text that reads back as `value` (an exponent such as 1.5e-05 where that is
// shorter).
std::string ShortestNumberText(double value);

// The text of a value that is not a finite number: "NaN", "Inf" or "-Inf".
std::string NonFiniteNumberText(double value);

// `value` in fixed point with `decimals` decimals, rounded to nearest.
std::string FixedNumberText(double value, int decimals);

}  // namespace kelvara
