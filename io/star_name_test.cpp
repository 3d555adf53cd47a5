#include "io/star_name.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

// Titles as observers write them; the names by the GCVS and catalogue rules of io/star_name.h.
TEST(StarNameFromTitle, TakesTheDesignationOrTheTitle) {
  struct Case {
    const char* title;
    const char* name;
  };
  const Case cases[] = {
      // GCVS designations: one letter R..Z, two letters, V335 on; the constellation in its IAU
      // case or in capitals.
      {"V1234 Cyg photometry", "V1234 Cyg"},
      {"Photometry of V500 Peg (G filter)", "V500 Peg"},
      {"CM Dra, TESS", "CM Dra"},
      {"AB And minima", "AB And"},
      {"RR Lyr", "RR Lyr"},
      {"Z Her 2024", "Z Her"},
      {"V1143 CYG", "V1143 Cyg"},
      {"bet Per (Algol)", "bet Per"},
      {"alf2 CVn", "alf2 CVn"},
      // Catalogue numbers, spaced or not.
      {"TIC 150428135 sector 14", "TIC 150428135"},
      {"KIC9851944 long cadence", "KIC 9851944"},
      {"TYC 4384-1735-1", "TYC 4384-1735-1"},
      // Not designations: a letter the GCVS does not use alone (A..Q), J, a number below 335,
      // two letters out of order, a lower-case constellation, an English "the".
      {"A Cyg", "A Cyg"},
      {"JJ Cyg", "JJ Cyg"},
      {"V12 Cyg", "V12 Cyg"},
      {"BA Cyg", "BA Cyg"},
      {"X per night", "X per night"},
      {"the Cyg binary", "the Cyg binary"},
      // Without a designation the title, less a trailing word describing the data.
      {"My binary photometry", "My binary"},
      {"  Nova 2021 observations ", "Nova 2021"},
      {"photometry", "photometry"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StarNameFromTitle(c.title), c.name) << c.title;
}

}  // namespace
}  // namespace kelvara
