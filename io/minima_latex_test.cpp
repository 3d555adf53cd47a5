#include "io/minima_latex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

TimedMinimum MinimumAt(double time, std::optional<double> error, MinimumType type,
                       std::string source) {
  TimedMinimum minimum;
  minimum.time = time;
  minimum.error = error;
  minimum.type = type;
  minimum.source = std::move(source);
  return minimum;
}

// Two minima against the ephemeris 2455000.0 + 0.5 E: E = 2 (O - C 0.00012 d, to the five
// decimals an error of 0.00047 d needs) and E = 0.5 before it (no error: five decimals); sorted,
// the special characters escaped.
TEST(MinimaLatex, TheTableByHand) {
  const std::vector<TimedMinimum> minima = {
      MinimumAt(55001.00012, 0.00047, MinimumType::Primary, "BAV & Co_1"),
      MinimumAt(55000.2499, std::nullopt, MinimumType::Secondary, "50% #2"),
  };
  const std::string expected =
      "\\begin{table}\n\\centering\n\\caption{Times of minimum of V1234 Cyg.}\n"
      "\\label{tab:minima}\n\\begin{tabular}{rrcrrl}\n\\hline\n"
      "HJD & Error (d) & Type & $E$ & $O-C$ (d) & Source \\\\\n\\hline\n"
      "2455000.24990 &  & II & 0.5 & $-$0.00010 & 50\\% \\#2 \\\\\n"
      "2455001.00012 & 0.00047 & I & 2 & 0.00012 & BAV \\& Co\\_1 \\\\\n"
      "\\hline\n\\end{tabular}\n\\end{table}\n";
  EXPECT_EQ(ComposeMinimaLatexTable(minima, Ephemeris{2455000.0, 0.5}, "V1234 Cyg"), expected);
  // Without an ephemeris: no cycle and O - C columns.
  const std::string plain = ComposeMinimaLatexTable(minima, std::nullopt, "");
  EXPECT_NE(plain.find("\\caption{Times of minimum.}"), std::string::npos);
  EXPECT_NE(plain.find("\\begin{tabular}{rrcl}\n"), std::string::npos);
  EXPECT_NE(plain.find("2455001.00012 & 0.00047 & I & BAV \\& Co\\_1 \\\\\n"), std::string::npos);
  EXPECT_EQ(LatexText("a~b^c\\d{e}$"),
            "a\\textasciitilde{}b\\textasciicircum{}c\\textbackslash{}d\\{e\\}\\$");
}

}  // namespace
}  // namespace kelvara
