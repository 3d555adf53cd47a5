/*
 * Checks trimming, quoting and unquoting on literal texts, then passes quoted fields back through
 * the unquoting to regain the original.
 */
#include "format/text_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvara {
namespace {

TEST(Trimmed, TakesBlanksTabsAndCarriageReturnsFromBothEnds) {
  EXPECT_EQ(Trimmed("  a b\t\r"), "a b");
  EXPECT_EQ(Trimmed("\r\tx"), "x");
  // The first loop already empties the view here, so the second must cope with nothing left.
  EXPECT_EQ(Trimmed(" \t\r "), "");
  EXPECT_EQ(Trimmed("a\nb"), "a\nb");  // a line end inside stays
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string text, field;
  };
  const Case cases[] = {
      {"12", "12"},
      {"", ""},
      {" J. Smith ", " J. Smith "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(UnquotedText, MakesEachDoubledQuoteSingleAndReadsBackWhatCsvFieldQuoted) {
  EXPECT_EQ(UnquotedText("say \"\"hi\"\""), "say \"hi\"");
  EXPECT_EQ(UnquotedText("a,b"), "a,b");
  EXPECT_EQ(UnquotedText(""), "");
  // Each text holds a double quote, so CsvField encloses it; the lone quote becomes four
  // characters, two of them inside.
  for (const std::string text : {"say \"hi\"", "\"", "a,\"b\",c"}) {
    const std::string field = CsvField(text);
    // Stops before size() - 2, which is unsigned, could wrap around.
    ASSERT_GE(field.size(), 2u);
    EXPECT_EQ(UnquotedText(std::string_view(field).substr(1, field.size() - 2)), text);
  }
}

}  // namespace
}  // namespace kelvara
