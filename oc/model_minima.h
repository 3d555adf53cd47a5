// The minima of an O - C diagram as the O - C models (oc/models/) take them: the points a fit
// takes (FitTakes: the chosen method's times of the run and every listed minimum, none the user
// left out), each with its reduced time, its error (0 for none), its type and its cycle number
// against the diagram's ephemeris, whose epoch (on the reduced scale) and period go with them.
#pragma once

#include <span>

#include "core/ephemeris.h"
#include "core/timing_methods.h"
#include "oc/models/minimum.h"
#include "oc/oc_points.h"

namespace kelvara {

oc::MinimaList ModelMinimaOf(std::span<const OcPoint> points, TimingMethod method,
                             const Ephemeris& ephemeris);

// The minimum kind of the models for a minimum type.
oc::MinimumKind ModelKindOf(MinimumType type);

}  // namespace kelvara
