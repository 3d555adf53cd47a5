#include "core/found_eclipse_windows.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

FoundEphemeris Found(double secondaryPhase, double primaryWidth, double secondaryWidth) {
  FoundEphemeris found;
  found.ephemeris = {2459000.8, 2.3456, TimeStandard::BjdTdb};
  found.secondaryPhase = secondaryPhase;
  found.primaryWidth = primaryWidth;
  found.secondaryWidth = secondaryWidth;
  return found;
}

// Each window as wide as its eclipse's found width, centred on its minimum; the maxima between.
TEST(FoundEclipsePhaseTexts, WindowsAsWideAsTheEclipsesAboutTheirMinima) {
  struct Case {
    const char* what;
    FoundEphemeris found;
    const char* texts[8];  // start and end of EventTypes 1 to 4
  };
  const Case cases[] = {
      {"a circular orbit",
       Found(0.5, 0.06, 0.05),
       {"0.97000", "0.03000", "0.47500", "0.52500", "0.03000", "0.47500", "0.52500", "0.97000"}},
      // An eccentric orbit's secondary at 0.3: each window reaches at most to the middle of the
      // shorter stretch between the minima (0.15), the primary's cut there.
      {"an eccentric orbit, a wide primary",
       Found(0.3, 0.36, 0.2),
       {"0.85000", "0.15000", "0.20000", "0.40000", "0.15000", "0.20000", "0.40000", "0.85000"}},
      // A contact binary's wide minima: at most 0.15 of the period either side.
      {"a contact binary",
       Found(0.5, 0.45, 0.45),
       {"0.85000", "0.15000", "0.35000", "0.65000", "0.15000", "0.35000", "0.65000", "0.85000"}},
  };
  for (const Case& c : cases) {
    const PhaseTexts texts = FoundEclipsePhaseTexts(c.found);
    for (int e = 1; e <= EventTypeCount; ++e) {
      EXPECT_EQ(texts.start[e], c.texts[2 * (e - 1)]) << c.what << ", EventType " << e;
      EXPECT_EQ(texts.end[e], c.texts[2 * (e - 1) + 1]) << c.what << ", EventType " << e;
    }
    EXPECT_FALSE(FindPhaseTextFault(texts).has_value()) << c.what;
  }
}

// An eclipse without a width (nothing measured) keeps its EventType's default window, and so do
// the maxima.
TEST(FoundEclipsePhaseTexts, AnEclipseWithoutAWidthKeepsTheDefaultWindow) {
  const PhaseTexts defaults = DefaultPhaseTexts();
  const PhaseTexts texts = FoundEclipsePhaseTexts(Found(0.5, 0.04, 0.0));
  EXPECT_EQ(texts.start[1], "0.98000");
  EXPECT_EQ(texts.start[2], defaults.start[2]);
  EXPECT_EQ(texts.end[2], defaults.end[2]);
  EXPECT_EQ(texts.start[3], defaults.start[3]);
  EXPECT_EQ(texts.end[4], defaults.end[4]);
}

}  // namespace
}  // namespace kelvara
