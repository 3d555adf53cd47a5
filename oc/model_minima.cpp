/*
 * Filters the diagram's points and copies them in one pass, so the list keeps their order and is
 * empty when no point is taken.
 */
#include "oc/model_minima.h"

namespace kelvara {

oc::MinimumKind ModelKindOf(MinimumType type) {
  return type == MinimumType::Primary ? oc::MinimumKind::Primary : oc::MinimumKind::Secondary;
}

oc::MinimaList ModelMinimaOf(std::span<const OcPoint> points, TimingMethod method,
                             const Ephemeris& ephemeris) {
  oc::MinimaList list;
  // Only the epoch is converted here; the points' times are copied unchanged.
  list.epoch = ReducedJulianDate(ephemeris.epoch);
  list.period = ephemeris.period;
  for (const OcPoint& point : points) {
    if (!FitTakes(point, method)) continue;
    oc::Minimum minimum;
    minimum.time = point.minimum.time;
    minimum.error = point.minimum.error.value_or(0.0);
    minimum.kind = ModelKindOf(point.minimum.type);
    // Copied, not recounted, so `ephemeris` must be the one the points were numbered with.
    minimum.cycle = point.position.cycle;
    list.minima.push_back(minimum);
  }
  return list;
}

}  // namespace kelvara
