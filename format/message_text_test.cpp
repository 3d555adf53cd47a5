#include "format/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvara {
namespace {

TEST(PrintableText, ShowsControlAndBrokenBytesEscaped) {
  struct Case {
    std::string text;
    std::string printable;
  };
  const Case cases[] = {
      {"plain.csv", "plain.csv"},
      {"two\nlines", "two\\nlines"},
      {"cr\r\nlf", "cr\\r\\nlf"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x1b[2J", "\\x1b[2J"},
      {"del\x7f", "del\\x7f"},
      // Well-formed UTF-8 is kept; a lone continuation byte, a cut character, an overlong form
      // and a surrogate are not characters.
      {"\u00b1 0.3 \u2026 \u00e9t\u00e9", "\u00b1 0.3 \u2026 \u00e9t\u00e9"},
      {"\x80", "\\x80"},
      {"cut \xe2\x80", "cut \\xe2\\x80"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.printable) << c.printable;
}

TEST(QuotedCell, CutsALongCellAfterSixtyCharacters) {
  EXPECT_EQ(QuotedCell("58739,90981790"), "\"58739,90981790\"");
  const std::string sixty(60, '7');
  EXPECT_EQ(QuotedCell(sixty), "\"" + sixty + "\"");
  // One 60-megabyte number quoted in a message line of 60 digits.
  const std::string huge(60'000'000, '9');
  EXPECT_EQ(QuotedCell(huge), "\"" + std::string(60, '9') + "\u2026\"");
  // Characters, not bytes, and escapes count as one each.
  std::string accents;
  for (int i = 0; i < 61; ++i) accents += "\u00e9";
  EXPECT_EQ(ShortPrintableText(accents), accents.substr(0, 120) + "\u2026");
  EXPECT_EQ(ShortPrintableText("a\nb", 2), "a\\n\u2026");
}

}  // namespace
}  // namespace kelvara
