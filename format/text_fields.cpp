/*
 * Trims a field by narrowing a view over it, and quotes or unquotes it in one pass that builds a
 * new string.
 */
#include "format/text_fields.h"

namespace kelvara {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

// The result points into the caller's characters, so it must not outlive them.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // With the enclosing pair, say "hi" grows from 8 characters to 12.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string UnquotedText(std::string_view inside) {
  std::string text;
  text.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    text += inside[i];
    if (inside[i] == '"') ++i;  // the second quote of a pair
  }
  return text;
}

}  // namespace kelvara
