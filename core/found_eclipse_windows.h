// The event windows about the eclipses of an ephemeris found from the light curve.
#pragma once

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

}  // namespace kelvara
