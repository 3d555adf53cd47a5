// The input of the O - C models: a list of times of minimum with their errors, types and cycle
// numbers, and the linear ephemeris the cycles were counted with.
//
// Times are on a reduced Julian date scale (for instance JD - 2400000), where a double keeps every
// digit a timing has; the models never add the large offset back. A primary minimum has a whole
// cycle number E; a secondary minimum has E + 0.5, or E + its phase where the list counts it so
// (0 < phase < 1). The models that depend on the type (apsidal motion) take a secondary's whole
// cycle as floor(cycle) and place its nominal minimum half a period later.
#pragma once

#include <vector>

namespace kelvara::oc {

enum class MinimumKind { Primary, Secondary };

struct Minimum {
  double time = 0.0;   // reduced Julian date
  double error = 0.0;  // days; 0 (or not a positive finite number): the minimum has none
  MinimumKind kind = MinimumKind::Primary;
  double cycle = 0.0;  // E (primary), E + 0.5 or E + phase (secondary)
};

struct MinimaList {
  std::vector<Minimum> minima;
  // The ephemeris the cycle numbers were counted with (epoch on the minima's scale). A period of 0
  // (or not a positive finite number) asks the fit to take the weighted linear fit of the times
  // against the cycles instead; the parameters come out the same either way.
  double epoch = 0.0;
  double period = 0.0;
};

}  // namespace kelvara::oc
