// The star's name in a free title, such as the first comment line of a data file ("V1234 Cyg
// photometry", "Star: V500 Peg", "CM Dra, TESS"): the first variable-star designation in it, or
// failing that the first catalogue number, or failing that the title itself.
//
// Variable-star designations as the General Catalogue of Variable Stars forms them (Samus et
// al. 2017, Astron. Rep. 61, 80; the naming rule of Argelander, extended by the IAU): one
// letter R to Z, two letters RR to ZZ or AA to QZ (no J, the second letter not before the
// first), or V followed by a number from 335, then the constellation's three-letter IAU
// abbreviation; also a Bayer letter in its three-letter abbreviation ("bet Per", "del Lib"; not
// theta's "the", an English word).
// Catalogue numbers: TIC, KIC, EPIC, HD, HIP, TYC, GSC, NSVS, 2MASS, ASASSN-V, ZTF followed by
// the number ("TIC 150428135", "KIC9851944", "TYC 4384-1735-1").
//
// Letters are taken in their case as written (a constellation as "Cyg" or "CYG", a designation
// in capitals), so that ordinary words ("per", "leo") are not read as a star.
#pragma once

#include <string>
#include <string_view>

namespace kelvara {

// The designation or catalogue number found in `title`, written the standard way ("V1234 Cyg",
// "TIC 150428135"), or an empty text when there is none.
std::string StarDesignationIn(std::string_view title);

// The star's name a title gives: its designation (StarDesignationIn) where it has one, otherwise
// the title without a trailing word that describes the data ("photometry", "observations",
// "data", "light curve"), blanks at the ends taken off.
std::string StarNameFromTitle(std::string_view title);

}  // namespace kelvara
