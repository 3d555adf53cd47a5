// Texts in messages: one line of printable text, whatever a file or a command line holds. A
// message names files and quotes what it read from them; a name with a line end, a cell with
// CR, NUL or binary bytes, or a cell of megabytes would otherwise split the message over lines,
// put control bytes on the user's terminal or make a line of millions of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvara {

// `text` with every control byte (CR, LF, tab, NUL, ESC, DEL, ...) and every byte that is not
// part of a well-formed UTF-8 character shown as an escape: "\n", "\r", "\t", else "\x1b". Other
// characters, a backslash among them, are kept.
std::string PrintableText(std::string_view text);

// How many characters of a cell a message quotes.
inline constexpr std::size_t QuotedCellCharacters = 60;

// `text` cut after `characters` characters (UTF-8 characters, never inside one), with "…"
// (U+2026) in place of the rest; printable as PrintableText.
std::string ShortPrintableText(std::string_view text,
                               std::size_t characters = QuotedCellCharacters);

// A cell as a message quotes it: ShortPrintableText in double quotes, "\"58739,90981790\"".
std::string QuotedCell(std::string_view cell);

}  // namespace kelvara
