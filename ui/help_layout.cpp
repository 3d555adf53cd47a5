/*
 * Holds the help paragraphs and turns a window width and the paragraph lengths into label
 * positions and a window height. LayOutHelp makes two passes over the lengths, both through Step:
 * one for the tops, using the label width, and one for the height, using the window width. Each
 * pass feeds its rounded result into the next step, so the order of the paragraphs matters.
 * Nothing here touches a widget; all figures are plain twips.
 */
#include "ui/help_layout.h"

#include <algorithm>
#include <cmath>

namespace kelvara {
namespace {

constexpr double kTwipsPerCharacterArea = 20000.0;  // estimated paragraph height x width / length
constexpr std::int64_t kParagraphGap = 300;
constexpr std::int64_t kLabelMargin = 500;  // label width = window width - 500
constexpr std::int64_t kFirstTop = 400;
constexpr std::int64_t kHeightStart = 1000;
constexpr std::int64_t kHeightExtra = 400;

// One layout step: round(running + 20000 x length / width + 300), evaluated left to right in
// doubles and rounded half to even. A width of zero or less (a window narrower than the label
// margin) is taken as one twip, so the estimate stays finite.
std::int64_t Step(std::int64_t running, std::int16_t length, std::int64_t width) {
  // With a label width of -100 the divisor becomes 1, and a first paragraph of 267 characters
  // moves the top from 400 to 400 + 5340000 + 300 = 5340700.
  const double divisor = static_cast<double>(std::max<std::int64_t>(width, 1));
  // The factor is a double, so the product is not cut to an integer before the division: 400 +
  // 20000 x 267 / 11050 + 300 = 1183.26, which becomes 1183.
  const double next = static_cast<double>(running) + kTwipsPerCharacterArea * length / divisor +
                      static_cast<double>(kParagraphGap);
  // nearbyint follows the current rounding mode; the half-to-even result relies on the default one
  // being in force.
  return static_cast<std::int64_t>(std::nearbyint(next));
}

// Adds no separator, so the blanks between sentences must be part of the pieces themselves.
std::string Join(std::initializer_list<const char*> pieces) {
  std::string text;
  for (const char* piece : pieces) text += piece;
  return text;
}

}  // namespace

// The array is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::array<std::string, HelpParagraphCount>& HelpParagraphs() {
  static const std::array<std::string, HelpParagraphCount> paragraphs = {
      Join({"The purpose of this program is to find the times of minima for multi-day (and "
            "sometimes very large) data files.",
            "  It has been specifically tailored for the observing programme of Orvalle, but can "
            "be used for other data sets PROVIDED that you follow the correct format."}),
      Join({"First of all, the format of the data file must be in the comma separated variables "
            "(.csv) style, selectable in Excel during save.",
            "  Up to nine (9) comment or identification lines can start the file -- these are "
            "read but not used in the program.",
            "  (The program automatically determines the number of initial comment lines.)",
            "  After that, all subsequent data lines must have identical format and consist of 16 "
            "fields (labelled below as A, B, .. to correspond to the Excel columns), each "
            "separated by a comma.",
            "  Abbreviations used below are: nu (not used), U (used in output for identification "
            "purposes, but not essential), REQ (needed!); and for the data type: int (integer), "
            "fp (floating point), str$ (combinations of alpha-numeric characters)."}),
      Join({"A: Night number (str$, U).", "  B: Observer # (str$, U).",
            "  C: MonthDay (str$, U) - e.g. 0912 for Sept 12, or whatever.",
            "  D: Local Date, time (str$, nu).", "  E: Julian date (fp, nu)."}),
      Join({"F: Comp mag C (fp, nu).", "  G: Check mag K (fp, nu).",
            "  H: Variable mag V (fp, nu).",
            "  I: Heliocentric Julian Date, HJD (fp, REQ).  The leading 24 **MUST** be chopped "
            "off so that the number of digits before the decimal is 5 or fewer.",
            "  J: Orbit number (int, nu)."}),
      Join({"K: Phase (fp, REQ).", "  L: V-C (fp, REQ).", "  M: C-K (fp, nu).",
            "  N: C-K std dev. (fp, nu).", "  O: milliphase (int, nu). ",
            "  P: centiphase (int, nu)."}),
      Join({"In generating the data files from Excel, fill the required columns I, K, and L with "
            "data, and the remaining columns with appropriate datatypes as indicated.",
            "  Note again that columns A-D are alpha-numeric and are read in as string variables. "
            " All else must be valid numeric data.",
            "  It is also **essential** to sort the data within a given night by HJD, in "
            "ascending order.",
            "  The phases must also be calculated correctly, as the program selects ranges from "
            "the phases."}),
  };
  return paragraphs;
}

HelpLayout LayOutHelp(std::int64_t width,
                      const std::array<std::int16_t, HelpParagraphCount>& lengths) {
  HelpLayout layout;
  // Stored unclamped: a window narrower than 500 twips yields a negative label width, which
  // callers must handle before sizing a widget with it.
  layout.labelWidth = width - kLabelMargin;
  std::int64_t top = kFirstTop;
  // Each top is stored before its own paragraph is added, so tops[0] is 400 at every width and
  // lengths[i] first affects tops[i + 1].
  for (int i = 0; i < HelpParagraphCount; ++i) {
    layout.tops[i] = top;
    top = Step(top, lengths[i], layout.labelWidth);
  }
  // The height is estimated from the window's width, not the labels'.
  std::int64_t h = kHeightStart;
  // Here the value is stored after the step, so heightSteps[i] already includes paragraph i. At
  // width 11550 with 267 characters the first entry is 1000 + 462.34 + 300, rounded to 1762.
  for (int i = 0; i < HelpParagraphCount; ++i) {
    h = Step(h, lengths[i], width);
    layout.heightSteps[i] = h;
  }
  // At the same width, with h ending at 6318, the window height is 6718.
  layout.windowHeight = h + kHeightExtra;
  return layout;
}

}  // namespace kelvara
