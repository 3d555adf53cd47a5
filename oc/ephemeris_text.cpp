/*
 * Turns text into an Ephemeris and back again. Typed texts and comment lines take separate paths
 * that both pass the epoch through FullJulianDate: a typed text must be a number as a whole and a
 * failure leaves a message, while a comment line is searched for its two keywords and fails
 * silently. Nothing is kept between calls, so the order of calls does not matter.
 */
#include "oc/ephemeris_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "format/message_text.h"
#include "format/number_from_text.h"
#include "format/text_fields.h"
#include "oc/oc_analysis.h"

namespace kelvara {
namespace {

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}

// Lowers byte by byte, so the length stays the same and an index found in the result also fits the
// original line. The cast to unsigned char is needed because std::tolower is undefined for
// negative values.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The number after `word` in `lower` (the line in lower case) and `line`: past an optional note
// in parentheses, a ":" or "=", and blanks or quotes.
std::optional<double> NumberAfter(std::string_view line, const std::string& lower,
                                  std::string_view word) {
  // Only the first occurrence of the word is tried.
  const std::size_t at = lower.find(word);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + word.size();
  const auto skipBlanks = [&] {
    while (i < line.size() && (IsBlankChar(line[i]) || line[i] == '"')) ++i;
  };
  skipBlanks();
  if (i < line.size() && line[i] == '(') {
    const std::size_t close = line.find(')', i);
    if (close == std::string_view::npos) return std::nullopt;
    i = close + 1;
    skipBlanks();
  }
  // Without this separator the word is plain text, as in a row of column names, and gives no
  // number.
  if (i >= line.size() || (line[i] != ':' && line[i] != '=')) return std::nullopt;
  ++i;
  skipBlanks();
  // Text after the number is ignored, so ", Period (d)" may follow an epoch; "soon" consumes
  // nothing and is refused.
  std::size_t consumed = 0;
  const double value = NumberFromText(line.substr(i), consumed);
  if (consumed == 0 || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Shortest(double value) {
  char buffer[64];
  // With no precision given, to_chars writes the shortest digits that read back exactly, without
  // an exponent and whatever the locale.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<Ephemeris> EphemerisFromTexts(std::string_view epochText, std::string_view periodText,
                                            std::string& problem) {
  const std::optional<double> epoch = WholeNumber(Trimmed(epochText));
  if (!epoch) {
    problem = "The epoch '" + ShortPrintableText(Trimmed(epochText)) +
              "' is not a number: type the Julian date of a primary minimum, such as "
              "2451571.1676.";
    return std::nullopt;
  }
  const std::optional<double> period = WholeNumber(Trimmed(periodText));
  // Written as a negated comparison so that a NaN would be refused along with zero and negative
  // periods.
  if (!period || !(*period > 0.0)) {
    problem = "The period '" + ShortPrintableText(Trimmed(periodText)) +
              "' is not a number of days above 0, such as 0.4967951.";
    return std::nullopt;
  }
  return Ephemeris{FullJulianDate(*epoch), *period};
}

std::optional<Ephemeris> EphemerisFromComment(std::string_view line) {
  const std::string lower = LowerCase(line);
  const std::optional<double> epoch = NumberAfter(line, lower, "epoch");
  const std::optional<double> period = NumberAfter(line, lower, "period");
  if (!epoch || !period) return std::nullopt;
  const Ephemeris ephemeris{FullJulianDate(*epoch), *period};
  // NumberAfter accepts any finite number, so a period of -0.4967951 gets this far and is turned
  // down here.
  if (!ephemeris.IsValid()) return std::nullopt;
  return ephemeris;
}

std::optional<Ephemeris> EphemerisInCommentLines(std::span<const std::string> lines) {
  for (const std::string& line : lines) {
    // Both values must stand in the same line; an epoch in one and a period in the next are not
    // joined.
    if (std::optional<Ephemeris> ephemeris = EphemerisFromComment(line)) return ephemeris;
  }
  return std::nullopt;
}

std::string EpochText(const Ephemeris& ephemeris) {
  return Shortest(ephemeris.epoch);
}

std::string PeriodText(const Ephemeris& ephemeris) {
  return Shortest(ephemeris.period);
}

}  // namespace kelvara
