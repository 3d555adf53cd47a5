// The help window's text and the rule by which it fits that text to its width: the paragraphs
// are spaced by an estimate of their wrapped height (20000 twips squared per character over the
// width, plus a gap of 300 twips), and the window's height follows from the same estimate, so
// that the user chooses the width and the program the height.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvara {

inline constexpr int HelpParagraphCount = 6;

// Paragraph i (1..6) at element i - 1, each joined from its pieces exactly.
const std::array<std::string, HelpParagraphCount>& HelpParagraphs();

struct HelpLayout {
  std::int64_t labelWidth = 0;                                 // title and paragraph labels, twips
  std::array<std::int64_t, HelpParagraphCount> tops{};         // top of paragraph label i
  std::array<std::int64_t, HelpParagraphCount> heightSteps{};  // the running height h
  std::int64_t windowHeight = 0;                               // outer height, twips
};

// The layout for a window of outer width `width` twips and paragraphs of `lengths` characters.
// Every step is rounded to a whole twip, a half to the even neighbour, before the next uses it.
// The figures are kept in 64-bit integers: a window narrowed to a few hundred twips spaces its
// paragraphs far beyond 32767 twips and the layout must still complete.
HelpLayout LayOutHelp(std::int64_t width,
                      const std::array<std::int16_t, HelpParagraphCount>& lengths);

}  // namespace kelvara
