#include "format/message_text.h"

namespace kelvara {
namespace {

// The length of the well-formed UTF-8 character at the start of `text`, or 0 (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t CharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += Hex[c >> 4];
      out += Hex[c & 0xF];
  }
}

// Appends the printable form of `text`, at most `characters` characters of it; returns whether
// all of it was appended.
bool AppendPrintable(std::string_view text, std::size_t characters, std::string& out) {
  std::size_t taken = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (taken == characters) return false;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = CharacterLength(text.substr(i));
    if (length == 0 || c < 0x20 || c == 0x7F) {
      AppendEscaped(c, out);
      i += 1;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
    ++taken;
  }
  return true;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendPrintable(text, text.size(), out);
  return out;
}

std::string ShortPrintableText(std::string_view text, std::size_t characters) {
  std::string out;
  if (!AppendPrintable(text, characters, out)) out += "\u2026";
  return out;
}

std::string QuotedCell(std::string_view cell) {
  return '"' + ShortPrintableText(cell) + '"';
}

}  // namespace kelvara
