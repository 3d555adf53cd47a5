// The phase windows about the eclipses found in the light curve: those of an ephemeris found
// from it, or those the windows from the ephemeris are made about.
#pragma once

#include "core/ephemeris_windows.h"
#include "core/event_windows.h"
#include "core/found_ephemeris.h"

namespace kelvara {

// The phase windows about the found eclipses, as texts the phase boxes and --phase take: the
// primary minimum's about phase 0 and the secondary's about its phase, each as wide as the
// eclipse's found width (where the folded eclipse lies a twentieth of its depth down: the
// timing methods fit the eclipse, not the flat light around it), at most 0.3 of the period and
// never reaching into the other's; the maxima between them. An eclipse without a width keeps the
// default window of its EventType.
PhaseTexts FoundEclipsePhaseTexts(const FoundEphemeris& found);

// The phase windows about a primary minimum at phase 0 and a secondary at `secondaryPhase`, each
// reaching its half-width (in phase) to either side, as texts; the maxima between them. A
// half-width that is not positive keeps the default window of its EventType (and the maxima
// theirs).
PhaseTexts EclipsePhaseTexts(double secondaryPhase, double primaryHalf, double secondaryHalf);

// The phase windows the windows from the ephemeris cover: each found eclipse's windows about its
// phase (FindEclipses), on an ephemeris of `period` days.
PhaseTexts EphemerisWindowPhaseTexts(const FoundEclipses& found, double period);

// The window choice with the windows from the ephemeris made about the found one's minima: its
// ephemeris, and its secondary's phase unless the user gave one (`secondaryPhaseGiven`).
WindowChoice WithFoundEphemeris(WindowChoice choice, const FoundEphemeris& found,
                                bool secondaryPhaseGiven);

}  // namespace kelvara
