/*
 * Turns typed coordinates into degrees. Both public functions send the text through one parser,
 * which yields a plain number or the sum of colon-separated parts, and then apply their own range
 * check. Only right ascension rescales the colon form.
 */
#include "import/sky_coordinates.h"

#include <cmath>
#include <string>

#include "import/text_table.h"

namespace kelvara {
namespace {

// "A:B:C" or "A:B" as A + B/60 + C/3600 with A's sign (also for "-00:30"), B and C below 60;
// or a plain number.
std::optional<double> Sexagesimal(std::string_view text) {
  text = Trimmed(text);
  if (text.find(':') == std::string_view::npos) return FieldNumber(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    // The sign is kept apart because "-00" is a zero, and adding minutes to it would lose the
    // minus: "-00:30" becomes 0 + 0.5, negated at the end.
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  double parts[3] = {0.0, 0.0, 0.0};
  int count = 0;
  while (true) {
    const std::size_t colon = text.find(':');
    // Refuses a fourth piece before it could be stored past the end of `parts`.
    if (count == 3) return std::nullopt;
    const std::string_view piece = text.substr(0, colon);
    const std::optional<double> value = FieldNumber(piece);
    if (piece.empty() || piece.front() == '-' || piece.front() == '+' || !value ||
        !std::isfinite(*value) || (count > 0 && !(*value < 60.0))) {
      return std::nullopt;
    }
    parts[count++] = *value;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  if (count < 2) return std::nullopt;
  const double magnitude = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> RightAscensionDegrees(std::string_view text) {
  // Must be decided from the text, as the parsed value no longer shows its form.
  const bool hours = text.find(':') != std::string_view::npos;
  std::optional<double> value = Sexagesimal(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (hours) *value *= 15.0;
  if (!(*value >= 0.0 && *value <= 360.0)) return std::nullopt;
  return value;
}

std::optional<double> DeclinationDegrees(std::string_view text) {
  const std::optional<double> value = Sexagesimal(text);
  if (!value || !(*value >= -90.0 && *value <= 90.0)) return std::nullopt;
  return value;
}

}  // namespace kelvara
