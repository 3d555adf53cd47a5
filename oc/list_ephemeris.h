// The ephemeris a minima list gives itself when none is known: its first minimum as the epoch and
// a period from the minima's spacing, only to count their cycles (a fit of the list finds the
// ephemeris itself).
//
// The period: the shortest spacing between two minima of one type (primary minima, or the
// secondary minima of a list with fewer than two primaries), divided by a whole number k. For
// each k (1, 2, ... up to 1000, while the period stays above 0.02 d) the minima are counted in the
// order of time, each within 0.2 cycles of its cycle (a whole cycle for a primary minimum, a half
// for a secondary, as cycle numbers count them), the period fitted anew (unweighted least squares
// of the times on the cycles) after each, so that a spacing of many cycles and the list's own
// O - C do not lose the count. The least k whose count holds with the times within 0.06 cycles
// (rms) of the count's ephemeris: a false period that a sparse list meets within the tolerance by
// chance leaves them scattered over its cycles (some 0.12 cycles rms), the true one by its O - C
// (a light-time orbit of 0.02 d on a period of 0.4 d is 0.035 cycles rms). Minima of one type less
// than 0.02 d apart are taken as one minimum timed twice. A list that no k numbers, or with fewer
// than two minima of a type, gives none; a list whose every spacing is an even number of cycles
// gives twice the period, which its minima cannot tell from the true one.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/ephemeris.h"
#include "oc/timed_minimum.h"

namespace kelvara {

struct ListEphemeris {
  Ephemeris ephemeris;  // on the standard of the list's first minimum
};

std::optional<ListEphemeris> EphemerisFromSpacing(std::span<const TimedMinimum> minima);

// What the user is told of it: "the cycles are counted from the list's first minimum, JD
// 2455000.12345, with a period of 0.3456789 d from the minima's spacing (give --ephemeris to
// count them otherwise)"; `howToGiveOne` names the way (the batch option, the main window's
// boxes).
std::string ListEphemerisNote(const ListEphemeris& found, const std::string& howToGiveOne);

// Why a list could not number its cycles itself.
std::string ListEphemerisProblem(const std::string& howToGiveOne);

}  // namespace kelvara
