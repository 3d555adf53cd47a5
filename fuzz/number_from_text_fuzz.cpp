// Fuzz target: the number-from-text rule on arbitrary texts (the input's bytes as they stand).
//
// Invariants: the reading consumes at most the whole text; it consumes exactly the longest
// prefix of the form  blanks, optional sign, digits with an optional point (at least one digit),
// optional exponent ("e" or "E", optional sign, at least one digit)  and nothing of a text that
// does not begin with one, which reads as 0; the value is the correctly rounded double of the
// consumed text (C library's strtod in the "C" locale as the reference, overflow giving an
// infinity and underflow zero or the nearest subnormal); it does not depend on the process's
// locale; and reading the consumed prefix alone gives the same value and count.
#include <locale.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "format/number_from_text.h"

namespace kelvara::fuzz {
namespace {

[[noreturn]] void Violated(const char* what, std::string_view text, double a, double b) {
  std::fprintf(stderr, "invariant violated: %s for \"%.*s\" (%.17g, %.17g)\n", what,
               static_cast<int>(std::min<std::size_t>(text.size(), 200)), text.data(), a, b);
  std::abort();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of the longest number at the start of `text` (with its leading blanks), or 0.
std::size_t NumberLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

bool SameDouble(double a, double b) {
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace
}  // namespace kelvara::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A locale whose decimal point is not "." if the machine has one: the reading must not care.
  const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_ALL, name) != nullptr) break;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvara;
  using namespace kelvara::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t consumed = 12345;
  const double value = NumberFromText(text, consumed);

  if (consumed > text.size()) Violated("consumes at most the text", text, consumed, size);
  const std::size_t expected = NumberLength(text);
  if (consumed != expected) Violated("consumes the longest number", text, consumed, expected);
  if (consumed == 0) {
    if (!SameDouble(value, 0.0)) Violated("a text without a number reads as 0", text, value, 0);
    return 0;
  }

  // strtod takes what the rule reads (blanks, sign, digits, point, exponent) and nothing else
  // of this prefix: no hexadecimal, infinity or NaN spelling can start with a digit or point.
  const std::string prefix(text.substr(0, consumed));
  const double reference = strtod_l(prefix.c_str(), nullptr, CLocale());
  if (!SameDouble(value, reference))
    Violated("the correctly rounded value", text, value, reference);
  if (!SameDouble(NumberFromText(prefix), value)) {
    Violated("the consumed prefix reads alike", text, NumberFromText(prefix), value);
  }
  return 0;
}
